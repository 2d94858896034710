// The authoring page: a bank typed with a mistake shows the problem at its place, mended it shows
// question 1 as lurmeta-bank show draws it, "try it" drills it, the downloads are lurmeta-bank
// build's files byte for byte; and the drill's page compiles .gift files it is given. Skipped when
// the page could not be built (Debian's FriBidi source out of reach).
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { site, Drill, tempDir, usePage } = require('./support');

const tool = process.env.LURMETA_BANK_TOOL;
const built = fs.existsSync(path.join(site, 'author.js'));
const skip = !built && 'the authoring page was not built: Debian\'s FriBidi source could not be fetched';
const page = usePage();

// One question of section A in place of the shipped bank's first, and one of section C.
const kMended = '$CATEGORY: A\n\n' +
  '::Q1:: We stayed at home {\n~because of#after because of comes a noun.\n=because#right: it joins two clauses.\n' +
  '~so\n~unless\n} it was raining.\n\n' +
  '$CATEGORY: C\n\n::Q91:: The concert was CALLED OFF because of the rain. {~moved ~shortened =cancelled ~started}\n';
const kBroken = kMended.replace('~unless\n', '');  // three answers

async function openAuthor() {
  const tab = await page.browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const errors = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  await tab.goto(page.url + 'author.html');
  await tab.waitForFunction(() => window.author && author.state === 'ready');
  return { tab, errors };
}

// Types text into the editor as a new source, and waits for the page to have compiled it.
async function typeSource(tab, text) {
  const count = await tab.evaluate(() => author.updateMs.length);
  await tab.fill('#source', text);
  await tab.waitForFunction((n) => author.updateMs.length > n, count);
}

function lurmetaBank(args, cwd) { return execFileSync(tool, args, { encoding: 'utf8', cwd }); }

// The text rows of a screen dump (the line with the mode and the cursor, then 25 rows of text,
// then the attributes).
const textOf = (dump) => dump.split('\n').slice(1, 26).join('\n') + '\n';

test('a mistake is named at its place, a click moves the cursor there; mended, question 1 shows as lurmeta-bank show draws it',
  { skip }, async () => {
    const { tab, errors } = await openAuthor();
    await typeSource(tab, kBroken);
    const problems = await tab.evaluate(() => author.result.problems.filter((p) => !p.warning));
    assert.deepEqual(problems.map((p) => [p.file, p.line, p.col, p.message]),
                     [['mine.gift', 3, 26, 'expected four answers, found 3']]);
    const item = tab.locator('#problems li.error').first();
    assert.equal(await item.textContent(), 'mine.gift:3:26: expected four answers, found 3');
    await item.click();
    const cursor = await tab.evaluate(() => {
      const s = document.getElementById('source');
      const before = s.value.slice(0, s.selectionStart).split('\n');
      return [before.length, before[before.length - 1].length + 1, document.activeElement === s];
    });
    assert.deepEqual(cursor, [3, 26, true]);
    assert.equal(await tab.evaluate(() => author.result.ok), false);

    // Mended, with a keystroke at the end: the preview is the tool's own, cell for cell.
    await typeSource(tab, kMended.slice(0, -1));
    await tab.focus('#source');
    await tab.keyboard.press('End');
    const count = await tab.evaluate(() => author.updateMs.length);
    await tab.keyboard.type('\n');
    await tab.waitForFunction((n) => author.updateMs.length > n && author.result.ok, count);
    await tab.evaluate(() => { document.getElementById('number').value = 1; document.getElementById('number').dispatchEvent(new Event('change')); });
    const shown = await tab.evaluate(() => author.shown);
    const dir = tempDir();
    fs.writeFileSync(path.join(dir, 'mine.gift'), kMended);
    const want = lurmetaBank(['show', 'mine.gift', '1'], dir);
    assert.equal('question 1, waiting for the answer:\n' + textOf(shown.before) + 'question 1, answered ' +
                 shown.answered.replace(' ', ' (') + '):\n' + textOf(shown.after), want);
    // Drawn on the canvases, not left blank.
    const lit = await tab.evaluate(() => ['before', 'after'].map((id) => {
      const data = document.getElementById(id).getContext('2d').getImageData(0, 0, 640, 400).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) n += data[i] + data[i + 1] + data[i + 2] > 0;
      return n > 1000;
    }));
    assert.deepEqual(lit, [true, true]);
    assert.deepEqual(errors, []);
    await tab.close();
  });

