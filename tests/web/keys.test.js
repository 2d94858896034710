// The browser's key events as the keyboard device's codes, through the one key table, and the
// ways the drill ends on the page: every screen compared with the headless program fed the bytes
// a terminal sends for the same keys.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { shippedBank, Drill, goldenScreen, pageOpening, oracleScreens, wrongAnswerOf, bytesOf, usePage } = require('./support');

const page = usePage();

test('each key of the browser gives the keyboard device the PC code of the key table', async () => {
  // [key as the browser names it, what the device should give: "ch:scan"]
  const table = [
    ['a', '97:0'], ['Z', '90:0'], ['7', '55:0'], [' ', '32:0'], ['?', '63:0'],
    ['Enter', '13:28'], ['Escape', '27:1'], ['Backspace', '8:14'], ['Tab', '9:15'],
    ['ArrowUp', '0:72'], ['ArrowDown', '0:80'], ['ArrowLeft', '0:75'], ['ArrowRight', '0:77'],
    ['Home', '0:71'], ['End', '0:79'], ['PageUp', '0:73'], ['PageDown', '0:81'], ['Insert', '0:82'], ['Delete', '0:83'],
    ['F1', '0:59'], ['F2', '0:60'], ['F3', '0:61'], ['F4', '0:62'], ['F5', '0:63'], ['F6', '0:64'],
    ['F7', '0:65'], ['F8', '0:66'], ['F9', '0:67'], ['F10', '0:68'], ['F11', '0:133'], ['F12', '0:134'],
    ['Alt+a', '0:30'], ['Alt+z', '0:44'], ['Shift+KeyQ', '81:0'],
    // Keys that give nothing: modifiers alone, and Ctrl with anything but C (the browser's own).
    ['Shift', null], ['Control', null], ['Control+m', null],
  ];
  // Hebrew letters of a Hebrew layout: alef 0x80, shin 0x99, tav 0x9A, final mem 0x8D.
  const hebrew = [['א', 'KeyT', '128:0'], ['ש', 'KeyA', '153:0'], ['ת', 'Comma', '154:0'], ['ם', 'KeyO', '141:0']];
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  await drill.press('4');  // the exam number entry takes every key and shows only characters
  await drill.keyWait(3);
  await drill.web('keysDecoded()');
  for (const [key, want] of table) {
    await drill.press(key);
    await drill.settled();
    assert.deepEqual(await drill.web('keysDecoded()'), want ? [want] : [], key);
  }
  for (const [letter, code, want] of hebrew) {
    await drill.pressHebrew(letter, code);
    await drill.settled();
    assert.deepEqual(await drill.web('keysDecoded()'), [want], letter);
  }
  await drill.press('Control+c');
  await drill.page.waitForFunction(() => lurmeta.state === 'ended');
  assert.deepEqual(await drill.web('keysDecoded()'), ['break'], 'Ctrl-C is Ctrl-Break');
  await drill.close();
});

test('keys typed fast wait in order, as typed ahead on a terminal', async () => {
  const wrong = wrongAnswerOf(shippedBank, 1);
  const keys = ['1', 'Enter', wrong, 'Enter', wrong, 'Enter', 'Escape'];
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  for (const key of keys) await drill.press(key);  // all before the first answer's tones end
  await drill.settled();
  // One at a time, the program would have waited for each of them: at the title screen, both
  // questions, both prompts and the menu.
  assert.ok((await drill.web('keyWaits')) < 2 + 6, 'keys typed while the program was busy');
  // Headless: the same keys as one step, typed ahead at the menu.
  const want = oracleScreens(shippedBank, ['x', keys.map(bytesOf).join('')]);
  assert.equal(await drill.dump(), want.waits[want.waits.length - 1]);
  assert.match(await drill.dump(), /^mode 2,/, 'back at the menu after section A');
  await drill.close();
});

test('a key held down takes no more than the keyboard holds, 15 keys behind the one answering', async () => {
  // Sixty repeats of B while question 1 waits: the first may be taken before the others come, so
  // 15 or 16 keys are taken, an answer and a prompt each question: the drill stops at question 8's
  // prompt or question 9. Without the cap all 30 questions would be answered.
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  await drill.press('1');
  await drill.keyWait(3);
  await drill.press('Enter');
  await drill.keyWait(4);
  for (let k = 0; k < 60; ++k) await drill.press('b');
  await drill.settled();
  const badge = (await drill.dump()).split('\n')[25].match(/\[(\d+)\]/);
  assert.ok(badge, 'a question on the screen');
  assert.ok(['8', '9'].includes(badge[1]), 'the drill went on to question ' + badge[1]);
  await drill.close();
});

test('letters, Hebrew letters, editing, cursor and function keys at the exam number entry', async () => {
  // The entry echoes characters as the code page shows them: Hebrew letters from a Hebrew layout
  // are their code page bytes. Backspace drops one, Esc the whole entry; Tab, the arrows, the
  // function keys and Alt combinations are keys the entry ignores. Then Ctrl-C.
  const hebrew = [['ש', 'KeyA'], ['ל', 'KeyK'], ['ו', 'KeyU'], ['ם', 'KeyO']];
  const keys = ['x', '4', ...hebrew.map(([l]) => l), 'Backspace', 'Tab', 'ArrowLeft', 'Home', 'F5', 'F1', 'Alt+x',
                'Escape', '7', 'Enter', 'Control+c'];
  const drill = await Drill.open(page.browser, page.url);
  const start = await drill.web('keyWaits');
  const got = [];
  for (let k = 0; k < keys.length; ++k) {
    await drill.keyWait(start + 1 + k);
    got.push(await drill.dump());
    const letter = hebrew.find(([l]) => l === keys[k]);
    if (letter) await drill.pressHebrew(...letter);
    else await drill.press(keys[k]);
  }
  await drill.page.waitForFunction(() => lurmeta.state !== 'running');
  const want = oracleScreens(shippedBank, keys);
  assert.equal(want.exit, 255);
  assert.equal(got.length, want.waits.length);
  for (let k = 0; k < got.length; ++k) assert.equal(got[k], want.waits[k], 'the screen before ' + keys[k]);
  assert.match(got[6].split('\n')[15], /^ {4}שלום/, 'the Hebrew letters in the entry, in the order typed');
  assert.equal(await drill.state(), 'ended');
  assert.match(await drill.dump(), /\^C/, 'Ctrl-C shows as ^C');
  assert.match(await drill.page.textContent('#notice'), /stopped \(Ctrl-C\)/);
  await drill.close();
});

test('Esc at the menu ends the drill on a page that offers to start it again', async () => {
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  await drill.press('Escape');
  await drill.page.waitForFunction(() => lurmeta.state === 'ended');
  assert.equal(await drill.dump(), goldenScreen('menu'), 'the menu stays on the screen');
  assert.ok(await drill.page.isVisible('#notice'), 'the page says the drill has ended');
  assert.match(await drill.page.textContent('#notice'), /The drill has ended/);
  assert.equal(await drill.page.evaluate(() => document.activeElement.id), 'again', 'Enter starts it again');
  await drill.press('Enter');
  await drill.started(2);
  await drill.keyWait(1);
  assert.equal(await drill.state(), 'running');
  assert.ok(!(await drill.page.isVisible('#notice')));
  assert.equal(await drill.dump(), pageOpening(), 'the drill from its start');
  await drill.close();
});
