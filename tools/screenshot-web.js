// Takes docs/screenshot-web.png: the browser page in headless chromium, at question 1 of
// section A answered wrongly, with its reveal (tools/screenshot-web.sh runs it).
// usage: node tools/screenshot-web.js SITE_DIR BANK_DIR OUTPUT.png
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

(async () => {
  const [site, bank, output] = process.argv.slice(2);
  // A wrong answer: a letter other than the one in question 1's xr.ind record.
  const right = String.fromCharCode(fs.readFileSync(path.join(bank, 'xr.ind'))[9]).toLowerCase();
  const answer = right === 'a' ? 'b' : 'a';
  const browser = await chromium.launch({ executablePath: process.env.LURMETA_CHROMIUM || '/usr/bin/chromium' });
  // Twice the screen's 640 x 400 pixels, and the page's bar below it.
  const page = await browser.newPage({ viewport: { width: 1300, height: 836 } });
  await page.goto('file://' + path.resolve(site, 'index.html'));
  const wait = (n) => page.waitForFunction((k) => {
    const w = window.lurmeta && lurmeta.program && lurmeta.program.web;
    return w && w.keyWaits >= k && w.waitingForKey;
  }, n);
  const keys = ['x', '1', 'Enter', answer];
  await wait(1);
  for (let k = 0; k < keys.length; ++k) {
    await page.keyboard.press(keys[k]);
    await wait(k + 2);
  }
  // The cursor in its on phase.
  await page.waitForFunction(() => {
    const [, col, row] = lurmeta.program.web.dump().match(/cursor (\d+),(\d+)/).map(Number);
    const p = lurmeta.canvas.getContext('2d').getImageData((col - 1) * 8 + 2, row * 16 - 1, 1, 1).data;
    return p[0] + p[1] + p[2] > 0;
  });
  await page.screenshot({ path: output });
  await browser.close();
})();
