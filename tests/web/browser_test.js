// The web page in Debian's chromium, driven through puppeteer-core:
//   node browser_test.js PAGE_DIR ZMYRK_REPLAY RENDER_CELLS SCRIPT.keys...
// The page loads with no console error, served and from disk; zmyrkReplay gives exactly what the
// native zmyrk-replay prints for each key script, while the live game waits untouched; a live
// game played with the keyboard shows its prompts, beeps, starts a level, moves the snake and
// ends on Escape, holds while the tab is hidden and can be played again; the canvas is the
// renderer's picture of zmyrkScreen() at whole scales; only the keys the game reads lose their
// browser action. On a phone: played by touch alone, a swipe near the window's edge left to the
// browser, a sound the system interrupted back at the next touch, the line offering to turn the
// phone where that gives a larger screen. Exits 77 (skipped) when chromium or the npm packages
// are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { decodePng } = require('../../test_support/web/png.js');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, renderCells, ...scripts] = process.argv.slice(2);
if (!pageDir || !replayTool || !renderCells || !scripts.length) {
  console.error('usage: node browser_test.js PAGE_DIR ZMYRK_REPLAY RENDER_CELLS SCRIPT.keys...');
  process.exit(2);
}
web.skipUnlessReady();

let session;
before(async () => {
  // Without the English gloss, which a browser in English shows under the screen at first: the
  // layouts measured here are the screen's and the bar's (words_test.js has the gloss's).
  session = await web.open(pageDir, { query: '?gloss=off' });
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
      (s) =>
        window.zmyrkReplay(s, 0).then(
          () => 'resolved',
          (e) => e.message,
        ),
      script,
    );
    assert.match(message, why);
    // The same reason as the tool's, after its "zmyrk-replay: <stdin>: ".
    assert.ok(native.includes(message.replace(/^zmyrkReplay: /, '')), message + ' vs ' + native);
  }
  // The script's bytes reach the parser whole: a NUL inside refuses, with the tool's message.
  const withNul = '0 a\0 b\n';
  const native = web.nativeReplayError(replayTool, withNul);
  const message = await page.evaluate(
    (s) =>
      window.zmyrkReplay(s, 0).then(
        () => 'resolved',
        (e) => e.message,
      ),
    withNul,
  );
  assert.equal('zmyrk-replay: <stdin>: ' + message.replace(/^zmyrkReplay: /, '') + '\n', native);
  const bad = await page.evaluate(() =>
    Promise.all([
      window.zmyrkReplay('0 a\n', 1.5).then(
        () => 'resolved',
        (e) => e.name,
      ),
      window.zmyrkReplay('0 a\n', -1).then(
        () => 'resolved',
        (e) => e.name,
      ),
      window.zmyrkReplay('0 a\n', 4294967296).then(
        () => 'resolved',
        (e) => e.name,
      ),
      window.zmyrkReplay(42, 0).then(
        () => 'resolved',
        (e) => e.name,
      ),
    ]),
  );
  assert.deepEqual(bad, ['RangeError', 'RangeError', 'RangeError', 'TypeError']);
});

// Counts the audio contexts the page makes (run ahead of the page's scripts).
function countContexts() {
  window.contextsMade = 0;
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      ++window.contextsMade;
    }
  };
}

// Resolves to true once the audio side has rendered the menu beep (480 Hz) and what came after
// it. A firefox with no sound server to play to (a bare machine) never runs an audio context:
// there it resolves to false, noting that the rendering went unchecked.
async function beepRendered(page, t) {
  const running = () => window.zmyrkStats().then(({ audio }) => audio.state === 'running');
  if (
    web.browser === 'firefox' &&
    !(await page.waitForFunction(running, { timeout: 3000, polling: 50 }).then(
      () => true,
      () => false,
    ))
  ) {
    t.diagnostic(
      'this firefox has no audio output here: what the audio side renders goes unchecked',
    );
    return false;
  }
  await page.waitForFunction(
    () =>
      window.zmyrkStats().then(({ audio }) => {
        const i = audio.played.findIndex(([, hz]) => hz === 480);
        return i >= 0 && i + 1 < audio.played.length;
      }),
    { timeout: 5000, polling: 50 },
  );
  return true;
}

