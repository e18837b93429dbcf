// The web page in Debian's chromium, driven through puppeteer-core:
//   node browser_test.js PAGE_DIR ZMYRK_REPLAY SCRIPT.keys...
// The page loads with no console error, served and from disk; zmyrkReplay gives exactly what the
// native zmyrk-replay prints for each key script. Exits 77 (skipped) when chromium or the npm
// packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const web = require('./web_lib.js');

const [pageDir, replayTool, ...scripts] = process.argv.slice(2);
if (!pageDir || !replayTool || !scripts.length) {
  console.error('usage: node browser_test.js PAGE_DIR ZMYRK_REPLAY SCRIPT.keys...');
  process.exit(2);
}
web.skipUnlessReady();

let session;
before(async () => {
  session = await web.open(pageDir);
});
after(async () => {
  if (session) await session.close();
});

test('the page loads with no console error and shows the screen', async () => {
  const { page, problems } = session;
  await page.waitForFunction(() => typeof window.zmyrkReplay === 'function');
  await web.settle(page);
  assert.deepEqual(problems, []);
  const box = await page.$eval('#screen', (c) => [c.width, c.height]);
  assert.deepEqual(box, [720, 400]);
});

test('zmyrkReplay equals zmyrk-replay byte for byte on every key script', async () => {
  const { page } = session;
  for (const file of scripts) {
    const script = fs.readFileSync(file, 'utf8');
    const seconds = web.replayTime(script);
    const native = web.nativeReplay(replayTool, file, seconds);
    const text = await page.evaluate((s, t) => window.zmyrkReplayText(s, t), script, seconds);
    assert.equal(text, native, path.basename(file) + ': the JSON text differs');
    const object = await page.evaluate((s, t) => window.zmyrkReplay(s, t), script, seconds);
    assert.deepEqual(object, JSON.parse(native), path.basename(file) + ': the object differs');
  }
});

test('zmyrkReplay refuses what zmyrk-replay refuses, naming the line', async () => {
  const { page } = session;
  const cases = [
    { script: '0 right\n10 nosuchkey\n', why: /line 2/ },
    { script: '100 a\n50 b\n', why: /line 2/ },
  ];
  for (const { script, why } of cases) {
    const native = web.nativeReplayError(replayTool, script);
    assert.match(native, why);
    const message = await page.evaluate(
      (s) => window.zmyrkReplay(s, 0).then(() => 'resolved', (e) => e.message), script);
    assert.match(message, why);
    // The same reason as the tool's, after its "zmyrk-replay: <stdin>: ".
    assert.ok(native.includes(message.replace(/^zmyrkReplay: /, '')), message + ' vs ' + native);
  }
  const bad = await page.evaluate(() => Promise.all([
    window.zmyrkReplay('0 a\n', 1.5).then(() => 'resolved', (e) => e.name),
    window.zmyrkReplay(42, 0).then(() => 'resolved', (e) => e.name),
  ]));
  assert.deepEqual(bad, ['RangeError', 'TypeError']);
});

test('the single-file page opens from disk and replays the same', async () => {
  const { page, problems } = await session.openFile(path.join(pageDir, 'zmyrk-single.html'));
  await page.waitForFunction(() => typeof window.zmyrkReplay === 'function');
  const file = scripts[0];
  const script = fs.readFileSync(file, 'utf8');
  const seconds = web.replayTime(script);
  const text = await page.evaluate((s, t) => window.zmyrkReplayText(s, t), script, seconds);
  assert.equal(text, web.nativeReplay(replayTool, file, seconds));
  await web.settle(page);
  assert.deepEqual(problems, []);
  await page.close();
});
