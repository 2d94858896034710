// The authoring page's figures, in headless chromium: what it loads (and its gzip size), and the
// time from a keystroke in the editor to the problems and the preview brought up to date, on the
// shipped bank's sources (some 1,000 lines).
//
// usage: node bench/web/author.js SITE_DIR [KEYSTROKES]   (bench/web/run.sh runs it)
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const [site, countArg] = process.argv.slice(2);
const keystrokes = Number(countArg || 50);
const kib = (n) => (n / 1024).toFixed(1) + ' KiB';

(async () => {
  const loaded = {};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname.slice(1)) || 'index.html';
    fs.readFile(path.join(site, name), (error, data) => {
      if (error) return response.writeHead(404).end();
      loaded[name] = data;
      const type = { '.html': 'text/html', '.js': 'text/javascript' }[path.extname(name)] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type }).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await chromium.launch({ executablePath: process.env.LURMETA_CHROMIUM || '/usr/bin/chromium' });
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  const started = Date.now();
  await page.goto('http://127.0.0.1:' + server.address().port + '/author.html');
  await page.waitForFunction(() => window.author && author.state === 'ready', null, { timeout: 60000 });
  const readyMs = Date.now() - started;

  await page.click('#shipped');
  await page.waitForFunction(() => author.files.length === 3);
  const lines = await page.evaluate(() => author.files.reduce((n, f) => n + f.text.split('\n').length, 0));
  await page.focus('#source');
  await page.evaluate(() => document.getElementById('source').setSelectionRange(2000, 2000));
  const ms = [];
  for (let k = 0; k < keystrokes; ++k) {
    const n = await page.evaluate(() => author.updateMs.length);
    await page.keyboard.type(k % 2 ? 'x' : ' ');
    await page.waitForFunction((c) => author.updateMs.length > c, n);
    ms.push(await page.evaluate(() => author.updateMs[author.updateMs.length - 1]));
  }
  ms.sort((a, b) => a - b);

  const names = Object.keys(loaded).sort();
  const total = names.reduce((n, f) => n + loaded[f].length, 0);
  const gzip = names.reduce((n, f) => n + zlib.gzipSync(loaded[f], { level: 9 }).length, 0);
  console.log('what it loads: ' + kib(total) + ' (gzip ' + kib(gzip) + '): ' +
              names.map((f) => f + ' ' + (loaded[f].length / 1024).toFixed(1)).join(', '));
  console.log('ready to edit: ' + readyMs + ' ms after the navigation began');
  console.log('keystroke to problems and preview, ' + keystrokes + ' keystrokes on ' + lines + ' lines: median ' +
              ms[Math.floor(ms.length / 2)].toFixed(1) + ' ms, 90th percentile ' + ms[Math.floor(ms.length * 0.9)].toFixed(1) +
              ' ms, slowest ' + ms[ms.length - 1].toFixed(1) + ' ms');
  await browser.close();
  server.close();
})();