test('the single-file page opens from disk, replays the same and sounds from one context', async (t) => {
  const { page, problems } = await session.openTab({
    file: path.join(pageDir, 'zmyrk-single.html'),
    before: countContexts,
  });
  await page.waitForFunction(() => typeof window.zmyrkReplay === 'function');
  const file = scripts[0];
  const script = fs.readFileSync(file, 'utf8');
  const seconds = web.replayTime(script);
  const text = await page.evaluate((s, t) => window.zmyrkReplayText(s, t), script, seconds);
  assert.equal(text, web.nativeReplay(replayTool, file, seconds));
  // The first prompt's beep, heard from a page opened from disk; then more keys, one context.
  await waitForText(page, /\*ЗМЫРК\*/);
  await page.keyboard.press(web.space);
  await beepRendered(page, t);
  await page.keyboard.press('5');
  await waitForText(page, /Скорасть/);
  await page.keyboard.press('5');
  await waitForText(page, /Уравинь - 1/);
  assert.equal(await page.evaluate(() => window.contextsMade), 1);
  await web.settle(page);
  assert.deepEqual(problems, []);
  await page.close();
});

test('where no audio context can be made the game plays silently and says so once', async () => {
  const { page, problems } = await session.openTab({
    before: () => {
      window.AudioContext = function () {
        throw new DOMException('no audio device', 'NotSupportedError');
      };
    },
  });
  await startLevel(page, 9);
  const status = await page.$eval('#status', (s) => s.textContent);
  assert.match(status, /no sound/i);
  assert.deepEqual(await page.$eval('#mute', (b) => [b.textContent, b.disabled]), [
    'Sound: none',
    true,
  ]);
  assert.equal((await page.evaluate(() => window.zmyrkStats())).audio.state, 'unavailable');
  await escapeToEnd(page);
  assert.deepEqual(problems, []);
  await page.close();
});

test('after one visit the served page installs and plays with the server stopped', async () => {
  const visit = await web.open(pageDir);
  try {
    const { page, problems } = visit;
    await page.evaluate(() => navigator.serviceWorker.ready);
    const manifest = await page.evaluate(() => {
      const link = document.querySelector('link[rel=manifest]');
      return fetch(link.href).then((r) => r.json());
    });
    assert.equal(manifest.start_url, './');
    for (const icon of manifest.icons) {
      const type = await page.evaluate(
        (src) => fetch(src).then((r) => r.ok && r.headers.get('Content-Type')),
        icon.src,
      );
      assert.equal(type, icon.type, icon.src);
    }
    if (web.browser === 'chromium') {
      const cdp = await page.createCDPSession();
      assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
    }
    await visit.stopServer();
    await page.reload({ waitUntil: 'load' });
    await waitForText(page, /\*ЗМЫРК\*/);
    await page.keyboard.press(web.space);
    await waitForText(page, /Сложнасть/);
    assert.equal(await page.evaluate(() => fetch('index.html').then((r) => r.ok)), true);
    assert.deepEqual(problems, []);
  } finally {
    await visit.close();
  }
});

