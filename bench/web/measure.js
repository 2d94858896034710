// The browser page's figures, in headless chromium: what the page loads (and its gzip size, beside
// its wasm's and bank's own), the time to its first frame beside an empty program built with the
// page's flags, the time from a key (and from a tap on a phone) to its frame beside a plain page
// that draws one cell (plain.html), and the CPU the browser uses while the drill waits for a key,
// beside a page that blinks one block by CSS (blink.html).
//
// usage: node bench/web/measure.js SITE_DIR EMPTY_SITE_DIR [RUNS]   (bench/web/run.sh runs it)
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const [site, emptySite, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 10);
const chromiumPath = process.env.LURMETA_CHROMIUM || '/usr/bin/chromium';

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname.slice(1)) || 'index.html';
    fs.readFile(path.join(folder, name), (error, data) => {
      if (error) return response.writeHead(404).end();
      const type = kTypes[path.extname(name)] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type }).end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ url: 'http://127.0.0.1:' + server.address().port + '/', close: () => server.close() })));
}

const kPhone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const max = (xs) => Math.max(...xs);
const kib = (n) => (n / 1024).toFixed(1) + ' KiB';

// The CPU time (ms) of this process's descendants, the browser's processes: /proc's clock ticks.
function browserCpuMs() {
  const parent = new Map(), ticks = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(fields[1]));
      ticks.set(Number(pid), Number(fields[11]) + Number(fields[12]));  // utime + stime
    } catch (e) { /* gone meanwhile */ }
  }
  const mine = (pid) => { for (let p = pid; p > 1; p = parent.get(p)) if (p === process.pid) return true; return false; };
  let total = 0;
  for (const [pid, t] of ticks) if (pid !== process.pid && mine(pid)) total += t;
  return total * 10;  // 100 ticks a second
}

async function pageWeight(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const loaded = [];
  page.on('response', async (r) => loaded.push({ url: r.url(), body: await r.body().catch(() => Buffer.alloc(0)) }));
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForTimeout(500);
  await context.close();
  const bytes = loaded.reduce((n, r) => n + r.body.length, 0);
  const gzipped = loaded.reduce((n, r) => n + zlib.gzipSync(r.body, { level: 9 }).length, 0);
  const name = (u) => path.basename(new URL(u).pathname) || 'index.html';
  const gz = (test) => loaded.filter((r) => test(name(r.url))).reduce((n, r) => n + zlib.gzipSync(r.body, { level: 9 }).length, 0);
  return { files: loaded.map((r) => name(r.url) + ' ' + kib(r.body.length)), bytes, gzipped,
           wasmAndBank: gz((n) => /\.wasm$|^xr\./.test(n)) };
}

// Milliseconds from the start of the navigation to the first frame drawn, in a fresh context.
async function firstFrame(browser, url, expression) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(expression, null, { timeout: 20000 });
    times.push(await page.evaluate(expression));
    await context.close();
  }
  return times;
}

async function drillAt(browser, url, keys) {
  const page = await browser.newPage();
  await page.goto(url);
  const wait = (n) => page.waitForFunction((k) => {
    const w = window.lurmeta && lurmeta.program && lurmeta.program.web;
    return w && w.keyWaits >= k && w.waitingForKey;
  }, n, { timeout: 20000 });
  await wait(1);
  for (let k = 0; k < keys.length; ++k) {
    await page.keyboard.press(keys[k]);
    await wait(k + 2);
  }
  return { page, wait };
}

// Key to frame at the exam number entry, where each digit is echoed: from the key event's time
// stamp to the frame that shows it (the canvas drawn), and to the next display frame after it.
async function keyToFrame(browser, url, keys) {
  const { page, wait } = await drillAt(browser, url, ['x', '4']);
  await page.evaluate(() => {
    const web = lurmeta.program.web;
    web.latencies = [];
    let pressed = 0;
    addEventListener('keydown', (e) => { pressed = e.timeStamp; }, true);
    const show = web.show;
    web.show = (...args) => {
      show(...args);
      if (!pressed) return;
      const drawn = performance.now(), from = pressed;
      pressed = 0;
      requestAnimationFrame(() => web.latencies.push([drawn - from, performance.now() - from]));
    };
  });
  for (let i = 0; i < keys; ++i) {
    const waits = await page.evaluate(() => lurmeta.program.web.keyWaits);
    await page.keyboard.press(i % 2 ? 'Backspace' : String(i % 10));
    await wait(waits + 1);
    await page.waitForTimeout(20);
  }
  await page.waitForTimeout(100);
  const latencies = await page.evaluate(() => lurmeta.program.web.latencies);
  await page.close();
  return latencies;
}

