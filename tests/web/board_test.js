// The board page (board.html) served from a folder with a board.txt of every kind of line:
// its rows (zmyrkBoard() and the table) are zmyrk-replay --board's for the same file, checked
// by its workers; a name is shown as text; each game's picture is the renderer's picture of the
// screen its replay ends on, shrunk; a big board streams its rows while the page goes on
// answering; ?src= reads another file of the folder and nothing outside it; a recording named,
// opened or dropped is one entry; an accessibility audit finds nothing serious; the single file
// checks a board opened with its file chooser; offline, a reload checks the board kept.
//   node board_test.js PAGE_DIR ZMYRK_REPLAY RENDER_CELLS GAME.keys
// Exits 77 (skipped) when the browser or the npm packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, renderCells, gameFile] = process.argv.slice(2);
if (!pageDir || !replayTool || !renderCells || !gameFile) {
  console.error('usage: node board_test.js PAGE_DIR ZMYRK_REPLAY RENDER_CELLS GAME.keys');
  process.exit(2);
}
web.skipUnlessReady();

const kRecordedAt = 1799069533; // game.keys's start second
const game = fs.readFileSync(gameFile, 'utf8');
// A link to keys already deflated, and to a recording's text (or bytes).
const linkTo = (deflated, seconds, base = 'index.html') =>
  base + '#keys=' + deflated.toString('base64url') + '&time=' + seconds;
const link = (text, seconds, base) =>
  linkTo(
    zlib.deflateRawSync(typeof text === 'string' ? Buffer.from(text, 'utf8') : text),
    seconds,
    base,
  );
const swap = (text, from, to) => {
  assert.ok(text.includes(from), from);
  return text.replace(from, to);
};
const hand = '# taken over at 0:02.000\n0 a 9 9\n1000 right\n3000 esc\n';

// Every kind of line, CRLF ended, as a board kept on Windows.
const kBoard = [
  '# the spring cup',
  '',
  link(game, kRecordedAt, 'https://example.org/') + '  Ada',
  link(hand, 0) + '\tBob <b>bold</b> & <img src=x onerror=alert(1)>',
  link(swap(game, '# screen 9b5f2136', '# screen 9b5f2137'), kRecordedAt) + ' Eve',
  link(game, kRecordedAt) + ' Ada again',
  link(swap(game, 'zmyrk 1.2.0', 'zmyrk 99.1'), kRecordedAt),
  'just words',
  'index.html#keys=not*base64',
  link('\n'.repeat(16 << 20), 1),
  'not a key script'.padEnd(20) + ' ' + link('not a key script\n', 1),
  link('not a key script\n', 1),
  // Bytes that are no UTF-8, in a comment (a game) and in a key line (none).
  link(Buffer.concat([Buffer.from('# caf'), Buffer.from([0xe9, 0x0a]), Buffer.from(hand)]), 5) +
    ' Cy',
  link(Buffer.from([0x30, 0x20, 0xff, 0x0a]), 1),
  // Keys deflated with bytes after the stream's end, cut short, of a block type there is not.
  linkTo(Buffer.concat([zlib.deflateRawSync(hand), Buffer.from([1, 2, 3])]), 1),
  linkTo(zlib.deflateRawSync(hand).subarray(0, 10), 1),
  linkTo(Buffer.from([0x07, 0x00]), 1),
]
  .map((line) => Buffer.from(line + '\r\n', 'utf8'))
  .concat([Buffer.from([0, 0xff, 0xfe, 0x20, 0x67, 0x0d, 0x0a])]);