test('after a new build the open page says once that it is ready, and a reload brings it', async () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'zmyrk-build-'));
  fs.cpSync(pageDir, dir, { recursive: true });
  // A build of our own: another version of the worker, a page that says it is the new one.
  let builds = 0;
  const build = () => {
    ++builds;
    const sw = path.join(dir, 'sw.js');
    fs.writeFileSync(
      sw,
      fs
        .readFileSync(sw, 'utf8')
        .replace(/const kVersion = '[^']*'/, `const kVersion = 'new${builds}'`),
    );
    const index = path.join(dir, 'index.html');
    fs.writeFileSync(
      index,
      fs
        .readFileSync(index, 'utf8')
        .replace(
          /<meta name="build"[^>]*>\n|(?=<title>)/,
          `<meta name="build" content="${builds}">\n`,
        ),
    );
  };
  const visit = await web.open(dir);
  try {
    const { page, problems } = visit;
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {
      timeout: 10000,
    });
    const said = () => page.$eval('#status', (s) => s.textContent);
    const shownBuild = () =>
      page.evaluate(() => (document.querySelector('meta[name=build]') || {}).content || null);
    // The tab comes back: the page asks for a new build.
    const comeBack = () =>
      page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    build();
    await comeBack();
    await page.waitForFunction(
      () => /new version of zmyrk is ready/.test(document.getElementById('status').textContent),
      { timeout: 10000 },
    );
    assert.equal(await shownBuild(), null, 'the open page is still the old one');
    // Said once: another build meanwhile is not said again.
    await page.$eval('#status', (s) => (s.textContent = ''));
    build();
    await comeBack();
    await web.settle(page, 1500);
    assert.equal(await said(), '');
    // One reload brings the newest build, from the network; offline, the one kept.
    await page.reload({ waitUntil: 'load' });
    assert.equal(await shownBuild(), String(builds));
    await waitForText(page, /\*ЗМЫРК\*/);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await visit.stopServer();
    await page.reload({ waitUntil: 'load' });
    await waitForText(page, /\*ЗМЫРК\*/);
    assert.equal(await shownBuild(), String(builds));
    assert.deepEqual(problems, []);
  } finally {
    await visit.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// ---- The live game ----------------------------------------------------------------------------

const kHead = 0x3a; // ':' the head after a move to the side

function screenOf(page) {
  return page.evaluate(() => window.zmyrkScreen());
}

const waitForText = web.waitForText;

// The head's cell in the playfield, or null.
function headOf(screen) {
  for (let y = 1; y <= 22; ++y) {
    for (let x = 1; x <= 78; ++x) {
      if (parseInt(screen.chars[y].substr(2 * x, 2), 16) === kHead) return { x, y };
    }
  }
  return null;
}

// Plays from the title screen to a level in motion: any key, difficulty, speed, an arrow.
async function startLevel(page, speed) {
  await waitForText(page, /\*ЗМЫРК\*/);
  await page.keyboard.press(web.space);
  await waitForText(page, /Сложнасть \(1-9\) \?/);
  await page.keyboard.press('5');
  await waitForText(page, /Скорасть {2}\(1-9\) \?/);
  await page.keyboard.press(String(speed));
  await waitForText(page, /Уравинь - 1/);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(
    (head) => {
      const s = window.zmyrkScreen();
      return s.chars.slice(1, 23).some((row) => /^(..)*3a/.test(row));
    },
    { timeout: 5000, polling: 20 },
    kHead,
  );
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page loaded afresh: a new game at its title screen.
async function reload(page) {
  await page.bringToFront(); // another tab may have been on top (firefox hides the others)
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
}

async function escapeToEnd(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('again').hidden, { timeout: 3000 });
}

test('a live game: the title, the prompts with their beep, a level, the snake moving, Escape', async (t) => {
  const { page, problems } = session;
  // The title screen is the replay's at the same key wait (the replay tests ran meanwhile).
  const title = await page.evaluate(() => window.zmyrkReplay('', 0));
  const shown = await screenOf(page);
  assert.deepEqual([shown.chars, shown.attrs, shown.text], [title.chars, title.attrs, title.text]);

  await page.keyboard.press(web.space);
  await waitForText(page, /Сложнасть \(1-9\) \?/);
  // The menu beep before the prompt's read: 480 Hz for 150 ms, as stamped and as rendered.
  const rendered = await beepRendered(page, t);
  const { audio } = await page.evaluate(() => window.zmyrkStats());
  assert.equal(audio.sampleRate, 48000);
  const on = audio.stamped.findIndex(([, hz]) => hz === 480);
  assert.ok(on >= 0 && audio.stamped[on + 1][1] === 0, JSON.stringify(audio.stamped));
  assert.ok(Math.abs(audio.stamped[on + 1][0] - audio.stamped[on][0] - 150) < 1e-6);
  if (rendered) {
    // The worklet rendered it, then silence (how exactly it kept the length is the benchmark's).
    assert.equal(audio.state, 'running');
    const played = audio.played.findIndex(([, hz]) => hz === 480);
    assert.ok(played >= 0 && audio.played[played + 1][1] === 0, JSON.stringify(audio.played));
  }

  await page.keyboard.press('5');
  await waitForText(page, /Скорасть {2}\(1-9\) \?/);
  await page.keyboard.press('7');
  await waitForText(page, /Уравинь - 1 .*Жысней - 3 .*Ачки - 0/);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(
    () => /^(..)*3a/.test(window.zmyrkScreen().chars.slice(1, 23).join('')),
    { timeout: 5000, polling: 20 },
  );
  const first = headOf(await screenOf(page));
  await sleep(500); // speed 7: a tick every 62 + 5 ms
  const later = headOf(await screenOf(page));
  assert.equal(later.y, first.y);
  assert.ok(later.x >= first.x + 2, JSON.stringify({ first, later }));

  await escapeToEnd(page);
  const end = await screenOf(page);
  await sleep(200);
  assert.deepEqual(await screenOf(page), end, 'the last screen stays');
  assert.ok(headOf(end), 'the level as it was when Escape came');
  assert.equal((await page.evaluate(() => window.zmyrkStats())).running, false);
  assert.deepEqual(problems, []);
});

// The page's pixels where the canvas is, against the renderer's picture of zmyrkScreen().
async function compareCanvas(page, scale) {
  const screen = await screenOf(page);
  const input = screen.chars.join('\n') + '\n' + screen.attrs.join('\n') + '\n';
  const expected = require('node:child_process').execFileSync(renderCells, [], { input });
  const shot = decodePng(await page.screenshot({ type: 'png' }));
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  assert.deepEqual([box.w, box.h], [720 * scale, 400 * scale], 'the whole scale that fits');
  let wrong = 0;
  let firstWrong = null;
  for (let y = 0; y < 400 * scale; ++y) {
    for (let x = 0; x < 720 * scale; ++x) {
      const s = ((box.y + y) * shot.width + box.x + x) * 3;
      const e = (Math.floor(y / scale) * 720 + Math.floor(x / scale)) * 3;
      if (
        shot.rgb[s] !== expected[e] ||
        shot.rgb[s + 1] !== expected[e + 1] ||
        shot.rgb[s + 2] !== expected[e + 2]
      ) {
        if (!firstWrong) firstWrong = { x, y };
        ++wrong;
      }
    }
  }
  assert.equal(
    wrong,
    0,
    'pixels differ from the renderer, the first at ' + JSON.stringify(firstWrong),
  );
  // Black around it, down to the bar.
  for (const [x, y] of [
    [0, 0],
    [shot.width - 1, 0],
    [box.x - 1, box.y + 10],
    [box.x + box.w, box.y + 10],
  ]) {
    if (x < 0 || x >= shot.width) continue;
    const s = (y * shot.width + x) * 3;
    assert.deepEqual([...shot.rgb.subarray(s, s + 3)], [0, 0, 0], 'black at ' + x + ',' + y);
  }
  return box;
}

// The screen's box on the page and how the page sits in the window.
function viewOf(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const keys = [...document.querySelectorAll('button[data-key]')].map((b) => {
      const k = b.getBoundingClientRect();
      return { key: b.dataset.key, w: k.width, h: k.height, shown: k.width > 0 };
    });
    return {
      screen: { x: r.left, y: r.top, w: r.width, h: r.height },
      window: { w: window.innerWidth, h: window.innerHeight },
      scrolled: [window.scrollX, window.scrollY, document.scrollingElement.scrollTop],
      zoom: window.visualViewport ? window.visualViewport.scale : 1,
      keys,
    };
  });
}

