// The page's screens in the real browser: the headless tests' golden screens, the pixel drawing's
// golden images on the canvas, and whole paths through the drill screen for screen with the
// headless program on the same keys.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { site, shippedBank, Drill, goldenScreen, pageOpening, oracleScreens, answerOf, wrongAnswerOf, usePage } = require('./support');

const page = usePage();

// Compares the page's screen at each key wait with the headless program's.
function sameScreens(got, want) {
  assert.equal(got.length, want.length, 'key waits');
  for (let k = 0; k < want.length; ++k) assert.equal(got[k], want[k], 'the screen at key wait ' + (k + 1));
}

test('the opening screen and the menu match the golden screens, silent before the first key', async () => {
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  assert.equal(await drill.dump(), pageOpening());
  assert.equal(await drill.web('audioState()'), 'closed', 'no sound before a key');
  await drill.press('x');
  await drill.keyWait(2);
  assert.equal(await drill.dump(), goldenScreen('menu'));
  await drill.close();
});

test('the page opened from the file system runs the same', async () => {
  const drill = await Drill.open(page.browser, 'file://' + site + '/index.html');
  await drill.keyWait(1);
  assert.equal(await drill.dump(), pageOpening());
  await drill.close();
});

test('the canvas shows the golden images in 80 and 40 columns, the cursor blinking', async () => {
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  assert.equal(await drill.canvasDiffers('pixels-menu.png'), null, 'the menu');

  // The underline at the menu's cursor (51,15) in light red, then gone, then back.
  const red = [0xff, 0x55, 0x55, 0xff], black = [0, 0, 0, 0xff];
  const phases = new Set();
  for (let i = 0; i < 12 && phases.size < 2; ++i) {
    const row = await drill.cursorRow();
    const pixels = [...Array(row.length / 4).keys()].map((k) => row.slice(4 * k, 4 * k + 4));
    if (pixels.every((p) => String(p) === String(red))) phases.add('on');
    else if (pixels.every((p) => String(p) === String(black))) phases.add('off');
    else assert.fail('the cursor cell shows ' + row);
    await drill.page.waitForTimeout(40);
  }
  assert.deepEqual([...phases].sort(), ['off', 'on'], 'the cursor blinks');

  await drill.press('1');
  await drill.keyWait(3);
  assert.match(await drill.dump(), /^mode 1,/);
  assert.equal(await drill.canvasDiffers('pixels-title-a.png'), null, "section A's title screen, 40 columns");
  await drill.close();
});

test('section A answered wrongly, with its reveal, screen for screen as headless', async () => {
  const keys = ['x', '1', 'Enter', wrongAnswerOf(shippedBank, 1), 'Enter'];
  const drill = await Drill.open(page.browser, page.url);
  const got = await drill.walk(keys);
  sameScreens(got, oracleScreens(shippedBank, keys).waits);
  assert.match(got[4], /^mode 2/, 'the reveal of question 1');
  await drill.close();
});

test('an exam with its grade, screen for screen as headless', async () => {
  // Exam 1 asks questions 1, 2, 31 to 34, 91 and 92: three right answers give 37.
  const questions = [1, 2, 31, 32, 33, 34, 91, 92];
  const answers = questions.flatMap((q, k) => [k < 3 ? answerOf(shippedBank, q) : wrongAnswerOf(shippedBank, q), 'Enter']);
  const keys = ['x', '4', '1', 'Enter', ...answers, 'Enter', 'Escape'];
  const drill = await Drill.open(page.browser, page.url);
  const got = await drill.walk(keys);
  const want = oracleScreens(shippedBank, keys);
  sameScreens(got, want.waits);
  const result = got[got.length - 2].split('\n');
  assert.match(result[5], /\b1 /, 'the exam number on row 5');
  assert.match(result[8], /37/, 'the grade on row 8');
  assert.equal(await drill.state(), 'ended', 'Esc at the menu after the exam');
  await drill.close();
});
