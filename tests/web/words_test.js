// The page for everyone: the English gloss under the screen (#gloss, zmyrkGloss(), the English
// button remembered, ?gloss= forcing it), the screen reader's status (#said: the screen's texts,
// with the gloss when it is on, at most once a second), the calm victory sampled off the canvas
// with and without ?calm=on, a scripted gamepad (the Gamepad API's standard mapping and
// Firefox's own layout) playing a game, and an axe-core audit with no serious or critical
// finding.
//   node words_test.js PAGE_DIR VICTORY.keys
// Exits 77 (skipped) when the browser or the npm packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const fs = require('node:fs');
const zlib = require('node:zlib');
const web = require('../../test_support/web/browser.js');

const [pageDir, victoryFile] = process.argv.slice(2);
if (!pageDir || !victoryFile) {
  console.error('usage: node words_test.js PAGE_DIR VICTORY.keys');
  process.exit(2);
}
web.skipUnlessReady();

const kTitleGloss =
  '*ZMYRK*  Dear n00b! Buzya Tyrkin made this kick-ass game 4 ya  RIP "MIKROSHA"...';
// When the victory box first shows in docs/pictures/victory.keys (its game clock, ms).
const kVictoryMs = 364161;

let session;
before(async () => {
  session = await web.open(pageDir);
});
after(async () => {
  if (session) await session.close();
});

