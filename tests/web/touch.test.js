// The page on a phone held upright (390 x 844, touch) and on a laptop (1366 x 768): the screen as
// large as the room lets it be with square pixels, the drill driven by its touch keys screen for
// screen as headless on the same keys, the digits shown when the drill asks for one, and the
// keyboard kept for the drill whatever is clicked.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { shippedBank, Drill, oracleScreens, answerOf, wrongAnswerOf, bytesOf, usePage } = require('./support');

const page = usePage();

const kDevices = [
  ['a phone held upright', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
  ['a laptop', { viewport: { width: 1366, height: 768 } }],
];

// Taps (or, without touch, clicks) each touch key when the program waits for it, as Drill.walk
// presses keys; returns the screen at every key wait.
async function tapWalk(drill, keys, touch) {
  const start = await drill.page.evaluate(() => lurmeta.program.web.keyWaits + (lurmeta.program.web.waitingForKey ? 0 : 1));
  const screens = [];
  for (let k = 0; ; ++k) {
    await drill.keyWaitOrEnd(start + k);
    if ((await drill.state()) !== 'running') return screens;
    screens.push(await drill.dump());
    if (k === keys.length) return screens;
    const key = drill.page.locator(`#keys [data-key="${keys[k]}"]`);
    if (touch) await key.tap();
    else await key.click();
  }
}

// What the layout gives: the canvas's box, the room around it, the keys' boxes, the page's scroll.
async function layout(drill) {
  return drill.page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
    const keys = [...document.querySelectorAll('#keys button')].filter((b) => b.checkVisibility({ visibilityProperty: true }));
    return {
      ratio: devicePixelRatio, canvas: box(lurmeta.canvas), main: box(document.querySelector('main')),
      keys: keys.map((b) => ({ key: b.dataset.key, ...box(b) })),
      scroll: document.documentElement.scrollHeight - innerHeight, width: innerWidth, height: innerHeight,
    };
  });
}

for (const [device, options] of kDevices) {
  const touch = !!options.hasTouch;

  test(`${device}: the screen fills the room with square pixels, the keys are a thumb's size`, async () => {
    const drill = await Drill.open(page.browser, page.url, options);
    await drill.keyWait(1);
    const l = await layout(drill);
    const [w, h] = [l.canvas.w * l.ratio, l.canvas.h * l.ratio];  // in device pixels
    assert.ok(Math.abs(w / h - 640 / 400) < 0.01, `square pixels: ${w} x ${h} device pixels`);
    const fit = Math.min(l.main.w * l.ratio / 640, l.main.h * l.ratio / 400);
    const scale = w / 640;
    assert.ok(scale <= fit + 1e-6, 'the screen fits its room');
    assert.ok(scale >= 0.8 * fit, `the screen is ${scale.toFixed(2)} times 640 x 400 where ${fit.toFixed(2)} fits`);
    if (scale !== Math.round(scale)) assert.ok(Math.floor(fit) < 0.8 * fit, 'a whole factor where one fills the room');
    assert.ok(l.canvas.x >= 0 && l.canvas.x + l.canvas.w <= l.width + 0.5, 'the screen within the width');
    assert.equal(l.scroll, 0, 'the page does not scroll');
    assert.deepEqual(l.keys.map((k) => k.key), ['a', 'b', 'c', 'd', 'Escape', 'Enter'], 'the letters, Esc and Enter');
    for (const k of l.keys) assert.ok(k.w >= 44 && k.h >= 44, `${k.key} is ${k.w} x ${k.h} CSS pixels`);
    for (const k of l.keys) assert.ok(k.y + k.h <= l.height, `${k.key} on the screen`);
    await drill.close();
  });

  test(`${device}: a section-A question answered by tapping C, its reveal gone through with Enter`, async () => {
    const keys = ['Enter', '1', 'Enter', 'c', 'Enter', 'Escape'];
    const drill = await Drill.open(page.browser, page.url, options);
    const got = await tapWalk(drill, keys, touch);
    const want = oracleScreens(shippedBank, keys.map(bytesOf));
    assert.equal(got.length, want.waits.length, 'key waits');
    for (let k = 0; k < got.length; ++k) assert.equal(got[k], want.waits[k], 'the screen before ' + keys[k]);
    assert.match(got[3], /Question 1|\[1\]/, 'question 1');
    await drill.close();
  });

  test(`${device}: an exam started with the digit keys and finished by taps`, async () => {
    // Exam 2 asks questions 3, 4, 35 to 38, 93 and 94: five right answers give 62.
    const questions = [3, 4, 35, 36, 37, 38, 93, 94];
    const answers = questions.flatMap((q, k) => [k < 5 ? answerOf(shippedBank, q) : wrongAnswerOf(shippedBank, q), 'Enter']);
    const drill = await Drill.open(page.browser, page.url, options);
    const digitsShown = () => drill.page.isVisible('#digit-keys [data-key="7"]');
    await drill.keyWait(1);
    assert.ok(!(await digitsShown()), 'no digits at the opening');
    const got = await tapWalk(drill, ['Enter', '4', '2', 'Enter'], touch);
    const want = oracleScreens(shippedBank, ['\r', '4', '2', '\r', ...answers.map(bytesOf)]);
    assert.deepEqual(got, want.waits.slice(0, 5));
    assert.ok(!(await digitsShown()), 'no digits at a question');
    const rest = await tapWalk(drill, answers, touch);
    assert.deepEqual(rest, want.waits.slice(4));
    assert.match(rest[rest.length - 1].split('\n')[8], /62/, 'the grade on row 8');
    await drill.close();
  });
}