// The same from a key (or a tap on a phone) on the plain page, which draws one cell in the
// event's own handler.
async function plainToFrame(browser, url, count, tap) {
  const context = await browser.newContext(tap ? kPhone : {});
  const page = await context.newPage();
  await page.goto(url + 'plain.html');
  await page.waitForFunction(() => window.ready);
  await page.evaluate(() => {
    window.latencies = [];
    window.drawn = (e) => {
      const drawn = performance.now();
      requestAnimationFrame(() => latencies.push([drawn - e.timeStamp, performance.now() - e.timeStamp]));
    };
  });
  for (let i = 0; i < count; ++i) {
    if (tap) await page.tap('#screen');
    else await page.keyboard.press(String(i % 10));
    await page.waitForTimeout(20);
  }
  await page.waitForTimeout(100);
  const latencies = await page.evaluate(() => latencies);
  await context.close();
  return latencies;
}

// Tap to canvas change on a phone held upright (390 x 844, touch): the digit keys at the exam
// number entry, from the touch's time stamp to the canvas drawn, and to the next display frame.
async function tapToFrame(browser, url, taps) {
  const context = await browser.newContext(kPhone);
  const page = await context.newPage();
  await page.goto(url);
  const wait = (n) => page.waitForFunction((k) => {
    const w = window.lurmeta && lurmeta.program && lurmeta.program.web;
    return w && w.keyWaits >= k && w.waitingForKey;
  }, n, { timeout: 20000 });
  await wait(1);
  await page.tap('#keys [data-key="Enter"]');
  await wait(2);
  await page.tap('#keys [data-key="4"]');
  await wait(3);
  await page.evaluate(() => {
    const web = lurmeta.program.web;
    web.latencies = [];
    let touched = 0;
    addEventListener('pointerdown', (e) => { touched = e.timeStamp; }, true);
    const show = web.show;
    web.show = (...args) => {
      show(...args);
      if (!touched) return;
      const drawn = performance.now(), from = touched;
      touched = 0;
      requestAnimationFrame(() => web.latencies.push([drawn - from, performance.now() - from]));
    };
  });
  for (let i = 0; i < taps; ++i) {
    const waits = await page.evaluate(() => lurmeta.program.web.keyWaits);
    await page.tap('#keys [data-key="' + (i % 2 ? 'Escape' : String(i % 10)) + '"]');
    await wait(waits + 1);
    await page.waitForTimeout(20);
  }
  await page.waitForTimeout(100);
  const latencies = await page.evaluate(() => lurmeta.program.web.latencies);
  await context.close();
  return latencies;
}

async function idleCpu(browser, url, seconds, setUp) {
  const page = await browser.newPage();
  await page.goto(url);
  await setUp(page);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  await page.waitForTimeout(1500);  // the audio's silence after the last tone, and the page's own settling
  const [cpu0, task0, wall0] = [browserCpuMs(), await metric('TaskDuration'), Date.now()];
  await page.waitForTimeout(seconds * 1000);
  const [cpu1, task1, wall1] = [browserCpuMs(), await metric('TaskDuration'), Date.now()];
  const frames = await page.evaluate(() => window.lurmeta ? lurmeta.program.web.frames : 0);
  await page.close();
  return { cpuMs: cpu1 - cpu0, mainThreadMs: (task1 - task0) * 1000, wallMs: wall1 - wall0, frames };
}

