// What the browser test and the page benchmark share: finding the browser and puppeteer-core
// (installed here by npm ci from this folder's lockfile), serving the page with the same server
// as ./play.sh --web, opening it with every console problem collected, the native replay.
//
// The browser is Debian's chromium, or with ZMYRK_BROWSER=firefox Debian's firefox-esr, driven
// over WebDriver BiDi. Where the two name a key differently, `space` is the name.
'use strict';
const { execFileSync, spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

const kServer = path.resolve(__dirname, '../../tools/serve-web.js');

const kSkip = 77; // ctest's SKIP_RETURN_CODE

const kBrowsers = {
  chromium: {
    paths: [process.env.ZMYRK_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'],
    package: 'chromium',
    space: 'Space',
  },
  firefox: {
    paths: [process.env.ZMYRK_FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'],
    package: 'firefox-esr',
    space: ' ',
  },
};
const kBrowser = process.env.ZMYRK_BROWSER || 'chromium';
const browserKind = kBrowsers[kBrowser];
if (!browserKind) {
  console.error('ZMYRK_BROWSER must be chromium or firefox, not ' + kBrowser);
  process.exit(2);
}

function browserPath() {
  for (const p of browserKind.paths) {
    if (p && fs.existsSync(p)) return p;
  }
  return null;
}

function loadPuppeteer() {
  try {
    return require('puppeteer-core');
  } catch (e) {
    return null;
  }
}

// Exits with ctest's skip status, saying why, when the browser cannot be driven here.
function skipUnlessReady() {
  const why = !browserPath()
    ? "Debian's " +
      browserKind.package +
      ' is not installed (tools/install-deps.sh test installs it)'
    : !loadPuppeteer()
      ? 'puppeteer-core is not installed (tools/install-deps.sh test, or cd test_support/web && npm ci)'
      : null;
  if (why) {
    console.log('skipped: ' + why);
    process.exit(kSkip);
  }
}

// Starts tools/serve-web.js on pageDir; resolves to {process, url} once it says where it is.
function startServer(pageDir) {
  const child = spawn(process.execPath, [kServer, pageDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error('serve-web.js ended with status ' + code)));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(line);
      if (m) resolve({ process: child, url: m[1] });
    });
  });
}

// Serves pageDir, starts the headless browser and opens index.html in a viewport of the given
// size. Every console error, uncaught exception and failed request goes into `problems`.
async function open(pageDir, { width = 800, height = 480, query = '' } = {}) {
  const puppeteer = loadPuppeteer();
  const server = await startServer(pageDir);
  // Where the browser saves what the page downloads.
  const downloads = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'zmyrk-downloads-'));
  const options = {
    executablePath: browserPath(),
    headless: true,
    defaultViewport: { width, height },
  };
  if (kBrowser === 'firefox') {
    options.browser = 'firefox';
    options.extraPrefsFirefox = {
      'browser.download.folderList': 2,
      'browser.download.dir': downloads,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
    };
  } else {
    options.downloadBehavior = { policy: 'allow', downloadPath: downloads };
    options.args = [
      '--autoplay-policy=user-gesture-required',
      '--disable-background-timer-throttling',
    ];
    if (process.getuid && process.getuid() === 0) options.args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch(options);
  const url = server.url + query;

  async function watch(page) {
    const problems = [];
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push('console error: ' + m.text());
    });
    page.on('pageerror', (e) => problems.push('uncaught: ' + e.message));
    page.on('requestfailed', (r) => problems.push('request failed: ' + r.url().slice(0, 80)));
    page.on('response', (r) => {
      if (r.status() >= 400) problems.push('HTTP ' + r.status() + ': ' + r.url());
    });
    return problems;
  }

  const page = await browser.newPage();
  const problems = await watch(page);
  const started = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  return {
    browser,
    page,
    problems,
    url,
    started,
    downloads,
    // Another tab on the served page (no file) or on a file, its address ending in `hash`;
    // before() runs in it ahead of the page's own scripts.
    async openTab({ file, viewport, before, hash = '' } = {}) {
      const p = await browser.newPage();
      if (viewport) await p.setViewport(viewport);
      if (before) await p.evaluateOnNewDocument(before);
      const found = await watch(p);
      await p.goto((file ? 'file://' + path.resolve(file) : url) + hash, { waitUntil: 'load' });
      return { page: p, problems: found };
    },
    // Stops serving the page (the browser stays): resolves once the server has gone.
    stopServer() {
      server.process.removeAllListeners('exit');
      if (server.process.exitCode !== null || server.process.signalCode !== null)
        return Promise.resolve();
      return new Promise((resolve) => {
        server.process.once('exit', resolve);
        server.process.kill();
      });
    },
    async close() {
      await browser.close();
      await this.stopServer();
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

// Lets the page's pending tasks run, so late errors are seen.
function settle(page, ms = 300) {
  return page.evaluate((t) => new Promise((r) => setTimeout(r, t)), ms);
}

// Resolves once the game's screen (zmyrkScreen()'s text) matches pattern.
function waitForText(page, pattern, timeout = 5000) {
  return page.waitForFunction(
    (source) => {
      const s = window.zmyrkScreen();
      return s !== null && new RegExp(source).test(s.text.join('\n'));
    },
    { timeout, polling: 20 },
    pattern.source,
  );
}

// A script's "# replay-time: N" (the clock's start second), else 0.
function replayTime(script) {
  const m = /^# replay-time: (-?\d+)\s*$/m.exec(script);
  return m ? Number(m[1]) : 0;
}

// What an axe-core audit of the page finds serious or critical, a line each ("id (impact):
// where"); axe-core is pinned beside puppeteer-core (package.json).
async function seriousAxeFindings(page) {
  await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js', { paths: [__dirname] }) });
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map(
        (v) => v.id + ' (' + v.impact + '): ' + v.nodes.map((n) => n.target.join(' ')).join(', '),
      );
  });
}

function nativeReplay(tool, file, seconds) {
  return execFileSync(tool, ['--time', String(seconds), file], { encoding: 'utf8' });
}

// The native tool's complaint about a script given on standard input.
function nativeReplayError(tool, script) {
  const r = spawnSync(tool, [], { input: script, encoding: 'utf8' });
  if (r.status !== 2) throw new Error('zmyrk-replay took a bad script: status ' + r.status);
  return r.stderr;
}

module.exports = {
  browser: kBrowser,
  browserPath,
  space: browserKind.space,
  nativeReplay,
  nativeReplayError,
  open,
  replayTime,
  seriousAxeFindings,
  settle,
  skipUnlessReady,
  waitForText,
};