test('the digits show at the main menu and at the exam number, and Esc and Enter work there', async () => {
  const drill = await Drill.open(page.browser, page.url, kDevices[0][1]);
  const digitsShown = () => drill.page.isVisible('#digit-keys [data-key="0"]');
  await tapWalk(drill, ['Enter'], true);
  assert.ok(await digitsShown(), 'at the main menu');
  // At the entry: 7, Esc drops it, 1 1, Enter: exam 11's first question.
  const keys = ['4', '7', 'Escape', '1', '1', 'Enter'];
  const got = await tapWalk(drill, keys, true);
  assert.ok(!(await digitsShown()), 'not at the question');
  const want = oracleScreens(shippedBank, ['\r', ...keys.map(bytesOf)]).waits.slice(1);
  assert.deepEqual(got, want);
  await drill.close();
});

test('a click on every element of the page, and the next key still goes to the drill', async () => {
  const drill = await Drill.open(page.browser, page.url, kDevices[1][1]);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);  // the main menu
  const waits = await drill.web('keyWaits');
  await drill.web('keysDecoded()');
  // Every element that shows, but the touch keys (a click there is a key) and the help's (below).
  const count = await drill.page.evaluate(() => {
    const all = [...document.body.querySelectorAll('*')]
      .filter((e) => !e.closest('#keys, dialog, script') && e.checkVisibility({ visibilityProperty: true }));
    all.forEach((e, k) => e.setAttribute('data-probe', k));
    return all.length;
  });
  assert.ok(count >= 8, 'the page has its parts');
  for (let k = 0; k < count; ++k) {
    const probe = drill.page.locator(`[data-probe="${k}"]`);
    const tag = await probe.evaluate((e) => e.tagName + (e.id ? '#' + e.id : ''));
    if (tag === 'INPUT#bank-files') continue;  // its label opens the file chooser, which the page gets back from
    if (tag === 'BUTTON#practise-button') continue;  // it starts a review: a new run, as it should
    const chooser = tag === 'LABEL' ? drill.page.waitForEvent('filechooser', { timeout: 2000 }).catch(() => null) : null;
    await probe.click({ force: true });
    if (chooser && await chooser) await drill.page.evaluate(() => document.getElementById('bank-files').dispatchEvent(new Event('cancel')));
    if (await drill.page.isVisible('#help')) {
      // The help over the drill: Esc closes it and is not the drill's (at the menu it would end it).
      assert.match(await drill.page.textContent('#help'), /12\.5/, 'the help says how exams are scored');
      await drill.press('Escape');
      await drill.page.waitForFunction(() => !document.getElementById('help').open);
    }
    for (const close of await drill.page.locator('[role="dialog"]:not([hidden]) button:text-is("סגירה")').all()) await close.click();
    assert.equal(await drill.state(), 'running', 'after a click on ' + tag);
    assert.deepEqual(await drill.web('keysDecoded()'), [], 'no key from a click on ' + tag);
  }
  assert.equal(await drill.web('keyWaits'), waits, 'no click was a key');
  await drill.press('1');
  await drill.keyWait(waits + 1);
  assert.match(await drill.dump(), /^mode 1/, "section A's title screen after the key");
  await drill.close();
});
