// The web page's costs, measured in Debian's headless chromium (prints figures, asserts nothing):
//   node bench/web/page_bench.js PAGE_DIR ZMYRK_REPLAY [PART...]
//   (PART: weight, title, replay, ticks, cpu, player, demo; all of them without one)
//   (bench/web/page_bench.sh builds the page and the native tool first)
// - page weight: each file raw and gzipped, the served page and the single file;
// - time from navigation to the title screen's first draw, on a desktop and a phone viewport;
// - the tick interval at speed 9 (nominal 5 + 34 ms) and how late each timed wake came;
// - CPU of the browser (all its processes) at a key wait, the audio device open and let go;
// - replay speed of the WebAssembly build against the native zmyrk-replay;
// - sound latency: each change from the game's stamp to the worklet's render of it, plus the
//   latency the browser reports for its output;
// - the player: a seek to moments of an hour's game (bench/web/hour.keys) and of a long one, to
//   their end (the demo again, fast-forwarded in virtual time), against zmyrkReplay of the keys
//   up to there; and how fast a demo's clock really runs at speed 16;
// - a demo's CPU in the renderer at speed 9 against the live game's.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, ...only] = process.argv.slice(2);
if (!pageDir || !replayTool) {
  console.error('usage: node bench/web/page_bench.js PAGE_DIR ZMYRK_REPLAY [PART...]');
  process.exit(2);
}
web.skipUnlessReady();
const root = path.resolve(__dirname, '../..');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length ? v[Math.min(v.length - 1, Math.floor(q * v.length))] : NaN;
};
const f1 = (x) => x.toFixed(1);
const f2 = (x) => x.toFixed(2);

function pageWeight() {
  console.log('page weight (bytes)            raw    gzip -9');
  // What a visit loads, and what the service worker keeps besides (the manifest and its icons,
  // fetched when the page is installed).
  const visit = ['index.html', 'zmyrk.js', 'zmyrk.wasm'];
  const kept = ['sw.js', 'manifest.webmanifest', 'zmyrk.svg', 'icon-192.png', 'icon-512.png'];
  const total = { visit: [0, 0], all: [0, 0] };
  for (const name of [...visit, ...kept, 'zmyrk-single.html']) {
    const data = fs.readFileSync(path.join(pageDir, name));
    const z = zlib.gzipSync(data, { level: 9 }).length;
    console.log('  ' + name.padEnd(24) + String(data.length).padStart(9) + String(z).padStart(11));
    for (const [set, names] of [
      ['visit', visit],
      ['all', [...visit, ...kept]],
    ]) {
      if (!names.includes(name)) continue;
      total[set][0] += data.length;
      total[set][1] += z;
    }
  }
  const line = (label, [raw, gz], note) =>
    console.log('  ' + label.padEnd(24) + String(raw).padStart(9) + String(gz).padStart(11) + note);
  line('a visit: page, js, wasm', total.visit, '   (target: under 150 KB gzipped)');
  line('all the worker keeps', total.all, '');
}

async function reload(page) {
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.zmyrkScreen && window.zmyrkScreen() !== null);
}

const waitForText = web.waitForText;

async function startLevel(page, speed) {
  await waitForText(page, /\*ЗМЫРК\*/);
  await page.keyboard.press('Space');
  await waitForText(page, /Сложнасть/);
  await page.keyboard.press('1');
  await waitForText(page, /Скорасть/);
  await page.keyboard.press(String(speed));
  await waitForText(page, /Уравинь - 1/);
  await page.keyboard.press('ArrowRight');
}

const stats = (page) => page.evaluate(() => window.zmyrkStats());

// From navigation to the title screen's first draw, over reloads of page.
async function timeToTitle(page, label) {
  const times = [];
  for (let i = 0; i < 7; ++i) {
    await reload(page);
    const s = await stats(page);
    times.push(s.firstDrawMs);
  }
  console.log(
    'navigation to the title screen drawn, ' +
      label +
      ' (ms): median ' +
      f1(quantile(times, 0.5)) +
      ', max ' +
      f1(Math.max(...times)) +
      ' over ' +
      times.length +
      ' loads',
  );
}