test('the downloads are lurmeta-bank build\'s files byte for byte, and the sources as typed', { skip }, async () => {
  const { tab, errors } = await openAuthor();
  await typeSource(tab, kMended);
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'mine.gift'), kMended);
  lurmetaBank(['build', 'mine.gift', '-o', 'bank'], dir);
  for (const name of ['xr.dat', 'xr.ind', 'mine.gift']) {
    const [download] = await Promise.all([tab.waitForEvent('download'), tab.click(`#downloads a[download="${name}"]`)]);
    const got = fs.readFileSync(await download.path());
    const want = fs.readFileSync(name === 'mine.gift' ? path.join(dir, name) : path.join(dir, 'bank', name));
    assert.ok(got.equals(want), name + ' is not the same');
  }
  assert.deepEqual(errors, []);
  await tab.close();
});

test('"try it" opens the drill on the bank, which drills the question', { skip }, async () => {
  const { tab, errors } = await openAuthor();
  await typeSource(tab, kMended);
  const [opened] = await Promise.all([tab.context().waitForEvent('page'), tab.click('#try')]);
  const drillErrors = [];
  opened.on('pageerror', (e) => drillErrors.push(e.message));
  await opened.waitForFunction(() => window.lurmeta && lurmeta.state === 'running');
  const drill = new Drill(opened, drillErrors);
  const screens = await drill.walk(['x', '1', 'Enter']);
  assert.match(screens[3], /We stayed at home __________ it was raining\./);
  // The drill's question screen is the preview's, cell for cell (colours too) and pixel for
  // pixel, but for the cursor, which the preview does not draw.
  await tab.evaluate(() => { const n = document.getElementById('number'); n.value = 1; n.dispatchEvent(new Event('change')); });
  const preview = await tab.evaluate(() => author.shown.before);
  assert.equal(preview.split('\n').slice(1).join('\n'), screens[3].split('\n').slice(1).join('\n'));
  const cursor = screens[3].match(/^mode \d, cursor (\d+),(\d+)/).slice(1).map(Number);
  const pixels = (p, id) => p.evaluate((id) => Array.from(document.getElementById(id).getContext('2d').getImageData(0, 0, 640, 400).data), id);
  const [drawn, shownPixels] = [await pixels(opened, 'screen'), await pixels(tab, 'before')];
  let differs = null;
  for (let i = 0; i < drawn.length && !differs; i += 4) {
    const x = (i / 4) % 640, y = Math.floor(i / 4 / 640);
    if (Math.floor(x / 8) + 1 === cursor[0] && Math.floor(y / 16) + 1 === cursor[1]) continue;
    if (drawn.slice(i, i + 4).join() !== shownPixels.slice(i, i + 4).join()) differs = '(' + x + ',' + y + ')';
  }
  assert.equal(differs, null, 'the pixel that differs');
  await drill.press('b');
  screens.push((await drill.walk([]))[0]);
  assert.match(screens[4], /after because of comes a noun/, 'the reveal of the typed question');
  assert.match(await opened.textContent('footer'), /authoring page: mine\.gift/);
  await drill.close();
  assert.deepEqual(errors, []);
  await tab.close();
});

test('the drill\'s page compiles .gift files it is given, naming their problems before it starts', { skip }, async () => {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'broken.gift'), kBroken);
  fs.writeFileSync(path.join(dir, 'mine.gift'), kMended);
  const drill = await Drill.open(page.browser, page.url);
  await drill.page.setInputFiles('#bank-files', path.join(dir, 'broken.gift'));
  await drill.page.waitForFunction(() => lurmeta.state === 'bank-problem');
  assert.deepEqual(await drill.page.evaluate(() => lurmeta.problems), ['broken.gift:3:26: expected four answers, found 3']);
  assert.ok(await drill.page.isVisible('#notice'));

  await drill.page.setInputFiles('#bank-files', path.join(dir, 'mine.gift'));
  await drill.started(2);
  const screens = await drill.walk(['x', '1', 'Enter']);
  assert.match(screens[3], /We stayed at home __________ it was raining\./);
  await drill.close();
});
