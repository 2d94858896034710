// The student's results on the page: answers and exam grades kept in the browser in the native
// record's lines, the results panel's figures (surviving a reload), the record downloaded,
// "practise my mistakes", and forgetting the results after a confirmation.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test } = require('node:test');
const { Drill, shippedBank, answerOf, wrongAnswerOf, usePage } = require('./support');

const page = usePage();
let drill;

const right = (n) => answerOf(shippedBank, n);
const wrong = (n) => wrongAnswerOf(shippedBank, n);
const stored = () => drill.page.evaluate(() => localStorage.getItem('lurmeta.record'));
const lines = async () => (await stored() || '').split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t'));
async function panelText() {
  await drill.page.click('#results-button');
  await drill.page.waitForSelector('#results-panel:not([hidden])');
  const text = await drill.page.innerText('#results-body');
  await drill.page.click('#results-close');
  return text;
}
// The rows of the panel's tables, cell by cell.
const rows = (selector) => drill.page.$$eval(selector + ' tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));

test('practice answers and an exam are stored in the browser and summed in the panel, after a reload too', async () => {
  drill = await Drill.open(page.browser, page.url);
  // Section A: question 1 missed, question 2 right, then Esc at the prompt.
  await drill.walk(['x', '1', 'Enter', wrong(1), 'Enter', right(2), 'Escape']);
  // Exam 1 (questions 1, 2, 31 to 34, 91, 92): all right but question 33.
  const keys = ['4', '1', 'Enter'];
  for (const q of [1, 2, 31, 32, 33, 34, 91, 92]) keys.push(q === 33 ? wrong(q) : right(q), 'Enter');
  keys.push('Enter');
  const screens = await drill.walk(keys);
  assert.match(screens[screens.length - 1], /י ש א ר/, 'back at the menu');

  const record = await lines();
  assert.equal(record.length, 2 + 8 + 1);
  assert.deepEqual(record.map((f) => f.slice(3, 7)).filter((f, k) => [0, 1, 6, 10].includes(k)),
                   [['A', '1', 'wrong', ''], ['A', '2', 'right', ''], ['exam 1', '33', 'wrong', ''], ['exam 1', '', '', '87']]);
  for (const f of record) {
    assert.equal(f.length, 8, 'the native record\'s fields');
    assert.match(f[0], /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.match(f[2], /^[0-9a-f]{12}$/);
    assert.equal(f[7], 'lurmeta', 'the built-in bank is the shipped one, named as installed');
  }

  const before = await panelText();
  assert.deepEqual((await rows('#results-body .results-bank table:nth-of-type(1)'))[0], ['חלק א', '50% (1 מתוך 2)', '50% (1 מתוך 2)', '0']);
  assert.deepEqual(await rows('#results-body .results-bank table:nth-of-type(2)'), [['1', '1', '87', '87']]);
  const missed = await rows('#results-body .results-bank table:nth-of-type(3)');
  assert.deepEqual(missed.map((r) => r.slice(0, 3)), [['1', '1', '2'], ['33', '1', '1']]);
  assert.ok(missed[0][3].length > 0, 'the first line of question 1');
  assert.equal(await drill.page.locator('#results-body svg rect').count(), 6, 'two bars a section');

  await drill.page.reload();
  await drill.page.waitForFunction(() => window.lurmeta && window.lurmeta.state !== 'loading');
  assert.equal(await panelText(), before);
});

test('the record downloads as the native record\'s file', async () => {
  await drill.page.click('#results-button');
  const [download] = await Promise.all([drill.page.waitForEvent('download'), drill.page.click('#results-download')]);
  assert.equal(download.suggestedFilename(), 'results.tsv');
  const text = fs.readFileSync(await download.path(), 'utf8');
  assert.equal(text, await stored());
  assert.match(text, /^# time\trun\tbank\tpart\tquestion\tresult\tgrade\tbankname\n/);
  await drill.page.click('#results-close');
});

test('practise my mistakes: a notice while nothing is due, then the questions missed', async () => {
  await drill.page.click('#practise-button');
  await drill.keyWaitOrEnd(1);
  let screen = await drill.dump();
  assert.match(screen, /\.וישכע הרזחל תולאש ןיא/, 'missed today: due tomorrow');
  await drill.press('Enter');
  await drill.page.waitForFunction(() => lurmeta.state === 'ended');

  // The same answers two days ago: both mistakes are due.
  await drill.page.evaluate(() => {
    const text = localStorage.getItem('lurmeta.record');
    const shifted = text.replace(/^(\d{4}-\d\d-\d\dT[^\t]*)/gm, (t) => new Date(Date.parse(t) - 2 * 86400e3).toISOString().replace(/\.\d+Z$/, 'Z'));
    localStorage.setItem('lurmeta.record', shifted);
  });
  await drill.page.click('#practise-button');
  const screens = await drill.walk(['Enter', right(1), 'Enter', right(33), 'Enter', 'Enter']);
  assert.match(screens[0], /ת ו י ו ע ט {3}ל ו ג ר ת/, 'the review\'s title');
  assert.match(screens[0], /2 םויה הרזחל תולאש/);
  assert.match(screens[1], /\[1\]/);
  assert.match(screens[3], /\[33\]/);
  assert.match(screens[5], /2 תונוכנ תובושת/, 'the summary');
  await drill.page.waitForFunction(() => lurmeta.state === 'ended');
  const review = (await lines()).filter((f) => f[3] === 'review');
  assert.deepEqual(review.map((f) => f.slice(4, 6)), [['1', 'right'], ['33', 'right']]);
  assert.match(await panelText(), /חזרה: 0 לחזרה עכשיו, 2 אחר כך/);
});

test('forget my results asks first, then forgets them for good', async () => {
  await drill.page.click('#results-button');
  await drill.page.click('#results-forget');
  assert.ok(await drill.page.isVisible('#results-confirm'));
  await drill.page.click('#results-forget-no');
  assert.ok(!(await drill.page.isVisible('#results-confirm')));
  assert.notEqual(await stored(), null, 'kept after no');
  await drill.page.click('#results-forget');
  await drill.page.click('#results-forget-yes');
  assert.equal(await drill.page.innerText('#results-body'), 'עדיין לא נשמרו תוצאות.');
  await drill.page.click('#results-close');
  await drill.page.reload();
  await drill.page.waitForFunction(() => window.lurmeta && window.lurmeta.state !== 'loading');
  assert.equal(await stored(), null);
  assert.equal(await panelText(), 'עדיין לא נשמרו תוצאות.');
  await drill.close();
});
