// Games that travel, in Debian's chromium: a link built here from a key script plays as a demo to
// zmyrk-replay's end screen, at speed 1 and 8, and &at opens on zmyrk-screen-at's screen of that
// moment; seeks land on their moment and end where playing straight through ends; Share's link
// and Download's file of a game played in the page (live, and taken over from a demo) replay
// natively to the page's last screen; a .keys file dropped on the page and a kept game play as
// demos; a bad link says why in one line and the page plays on; what a recording held that was
// read but not as written is said as zmyrk-replay says it; a stored list of games that is no list
// is shown as such and never written over.
//   node player_test.js PAGE_DIR ZMYRK_REPLAY ZMYRK_SCREEN_AT SOURCE_DIR
// Exits 77 (skipped) when chromium or the npm packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { after, before, test } = require('node:test');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, screenAtTool, sourceDir] = process.argv.slice(2);
if (!pageDir || !replayTool || !screenAtTool || !sourceDir) {
  console.error('usage: node player_test.js PAGE_DIR ZMYRK_REPLAY ZMYRK_SCREEN_AT SOURCE_DIR');
  process.exit(2);
}
web.skipUnlessReady();

const scriptFile = (name) => path.join(sourceDir, 'tests/web/scripts', name);
const read = (file) => fs.readFileSync(file, 'utf8');
// A key script and the start second it replays from.
function keysOf(file) {
  const script = read(file);
  return { script, seconds: web.replayTime(script) };
}
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zmyrk-player-'));