async function timeToTitleEverywhere(session) {
  await timeToTitle(session.page, 'desktop 800 x 480');
  const phone = await session.openTab({
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  });
  await timeToTitle(phone.page, 'phone 390 x 844 with touch controls');
  await phone.page.close();
}

async function tickJitter(session) {
  const { page } = session;
  const intervals = [];
  const lateness = [];
  const latency = [];
  let firstBeep = [NaN, NaN];
  let reported = null;
  for (let run = 0; run < 4; ++run) {
    await reload(page);
    await startLevel(page, 9);
    // The start jingle (0.8 s), then about 55 ticks before the snake meets the frame on the
    // right: measure well inside that.
    const begin = (await page.evaluate(() => performance.now())) + 800;
    await sleep(2600);
    const s = await stats(page);
    const draws = s.draws.filter((t) => t > begin + 100);
    for (let i = 1; i < draws.length; ++i) intervals.push(draws[i] - draws[i - 1]);
    lateness.push(...s.lateness.slice(-draws.length * 2));
    // Each rendered change against the change the game stamped for it.
    const { stamped, played } = s.audio;
    if (run === 0 && played.length && stamped.length) {
      firstBeep = [played[0][2] - stamped[0][0], played[0][0] - stamped[0][0]];
    }
    for (const [heard, hz, rendered] of played) {
      if (rendered < begin + 100) continue;
      let best = null;
      for (const [ts, h] of stamped) if (h === hz && ts <= rendered + 0.5) best = ts;
      if (best !== null) latency.push([rendered - best, heard - best]);
    }
    reported = s.audio;
  }
  const nominal = 5 + (160 - 14 * 9);
  const off = intervals.map((x) => Math.abs(x - nominal));
  console.log(
    'tick interval at speed 9, nominal ' + nominal + ' ms, over ' + intervals.length + ' ticks:',
  );
  console.log(
    '  interval median ' +
      f2(quantile(intervals, 0.5)) +
      ' ms, off nominal: median ' +
      f2(quantile(off, 0.5)) +
      ' ms, p99 ' +
      f2(quantile(off, 0.99)) +
      ' ms, max ' +
      f2(Math.max(...off)) +
      ' ms',
  );
  console.log(
    '  timed wakes late: median ' +
      f2(quantile(lateness, 0.5)) +
      ' ms, p99 ' +
      f2(quantile(lateness, 0.99)) +
      ' ms (the next deadline still counts from the stamp)',
  );
  const rendered = latency.map(([r]) => r);
  const heard = latency.map(([, h]) => h);
  console.log(
    'sound latency over ' + latency.length + " changes, from the stamp of the game's sound() (ms):",
  );
  console.log(
    '  to the worklet rendering it: median ' +
      f1(quantile(rendered, 0.5)) +
      ', p99 ' +
      f1(quantile(rendered, 0.99)) +
      ', max ' +
      f1(Math.max(...rendered)),
  );
  console.log(
    "  to the speaker, as the browser's output timestamps place it: median " +
      f1(quantile(heard, 0.5)) +
      ', p99 ' +
      f1(quantile(heard, 0.99)) +
      ', max ' +
      f1(Math.max(...heard)) +
      ' (target: under 50)',
  );
  console.log(
    '  the browser reports base latency ' +
      f1(reported.baseLatency * 1000) +
      ' ms, output latency ' +
      f1(reported.outputLatency * 1000) +
      ' ms',
  );
  // The output timestamps are not yet settled at the audio's very start.
  console.log(
    '  the first tone, right after the key that starts the audio: ' +
      f1(firstBeep[0]) +
      ' ms to the render' +
      (firstBeep[1] > 0 ? ', ' + f1(firstBeep[1]) + ' ms to the speaker' : ''),
  );
}

