// The board page's time to check a board, against zmyrk-replay --board on the same file on the
// same machine (prints figures, asserts nothing):
//   node bench/web/board_bench.js PAGE_DIR ZMYRK_REPLAY BOARD [RUNS]   (RUNS: default 3)
//   (bench/web/board_bench.sh makes the board with board_bench --make and builds both; the
//   browser is chromium, or firefox-esr with ZMYRK_BROWSER=firefox)
// Both are timed from their start: the process's spawn to its last row printed, the page's
// navigation to its first row in the table and to zmyrkBoard()'s rows, every entry checked (the
// module loaded and the board fetched on the way). The page's rows must be the native ones.
'use strict';
const { spawn } = require('node:child_process');
const { isDeepStrictEqual } = require('node:util');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, boardFile, runsArg] = process.argv.slice(2);
if (!pageDir || !replayTool || !boardFile) {
  console.error('usage: node bench/web/board_bench.js PAGE_DIR ZMYRK_REPLAY BOARD [RUNS]');
  process.exit(2);
}
web.skipUnlessReady();
const runs = Number(runsArg || 3);
const kBoard = 'bench.txt'; // its name beside the page, as both read it

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const s2 = (ms) => (ms / 1000).toFixed(2);

// zmyrk-replay --board in dir: ms to its first row printed and to its end, and its rows.
function native(dir) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const ms = () => Number(process.hrtime.bigint() - t0) / 1e6;
    const child = spawn(path.resolve(replayTool), ['--board', kBoard], {
      cwd: dir,
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let first = null;
    const lines = [];
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (first === null && line.startsWith('{')) first = ms();
      lines.push(line);
    });
    child.on('error', reject);
    child.on('close', (status) => {
      const all = ms();
      if (status !== 0 && status !== 3) reject(new Error('zmyrk-replay --board: status ' + status));
      else resolve({ first, all, rows: JSON.parse(lines.join('\n')) });
    });
  });
}

// When the first row is shown, in the page's own time (from its navigation): a row may be
// placed hidden before its entry is checked.
function watchFirstRow() {
  new MutationObserver((changes, observer) => {
    if (document.querySelector('#rows tr:not([hidden])')) {
      window.zmyrkBenchFirstRow = performance.now();
      observer.disconnect();
    }
  }).observe(document, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ['hidden'],
  });
}

async function page(session) {
  const tab = await session.openTab({ before: watchFirstRow });
  // The game's page the tab opens on loads whole first, so that none of its requests is cut.
  await tab.page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
  await tab.page.goto(session.url + 'board.html?src=' + kBoard, { waitUntil: 'load' });
  const got = await tab.page.evaluate(() =>
    window.zmyrkBoard().then((rows) => ({
      all: performance.now(),
      first: window.zmyrkBenchFirstRow ?? null,
      rows,
    })),
  );
  got.problems = tab.problems;
  await tab.page.close();
  return got;
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zmyrk-board-bench-'));
  let session;
  try {
    for (const f of fs.readdirSync(pageDir))
      fs.copyFileSync(path.join(pageDir, f), path.join(dir, f));
    fs.copyFileSync(boardFile, path.join(dir, kBoard));
    session = await web.open(dir);
    const times = { native: { first: [], all: [] }, page: { first: [], all: [] } };
    let rows = null;
    let equal = true;
    const problems = new Set();
    for (let run = 0; run < runs; ++run) {
      const n = await native(dir);
      const p = await page(session);
      for (const [what, got] of [
        ['native', n],
        ['page', p],
      ]) {
        times[what].first.push(got.first ?? NaN);
        times[what].all.push(got.all);
      }
      rows = n.rows;
      equal = equal && isDeepStrictEqual(p.rows, n.rows);
      for (const problem of p.problems) problems.add(problem);
    }
    const checks = {};
    for (const row of rows) checks[row.check] = (checks[row.check] || 0) + 1;
    console.log(
      'a board of ' +
        rows.length +
        ' entries (' +
        Object.entries(checks)
          .map(([check, n]) => n + ' ' + check)
          .join(', ') +
        ', ' +
        Math.round(rows.reduce((sum, r) => sum + (r.ms || 0), 0) / 60000) +
        ' minutes of play), ' +
        (fs.statSync(boardFile).size / 1e6).toFixed(1) +
        ' MB; ' +
        os.cpus().length +
        ' cores; median of ' +
        runs +
        ' runs',
    );
    console.log('                                 first row (s)   all rows (s)');
    const line = (label, t) =>
      console.log(
        '  ' +
          label.padEnd(31) +
          s2(median(t.first)).padStart(13) +
          s2(median(t.all)).padStart(15) +
          '   (' +
          t.all.map(s2).join(', ') +
          ')',
      );
    line('zmyrk-replay --board', times.native);
    line('board.html in ' + web.browser, times.page);
    console.log(
      '  the page takes ' +
        (median(times.page.all) / median(times.native.all)).toFixed(2) +
        ' times the native time (target: at most 1.5); its rows ' +
        (equal ? 'are' : 'are NOT') +
        " zmyrk-replay's",
    );
    if (problems.size) console.log('page problems: ' + [...problems].join('; '));
  } finally {
    if (session) await session.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
