// The page's tones: the first key opens the audio, and the audio worklet, running the console's
// synthesiser, sounds every tone the drill schedules for as long as it was asked, to the sample.
// The worklet records what it renders; the oracle measures the recording against the tones the
// headless program sounds for the same keys, as the synthesiser's tests measure theirs.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { shippedBank, Drill, oracleTones, answerOf, wrongAnswerOf, usePage } = require('./support');

const page = usePage();

async function recordAnswer(drill, keysSoFar, answer) {
  assert.ok(await drill.web('recordTones()'), 'the worklet records');
  const waits = await drill.web('keyWaits');
  await drill.press(answer);
  await drill.keyWait(waits + 1);  // the verdict's and the reveal's tones are all scheduled
  // The worklet hands the recording back once they have all played.
  const samples = await drill.page.evaluate(async () => Array.from(await lurmeta.program.web.recordedTones()));
  return oracleTones(Int16Array.from(samples), shippedBank, [...keysSoFar, answer]);
}

test('a wrong answer in section A and a right one in section B sound their figures to the sample', async () => {
  const drill = await Drill.open(page.browser, page.url);
  await drill.keyWait(1);
  await drill.press('x');  // the first key opens the audio
  await drill.page.waitForFunction(() => lurmeta.program.web.audioState() === 'running', null, { timeout: 10000 });
  await drill.keyWait(2);
  await drill.press('1');
  await drill.keyWait(3);
  await drill.press('Enter');
  await drill.keyWait(4);

  const wrong = await recordAnswer(drill, ['x', '1', 'Enter'], wrongAnswerOf(shippedBank, 1));
  assert.ok(wrong.ok, wrong.report);

  // Out of section A and into B, to question 31.
  for (const key of ['Escape', '2', 'Enter']) {
    const waits = await drill.web('keyWaits');
    await drill.press(key);
    await drill.keyWait(waits + 1);
  }
  // After a second of silence the audio sleeps; the answer's tones wake it, all of them whole.
  await drill.page.waitForFunction(() => lurmeta.program.web.audioState() === 'suspended', null, { timeout: 5000 });
  const keys = ['x', '1', 'Enter', wrongAnswerOf(shippedBank, 1), 'Escape', '2', 'Enter'];
  const right = await recordAnswer(drill, keys, answerOf(shippedBank, 31));
  assert.ok(right.ok, right.report);
  await drill.close();
});