(async () => {
  const browser = await chromium.launch({ executablePath: chromiumPath });
  const [page, empty, floors] = [await serve(site), await serve(emptySite), await serve(__dirname)];
  console.log('chromium ' + browser.version() + ', ' + runs + ' runs each');

  for (const [name, url] of [['page', page.url], ['empty', empty.url]]) {
    const w = await pageWeight(browser, url);
    console.log(`weight ${name}: ${w.bytes} bytes (${kib(w.bytes)}), gzip ${w.gzipped} bytes (${kib(w.gzipped)}): ${w.files.join(', ')}`);
    if (name === 'page') console.log(`  its wasm and bank alone, gzip: ${kib(w.wasmAndBank)}; all of it ${(w.gzipped / w.wasmAndBank).toFixed(2)}x that`);
  }
  const drillFirst = await firstFrame(browser, page.url, () => window.lurmeta && lurmeta.program && lurmeta.program.web.firstFrameMs);
  const emptyFirst = await firstFrame(browser, empty.url, () => window.firstFrameMs);
  console.log(`first frame page: median ${median(drillFirst).toFixed(1)} ms, max ${max(drillFirst).toFixed(1)} ms`);
  console.log(`first frame empty: median ${median(emptyFirst).toFixed(1)} ms, max ${max(emptyFirst).toFixed(1)} ms` +
              ` (the page ${(median(drillFirst) / median(emptyFirst)).toFixed(2)}x)`);

  const lat = await keyToFrame(browser, page.url, 200);
  console.log(`key to frame (${lat.length} keys): drawn median ${median(lat.map((l) => l[0])).toFixed(2)} ms, ` +
              `max ${max(lat.map((l) => l[0])).toFixed(2)} ms; next display frame median ${median(lat.map((l) => l[1])).toFixed(2)} ms, ` +
              `max ${max(lat.map((l) => l[1])).toFixed(2)} ms`);
  const plain = await plainToFrame(browser, floors.url, 200, false);
  console.log(`key to frame, plain page (${plain.length} keys): drawn median ${median(plain.map((l) => l[0])).toFixed(2)} ms; ` +
              `next display frame median ${median(plain.map((l) => l[1])).toFixed(2)} ms, max ${max(plain.map((l) => l[1])).toFixed(2)} ms` +
              ` (the page ${(median(lat.map((l) => l[1])) / median(plain.map((l) => l[1]))).toFixed(2)}x)`);
  const taps = await tapToFrame(browser, page.url, 100);
  console.log(`tap to frame at 390 x 844 (${taps.length} taps): drawn median ${median(taps.map((l) => l[0])).toFixed(2)} ms, ` +
              `max ${max(taps.map((l) => l[0])).toFixed(2)} ms; next display frame median ${median(taps.map((l) => l[1])).toFixed(2)} ms, ` +
              `max ${max(taps.map((l) => l[1])).toFixed(2)} ms`);
  const plainTaps = await plainToFrame(browser, floors.url, 100, true);
  console.log(`tap to frame, plain page at 390 x 844: drawn median ${median(plainTaps.map((l) => l[0])).toFixed(2)} ms; ` +
              `next display frame median ${median(plainTaps.map((l) => l[1])).toFixed(2)} ms`);

  const seconds = 10;
  const atMenu = async (p) => {
    await p.waitForFunction(() => window.lurmeta && lurmeta.program && lurmeta.program.web.waitingForKey);
    await p.keyboard.press('x');  // opens the audio too
    await p.waitForFunction(() => lurmeta.program.web.keyWaits >= 2 && lurmeta.program.web.waitingForKey);
  };
  const before = async (p) => { await p.waitForFunction(() => window.lurmeta && lurmeta.program && lurmeta.program.web.waitingForKey); };
  for (const [name, url, setUp] of [['menu, audio opened', page.url, atMenu], ['opening screen, no key yet', page.url, before],
                                    ['empty page', empty.url, async (p) => p.waitForFunction(() => window.firstFrameMs)],
                                    ['one block blinking by CSS', floors.url + 'blink.html', async (p) => p.waitForFunction(() => window.ready)]]) {
    const c = await idleCpu(browser, url, seconds, setUp);
    console.log(`idle ${name}: browser cpu ${c.cpuMs} ms in ${(c.wallMs / 1000).toFixed(1)} s ` +
                `(${(100 * c.cpuMs / c.wallMs).toFixed(2)} %), page main thread busy ${c.mainThreadMs.toFixed(1)} ms`);
  }
  await browser.close();
  page.close();
  empty.close();
  floors.close();
})();
