// Banks on the page: the one built in, one that the address names (?bank=URL of a folder), one
// that a teacher opens from the disk, and broken ones, whose problems the page shows instead of
// the drill.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { site, serve, launch, Drill, oracleScreens, plainBank, tempDir } = require('./support');

let browser, server, plain, broken;
before(async () => {
  browser = await launch();
  plain = plainBank();
  // The plain bank with its index cut after question 50.
  broken = tempDir();
  fs.copyFileSync(path.join(plain, 'xr.dat'), path.join(broken, 'xr.dat'));
  fs.writeFileSync(path.join(broken, 'xr.ind'), fs.readFileSync(path.join(plain, 'xr.ind')).subarray(0, 9 * 51));
  server = await serve({ '/': site, '/banks/plain/': plain, '/banks/broken/': broken });
});
after(async () => {
  await browser.close();
  await server.close();
});

test('?bank= runs the drill on a folder of the web, screen for screen and pixel for pixel', async () => {
  // The keys of the pixel drawing's golden reveal: question 1 of the plain bank answered wrongly.
  const keys = ['x', '1', 'Enter', 'b'];
  const drill = await Drill.open(browser, server.url + '?bank=banks/plain');
  const got = await drill.walk(keys);
  const want = oracleScreens(plain, keys).waits;
  assert.deepEqual(got, want);
  assert.match(got[3], /Question 1/);
  assert.equal(await drill.canvasDiffers('pixels-reveal-a.png'), null);
  assert.match(await drill.page.textContent('footer'), /banks\/plain/, 'the page names the bank');
  await drill.close();
});

test('a bank that fails the opening check has its problems named on the page', async () => {
  const drill = await Drill.open(browser, server.url + '?bank=' + server.url + 'banks/broken/');
  await drill.keyWait(1);
  await drill.press('x');
  await drill.page.waitForFunction(() => lurmeta.state === 'bank-problem');
  const problems = await drill.page.evaluate(() => lurmeta.problems);
  assert.equal(problems.length, 1);
  assert.match(problems[0], /xr\.ind: holds 50 question records/);
  assert.ok(await drill.page.isVisible('#notice'));
  const notice = await drill.page.textContent('#notice');
  assert.match(notice, /cannot be used/);
  assert.ok(notice.includes(problems[0]), 'the notice lists the problem');
  assert.ok(notice.includes('banks/broken/'), 'and names the bank');
  // Its button starts the drill on the bank built in.
  await drill.press('Enter');
  await drill.started(2);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  assert.equal(await drill.state(), 'running', 'the menu of the bank built in');
  assert.match(await drill.page.textContent('footer'), /המאגר המובנה/);
  await drill.close();
});

test('a folder without the bank: both files named as missing', async () => {
  const drill = await Drill.open(browser, server.url + '?bank=banks/none/');
  await drill.keyWait(1);
  await drill.press('x');
  await drill.page.waitForFunction(() => lurmeta.state === 'bank-problem');
  const problems = (await drill.page.evaluate(() => lurmeta.problems)).join('\n');
  for (const name of ['xr.dat', 'xr.ind']) {
    assert.match(problems, new RegExp('banks/none/' + name.replace('.', '\\.') + ': cannot be fetched: HTTP 404'));
    assert.match(problems, new RegExp(name.replace('.', '\\.') + ': cannot be opened'));
  }
  await drill.close();
});

// An address that cannot be a folder on the web, or a server that never answers: not a blank page,
// but the problem on it after a bounded wait, and the offer of the bank built in.
test('a bank address that is no folder, or a server that never answers, is said on the page', async () => {
  const silent = net.createServer(() => {});  // takes the connection and never answers
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const cases = [
    ['data:text/plain,x', /data:text\/plain,x\/?: is not the address of a folder on the web/],
    ['javascript:alert(1)', /is not the address of a folder on the web/],
    ['http://[::1', /http:\/\/\[::1: is not an address/],
    ['http://127.0.0.1:' + silent.address().port + '/bank/', /xr\.(dat|ind): cannot be fetched: no answer within 10 s/],
  ];
  for (const [address, says] of cases) {
    const drill = await Drill.open(browser, server.url + '?bank=' + encodeURIComponent(address));
    await drill.page.waitForFunction(() => lurmeta.state === 'bank-problem', null, { timeout: 30000 });
    const notice = await drill.page.textContent('#notice');
    assert.match(notice, says, address);
    assert.match(notice, /התחל עם המאגר המובנה/, 'the offer of the bank built in');
    await drill.press('Enter');
    await drill.keyWait(1);
    assert.equal(await drill.state(), 'running', 'the drill on the bank built in');
    assert.match(await drill.page.textContent('footer'), /המאגר המובנה/);
    assert.deepEqual(drill.errors, []);
    await drill.close();
  }
  silent.close();
});

test("a teacher's two files restart the drill on them, and a broken pair is named", async () => {
  const drill = await Drill.open(browser, server.url);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.keyWait(2);
  await drill.press('1');
  await drill.keyWait(3);  // in section A of the bank built in

  await drill.page.setInputFiles('#bank-files', [path.join(plain, 'xr.dat'), path.join(plain, 'xr.ind')]);
  await drill.started(2);
  const got = await drill.walk(['x', '1', 'Enter']);
  assert.equal(got[0].split('\n')[0], 'mode 1, cursor 1,1', 'the drill from its opening screen');
  assert.match(got[3], /Question 1/, "the opened bank's first question");
  assert.match(await drill.page.textContent('footer'), /הקבצים שנפתחו: xr\.dat, xr\.ind/);

  await drill.page.setInputFiles('#bank-files', [path.join(broken, 'xr.dat'), path.join(broken, 'xr.ind')]);
  await drill.started(3);
  await drill.keyWait(1);
  await drill.press('x');
  await drill.page.waitForFunction(() => lurmeta.state === 'bank-problem');
  assert.match((await drill.page.evaluate(() => lurmeta.problems)).join('\n'), /xr\.ind: holds 50 question records/);
  await drill.close();
});
