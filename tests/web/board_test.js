// The board page (board.html) served from a folder with a board.txt of every kind of line:
// its rows (zmyrkBoard() and the table) are zmyrk-replay --board's for the same file; a name is
// shown as text; ?src= reads another file of the folder and nothing outside it; the single file
// checks a board opened with its file chooser; offline, a reload checks the board kept.
//   node board_test.js PAGE_DIR ZMYRK_REPLAY GAME.keys
// Exits 77 (skipped) when the browser or the npm packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, gameFile] = process.argv.slice(2);
if (!pageDir || !replayTool || !gameFile) {
  console.error('usage: node board_test.js PAGE_DIR ZMYRK_REPLAY GAME.keys');
  process.exit(2);
}
web.skipUnlessReady();

const kRecordedAt = 1799069533; // game.keys's start second
const game = fs.readFileSync(gameFile, 'utf8');
const link = (text, seconds, base = 'index.html') =>
  base +
  '#keys=' +
  zlib.deflateRawSync(Buffer.from(text, 'utf8')).toString('base64url') +
  '&time=' +
  seconds;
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

// A tab on board.html (with query), the game's page loaded there first (its service worker
// installed), so that none of its requests is cut short.
async function boardTab(query = '') {
  const tab = await session.openTab();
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
    ['checked', 'unchecked', 'failed', 'duplicate', 'newer'].concat(Array(6).fill('not a game')),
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
  assert.match(table[1].cells[7], /unchecked \(assisted\)/);
  assert.equal(await page.$$eval('#rows b, #rows img', (found) => found.length), 0);
  assert.match(table[2].cells[8], /^line \d+: the game went elsewhere at /);
  assert.equal(await page.$eval('#progress', (p) => p.textContent), 'all 11 entries checked');
  await web.settle(page);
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
  assert.equal(await page.$eval('#progress', (p) => p.textContent), 'all 11 entries checked');
  assert.deepEqual(problems, []);
  await page.close();
});
