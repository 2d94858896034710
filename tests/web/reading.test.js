// What a screen reader finds beside the canvas: the page's live region in chromium's accessibility
// tree holds the current screen's text in reading order, Hebrew in the order it was written (the
// bank's own sources say what that is), at a question and after a wrong answer's reveal.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { test } = require('node:test');
const { shippedBank, Drill, wrongAnswerOf, usePage } = require('./support');

const page = usePage();

// Question n of the shipped bank as its GIFT source says it, in logical order.
function source(n) {
  const [tool, sources] = [process.env.LURMETA_BANK_TOOL, process.env.LURMETA_BANK_SOURCES];
  const questions = JSON.parse(execFileSync(tool, ['json', ...['a', 'b', 'c'].map((s) => path.join(sources, s + '.gift'))], { encoding: 'utf8' }));
  return questions.find((q) => q.number === n);
}

const words = (text) => text.replace(/\s+/g, ' ').trim();

// The region's text in the accessibility tree, its lines joined.
async function readOut(drill) {
  const region = drill.page.getByRole('region', { name: 'מה שעל המסך' });
  assert.equal(await region.getAttribute('aria-live'), 'polite');
  // "- region "NAME": TEXT", its text quoted as a YAML string where it must be, or on lines of
  // "- text: ..." below it.
  const tree = await region.ariaSnapshot();
  const values = tree.split('\n').map((line) => line.replace(/^\s*- (region "[^"]*"|text):?\s*/, ''));
  return words(values.map((v) => (/^".*"$/.test(v) ? JSON.parse(v) : v)).join(' '));
}

// Asserts that the parts appear in text in this order.
function inOrder(text, parts) {
  let from = 0;
  for (const part of parts) {
    const at = text.indexOf(words(part), from);
    assert.ok(at >= 0, `"${words(part)}" after position ${from} of: ${text}`);
    from = at + words(part).length;
  }
}

test('the live region reads a question, and then its reveal, in reading order', async () => {
  const q = source(1);
  const drill = await Drill.open(page.browser, page.url);
  await drill.walk(['x', '1', 'Enter']);
  await drill.page.waitForFunction(() => /\[1\]/.test(document.getElementById('reading').textContent));
  const question = await readOut(drill);
  inOrder(question, ['בחר את הקטע המתאים', q.text, ...q.answers.map((a, k) => '(' + 'ABCD'[k] + ') ' + a.text)]);

  await drill.press(wrongAnswerOf(shippedBank, 1));
  await drill.page.waitForFunction(() => /שגוי/.test(document.getElementById('reading').textContent), null, { timeout: 20000 });
  const reveal = await readOut(drill);
  inOrder(reveal, [q.text, q.answers[3].text, 'שגוי', q.general,
                   ...q.answers.map((a, k) => '(' + 'ABCD'[k] + ')' + (a.right ? ' COR' : '') + ' ' + a.feedback)]);
  await drill.close();
});