const base = () => session.url.replace(/[?#].*$/, '');
// A tab on the served page at `address` (with its query), the first load done before it goes
// there, so that none of its requests is cut short; `prepare(page)` is run just before.
async function tab(address, prepare) {
  const opened = await session.openTab();
  await opened.page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
  await web.settle(opened.page);
  if (prepare) await prepare(opened.page);
  await opened.page.goto(address, { waitUntil: 'load' });
  await opened.page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
  return opened;
}
const gloss = (page) => page.evaluate(() => window.zmyrkGloss());
const waitForGloss = (page, text) =>
  page.waitForFunction((t) => window.zmyrkGloss() === t, { timeout: 5000, polling: 20 }, text);

test('the gloss: on for a browser in English, following the screen, off by the button, kept', async () => {
  const { page, problems } = session;
  await page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
  await waitForGloss(page, kTitleGloss);
  assert.equal(await page.$eval('#gloss', (p) => p.hidden || p.textContent), kTitleGloss);
  await page.keyboard.press(web.space);
  await waitForGloss(page, 'Difficultee (1-9)? Hit a digit: big = fat snake');
  assert.equal(await page.$eval('#english', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.click('#english');
  assert.equal(await gloss(page), '');
  assert.equal(await page.$eval('#gloss', (p) => p.hidden), true);
  // Remembered: a new page opens without it, unless its address says otherwise.
  const again = await tab(base());
  await web.settle(again.page, 500);
  assert.equal(await gloss(again.page), '');
  await again.page.goto(base() + '?gloss=on', { waitUntil: 'load' });
  await waitForGloss(again.page, kTitleGloss);
  await again.page.close();
  await page.click('#english');
  await waitForGloss(page, 'Difficultee (1-9)? Hit a digit: big = fat snake');
  const off = await tab(base() + '?gloss=off');
  await web.settle(off.page, 500);
  assert.equal(await gloss(off.page), '');
  await off.page.close();
  assert.deepEqual(problems, []);
});

test('the status a screen reader reads: the texts as shown, the gloss with them, once a second', async () => {
  const { page, problems } = await tab(base() + '?gloss=on');
  await page.evaluate(() => {
    window.told = [];
    const region = document.getElementById('said');
    new MutationObserver(() => window.told.push([performance.now(), region.textContent])).observe(
      region,
      { childList: true, characterData: true, subtree: true },
    );
  });
  assert.equal(await page.$eval('#said', (d) => d.getAttribute('role')), 'status');
  await page.waitForFunction(() => /\*ЗМЫРК\*/.test(document.getElementById('said').textContent));
  // Three screens within a second: the questions, then the level. The region tells the newest.
  await page.keyboard.press(web.space);
  await page.keyboard.press('5');
  await page.keyboard.press('7');
  await page.waitForFunction(
    () =>
      /Уравинь - 1\. Жысней - 3\. Ачки - 0.*\(Levul 1 /.test(
        document.getElementById('said').textContent,
      ),
    { timeout: 5000, polling: 50 },
  );
  const told = await page.evaluate(() => window.told);
  for (let i = 1; i < told.length; ++i)
    assert.ok(
      told[i][0] - told[i - 1][0] >= 990,
      'told twice within a second: ' + JSON.stringify(told),
    );
  assert.ok(told.length <= 2, JSON.stringify(told));
  await page.keyboard.press('Escape');
  assert.deepEqual(problems, []);
  await page.close();
});

// The colour changes a second of the victory box's middle, sampled off the canvas for `ms`.
async function victoryChanges(query, ms) {
  const { script, seconds } = (() => {
    const text = fs.readFileSync(victoryFile, 'utf8');
    const lines = text.split('\n').filter((l) => l && !l.startsWith('#'));
    return { script: lines.join('\n') + '\n', seconds: web.replayTime(text) };
  })();
  const hash =
    '#keys=' +
    zlib.deflateRawSync(Buffer.from(script, 'utf8')).toString('base64url') +
    '&time=' +
    seconds +
    '&at=' +
    (kVictoryMs - 200);
  const { page, problems } = await tab(base() + query + hash);
  await page.waitForFunction(() => window.zmyrkPlayer().paused === true, { timeout: 20000 });
  const changes = await page.evaluate((sampleMs) => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    // A cell of the box's title row, its background (the first dot column of a blank).
    const at = () => Array.from(context.getImageData(9 * 34, 16 * 10 + 1, 1, 1).data).join();
    document.getElementById('pause').click(); // plays
    return new Promise((resolve) => {
      const seen = [];
      let last = at();
      const start = performance.now();
      const look = () => {
        const now = at();
        if (now !== last) seen.push(performance.now() - start);
        last = now;
        if (performance.now() - start < sampleMs) requestAnimationFrame(look);
        else resolve(seen);
      };
      requestAnimationFrame(look);
    });
  }, ms);
  assert.deepEqual(problems, []);
  await page.close();
  return changes;
}

test('calm: the victory box changes colour at most three times a second, else as the game drew it', async () => {
  const fast = await victoryChanges('', 2500);
  assert.ok(fast.length > 20, 'as the game drew it: ' + fast.length + ' changes');
  const calm = await victoryChanges('?calm=on', 2500);
  assert.ok(calm.length >= 3, 'calm, it still changes: ' + JSON.stringify(calm));
  // Each colour stands 334 ms; the samples, a frame apart, see a change up to a frame late.
  for (let i = 1; i < calm.length; ++i)
    assert.ok(
      calm[i] - calm[i - 1] >= 334 - 34,
      'a colour held less than 334 ms: ' + JSON.stringify(calm),
    );
});

// A pad the page reads through a scripted navigator.getGamepads(): window.pad, its buttons set
// by the test.
function scriptedPad(mapping) {
  const pad = {
    id: 'Scripted pad (' + (mapping || 'its own layout') + ')',
    index: 0,
    connected: true,
    mapping,
    timestamp: 0,
    axes: [0, 0, 0, 0, 0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
  };
  window.pad = pad;
  Object.defineProperty(navigator, 'getGamepads', { value: () => [pad], configurable: true });
}

// A tab whose page sees the scripted pad, connected.
async function padTab(mapping) {
  const opened = await tab(base() + '?gloss=off', (page) =>
    page.evaluateOnNewDocument(scriptedPad, mapping),
  );
  await opened.page.evaluate(() => {
    const e = new Event('gamepadconnected');
    e.gamepad = window.pad;
    window.dispatchEvent(e);
  });
  return opened;
}

async function tap(page, button, ms = 100) {
  await page.evaluate((b) => {
    window.pad.buttons[b].pressed = true;
  }, button);
  await new Promise((r) => setTimeout(r, ms));
  await page.evaluate((b) => {
    window.pad.buttons[b].pressed = false;
  }, button);
  await new Promise((r) => setTimeout(r, 150));
}

test('a gamepad plays: Start, the digit picker with RB and A, the d-pad, B held for Esc', async () => {
  const { page, problems } = await padTab('standard');
  await page.waitForFunction(
    () => document.getElementById('status').textContent === 'Gamepad: Scripted pad (standard)',
  );
  await tap(page, 1); // a tap of B: nothing
  await tap(page, 9); // Start: Space
  await web.waitForText(page, /Сложнасть \(1-9\) \?/);
  assert.equal(await page.$eval('#picker', (p) => p.textContent), 'Pad: LB < 5 > RB   A answers 5');
  await tap(page, 5); // RB: 6
  assert.equal(await page.$eval('#picker', (p) => p.textContent), 'Pad: LB < 6 > RB   A answers 6');
  await tap(page, 0); // A: the difficulty 6
  await web.waitForText(page, /Скорасть {2}\(1-9\) \?/);
  await tap(page, 0); // A: the speed 5
  await web.waitForText(page, /Уравинь - 1/);
  assert.equal(await page.$eval('#picker', (p) => p.hidden), true);
  await tap(page, 12); // the d-pad's up: the level starts
  await tap(page, 1, 1300); // B held: Esc
  await page.waitForFunction(() => !document.getElementById('again').hidden, { timeout: 5000 });
  const keys = (await page.evaluate(() => window.zmyrkRecording()))
    .split('\n')
    .filter((l) => l && !l.startsWith('#'))
    .map((l) => l.split(' ').slice(1).join(' '));
  assert.deepEqual(keys, ['space', '6', '5', 'up', 'esc']);
  assert.deepEqual(problems, []);
  await page.close();
});

test("a pad in Firefox's own layout: Start is button 7, the d-pad axes 6 and 7", async () => {
  const { page, problems } = await padTab('');
  await tap(page, 7);
  await web.waitForText(page, /Сложнасть/);
  await tap(page, 0);
  await tap(page, 0);
  await web.waitForText(page, /Уравинь - 1/);
  await page.evaluate(() => {
    window.pad.axes[7] = -1;
  });
  await page.waitForFunction(() => window.zmyrkRecording().trimEnd().endsWith(' up'), {
    timeout: 5000,
  });
  assert.deepEqual(problems, []);
  await page.close();
});

test('an axe-core audit finds nothing serious or critical', async () => {
  const { page, problems } = await tab(base());
  assert.deepEqual(await web.seriousAxeFindings(page), []);
  assert.deepEqual(problems, []);
  await page.close();
});