let session;
before(async () => {
  session = await web.open(pageDir);
});
after(async () => {
  if (session) await session.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

// ---- Helpers ----------------------------------------------------------------------------------

function linkHash(script, seconds, extra = '') {
  return (
    '#keys=' +
    zlib.deflateRawSync(Buffer.from(script, 'utf8')).toString('base64url') +
    '&time=' +
    seconds +
    extra
  );
}

// The part of zmyrk-replay's JSON, or of zmyrk-screen-at's, that zmyrkScreen() shows.
const screenPart = (s) => ({ cursor: s.cursor, chars: s.chars, attrs: s.attrs, text: s.text });

function nativeEnd(file, seconds) {
  return screenPart(JSON.parse(web.nativeReplay(replayTool, file, seconds)));
}

function nativeAt(file, seconds, ms) {
  return screenPart(
    JSON.parse(
      execFileSync(screenAtTool, [String(seconds), String(ms), file], { encoding: 'utf8' }),
    ),
  );
}

const pageScreen = async (page) => screenPart(await page.evaluate(() => window.zmyrkScreen()));
const player = (page) => page.evaluate(() => window.zmyrkPlayer());
const status = (page) => page.$eval('#status', (s) => s.textContent);
// A file of that name and text dropped on the page, as a person drops one.
const dropFile = (page, name, text) =>
  page.evaluate(
    (n, t) => {
      const data = new DataTransfer();
      data.items.add(new File([t], n));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
    },
    name,
    text,
  );

function waitForEnd(page, timeout = 30000) {
  return page.waitForFunction(() => !document.getElementById('again').hidden, {
    timeout,
    polling: 20,
  });
}

// The page has opened its demo paused (a link's &at, a seek while paused).
function waitForPaused(page, at) {
  return page.waitForFunction(
    (ms) => {
      const p = window.zmyrkPlayer();
      return p.game === 'demo' && p.running && p.paused && Math.floor(p.at) === ms;
    },
    { timeout: 10000, polling: 20 },
    at,
  );
}

// Seeks as the viewer does: the bar's range moved to ms and let go.
function seek(page, ms) {
  return page.$eval(
    '#seek',
    (range, value) => {
      range.value = String(value);
      range.dispatchEvent(new Event('input'));
      range.dispatchEvent(new Event('change'));
    },
    ms,
  );
}

// The key script in a link's address.
function scriptOfLink(url) {
  const params = new URLSearchParams(new URL(url).hash.slice(1));
  return {
    script: zlib.inflateRawSync(Buffer.from(params.get('keys'), 'base64url')).toString('utf8'),
    seconds: Number(params.get('time')),
  };
}

function keyLines(script) {
  return script.split('\n').filter((l) => l.trim() && !l.startsWith('#'));
}

// Share and Download of the game just ended: the link (as copied) and the file (as saved).
async function shareAndDownload(page) {
  const before = new Set(fs.readdirSync(session.downloads));
  // What the page hands the clipboard (a page may not read it back in every browser).
  await page.evaluate(() => {
    const write = navigator.clipboard.writeText.bind(navigator.clipboard);
    navigator.clipboard.writeText = (text) => {
      window.copied = text;
      return write(text);
    };
  });
  await page.waitForFunction(() => !document.getElementById('share').hidden, { timeout: 5000 });
  await page.click('#share');
  await page.waitForFunction(() => /copied/.test(document.getElementById('status').textContent), {
    timeout: 5000,
  });
  const link = await page.$eval('#link', (l) => l.value);
  assert.equal(await page.evaluate(() => window.copied), link, 'the link is copied');
  await page.click('#download');
  let name;
  for (let i = 0; i < 200 && !name; ++i) {
    await new Promise((r) => setTimeout(r, 25));
    name = fs.readdirSync(session.downloads).find((f) => f.endsWith('.keys') && !before.has(f));
  }
  assert.ok(name, 'a .keys file was saved: ' + fs.readdirSync(session.downloads).join(' '));
  const file = path.join(tmp, name);
  fs.renameSync(path.join(session.downloads, name), file);
  return { link, file };
}

// Presses each [key, then waits ms], then Escape, which ends the game in play; then Share and
// Download. {last: the page's last screen, link, file}.
async function playToEnd(page, keys) {
  for (const [key, ms] of keys) {
    await page.keyboard.press(key);
    await new Promise((r) => setTimeout(r, ms));
  }
  await page.keyboard.press('Escape');
  await waitForEnd(page);
  const last = await pageScreen(page);
  return { last, ...(await shareAndDownload(page)) };
}

// ---- Links --------------------------------------------------------------------------------------

test("a link plays its script as a demo to zmyrk-replay's end screen, at speeds 1 and 8, served and from disk", async () => {
  const cases = [
    { file: scriptFile('escape.keys'), speed: 1 },
    { file: scriptFile('keys.keys'), speed: 8 },
    { file: scriptFile('escape.keys'), speed: 8, page: path.join(pageDir, 'zmyrk-single.html') },
  ];
  for (const { file, speed, page: single } of cases) {
    const { script, seconds } = keysOf(file);
    const { page, problems } = await session.openTab({
      file: single,
      hash: linkHash(script, seconds, '&speed=' + speed),
    });
    await waitForEnd(page);
    assert.deepEqual(
      await pageScreen(page),
      nativeEnd(file, seconds),
      path.basename(file) + ' at ' + speed,
    );
    const shown = await player(page);
    assert.deepEqual(
      [shown.game, shown.speed, shown.at],
      ['demo', speed, JSON.parse(web.nativeReplay(replayTool, file, seconds)).clock],
    );
    assert.match(await status(page), /demo is over/);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test("&at opens the demo paused on that moment's screen, at key waits, mid-tick and past the end", async () => {
  const file = scriptFile('keys.keys');
  const { script, seconds } = keysOf(file);
  const end = JSON.parse(web.nativeReplay(replayTool, file, seconds)).clock;
  // 0: the first keys' moment; 1000: a prompt waiting; then in play, between and on ticks.
  const moments = [0, 1000, 2500, 2600, 2601, 3333, end - 1, end + 5000];
  const { page, problems } = await session.openTab({
    hash: linkHash(script, seconds, '&at=' + moments[0]),
  });
  for (const at of moments) {
    if (at !== moments[0])
      await page.evaluate(
        (h) => {
          window.location.hash = h;
        },
        linkHash(script, seconds, '&at=' + at),
      );
    if (at <= end) {
      await waitForPaused(page, at);
      await new Promise((r) => setTimeout(r, 150));
      assert.equal(Math.floor((await player(page)).at), at, 'paused: the clock stands still');
    } else {
      await waitForEnd(page);
    }
    assert.deepEqual(await pageScreen(page), nativeAt(file, seconds, at), 'at ' + at);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test('seeks back and forth land on their moment, and play on to where playing straight through ends', async () => {
  const file = path.join(sourceDir, 'docs/pictures/game-over.keys');
  const { script, seconds } = keysOf(file);
  const { page, problems } = await session.openTab({
    hash: linkHash(script, seconds, '&speed=16&at=0'),
  });
  await waitForPaused(page, 0);
  for (const at of [40000, 12345, 50000, 3200]) {
    await seek(page, at);
    await waitForPaused(page, at);
    assert.deepEqual(await pageScreen(page), nativeAt(file, seconds, at), 'seek to ' + at);
  }
  // 5 s on, still paused: inside the eating sound's run of short delays, whose next screen the
  // game has made already but shows only at 8279.
  await page.keyboard.press('ArrowRight');
  await waitForPaused(page, 8200);
  assert.deepEqual(await pageScreen(page), nativeAt(file, seconds, 8200), 'the right arrow');
  await page.click('#pause'); // play on, at 16 times
  await waitForEnd(page);
  assert.deepEqual(await pageScreen(page), nativeEnd(file, seconds));
  assert.deepEqual(problems, []);
  await page.close();
});

test("seeks over a long game land on zmyrk-screen-at's screen at a dozen moments, a drag on the last", async () => {
  const file = path.join(sourceDir, 'tests/corpus/games/victory-d5-s4.keys');
  const { script, seconds } = keysOf(file);
  const { page, problems } = await session.openTab({ hash: linkHash(script, seconds, '&at=0') });
  await waitForPaused(page, 0);
  const { length } = await player(page);
  // Spread over the game, out of order, each an odd millisecond; the last its final moment.
  const moments = [0.5, 0.08, 0.93, 0.27, 0.71, 0.02, 0.44, 0.6, 0.15, 0.86, 0.35]
    .map((share) => Math.floor(share * length) + 7)
    .concat([length - 1]);
  const clock = (ms) =>
    Math.floor(ms / 60000) + ':' + String(Math.floor(ms / 1000) % 60).padStart(2, '0');
  for (const at of moments.slice(0, -1)) {
    await seek(page, at);
    await waitForPaused(page, at);
    assert.deepEqual(await pageScreen(page), nativeAt(file, seconds, at), 'seek to ' + at);
    // The bar's clock shows the moment sought, once the page has had a frame.
    await web.settle(page, 50);
    assert.equal(
      await page.$eval('#clock', (c) => c.textContent),
      clock(at) + ' / ' + clock(length),
    );
  }
  // A drag: the bar moves through several moments before it is let go at the last.
  const last = moments[moments.length - 1];
  await page.$eval(
    '#seek',
    (range, values) => {
      for (const value of values) {
        range.value = String(value);
        range.dispatchEvent(new Event('input'));
      }
      range.dispatchEvent(new Event('change'));
    },
    [moments[0], moments[2], last],
  );
  await waitForPaused(page, last);
  assert.deepEqual(await pageScreen(page), nativeAt(file, seconds, last), 'the drag to ' + last);
  assert.deepEqual(problems, []);
  await page.close();
});

test('on a phone a tap plays and pauses a demo, and a swipe sideways seeks', async () => {
  const file = path.join(sourceDir, 'docs/pictures/game-over.keys');
  const { script, seconds } = keysOf(file);
  const { page, problems } = await session.openTab({
    hash: linkHash(script, seconds, '&at=3000'),
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  });
  await waitForPaused(page, 3000);
  const middle = async () => {
    const box = await (await page.$('#screen')).boundingBox();
    return [box.x + box.width / 2, box.y + box.height / 2];
  };
  const touch = page.touchscreen;
  await touch.tap(...(await middle()));
  await page.waitForFunction(() => !window.zmyrkPlayer().paused, { timeout: 5000, polling: 20 });
  // Where the pointer is not coarse the controls came with that tap, and the screen moved.
  const [x, y] = await middle();
  await touch.tap(x, y);
  await page.waitForFunction(() => window.zmyrkPlayer().paused, { timeout: 5000, polling: 20 });
  const at = Math.floor((await player(page)).at);
  await touch.touchStart(x, y);
  for (let i = 1; i <= 4; ++i) await touch.touchMove(x + 20 * i, y);
  await touch.touchEnd();
  await waitForPaused(page, at + 5000); // 5 s on, as the right arrow seeks (its test checks the screen)
  assert.deepEqual(problems, []);
  await page.close();
});

test('a bad link says why in one line, and the page plays on', async () => {
  const good = zlib.deflateRawSync(Buffer.from('0 space\n')).toString('base64url');
  const cases = [
    ['#keys=not*base64&time=0', /not base64url/],
    ['#keys=' + Buffer.from('no deflate here').toString('base64url') + '&time=0', /not deflated/],
    [
      '#keys=' + zlib.deflateRawSync(Buffer.from([0x30, 0x20, 0xff, 0x0a])).toString('base64url'),
      /not UTF-8/,
    ],
    [linkHash('0 space\n500 nosuchkey\n', 0), /line 2/],
    ['#keys=' + good + '&time=-1', /time/],
    ['#keys=' + good + '&time=4294967296', /time/],
    ['#keys=' + good + '&time=0&speed=32', /speed/],
    ['#keys=' + good + '&time=0&speed=0.1', /speed/],
    ['#keys=' + good + '&time=0&at=soon', /moment/],
  ];
  const { page, problems } = await session.openTab({ hash: cases[0][0] });
  for (const [hash, why] of cases) {
    if (hash !== cases[0][0]) {
      await page.goto(session.url + hash, { waitUntil: 'load' });
      await page.reload({ waitUntil: 'load' });
    }
    await page.waitForFunction(
      () => /cannot be played/.test(document.getElementById('status').textContent),
      { timeout: 5000 },
    );
    const said = await status(page);
    assert.match(said, why, hash);
    assert.doesNotMatch(said, /\n/);
    await web.waitForText(page, /\*ЗМЫРК\*/); // a live game at its title instead
    assert.equal((await player(page)).game, 'live');
  }
  assert.deepEqual(problems, []);
  await page.close();

  // A browser without the streams that inflate a link says so, and plays on.
  const old = await session.openTab({
    hash: linkHash('0 space\n', 0),
    before: () => {
      delete window.DecompressionStream;
    },
  });
  await old.page.waitForFunction(
    () => /cannot read it/.test(document.getElementById('status').textContent),
    { timeout: 5000 },
  );
  await web.waitForText(old.page, /\*ЗМЫРК\*/);
  assert.deepEqual(old.problems, []);
  await old.page.close();
});

// ---- Games played in the page -------------------------------------------------------------------

test("Share's link and Download's file of a live game replay natively to the page's last screen", async () => {
  if (web.browser === 'chromium') {
    await session.browser
      .defaultBrowserContext()
      .overridePermissions(new URL(session.url).origin, [
        'clipboard-write',
        'clipboard-sanitized-write',
      ]);
  }
  const { page, problems } = await session.openTab();
  await web.waitForText(page, /\*ЗМЫРК\*/);
  await page.keyboard.press(web.space);
  await web.waitForText(page, /Сложнасть/);
  await page.keyboard.press('4');
  await web.waitForText(page, /Скорасть/);
  await page.keyboard.press('9');
  await web.waitForText(page, /Уравинь - 1/);
  const { last, link, file } = await playToEnd(page, [
    ['ArrowRight', 400],
    ['ArrowUp', 150],
  ]);

  const shared = scriptOfLink(link);
  const sharedFile = path.join(tmp, 'shared.keys');
  fs.writeFileSync(sharedFile, shared.script);
  assert.deepEqual(
    nativeEnd(sharedFile, shared.seconds),
    last,
    'the link replays to the last screen',
  );

  // The file is a recording as zmyrk --record writes it: its first line replays it.
  const recording = read(file);
  const header = /^# zmyrk-replay --time (\d+) (\S+)\n/.exec(recording);
  assert.ok(header, recording.split('\n')[0]);
  assert.equal(header[2], path.basename(file));
  assert.equal(Number(header[1]), shared.seconds);
  assert.deepEqual(nativeEnd(file, Number(header[1])), last, 'the file replays to the last screen');
  assert.deepEqual(keyLines(recording), keyLines(shared.script));
  // The link carries the recording's bytes exactly, as zmyrk-replay --link makes it of the
  // file, and the page plays that link to the same end.
  assert.equal(shared.script, recording);
  const native = execFileSync(replayTool, ['--link', file], { encoding: 'utf8' }).trim();
  assert.match(native, /^index\.html#keys=[\w-]+&time=\d+$/);
  assert.deepEqual(scriptOfLink('http://x/' + native), shared);
  const other = await session.openTab({ hash: native.slice(native.indexOf('#')) });
  await waitForEnd(other.page);
  assert.deepEqual(await pageScreen(other.page), last);
  assert.deepEqual(other.problems, []);
  await other.page.close();

  // The page checks a recording as zmyrk-replay --board does: the same row.
  const row = await page.evaluate((s, t) => window.zmyrkCheck(s, t), recording, shared.seconds);
  const [nativeRow] = JSON.parse(execFileSync(replayTool, ['--board', file], { encoding: 'utf8' }));
  assert.equal(row.check, 'checked');
  assert.ok(row.games.length === 1 && row.difficulty === 4 && row.speed === 9, JSON.stringify(row));
  for (const key of [
    'check',
    'why',
    'assisted',
    'difficulty',
    'speed',
    'level',
    'score',
    'lives',
  ]) {
    assert.deepEqual(row[key], nativeRow[key], key);
  }
  assert.deepEqual([row.end, row.ms, row.games], [nativeRow.end, nativeRow.ms, nativeRow.games]);

  // The Games panel shows its result, and Save all gives a board that checks natively.
  await page.click('#games-button');
  const listed = await page.$eval('#games', (e) => e.textContent);
  assert.ok(listed.includes('4/9: level ' + row.level + ', ' + row.score + ' points, '), listed);
  const before = new Set(fs.readdirSync(session.downloads));
  await page.click('#games li button');
  let saved;
  for (let i = 0; i < 100 && !saved; ++i) {
    await new Promise((r) => setTimeout(r, 50));
    saved = fs.readdirSync(session.downloads).find((f) => f.endsWith('.txt') && !before.has(f));
  }
  assert.ok(saved, 'Save all saved a board');
  const board = path.join(session.downloads, saved);
  const rows = JSON.parse(execFileSync(replayTool, ['--board', board], { encoding: 'utf8' }));
  const mine = rows.find((r) => r.name === path.basename(file));
  assert.ok(mine, JSON.stringify(rows.map((r) => r.name)));
  assert.equal(mine.check, 'checked');
  assert.deepEqual(mine.games, nativeRow.games);
  fs.rmSync(board);
  assert.deepEqual(problems, []);
  await page.close();
});

test("play from here: the viewer's game goes on from the demo's moment, its recording the demo's keys up to there", async () => {
  const file = scriptFile('escape.keys');
  const { script, seconds } = keysOf(file);
  const at = 300; // the level drawn, its start gate waiting for the demo's arrow at 500
  const { page, problems } = await session.openTab({
    hash: linkHash(script, seconds, '&at=' + at),
  });
  await waitForPaused(page, at);
  await page.click('#take');
  assert.equal((await player(page)).game, 'live');
  await new Promise((r) => setTimeout(r, 1000));
  const { last, file: saved } = await playToEnd(page, [['ArrowUp', 200]]);
  const recording = read(saved);
  assert.equal(Number(/--time (\d+)/.exec(recording)[1]), seconds);
  assert.deepEqual(nativeEnd(saved, seconds), last);
  // The demo's keys due by the moment, then the viewer's, and none of the demo's after it.
  const keys = (lines) => lines.map((l) => l.split(/\s+/).slice(1)).flat();
  const demoKeys = keyLines(script).filter((l) => Number(l.split(/\s+/)[0]) <= at);
  assert.deepEqual(keys(keyLines(recording)), [...keys(demoKeys), 'up', 'esc']);
  // It says where the viewer took over, for a board to mark it assisted.
  assert.match(recording, /\n# taken over at 0:00\.300\n/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a .keys file dropped on the page plays as a demo; the newest 20 games are kept to watch again', async () => {
  const file = scriptFile('escape.keys');
  const seconds = web.replayTime(read(file));
  // A recording as zmyrk --record writes it: the start second in its first line.
  const recording =
    '# zmyrk-replay --time ' + seconds + ' escape.keys\n' + keyLines(read(file)).join('\n') + '\n';
  // Twenty games kept already (seeded once, not again at the reload below).
  const old = [];
  const keys = zlib.deflateRawSync(Buffer.from('0 space\n')).toString('base64url');
  for (let i = 0; i < 20; ++i)
    old.unshift({ keys, seconds: i, name: 'old-' + i + '.keys', length: 0, when: i });
  const { page, problems } = await session.openTab({
    before: `if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('zmyrk.games', ${JSON.stringify(JSON.stringify(old))});
    }`,
  });
  await web.waitForText(page, /\*ЗМЫРК\*/);
  const drop = (name, text) => dropFile(page, name, text);
  await drop('escape.keys', recording);
  await page.waitForFunction(() => window.zmyrkPlayer().game === 'demo', { timeout: 5000 });
  await waitForEnd(page);
  const end = nativeEnd(file, seconds);
  assert.deepEqual(await pageScreen(page), end);
  assert.equal(await status(page), 'The demo is over.');

  // The page's own recording of it checks itself, as zmyrk --demo checks one: a screen line
  // changed is where the game went elsewhere.
  const own = await page.evaluate(() => window.zmyrkRecording());
  const lines = own.split('\n');
  const marked = lines.findIndex((l) => l.startsWith('# screen '), 3);
  assert.ok(marked > 0, own);
  lines[marked] = '# screen 00000000';
  await drop('tampered.keys', lines.join('\n'));
  await page.waitForFunction(() => window.zmyrkPlayer().game === 'demo', { timeout: 5000 });
  await waitForEnd(page);
  assert.deepEqual(await pageScreen(page), end, 'it still plays to the end');
  assert.match(
    await status(page),
    new RegExp('tampered\\.keys: line ' + (marked + 1) + ': the game went elsewhere at '),
  );
  await page.waitForFunction(
    () => JSON.parse(localStorage.getItem('zmyrk.games'))[0].seconds !== 19,
    { timeout: 5000 },
  );
  const games = await page.evaluate(() => JSON.parse(localStorage.getItem('zmyrk.games')));
  assert.equal(games.length, 20);
  assert.equal(games[0].seconds, seconds);
  assert.equal(games[19].seconds, 1, 'the oldest went');

  // Watched again from the list, in a new visit.
  await page.reload({ waitUntil: 'load' });
  await web.waitForText(page, /\*ЗМЫРК\*/);
  await page.click('#games-button');
  await page.click('#games li + li button'); // the first game's Watch (the first line is Save all)
  await page.waitForFunction(() => window.zmyrkPlayer().game === 'demo', { timeout: 5000 });
  await waitForEnd(page);
  assert.deepEqual(await pageScreen(page), end);
  assert.deepEqual(problems, []);
  await page.close();
});

test('what cannot be played says why: a file over 64 MiB, kept games spoilt in storage', async () => {
  const good = zlib.deflateRawSync(Buffer.from('0 space\n')).toString('base64url');
  const spoilt = [
    { keys: good, seconds: 'soon', name: 'a.keys', length: 10, when: 1 },
    { keys: good, seconds: 5, length: 'long', when: 2 },
    { keys: 'not base64url!', seconds: 5, length: 0, when: 3 },
    { keys: 'AAAA', seconds: 5, length: 0, when: 4 }, // base64url, but not deflated text
    'a string',
  ];
  const { page, problems } = await session.openTab({
    before: `localStorage.setItem('zmyrk.games', ${JSON.stringify(JSON.stringify(spoilt))});`,
  });
  await web.waitForText(page, /\*ЗМЫРК\*/);
  // Refused before it is read, as zmyrk-replay refuses it.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(64 * 1024 * 1024 + 1)], 'huge.keys'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  });
  await page.waitForFunction(() => /huge/.test(document.getElementById('status').textContent), {
    timeout: 5000,
  });
  assert.equal(
    await status(page),
    'huge.keys cannot be played: longer than 64 MiB, which no key script is.',
  );
  assert.equal((await player(page)).game, 'live');

  // The games' rows (each with its Watch button), not the list's Save all.
  const gameRows = () =>
    [...document.querySelectorAll('#games li')].filter(
      (li) => li.querySelector('button').textContent === 'Watch',
    );
  await page.evaluate(`window.gameRows = ${gameRows}`);
  const rows = await page.evaluate(() => window.gameRows().map((li) => li.firstChild.textContent));
  assert.equal(rows.length, spoilt.length);
  for (const [i, text] of rows.entries()) {
    assert.doesNotMatch(text, /Invalid|NaN/, 'row ' + i);
    if (i < 3 || i === 4) assert.equal(text.trim(), 'this game cannot be read', 'row ' + i);
  }
  const watch = async (i) => {
    await page.evaluate(() => {
      document.getElementById('games').hidden = false;
    });
    await page.evaluate((n) => window.gameRows()[n].querySelector('button').click(), i);
    await page.waitForFunction(
      () => /cannot be watched/.test(document.getElementById('status').textContent),
      { timeout: 5000 },
    );
    const said = await status(page);
    await page.evaluate(() => {
      document.getElementById('status').textContent = '';
    });
    return said;
  };
  assert.equal(
    await watch(0),
    'This game cannot be watched: its start time is not a whole second from 0 to 4294967295.',
  );
  assert.equal(
    await watch(1),
    'This game cannot be watched: its length is not a number of milliseconds.',
  );
  assert.equal(
    await watch(2),
    'This game cannot be watched: its keys are missing or not base64url text.',
  );
  assert.equal(await watch(3), 'This game cannot be watched: its keys are not deflated text.');
  assert.equal((await player(page)).game, 'live', 'the live game plays on');
  assert.deepEqual(problems, []);
  await page.close();
});

test('a stored list of games that is not one shows a row that says so, and is never written over', async () => {
  const unreadable = 'this is no list {';
  // [what is put aside already, whether the game is kept]
  for (const [aside, keeps] of [
    [null, true],
    ['another list that could not be read', false],
  ]) {
    const { page, problems } = await session.openTab({
      before: `if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.clear();
        localStorage.setItem('zmyrk.games', ${JSON.stringify(unreadable)});
        ${aside === null ? '' : `localStorage.setItem('zmyrk.games.unreadable', ${JSON.stringify(aside)});`}
      }`,
    });
    await web.waitForText(page, /\*ЗМЫРК\*/);
    const rows = () =>
      page.$$eval('#games li', (items) => items.map((li) => li.firstChild.textContent.trim()));
    assert.equal(await page.$eval('#games-button', (b) => b.hidden), false);
    assert.deepEqual(await rows(), [
      'The list of games kept here cannot be read; it is kept as it was.',
    ]);
    // A game played to its end.
    await page.keyboard.press(web.space);
    await web.waitForText(page, /Сложнасть/);
    await page.keyboard.press('5');
    await web.waitForText(page, /Скорасть/);
    await page.keyboard.press('9');
    await web.waitForText(page, /Уравинь - 1/);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    const stored = () =>
      page.evaluate(() => [
        localStorage.getItem('zmyrk.games'),
        localStorage.getItem('zmyrk.games.unreadable'),
      ]);
    if (keeps) {
      await page.waitForFunction(() => localStorage.getItem('zmyrk.games').startsWith('['), {
        timeout: 5000,
      });
      const [list, kept] = await stored();
      assert.equal(JSON.parse(list).length, 1);
      assert.equal(kept, unreadable, 'put aside as it was');
      // The row stays (the text is there to be saved), then the list's Save all and the game.
      await page.click('#games-button');
      const shown = await rows();
      assert.equal(shown.length, 3, JSON.stringify(shown));
      assert.match(shown[0], /cannot be read/);
      // Its Save it gives the text back as it was stored.
      const before = new Set(fs.readdirSync(session.downloads));
      await page.click('#games li button');
      let name;
      for (let i = 0; i < 200 && !name; ++i) {
        await new Promise((r) => setTimeout(r, 25));
        name = fs
          .readdirSync(session.downloads)
          .find((f) => !before.has(f) && !/\.(crdownload|part)$/.test(f));
      }
      assert.equal(name, 'zmyrk-games-unreadable.txt');
      assert.equal(read(path.join(session.downloads, name)), unreadable);
      fs.rmSync(path.join(session.downloads, name));
    } else {
      await page.waitForFunction(
        () => /not kept here/.test(document.getElementById('status').textContent),
        { timeout: 5000 },
      );
      assert.equal(
        await status(page),
        'The game is over. It is not kept here: the games kept before cannot be read.',
      );
      assert.deepEqual(await stored(), [unreadable, aside], 'nothing was written over');
    }
    assert.deepEqual(problems, []);
    await page.evaluate(() => localStorage.clear()); // the next tests' pages keep games again
    await page.close();
  }
});

test("a recording read but not as written is said once in the status line, in zmyrk-replay's words", async () => {
  const keys = keyLines(read(scriptFile('escape.keys')));
  const name = 'odd.keys';
  const text = ['# zmyrk-replay --time soon ' + name, '# screen zz', keys[0], '# screen']
    .concat(keys.slice(1))
    .join('\n');
  const file = path.join(tmp, name);
  fs.writeFileSync(file, text + '\n');
  // What the tool says before it plays, without --time and with it (a link gives the second).
  const said = (args) => {
    const r = require('node:child_process').spawnSync(replayTool, [...args, name], {
      cwd: tmp,
      encoding: 'utf8',
    });
    assert.equal(r.status, 0, r.stderr);
    const lines = r.stderr.trim().split('\n');
    assert.ok(
      lines.every((l) => l.startsWith('zmyrk-replay: ' + name + ': ')),
      r.stderr,
    );
    return lines.map((l) => l.slice('zmyrk-replay: '.length));
  };
  const dropped = said([]);
  assert.equal(dropped.length, 2, 'both warnings: ' + dropped);
  const linked = said(['--time', '0']);
  assert.equal(linked.length, 1, linked);
  const { page, problems } = await session.openTab();
  await web.waitForText(page, /\*ЗМЫРК\*/);
  await page.evaluate(() => {
    window.statuses = [];
    const line = document.getElementById('status');
    new MutationObserver(() => window.statuses.push(line.textContent)).observe(line, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
  const sentences = (lines) => lines.join('. ') + '.';
  // Dropped: its start second from its first line, which cannot be read.
  await dropFile(page, name, text);
  await page.waitForFunction(() => window.zmyrkPlayer().game === 'demo', { timeout: 5000 });
  assert.equal(await status(page), sentences(dropped));
  await waitForEnd(page);
  assert.equal(await status(page), 'The demo is over.');
  const shown = await page.evaluate(() => window.statuses.filter((t) => /line \d/.test(t)));
  assert.deepEqual(shown, [sentences(dropped)], 'said once');
  // A link gives its second: only the screen lines are said, of "the link".
  await page.goto(session.url + linkHash(text, 0), { waitUntil: 'load' });
  await page.waitForFunction(() => window.zmyrkPlayer && window.zmyrkPlayer().game === 'demo', {
    timeout: 5000,
  });
  assert.equal(await status(page), sentences(linked.map((l) => l.replace(name, 'the link'))));
  assert.deepEqual(problems, []);
  await page.close();
});
