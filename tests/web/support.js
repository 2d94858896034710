// What the page's tests share: the page served from its folder on the loopback interface, the
// browser (Debian's chromium through Playwright), the running program read through
// window.lurmeta, keys typed as a student types them, and the oracle: the same program on the
// headless console, fed the same keys.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

function env(name) {
  const value = process.env[name];
  if (!value) throw new Error(name + ' is not set: run the page tests through ctest');
  return value;
}
const site = env('LURMETA_SITE');
const shippedBank = env('LURMETA_BANK');
const golden = env('LURMETA_GOLDEN');
const oracle = env('LURMETA_ORACLE');

// What a terminal sends for the keys the tests press by name (the page sends the same: its own
// table is what is under test, this is what it should give). Esc in its unambiguous form, so
// that keys typed after it at once are not read as Alt combinations by the headless decoder.
const kBytes = { Enter: '\r', Escape: '\x1b[27u', Backspace: '\x7f', Tab: '\t', ArrowUp: '\x1b[A',
                 ArrowLeft: '\x1b[D', Home: '\x1b[H', F1: '\x1bOP', F5: '\x1b[15~', 'Alt+x': '\x1bx',
                 'Control+c': '\x03' };
const bytesOf = (key) => (key in kBytes ? kBytes[key] : key);

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                 '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// A static web server on 127.0.0.1 for the page's folder and for folders of banks, each under a
// path of its own: {'/': site, '/plain/': dir}.
async function serve(folders) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const prefix = Object.keys(folders).filter((p) => url.pathname.startsWith(p)).sort((a, b) => b.length - a.length)[0];
    const file = prefix && path.join(folders[prefix], decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html');
    fs.readFile(file || '', (error, data) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const type = kTypes[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type }).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // Closing ends the browser's idle connections too, so that the server is gone at once.
  const close = () => new Promise((r) => { server.close(r); server.closeAllConnections(); });
  return { url: 'http://127.0.0.1:' + server.address().port + '/', close };
}

// Playwright starts chromium without its sandbox itself (it must, as root), and keeps it from
// reaching for the network in the background.
async function launch() {
  return chromium.launch({ executablePath: env('LURMETA_CHROMIUM') });
}

// The program on one page: of its own browser context when options are given (a phone's
// viewport and touch, say).
class Drill {
  static async open(browser, url, options) {
    const page = options ? await (await browser.newContext(options)).newPage()
                         : await browser.newPage({ viewport: { width: 1300, height: 860 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    const drill = new Drill(page, errors);
    await page.waitForFunction(() => window.lurmeta && window.lurmeta.state !== 'loading');
    return drill;
  }

  constructor(page, errors) {
    this.page = page;
    this.errors = errors;  // uncaught errors on the page: a test ends with none
  }

  web(expression) { return this.page.evaluate('lurmeta.program.web.' + expression); }
  state() { return this.page.evaluate(() => lurmeta.state); }
  dump() { return this.web('dump()'); }

  // Waits until the program has waited for a key n times in all, and waits now.
  async keyWait(n) {
    await this.page.waitForFunction((k) => {
      const web = lurmeta.program.web;
      return web.keyWaits >= k && web.waitingForKey;
    }, n, { timeout: 60000 });
  }

  // Waits until every key typed is taken and the program waits for the next.
  async settled() {
    await this.page.waitForFunction(() => {
      const web = lurmeta.program.web;
      return (web.waitingForKey && web.pendingKeys() === 0) || lurmeta.state !== 'running';
    }, null, { timeout: 60000 });
  }

  async press(key) { await this.page.keyboard.press(key); }

  // Waits until the drill has started n times in all (it starts once when the page opens).
  async started(n) {
    await this.page.waitForFunction((k) => lurmeta.program && lurmeta.program.web.runs >= k, n);
  }

  // A key of a Hebrew layout: the browser's key event carries the letter, not a Latin one.
  async pressHebrew(letter, code) {
    const cdp = await this.page.context().newCDPSession(this.page);
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: letter, text: letter, code, unmodifiedText: letter });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: letter, code });
    await cdp.detach();
  }

  // Presses each key when the program waits for it; returns the screen at every key wait, the
  // last one after the last key unless the program has ended.
  async walk(keys) {
    // From the wait the program is in, or else the next one.
    const start = await this.page.evaluate(() => {
      const web = lurmeta.program.web;
      return web.keyWaits + (web.waitingForKey ? 0 : 1);
    });
    const screens = [];
    for (let k = 0; ; ++k) {
      await this.keyWaitOrEnd(start + k);
      if ((await this.state()) !== 'running') return screens;
      screens.push(await this.dump());
      if (k === keys.length) return screens;
      await this.press(keys[k]);
    }
  }

  async keyWaitOrEnd(n) {
    await this.page.waitForFunction((k) => {
      const web = lurmeta.program.web;
      return (web.keyWaits >= k && web.waitingForKey) || lurmeta.state !== 'running';
    }, n, { timeout: 60000 });
  }

  // The canvas against a golden image of the pixel drawing's tests: the first pixel that
  // differs, or null. The cursor's cell is left out (the golden images show the cursor on, the
  // canvas shows it in either phase).
  async canvasDiffers(pngName) {
    const png = fs.readFileSync(path.join(golden, pngName)).toString('base64');
    const cursor = cursorCell(await this.dump());
    return this.page.evaluate(async ({ png, cursor }) => {
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                             { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      scratch.drawImage(bitmap, 0, 0);
      const want = scratch.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const canvas = lurmeta.canvas;
      if (canvas.width !== bitmap.width || canvas.height !== bitmap.height) return 'the canvas is not ' + bitmap.width + 'x' + bitmap.height;
      const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < got.length; i += 4) {
        const x = (i / 4) % canvas.width, y = Math.floor(i / 4 / canvas.width);
        if (x >= cursor.x && x < cursor.x + cursor.w && y >= cursor.y && y < cursor.y + cursor.h) continue;
        for (let c = 0; c < 4; ++c)
          if (got[i + c] !== want[i + c]) return 'pixel (' + x + ',' + y + ') is ' + got.slice(i, i + 4) + ', not ' + want.slice(i, i + 4);
      }
      return null;
    }, { png, cursor });
  }

  // The bottom pixel row of the cursor's cell, as the canvas shows it now: [r, g, b, a] of each pixel.
  async cursorRow() {
    const cell = cursorCell(await this.dump());
    return this.page.evaluate((cell) => Array.from(
      lurmeta.canvas.getContext('2d').getImageData(cell.x, cell.y + cell.h - 1, cell.w, 1).data), cell);
  }

  async close() {
    assert.deepEqual(this.errors, [], 'errors on the page');
    await this.page.context().close();
  }
}