function assertInView(view, what) {
  const { screen, window: w } = view;
  assert.ok(
    screen.x >= 0 &&
      screen.y >= 0 &&
      screen.x + screen.w <= w.w + 0.5 &&
      screen.y + screen.h <= w.h + 0.5,
    what + ': the screen is cropped: ' + JSON.stringify(view.screen),
  );
  assert.ok(
    Math.abs(screen.w / screen.h - 720 / 400) < 0.02,
    what + ': the screen is out of shape',
  );
  assert.deepEqual(view.scrolled, [0, 0, 0], what + ': the page scrolled');
  assert.equal(view.zoom, 1, what + ': the page zoomed');
}

test('on a phone, by touch alone: the prompts by taps with their beep, the snake turned up by swipes, Esc', async (t) => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const { page, problems } = await session.openTab({ viewport: phone });
  const touch = page.touchscreen;
  await waitForText(page, /\*ЗМЫРК\*/);
  // The screen's middle as the page is before any touch: a tap there is Space.
  const middleOf = ({ x, y, w, h }) => [x + w / 2, y + h / 2];
  let middle = middleOf((await viewOf(page)).screen);
  const press = async (key) => {
    const box = await (await page.$(`button[data-key="${key}"]`)).boundingBox();
    await touch.tap(box.x + box.width / 2, box.y + box.height / 2);
  };
  const swipe = async (dx, dy) => {
    await touch.touchStart(...middle);
    for (let i = 1; i <= 4; ++i)
      await touch.touchMove(middle[0] + (dx * i) / 4, middle[1] + (dy * i) / 4);
    await touch.touchEnd();
  };
  await touch.tap(...middle); // Space
  await waitForText(page, /Сложнасть \(1-9\) \?/);
  await beepRendered(page, t); // a touch is a gesture that lets the sound start
  // The controls, on a coarse pointer from the start, else from that first touch.
  const view = await viewOf(page);
  assertInView(view, 'portrait');
  assert.ok(view.screen.w >= 389, 'as wide as the phone: ' + view.screen.w);
  for (const k of view.keys)
    assert.ok(k.shown && k.w >= 44 && k.h >= 44, 'a key for a thumb: ' + JSON.stringify(k));
  middle = middleOf(view.screen);
  await press('1');
  await waitForText(page, /Скорасть {2}\(1-9\) \?/);
  await press('3');
  await waitForText(page, /Уравинь - 1/);
  // A tap of Esc sends nothing: the game's recording has no key after the 3.
  await press('esc');
  await sleep(1300);
  assert.match(
    await page.evaluate(() => window.zmyrkRecording()),
    / 3\n$/,
    'a tap of Esc was sent',
  );
  await swipe(90, 10);
  await page.waitForFunction(
    () => /^(..)*3a/.test(window.zmyrkScreen().chars.slice(1, 23).join('')),
    { timeout: 5000, polling: 20 },
  );
  const flat = headOf(await screenOf(page));
  await swipe(-10, -90);
  // Up: the head two cells wide, above where it was.
  await page.waitForFunction(
    (row) =>
      window
        .zmyrkScreen()
        .chars.slice(1, row)
        .some((r) => /^(..)*f9f9/.test(r)),
    { timeout: 5000, polling: 20 },
    flat.y,
  );
  // Esc held for a second ends the game (a tap of it sent nothing, above).
  const esc = await (await page.$('button[data-key="esc"]')).boundingBox();
  await touch.touchStart(esc.x + esc.width / 2, esc.y + esc.height / 2);
  await sleep(1600); // well past the second, however late a busy browser takes the touch
  await touch.touchEnd();
  await page.waitForFunction(() => !document.getElementById('again').hidden, { timeout: 3000 });
  assertInView(await viewOf(page), 'after the game');
  // Landscape: the same, the controls beside the screen.
  await page.setViewport({ ...phone, width: 844, height: 390 });
  await sleep(100);
  const wide = await viewOf(page);
  assertInView(wide, 'landscape');
  for (const k of wide.keys)
    assert.ok(k.shown && k.w >= 44 && k.h >= 44, 'a key for a thumb: ' + JSON.stringify(k));
  assert.deepEqual(problems, []);
  await page.close();
});