// CPU time (ms) of the browser and all its child processes so far.
function browserCpuMs(browserPid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children.set(Number(entry), {
        ppid: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch (e) {
      // gone meanwhile
    }
  }
  let total = 0;
  const walk = (pid) => {
    const p = children.get(pid);
    if (p) total += p.ticks;
    for (const [child, c] of children) if (c.ppid === pid) walk(child);
  };
  walk(browserPid);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' })) || 100;
  return (total * 1000) / hz;
}

async function keyWaitCpu(session) {
  const { page, browser } = session;
  const pid = browser.process().pid;
  await reload(page);
  await waitForText(page, /\*ЗМЫРК\*/);
  await page.keyboard.press('Space'); // the audio device opens; the prompt beeps and waits
  await waitForText(page, /Сложнасть/);
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const task = async () =>
    (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')
      .value * 1000;
  const measure = async (ms) => {
    const cpu0 = browserCpuMs(pid),
      task0 = await task(),
      t0 = Date.now();
    await sleep(ms);
    const cpu = browserCpuMs(pid) - cpu0,
      main = (await task()) - task0,
      wall = Date.now() - t0;
    return { all: (100 * cpu) / wall, main: (100 * main) / wall };
  };
  await sleep(200);
  const open = await measure(3000);
  await sleep(1500); // past the idle time after which the page lets the audio device go
  const state = (await stats(page)).audio.state;
  const idle = await measure(5000);
  // The next beep, out of the suspended device.
  const beeps = (a) => a.stamped.filter(([, hz]) => hz === 480).length;
  const count = beeps((await stats(page)).audio);
  await page.keyboard.press('5');
  await sleep(500);
  const audio = (await stats(page)).audio;
  const stamp = audio.stamped.filter(([, hz]) => hz === 480)[count];
  const play = audio.played.filter(([, hz, r]) => hz === 480 && r >= stamp[0] - 1)[0];
  console.log("CPU at a key wait (% of one core; all browser processes / the page's main thread):");
  console.log('  audio device open:  ' + f2(open.all) + ' / ' + f2(open.main));
  console.log(
    '  after 4 s of silence (audio ' + state + '): ' + f2(idle.all) + ' / ' + f2(idle.main),
  );
  console.log(
    '  the next beep, out of the suspended device: ' +
      (play
        ? f1(play[2] - stamp[0]) +
          ' ms from its stamp to the render, ' +
          f1(play[0] - stamp[0]) +
          ' ms to the speaker'
        : 'not played'),
  );
}

async function replaySpeed(session) {
  const { page } = session;
  const file = path.join(root, 'docs/pictures/victory.keys');
  const script = fs.readFileSync(file, 'utf8');
  const seconds = web.replayTime(script);
  // The native tool's time less that of a process that replays nothing (the title screen's
  // script: no key at all), best of 10 each.
  const nativeBest = (target) => {
    let best = Infinity;
    for (let i = 0; i < 10; ++i) {
      const t0 = process.hrtime.bigint();
      web.nativeReplay(replayTool, target, seconds);
      best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e6);
    }
    return best;
  };
  const whole = nativeBest(file);
  const empty = nativeBest(path.join(root, 'docs/pictures/intro.keys'));
  const wasmRuns = await page.evaluate(
    async (s, t) => {
      const runs = [];
      for (let i = 0; i < 3; ++i) await window.zmyrkReplayText(s, t); // the engine's tiers settle
      for (let i = 0; i < 10; ++i) {
        const t0 = performance.now();
        await window.zmyrkReplayText(s, t);
        runs.push(performance.now() - t0);
      }
      return runs;
    },
    script,
    seconds,
  );
  const clock = JSON.parse(web.nativeReplay(replayTool, file, seconds)).clock;
  const n = whole - empty,
    w = Math.min(...wasmRuns);
  console.log(
    'replay of the victory script (' +
      (clock / 1000).toFixed(0) +
      ' s of game time), best of 10 (in the page after 3 to warm up):',
  );
  console.log(
    '  native zmyrk-replay ' +
      f1(n) +
      ' ms (' +
      f1(whole) +
      ' for the process, less ' +
      f1(empty) +
      ' for one that replays nothing), WebAssembly in the page ' +
      f1(w) +
      ' ms: ' +
      f2(w / n) +
      ' times the native time',
  );
}

// A link to a key script, as the page reads it (games.js).
function linkHash(script, seconds, extra) {
  return (
    '#keys=' +
    zlib.deflateRawSync(Buffer.from(script, 'utf8')).toString('base64url') +
    '&time=' +
    seconds +
    extra
  );
}

// The keys of a script up to the moment ms of its clock, and Ctrl+C there: a replay of the game
// to that moment.
function keysUpTo(script, ms) {
  const kept = script.split('\n').filter((line) => {
    const m = /^(\d+)\s/.exec(line);
    return !m || Number(m[1]) < ms;
  });
  return kept.join('\n').trimEnd() + '\n' + ms + ' ctrl-c\n';
}

// From letting go of the seek bar to the demo paused at that moment, in the page; and
// zmyrkReplay's time for the keys up to there, for each target (ms, null: the end). Best of
// `runs` (median).
async function seekTimes(session, file, targets, runs = 5) {
  const script = fs.readFileSync(file, 'utf8');
  const seconds = web.replayTime(script);
  const { page } = await session.openTab({ hash: linkHash(script, seconds, '&at=0') });
  await page.waitForFunction(() => window.zmyrkPlayer && window.zmyrkPlayer().paused, {
    timeout: 20000,
  });
  const length = (await page.evaluate(() => window.zmyrkPlayer())).length;
  const seekMs = (at) =>
    page.evaluate(
      (ms) =>
        new Promise((resolve) => {
          const range = document.getElementById('seek');
          const t0 = performance.now();
          range.value = String(ms);
          range.dispatchEvent(new Event('change'));
          const check = () => {
            const p = window.zmyrkPlayer();
            if (p.running && p.paused && Math.floor(p.at) === ms) resolve(performance.now() - t0);
            else setTimeout(check, 0);
          };
          check();
        }),
      at,
    );
  const replayMs = (text) =>
    page.evaluate(
      async (s, t, n) => {
        let best = Infinity;
        for (let i = 0; i < n; ++i) {
          const t0 = performance.now();
          await window.zmyrkReplayText(s, t);
          best = Math.min(best, performance.now() - t0);
        }
        return best;
      },
      text,
      seconds,
      runs,
    );
  const clock = (ms) =>
    Math.floor(ms / 60000) + ':' + String(Math.floor(ms / 1000) % 60).padStart(2, '0');
  console.log(
    'seek in a demo of ' +
      path.basename(file, '.keys') +
      ' (' +
      (length / 60000).toFixed(1) +
      ' min), from its start, best of ' +
      runs +
      ' (median), against zmyrkReplay of the keys up to there:',
  );
  for (const target of targets) {
    const at = target === null ? length - 1 : target; // the end: its last moment
    const times = [];
    for (let i = 0; i < runs; ++i) {
      await seekMs(0);
      times.push(await seekMs(at));
    }
    const replay = await replayMs(keysUpTo(script, at));
    const best = Math.min(...times);
    console.log(
      '  to ' +
        (target === null ? 'its end' : clock(at)).padEnd(8) +
        f1(best).padStart(7) +
        ' ms (' +
        f1(quantile(times, 0.5)) +
        '), ' +
        (at / best).toFixed(0) +
        ' times real time; zmyrkReplay ' +
        f1(replay) +
        ' ms, the seek ' +
        f2(best / replay) +
        ' times it',
    );
  }
  return { page, seekMs };
}

async function playerTimes(session) {
  await (
    await seekTimes(session, path.join(root, 'bench/web/hour.keys'), [600000, 1800000, null])
  ).page.close();
  const { page, seekMs } = await seekTimes(
    session,
    path.join(root, 'tests/corpus/games/victory-d5-s4.keys'),
    [600000, null],
  );

  // Speed 16 from a moment in play: the demo's clock against the page's.
  await seekMs(300000);
  const rate = await page.evaluate(
    () =>
      new Promise((resolve) => {
        document.getElementById('speed').value = '16';
        document.getElementById('speed').dispatchEvent(new Event('change'));
        document.getElementById('pause').click();
        const t0 = performance.now(),
          c0 = window.zmyrkPlayer().at;
        setTimeout(() => resolve((window.zmyrkPlayer().at - c0) / (performance.now() - t0)), 3000);
      }),
  );
  console.log(
    '  a demo at speed 16 ran its clock ' + f1(rate) + ' times real time over 3 s of play',
  );
  await page.close();
}

// CPU time (ms) so far of the browser's renderer processes (the pages' own; not the browser's,
// the GPU's or the audio's).
function rendererCpuMs(browserPid) {
  let total = 0;
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' })) || 100;
  const walk = (pid) => {
    let children = [];
    try {
      children = fs
        .readFileSync('/proc/' + pid + '/task/' + pid + '/children', 'utf8')
        .split(' ')
        .filter(Boolean)
        .map(Number);
      if (fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8').includes('--type=renderer')) {
        const stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        total += Number(fields[11]) + Number(fields[12]);
      }
    } catch (e) {
      // gone meanwhile
    }
    for (const child of children) walk(child);
  };
  walk(browserPid);
  return (total * 1000) / hz;
}

// A demo at speed 9 against the live game at speed 9, each in a tab of its own: the renderer's
// CPU over 4 s of play. The live game is steered with the demo's own keys at their moments
// (bench/web/speed9.keys, made by zmyrk-bot-keys), so both play much the same game.
async function demoCpu(session) {
  const { browser } = session;
  const pid = browser.process().pid;
  const file = path.join(root, 'bench/web/speed9.keys');
  const script = fs.readFileSync(file, 'utf8');
  const seconds = web.replayTime(script);
  const keys = script
    .split('\n')
    .map((line) => /^(\d+) (up|down|left|right)$/.exec(line))
    .filter(Boolean)
    .map(([, at, name]) => [Number(at), 'Arrow' + name[0].toUpperCase() + name.slice(1)]);
  const measure = async (ms) => {
    const cpu0 = rendererCpuMs(pid);
    const t0 = Date.now();
    await sleep(ms);
    return (1000 * (rendererCpuMs(pid) - cpu0)) / (Date.now() - t0);
  };
  const runs = { live: [], demo: [] };
  for (let run = 0; run < 3; ++run) {
    {
      const { page } = await session.openTab();
      await startLevel(page, 9);
      const begin = Date.now() - keys[0][0]; // the first arrow is the level's first key
      let stop = false;
      const steer = (async () => {
        for (const [at, key] of keys.slice(1)) {
          await sleep(Math.max(0, begin + at - Date.now()));
          if (stop) return;
          await page.keyboard.press(key);
        }
      })();
      await sleep(1500);
      runs.live.push(await measure(4000));
      stop = true;
      await steer;
      await page.close();
    }
    {
      const { page } = await session.openTab({ hash: linkHash(script, seconds, '') });
      await page.waitForFunction(() => window.zmyrkPlayer && window.zmyrkPlayer().at > 1800, {
        timeout: 10000,
        polling: 50,
      });
      runs.demo.push(await measure(4000));
      await page.close();
    }
  }
  const live = quantile(runs.live, 0.5);
  const demo = quantile(runs.demo, 0.5);
  console.log('renderer CPU at speed 9, median of 3 runs of 4 s (ms of CPU per second):');
  console.log(
    '  live game ' +
      f1(live) +
      ' (' +
      runs.live.map(f1).join(', ') +
      '), demo ' +
      f1(demo) +
      ' (' +
      runs.demo.map(f1).join(', ') +
      '): the demo ' +
      f2(demo / live) +
      ' times the live game',
  );
}

(async () => {
  const parts = [
    ['title', timeToTitleEverywhere],
    ['replay', replaySpeed],
    ['ticks', tickJitter],
    ['cpu', keyWaitCpu],
    ['player', playerTimes],
    ['demo', demoCpu],
  ];
  const wanted = (name) => !only.length || only.includes(name);
  if (wanted('weight')) pageWeight();
  // Without the English gloss (on at first in a browser whose language is not Russian): the
  // line it takes under the screen and its text at each new screen are not what is measured.
  const session = await web.open(pageDir, { query: '?gloss=off' });
  try {
    for (const [name, part] of parts) if (wanted(name)) await part(session);
    if (session.problems.length) console.log('page problems: ' + session.problems.join('; '));
  } finally {
    await session.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