// The pixels of the cell that holds the cursor, from a screen dump's first line.
function cursorCell(dump) {
  const [, mode, col, row] = dump.match(/^mode (\d), cursor (\d+),(\d+)/).map(Number);
  const w = mode === 1 ? 16 : 8;
  return { x: (col - 1) * w, y: (row - 1) * 16, w, h: 16 };
}

function goldenScreen(name) { return fs.readFileSync(path.join(golden, name + '.txt'), 'utf8'); }

// The opening screen as the page shows it: the credit box names the page's help button where
// the terminal's names the command's help; every other cell is the golden screen's.
function pageOpening() {
  const want = goldenScreen('opening').replace('   Help: lurmeta --help   ', " Help: the page's ? button");
  assert.notEqual(want, goldenScreen('opening'), 'the golden opening holds the help line');
  return want;
}

// The headless program's screens at each key wait for the same keys, on a bank folder.
function oracleScreens(bank, keys) {
  return JSON.parse(execFileSync(oracle, ['screens', bank, ...keys.map(bytesOf)], { encoding: 'utf8' }));
}

// A recording of the page's tones checked against the headless program's for the same keys.
function oracleTones(samples, bank, keys) {
  const file = path.join(tempDir(), 'tones.raw');
  fs.writeFileSync(file, Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength));
  try {
    return { ok: true, report: execFileSync(oracle, ['tones', file, bank, ...keys.map(bytesOf)], { encoding: 'utf8' }) };
  } catch (e) {
    return { ok: false, report: String(e.stdout) + String(e.stderr) };
  }
}

function tempDir() { return fs.mkdtempSync(path.join(os.tmpdir(), 'lurmeta-page-')); }

// A folder with the plain fixture bank of the headless tests.
function plainBank() {
  const dir = tempDir();
  execFileSync(oracle, ['plain-bank', dir]);
  return dir;
}

// The letter of question n's correct option in a bank: the first byte of its xr.ind record.
function answerOf(bank, n) {
  const record = fs.readFileSync(path.join(bank, 'xr.ind')).subarray(9 * n, 9 * n + 9);
  return String.fromCharCode(record[0]).toLowerCase();
}
const wrongAnswerOf = (bank, n) => (answerOf(bank, n) === 'a' ? 'b' : 'a');

// Chromium and a server of the page, started before a file's tests and stopped after them; the
// tests find them as page.browser and page.url once they run.
function usePage() {
  const { after, before } = require('node:test');
  const page = { browser: null, server: null, get url() { return this.server.url; } };
  before(async () => {
    page.browser = await launch();
    page.server = await serve({ '/': site });
  });
  after(async () => {
    await page.browser.close();
    await page.server.close();
  });
  return page;
}

module.exports = { site, shippedBank, serve, launch, Drill, goldenScreen, pageOpening, oracleScreens, oracleTones,
                   plainBank, tempDir, answerOf, wrongAnswerOf, bytesOf, usePage };