let session;
let dir;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zmyrk-board-'));
  for (const f of fs.readdirSync(pageDir))
    fs.copyFileSync(path.join(pageDir, f), path.join(dir, f));
  fs.writeFileSync(path.join(dir, 'board.txt'), Buffer.concat(kBoard));
  fs.writeFileSync(path.join(dir, 'other.txt'), link(game, kRecordedAt) + ' Zed\n');
  fs.writeFileSync(path.join(dir, 'game.keys'), game);
  session = await web.open(dir);
});
after(async () => {
  if (session) await session.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// zmyrk-replay --board's rows for a file of the folder, named as the page names it.
function native(file) {
  const r = spawnSync(path.resolve(replayTool), ['--board', file], { cwd: dir, encoding: 'utf8' });
  assert.ok(r.status === 0 || r.status === 3, r.stderr);
  return JSON.parse(r.stdout);
}

// The picture a row shows of the game of script from start second seconds: the renderer's
// picture of the screen its replay ends on, each pixel the rounded mean of a 4 x 4 block (RGBA).
function picture(script, seconds) {
  const file = path.join(dir, 'picture.keys');
  fs.writeFileSync(file, script);
  const screen = JSON.parse(web.nativeReplay(replayTool, file, seconds));
  const input = screen.chars.join('\n') + '\n' + screen.attrs.join('\n') + '\n';
  const rgb = execFileSync(renderCells, [], { input });
  const out = [];
  for (let y = 0; y < 100; ++y) {
    for (let x = 0; x < 180; ++x) {
      for (let c = 0; c < 3; ++c) {
        let sum = 0;
        for (let dy = 0; dy < 4; ++dy)
          for (let dx = 0; dx < 4; ++dx) sum += rgb[((4 * y + dy) * 720 + 4 * x + dx) * 3 + c];
        out.push(Math.floor((sum + 8) / 16));
      }
      out.push(255);
    }
  }
  return out;
}

// The pixels of the picture in the row of a line, once it is drawn (it is scrolled into view).
async function shownPicture(page, line) {
  const canvas = '#rows tr[data-line="' + line + '"] td.picture canvas';
  await page.$eval(canvas, (c) => c.scrollIntoView());
  await page.waitForFunction((sel) => document.querySelector(sel).width > 0, {}, canvas);
  return page.$eval(canvas, (c) => [
    ...c.getContext('2d').getImageData(0, 0, c.width, c.height).data,
  ]);
}

// How many of the pixels differ (a count, not 72 000 lines of a diff).
function differing(a, b) {
  assert.equal(a.length, b.length);
  return a.filter((v, i) => v !== b[i]).length;
}

// A tab on board.html (with query), the game's page loaded there first (its service worker
// installed), so that none of its requests is cut short; before runs first in each document.
async function boardTab(query = '', before = undefined) {
  const tab = await session.openTab({ before });
  await tab.page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
  await web.settle(tab.page);
  await tab.page.goto(session.url + 'board.html' + query, { waitUntil: 'load' });
  return tab;
}

test('the page checks every line of board.txt to the rows zmyrk-replay --board prints', async () => {
  const { page, problems } = await boardTab();
  const rows = await page.evaluate(() => window.zmyrkBoard());
  const expected = native('board.txt');
  assert.deepEqual(rows, expected);
  assert.deepEqual(
    rows.map((r) => r.check),
    ['checked', 'unchecked', 'failed', 'duplicate', 'newer'].concat(
      Array(5).fill('not a game'),
      ['unchecked'],
      Array(5).fill('not a game'),
    ),
  );
  // The table: a row a line, the name as text, every game that holds a link into the player.
  const table = await page.$$eval('#rows tr', (trs) =>
    trs.map((tr) => ({
      line: Number(tr.dataset.line),
      cells: [...tr.cells].map((td) => td.textContent),
      href: tr.querySelector('a') ? tr.querySelector('a').getAttribute('href') : null,
    })),
  );
  assert.deepEqual(
    table.map((r) => r.line),
    expected.map((r) => r.line),
  );
  const ada = table[0];
  assert.deepEqual(ada.cells.slice(0, 3), ['5/3', '1', 'Ada']);
  assert.equal(ada.href, link(game, kRecordedAt).replace(/^.*#/, 'index.html#'));
  assert.equal(table[1].cells[2], expected[1].name);
  assert.match(table[1].cells[8], /unchecked \(assisted\)/);
  assert.equal(await page.$$eval('#rows b, #rows img', (found) => found.length), 0);
  assert.match(table[2].cells[9], /^line \d+: the game went elsewhere at /);
  // Checked by a worker for each of the browser's cores, at most 8.
  const cores = await page.evaluate(() => navigator.hardwareConcurrency);
  const workers = Math.min(8, Math.max(1, cores));
  assert.equal(
    await page.$eval('#progress', (p) => p.textContent),
    'all 16 entries checked by ' + workers + (workers === 1 ? ' worker' : ' workers'),
  );
  // A picture of each game that was replayed, none for what was not; each the picture of the
  // screen that game ended on (the tampered one ends where the game does).
  assert.deepEqual(
    await page.$$eval('#rows tr', (trs) =>
      trs.map((tr) => !!tr.querySelector('td.picture canvas')),
    ),
    expected.map((r) => ['checked', 'unchecked', 'failed', 'duplicate'].includes(r.check)),
  );
  assert.equal(differing(await shownPicture(page, 3), picture(game, kRecordedAt)), 0, 'Ada');
  assert.equal(differing(await shownPicture(page, 4), picture(hand, 0)), 0, 'Bob');
  await web.settle(page);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a big board streams its rows, the page answering meanwhile, its pictures let go and made again', async () => {
  // Short games, each of its own; every sixth line no game at all.
  const kEntries = 1500;
  const script = (i) => '0 a 5 3\n1000 right\n' + (2000 + 37 * i) + ' esc\n';
  const lines = [];
  for (let i = 0; i < kEntries; ++i)
    lines.push(i % 6 === 5 ? 'garbage ' + i : link(script(i), 1) + ' p' + i);
  fs.writeFileSync(path.join(dir, 'big.txt'), lines.join('\n') + '\n');
  // Every change of what a screen reader is told, and when, from the page's first moment; the
  // workers' answers come late, as on a slow machine, 40 ms for each worker there is (one per
  // core, at most 8), so that the check lasts seconds however many there are.
  const { page, problems } = await boardTab('?src=big.txt', () => {
    const Real = window.Worker;
    const late = 40 * Math.min(8, Math.max(1, navigator.hardwareConcurrency || 1));
    window.Worker = class extends Real {
      set onmessage(handle) {
        super.onmessage = (e) => setTimeout(() => handle(e), late);
      }
    };
    window.said = [];
    document.addEventListener('DOMContentLoaded', () => {
      const status = document.querySelector('[role=status]');
      if (!status) return;
      new MutationObserver((changes) => {
        for (const c of changes)
          window.said.push({ at: performance.now(), text: status.textContent, kind: c.type });
      }).observe(status, { childList: true, characterData: true, subtree: true });
    });
  });
  // A timer of the page's own, and the rows shown, seen from outside while the board is checked.
  await page.evaluate(() => {
    window.ticks = 0;
    setInterval(() => ++window.ticks, 0);
  });
  const seen = [];
  for (;;) {
    const now = await page.evaluate(() => ({
      ticks: window.ticks,
      rows: document.querySelectorAll('#rows tr:not([hidden])').length,
      progress: document.getElementById('progress').textContent,
    }));
    seen.push(now);
    if (/^all /.test(now.progress)) break;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const during = seen.filter((s) => s.rows > 0 && s.rows < kEntries);
  assert.ok(during.length >= 2, 'rows came a few at a time: ' + JSON.stringify(seen.slice(-3)));
  assert.ok(during[during.length - 1].ticks > during[0].ticks, "the page's timer ran meanwhile");
  assert.deepEqual(await page.evaluate(() => window.zmyrkBoard()), native('big.txt'));
  // Told calmly: a count at most every 5 s while the rows come (timers in the browser may be
  // coarse by a few ms), then at once that all were checked.
  const said = await page.evaluate(() => window.said);
  assert.match(
    said[said.length - 1].text,
    new RegExp('^all ' + kEntries + ' entries checked by \\d+ workers?$'),
  );
  assert.ok(said.length >= 3, 'told while the rows came: ' + JSON.stringify(said));
  for (let i = 1; i < said.length - 1; ++i)
    assert.ok(said[i].at - said[i - 1].at >= 4990, 'told too soon: ' + JSON.stringify(said));
  for (const s of said.slice(0, -1)) assert.match(s.text, /^\d+ entries checked /);
  assert.ok(
    new Set(seen.map((s) => s.progress)).size > said.length,
    'the line on the page changed more often than it was told',
  );
  // The first row's picture was drawn as it came; an entry's in the middle, let go long before
  // the last came in, is made again when its row comes into view, its game replayed again.
  assert.equal(differing(await shownPicture(page, 1), picture(script(0), 1)), 0);
  assert.equal(differing(await shownPicture(page, 700), picture(script(699), 1)), 0);
  assert.deepEqual(problems, []);
  await page.close();
});

test('?src= reads a file of the same folder and refuses any other', async () => {
  const other = await boardTab('?src=other.txt');
  assert.deepEqual(await other.page.evaluate(() => window.zmyrkBoard()), native('other.txt'));
  await other.page.close();
  for (const src of ['../board.txt', 'sub/board.txt', 'https://example.org/board.txt', '..']) {
    const { page } = await boardTab('?src=' + encodeURIComponent(src));
    assert.match(
      await page.$eval('#progress', (p) => p.textContent),
      /the board must be a file beside this page/,
      src,
    );
    await page.close();
  }
});

test('a recording named, opened or dropped is one entry named by its file name', async () => {
  const expected = native('game.keys');
  assert.deepEqual(
    expected.map((r) => [r.name, r.check]),
    [['game.keys', 'checked']],
  );
  const shows = (page, name) =>
    page.waitForFunction(
      (n) =>
        document.querySelector('#rows td.name')?.textContent === n &&
        /^all /.test(document.getElementById('progress').textContent),
      { timeout: 20000 },
      name,
    );
  // Named by ?src=: its name opens it in the player by the link zmyrk-replay --link makes.
  const named = await boardTab('?src=game.keys');
  assert.deepEqual(await named.page.evaluate(() => window.zmyrkBoard()), expected);
  const linked = spawnSync(path.resolve(replayTool), ['--link', 'game.keys'], {
    cwd: dir,
    encoding: 'utf8',
  });
  assert.equal(
    await named.page.$eval('#rows a', (a) => a.getAttribute('href')),
    linked.stdout.trim(),
  );
  // Dropped on the page, and opened with its chooser, each after a board.
  const drop = (page, name, bytes) =>
    page.evaluate(
      (n, text) => {
        const files = new DataTransfer();
        files.items.add(new File([text], n));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, cancelable: true }));
      },
      name,
      bytes,
    );
  const opened = await boardTab('?src=other.txt');
  await shows(opened.page, 'Zed');
  await drop(opened.page, 'game.keys', game);
  await shows(opened.page, 'game.keys');
  assert.deepEqual(await opened.page.evaluate(() => window.zmyrkBoard()), expected);
  await drop(opened.page, 'other.txt', fs.readFileSync(path.join(dir, 'other.txt'), 'utf8'));
  await shows(opened.page, 'Zed');
  await (await opened.page.$('#open')).uploadFile(path.join(dir, 'game.keys'));
  await shows(opened.page, 'game.keys');
  assert.deepEqual(await opened.page.evaluate(() => window.zmyrkBoard()), expected);
  assert.deepEqual([...named.problems, ...opened.problems], []);
  await named.page.close();
  await opened.page.close();
});

test('an axe-core audit of a checked board finds nothing serious or critical', async () => {
  const { page, problems } = await boardTab();
  await page.evaluate(() => window.zmyrkBoard());
  assert.deepEqual(await web.seriousAxeFindings(page), []);
  // What a screen reader is told: the columns by their headers, the count as it goes (politely,
  // out of sight, the line on the page hidden from it), each picture by what it shows.
  assert.deepEqual(
    await page.evaluate(() => ({
      headers: [...document.querySelectorAll('thead th')].map((th) => th.getAttribute('role')),
      live: [
        document.getElementById('progress').getAttribute('aria-hidden'),
        ...['role', 'aria-live'].map((a) => document.querySelector('.said').getAttribute(a)),
        document.querySelector('.said').textContent ===
          document.getElementById('progress').textContent,
      ],
      pictures: [
        ...new Set(
          [...document.querySelectorAll('td.picture canvas')].map(
            (c) => c.getAttribute('role') + ': ' + c.getAttribute('aria-label'),
          ),
        ),
      ],
    })),
    {
      headers: Array(10).fill('columnheader'),
      live: ['true', 'status', 'polite', true],
      pictures: ['img: the screen the game ended on'],
    },
  );
  assert.deepEqual(problems, []);
  await page.close();
});

test('the single file checks a board opened with its chooser', async () => {
  const { page, problems } = await session.openTab({
    file: path.join(dir, 'zmyrk-board-single.html'),
  });
  const input = await page.$('#open');
  await input.uploadFile(path.join(dir, 'other.txt'));
  await page.waitForFunction(
    () => /all 1 entries/.test(document.getElementById('progress').textContent),
    {
      timeout: 20000,
    },
  );
  assert.deepEqual(await page.evaluate(() => window.zmyrkBoard()), native('other.txt'));
  // By workers, started from the page's own copy of their script.
  assert.match(await page.$eval('#progress', (p) => p.textContent), / by \d+ workers?$/);
  assert.deepEqual(problems, []);
  await page.close();
});

// Last: it stops the server.
test('offline, a reload of board.html checks again the board it read last', async () => {
  const { page, problems } = await boardTab();
  const rows = await page.evaluate(() => window.zmyrkBoard());
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {
    timeout: 10000,
  });
  await session.stopServer();
  await page.reload({ waitUntil: 'load' });
  assert.deepEqual(await page.evaluate(() => window.zmyrkBoard()), rows);
  // The workers' script and the module came from the build's set too.
  assert.match(
    await page.$eval('#progress', (p) => p.textContent),
    /^all 16 entries checked by \d+ workers?$/,
  );
  assert.deepEqual(problems, []);
  await page.close();
});