// The key lines of the game's recording so far: a key the game was sent, whatever it made of it.
const keysSent = (page) =>
  page.evaluate(
    () =>
      window
        .zmyrkRecording()
        .split('\n')
        .filter((l) => /^\d+ /.test(l)).length,
  );

test("on a phone: a swipe from within 24 px of the window's edge is the browser's, from 25 px the game's", async () => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const { page, problems } = await session.openTab({ viewport: phone });
  const touch = page.touchscreen;
  await waitForText(page, /\*ЗМЫРК\*/);
  // A tap (Space), after which the page is laid out for touch in every browser.
  const title = (await viewOf(page)).screen;
  await touch.tap(title.x + title.w / 2, title.y + title.h / 2);
  // The difficulty prompt takes every key (an arrow with a beep) and stays.
  await waitForText(page, /Сложнасть \(1-9\) \?/);
  await web.settle(page, 100);
  const { screen } = await viewOf(page);
  assert.ok(screen.x < 1 && screen.y < 1, 'the screen from the corner: ' + JSON.stringify(screen));
  const swipe = async ([x, y], [dx, dy]) => {
    await touch.touchStart(x, y);
    for (let i = 1; i <= 4; ++i) await touch.touchMove(x + (dx * i) / 4, y + (dy * i) / 4);
    await touch.touchEnd();
  };
  const w = phone.width;
  const middle = screen.y + screen.h / 2;
  // [where the finger lands, where it goes, whether the game is sent an arrow]
  const cases = [
    [[10, middle], [90, 0], false],
    [[23, middle], [90, 0], false],
    [[25, middle], [90, 0], true],
    [[w - 23, middle], [-90, 0], false],
    [[w - 25, middle], [-90, 0], true],
    [[w / 2, 10], [0, 90], false],
    [[w / 2, 23], [0, 90], false],
    [[w / 2, 25], [0, 90], true],
  ];
  for (const [from, by, steers] of cases) {
    const sent = await keysSent(page);
    await swipe(from, by);
    // A key that goes through is in the recording at once; one that went nowhere never is.
    await sleep(150);
    assert.equal(await keysSent(page), sent + (steers ? 1 : 0), 'a swipe from ' + from);
  }
  await waitForText(page, /Сложнасть \(1-9\) \?/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('on a phone: a sound the system interrupted comes back at the next touch', async (t) => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const { page, problems } = await session.openTab({
    viewport: phone,
    before: () => {
      // The page's context, its state what the test says while it says one ("interrupted": a
      // call, another app's sound), and its resume() counted.
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        constructor(options) {
          super(options);
          window.soundContext = this;
          window.resumes = 0;
          const resume = this.resume.bind(this);
          this.resume = () => {
            ++window.resumes;
            window.saidState = null;
            return resume();
          };
          const state = Object.getOwnPropertyDescriptor(Real.prototype.__proto__, 'state');
          Object.defineProperty(this, 'state', {
            get: () => window.saidState || state.get.call(this),
          });
        }
      };
    },
  });
  const touch = page.touchscreen;
  await waitForText(page, /\*ЗМЫРК\*/);
  const { screen } = await viewOf(page);
  await touch.tap(screen.x + screen.w / 2, screen.y + screen.h / 2); // Space: the prompt beeps
  await waitForText(page, /Сложнасть \(1-9\) \?/);
  const heard = await beepRendered(page, t);
  await page.waitForFunction(() => window.soundContext, { timeout: 3000 });
  await page.evaluate(() => {
    window.saidState = 'interrupted';
    window.resumes = 0;
    window.soundContext.dispatchEvent(new Event('statechange'));
  });
  await sleep(300);
  assert.equal(await page.evaluate(() => window.resumes), 0, 'resumed with no touch');
  assert.equal((await page.evaluate(() => window.zmyrkStats())).audio.state, 'interrupted');
  // A touch of the page's empty part (between the bar and the controls): no key, only a gesture.
  const gap = await page.evaluate(() => {
    const bar = document.getElementById('bar').getBoundingClientRect();
    const pad = document.getElementById('arrows').getBoundingClientRect();
    return [window.innerWidth / 2, (bar.bottom + pad.top) / 2, pad.top - bar.bottom];
  });
  assert.ok(gap[2] > 10, 'no room between the bar and the controls: ' + gap[2]);
  const sent = await keysSent(page);
  await touch.tap(gap[0], gap[1]);
  await page.waitForFunction(() => window.resumes === 1, { timeout: 3000 });
  assert.equal(await keysSent(page), sent, 'the touch sent a key');
  // Where this browser plays sound at all, it plays again.
  if (heard)
    await page.waitForFunction(
      () => window.zmyrkStats().then(({ audio }) => audio.state === 'running'),
      { timeout: 3000 },
    );
  assert.deepEqual(problems, []);
  await page.close();
});

