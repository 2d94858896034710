// The page without a connection: opened once from a web server, it is reloaded with the network
// off and the server gone, and drills as before, on the bank built in and on one that ?bank=
// named; it installs as an app (a manifest with its name, icon, display and colour).
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { site, shippedBank, serve, launch, Drill, pageOpening, oracleScreens, plainBank, bytesOf } = require('./support');

for (const [which, query] of [['the bank built in', ''], ['a bank that ?bank= named', '?bank=banks/plain/']]) {
  test(`opened once, the page drills offline on ${which}`, async () => {
    const plain = plainBank();
    const browser = await launch();
    const server = await serve({ '/': site, '/banks/plain/': plain });
    try {
      const drill = await Drill.open(browser, server.url + query, { viewport: { width: 390, height: 844 }, hasTouch: true });
      await drill.page.waitForFunction(() => lurmeta.offline === true, null, { timeout: 20000 });
      await server.close();
      await drill.page.context().setOffline(true);
      await drill.page.reload();
      await drill.page.waitForFunction(() => window.lurmeta && lurmeta.state !== 'loading', null, { timeout: 20000 });
      assert.equal(await drill.state(), 'running');
      const keys = ['x', '1', 'Enter'];
      const got = await drill.walk(keys);
      assert.equal(got[0], pageOpening());
      assert.deepEqual(got, oracleScreens(query ? plain : shippedBank, keys.map(bytesOf)).waits, 'the same screens as on line');
      await drill.close();
    } finally {
      await server.close();
      await browser.close();
    }
  });
}

test('the manifest names the app, its icon, a standalone display and a theme colour', async () => {
  const browser = await launch();
  const server = await serve({ '/': site });
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    const manifest = await page.evaluate(async () => {
      const href = document.querySelector('link[rel="manifest"]').href;
      const json = await (await fetch(href)).json();
      return { ...json, iconLoads: (await fetch(new URL(json.icons[0].src, href))).ok };
    });
    assert.match(manifest.name, /לורמטה/);
    assert.equal(manifest.display, 'standalone');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.ok(manifest.icons.length >= 1 && manifest.iconLoads, 'an icon that loads');
    assert.equal(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir].join()), 'he,rtl');
    assert.ok(await page.isVisible('h1'), 'a heading');
    await page.close();
  } finally {
    await server.close();
    await browser.close();
  }
});