test('with touch, the line offering to turn the phone shows on a tall screen held upright only', async () => {
  const view = (width, height, touched) => ({
    width,
    height,
    deviceScaleFactor: 2,
    isMobile: touched,
    hasTouch: touched,
  });
  // [viewport, touch, the line shown]
  for (const [viewport, touched, shown] of [
    [view(390, 844, true), true, true],
    [view(360, 640, true), true, true],
    [view(844, 390, true), true, false],
    [view(600, 700, true), true, false], // upright, but not tall: the screen is as large
    [view(390, 844, false), false, false], // a narrow desktop window: nothing to turn
  ]) {
    const what = viewport.width + ' x ' + viewport.height + (touched ? ' with touch' : '');
    const { page, problems } = await session.openTab({ viewport });
    await waitForText(page, /\*ЗМЫРК\*/);
    if (touched)
      await page.evaluate(() => {
        document.documentElement.classList.add('touch'); // as after a first touch (firefox)
        window.dispatchEvent(new Event('resize'));
      });
    await web.settle(page, 100);
    const line = await page.$eval('#turn', (p) => {
      const r = p.getBoundingClientRect();
      return { h: r.height, bottom: r.bottom, text: p.textContent };
    });
    assert.equal(line.h > 0, shown, what + ': ' + JSON.stringify(line));
    if (shown) {
      assert.match(line.text, /Turn the phone/);
      assert.ok(line.bottom <= viewport.height, what + ': the line is out of view');
    }
    assertInView(await viewOf(page), what);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('the screen is kept awake while a game runs; full screen fills the window without the API', async () => {
  const { page, problems } = await session.openTab({
    before: () => {
      // A wake lock that logs what the page asks of it; a browser without full screen.
      window.lockLog = [];
      Object.defineProperty(navigator, 'wakeLock', {
        value: {
          request: (type) => {
            window.lockLog.push('request ' + type);
            const lock = new EventTarget();
            lock.release = () => {
              window.lockLog.push('release');
              lock.dispatchEvent(new Event('release'));
              return Promise.resolve();
            };
            return Promise.resolve(lock);
          },
        },
      });
      Element.prototype.requestFullscreen = undefined;
      Element.prototype.webkitRequestFullscreen = undefined;
    },
  });
  await startLevel(page, 9);
  await escapeToEnd(page);
  await page.keyboard.press('Enter'); // plays again
  await waitForText(page, /\*ЗМЫРК\*/);
  assert.deepEqual(await page.evaluate(() => window.lockLog), [
    'request screen',
    'release',
    'request screen',
  ]);

  await page.click('#full');
  const filled = () =>
    page.evaluate(() => ({
      filled: document.documentElement.classList.contains('filled'),
      label: document.getElementById('full').textContent,
      sound: document.getElementById('mute').getBoundingClientRect().width > 0,
    }));
  assert.deepEqual(await filled(), { filled: true, label: 'Leave full screen', sound: false });
  assertInView(await viewOf(page), 'filled');
  await page.click('#full');
  assert.deepEqual(await filled(), { filled: false, label: 'Full screen', sound: true });
  assert.deepEqual(problems, []);
  await page.close();
});

test('a narrow desktop window shows the whole screen, above the bar', async () => {
  const { page, problems } = await session.openTab({ viewport: { width: 640, height: 400 } });
  await waitForText(page, /\*ЗМЫРК\*/);
  const view = await viewOf(page);
  assertInView(view, '640 x 400');
  assert.ok(
    view.keys.every((k) => !k.shown),
    'no touch controls without a touch',
  );
  const bar = await page.$eval('#bar', (b) => b.getBoundingClientRect().top);
  assert.ok(view.screen.y + view.screen.h <= bar + 0.5, 'the bar covers the status line');
  assert.deepEqual(problems, []);
  await page.close();
});

test('with touch the controls give way to the picture in a small window; a long status line fits', async () => {
  const touchView = (width, height) => ({
    width,
    height,
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
  });
  const long = 'This link cannot be played: its keys are not base64url text, said at length here.';
  // [viewport, the controls shown, the least share of the window's width the screen takes, with
  //  a long message too]
  for (const [viewport, keys, share] of [
    [touchView(200, 200), false, 0.5],
    [touchView(390, 844), true, 0.9],
    [touchView(844, 390), true, 0.5],
    [touchView(640, 360), true, 0.45],
  ]) {
    const what = viewport.width + ' x ' + viewport.height;
    const { page, problems } = await session.openTab({ viewport });
    await waitForText(page, /\*ЗМЫРК\*/);
    // As after a first touch, where the browser does not say its pointer is coarse (firefox).
    await page.evaluate(() => {
      document.documentElement.classList.add('touch');
      window.dispatchEvent(new Event('resize'));
    });
    await web.settle(page, 100);
    const view = await viewOf(page);
    assertInView(view, what);
    assert.ok(view.screen.w >= share * view.window.w, what + ': the screen is ' + view.screen.w);
    assert.equal(
      view.keys.every((k) => k.shown && k.w >= 28),
      keys,
      what + ': the controls ' + JSON.stringify(view.keys.map((k) => k.w)),
    );
    // A long message takes the lines it may (fewer in a small window, the rest cut to an
    // ellipsis, the whole in its title), the screen still whole above it and not much smaller.
    await page.$eval('#status', (s, text) => (s.textContent = text), long);
    await web.settle(page, 100);
    const withStatus = await viewOf(page);
    assertInView(withStatus, what + ' with a long status');
    assert.ok(
      withStatus.screen.w >= share * withStatus.window.w,
      what + ': with the status the screen is ' + withStatus.screen.w,
    );
    const status = await page.$eval('#status', (s) => ({
      cut: s.scrollWidth > s.clientWidth + 1,
      sw: s.scrollWidth,
      cw: s.clientWidth,
      top: s.getBoundingClientRect().top,
      bottom: s.getBoundingClientRect().bottom,
      title: s.title,
    }));
    assert.ok(
      !status.cut && status.top >= 0 && status.bottom <= viewport.height + 0.5,
      what + ': the status is cut ' + JSON.stringify(status),
    );
    assert.equal(status.title, long, what + ': the whole message in the title');
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("the canvas is the renderer's picture of zmyrkScreen(), at 1x and 2x, centred on black", async () => {
  const { page } = session;
  await reload(page);
  // Two screens that stay while the game waits for a key: the title, and a level's start gate
  // (the playfield, the frame and the status line).
  for (const step of ['title', 'gate']) {
    if (step === 'gate') {
      await page.keyboard.press(web.space);
      await waitForText(page, /Сложнасть/);
      await page.keyboard.press('5');
      await waitForText(page, /Скорасть/);
      await page.keyboard.press('5');
      await waitForText(page, /Уравинь - 1/);
      await sleep(100);
    }
    await page.setViewport({ width: 800, height: 480 });
    const one = await compareCanvas(page, 1);
    assert.deepEqual([one.x, one.y], [40, 24]); // 800 x 480 less the 32 px bar
    await page.setViewport({ width: 1600, height: 900 });
    const two = await compareCanvas(page, 2);
    assert.deepEqual([two.x, two.y], [80, 34]);
  }
  await page.setViewport({ width: 800, height: 480 });
});

test('a hidden tab holds the game, with the speaker silent, and it goes on when shown again', async () => {
  const { page } = session;
  await reload(page);
  await startLevel(page, 1);
  const hide = (hidden) =>
    page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', {
        configurable: true,
        get: () => (h ? 'hidden' : 'visible'),
      });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  await hide(true);
  await sleep(150); // the tick under way ends at the hold
  const held = await screenOf(page);
  const stampsHeld = (await page.evaluate(() => window.zmyrkStats())).audio.stamped.length;
  await sleep(1000);
  assert.deepEqual(await screenOf(page), held, 'no game time passed while hidden');
  const stats = (await page.evaluate(() => window.zmyrkStats())).audio;
  assert.equal(stats.stamped.length, stampsHeld, 'no tone while hidden');
  assert.equal(stats.stamped[stats.stamped.length - 1][1], 0, 'silent while hidden');
  await hide(false);
  await sleep(500); // speed 1: a tick every 146 + 5 ms
  const after = headOf(await screenOf(page));
  assert.ok(after.x > headOf(held).x, 'the snake goes on');
  await escapeToEnd(page);
});

test('play again starts a new game on the title screen; the break check ends one too', async () => {
  const { page, problems } = session;
  await reload(page);
  await startLevel(page, 9);
  await escapeToEnd(page);
  await page.keyboard.press('Enter'); // the play-again button has the focus
  await waitForText(page, /\*ЗМЫРК\*/);
  assert.equal(await page.$eval('#again', (b) => b.hidden), true);
  await startLevel(page, 9);
  // In play the break check finds Ctrl+C in the queue at the tick's kbhit.
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => !document.getElementById('again').hidden, { timeout: 3000 });
  assert.match(await page.$eval('#status', (s) => s.textContent), /Ctrl\+C/);
  assert.deepEqual(problems, []);
});

test('the Sound button silences the speaker, and the page remembers it', async () => {
  const { page, problems } = session;
  await reload(page);
  await waitForText(page, /\*ЗМЫРК\*/);
  await page.keyboard.press(web.space);
  await waitForText(page, /Сложнасть/);
  await page.click('#mute');
  assert.equal(await page.$eval('#mute', (b) => b.textContent), 'Sound: off');
  const before = (await page.evaluate(() => window.zmyrkStats())).audio;
  await page.keyboard.press('5'); // the next prompt beeps: stamped, not played
  await waitForText(page, /Скорасть/);
  await sleep(300);
  const muted = (await page.evaluate(() => window.zmyrkStats())).audio;
  assert.ok(muted.stamped.length > before.stamped.length);
  assert.equal(
    muted.played.filter(([, hz]) => hz === 480).length,
    before.played.filter(([, hz]) => hz === 480).length,
  );
  assert.equal(muted.state, 'suspended');
  await reload(page);
  assert.equal(await page.$eval('#mute', (b) => b.textContent), 'Sound: off');
  await page.click('#mute');
  assert.equal(await page.$eval('#mute', (b) => b.textContent), 'Sound: on');
  assert.deepEqual(problems, []);
});

test("without an AudioWorklet, or where it will not load, the same tones play from the page's thread", async (t) => {
  const cases = [
    () => {
      delete window.AudioWorkletNode;
    }, // not a secure context
    () => {
      AudioWorklet.prototype.addModule = () =>
        Promise.reject(new DOMException('refused', 'AbortError'));
    },
  ];
  for (const before of cases) {
    const { page, problems } = await session.openTab({
      viewport: { width: 800, height: 480 },
      before,
    });
    await waitForText(page, /\*ЗМЫРК\*/);
    await page.keyboard.press(web.space);
    await beepRendered(page, t);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('only the keys the game reads lose their browser action', async () => {
  const { page, problems } = await session.openTab({
    file: path.join(pageDir, 'zmyrk-single.html'),
    viewport: { width: 800, height: 480 },
  });
  await waitForText(page, /\*ЗМЫРК\*/);
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push(e.defaultPrevented));
  });
  const cases = [
    [['ArrowUp'], true],
    [['KeyA'], true],
    [['Shift', 'KeyA'], true],
    [['Digit7'], true],
    [['Escape'], true],
    [['Enter'], true],
    [['Backspace'], true],
    [['Tab'], true],
    [['F1'], true],
    [['Home'], true],
    [['F5'], false],
    [['F11'], false],
    [['F12'], false],
    [['Shift'], false],
    [['Control', 'KeyR'], false],
    [['Control', 'KeyW'], false],
    [['Alt', 'ArrowLeft'], false],
    [['Control', 'Shift', 'KeyC'], false],
    [['Control', 'KeyC'], true],
  ];
  const got = [];
  for (const [keys] of cases) {
    const before = await page.evaluate(() => window.prevented.length);
    for (const k of keys) await page.keyboard.down(k);
    for (const k of [...keys].reverse()) await page.keyboard.up(k);
    got.push(await page.evaluate((n) => window.prevented.slice(n).pop(), before));
  }
  assert.deepEqual(
    got,
    cases.map(([, p]) => p),
    cases.map(([k]) => k.join('+')).join(' '),
  );
  assert.deepEqual(problems, []);
  await page.close();
});
