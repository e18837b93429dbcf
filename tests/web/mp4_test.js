// zmyrk-replay's video as a browser plays it: the page's <video> loads the file, lasts the game's
// clock, and wherever it is sought to shows the still picture (--png) of the screen on view then,
// within what the colours' smoothing between dots costs (35 dB); with --gloss, the same:
//   node mp4_test.js ZMYRK_REPLAY
// Exits 77 (skipped) when ffmpeg, the browser or the npm packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('../../test_support/web/browser.js');

const [replayTool] = process.argv.slice(2);
if (!replayTool) {
  console.error('usage: node mp4_test.js ZMYRK_REPLAY');
  process.exit(2);
}
if (spawnSync('ffmpeg', ['-version']).status !== 0) {
  console.log("skipped: no ffmpeg (Debian's package ffmpeg)");
  process.exit(77);
}
web.skipUnlessReady();

// The title for a second, a game in play and a crash, then the wait for a key.
const kScript = '1000 a 5 9\n1300 right\n1400 up\n1800 left\n2000 down\n';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zmyrk-mp4-'));
let session;
before(async () => {
  fs.writeFileSync(
    path.join(scratch, 'index.html'),
    '<link rel=icon href="data:,"><video muted></video><canvas></canvas>',
  );
  session = await web.open(scratch, { width: 1500, height: 900 });
});
after(async () => {
  if (session) await session.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Runs zmyrk-replay on a script with the options; the JSON it prints.
function replay(script, options) {
  const file = path.join(scratch, 'game.keys');
  fs.writeFileSync(file, script);
  return JSON.parse(execFileSync(replayTool, [...options, file], { encoding: 'utf8' }));
}

// A picture's RGB bytes, as ffmpeg reads the PNG.
function rgbOf(png) {
  return execFileSync(
    'ffmpeg',
    ['-v', 'error', '-i', png, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
    {
      maxBuffer: 1 << 26,
    },
  );
}

function psnr(got, want) {
  assert.equal(got.length, want.length);
  let squares = 0;
  for (let i = 0; i < want.length; ++i) squares += (got[i] - want[i]) ** 2;
  const mse = squares / want.length;
  return mse === 0 ? 99 : 10 * Math.log10((255 * 255) / mse);
}

// Loads the video into the page's <video>; its duration and size.
function load(page, bytes) {
  return page.evaluate(async (base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const video = document.querySelector('video');
    video.src = URL.createObjectURL(new Blob([data], { type: 'video/mp4' }));
    await new Promise((ok, fail) => {
      video.onloadeddata = ok;
      video.onerror = () => fail(new Error('the browser cannot play it: ' + video.error.message));
    });
    return { duration: video.duration, width: video.videoWidth, height: video.videoHeight };
  }, bytes.toString('base64'));
}

// Seeks the video to t seconds.
function seek(page, t) {
  return page.evaluate(async (t) => {
    const video = document.querySelector('video');
    await new Promise((ok) => {
      video.onseeked = ok;
      video.currentTime = t;
    });
  }, t);
}

// The picture the page's video shows, as RGB bytes; with `later`, at the next animation frame.
async function shown(page, later) {
  const base64 = await page.evaluate(async (later) => {
    if (later) await new Promise((ok) => requestAnimationFrame(ok));
    const video = document.querySelector('video');
    const canvas = document.querySelector('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array((rgba.length / 4) * 3);
    for (let p = 0, q = 0; p < rgba.length; p += 4, q += 3) rgb.set(rgba.subarray(p, p + 3), q);
    let text = '';
    for (let at = 0; at < rgb.length; at += 0x8000)
      text += String.fromCharCode(...rgb.subarray(at, at + 0x8000));
    return btoa(text);
  }, later);
  return Buffer.from(base64, 'base64');
}

test('the browser plays the video and shows the screen of each moment it is sought to', async () => {
  const mp4 = path.join(scratch, 'game.mp4');
  const end = replay(kScript, ['--mp4', mp4]);
  const { page, problems } = session;
  const info = await load(page, fs.readFileSync(mp4));
  assert.deepEqual({ width: info.width, height: info.height }, { width: 1440, height: 800 });
  assert.ok(Math.abs(info.duration - end.clock / 1000) < 0.002, `${info.duration} s`);
  // The title at the start, the screen of the middle of the game, the end screen at the end:
  // each is the still picture of a script cut at that moment (when the game waits for a key,
  // a cut script ends on the screen on view).
  const png = path.join(scratch, 'still.png');
  const moments = [
    { t: 0.5, script: '' },
    { t: end.clock / 1000 - 0.05, script: kScript },
    { t: 0.2, script: '' }, // sought back
  ];
  for (const { t, script } of moments) {
    replay(script, ['--png', png, '--scale', '2']);
    const want = rgbOf(png);
    // On a loaded machine Chromium may still hand out the frame before the seek just after
    // 'seeked': the picture is looked at again over a few animation frames until it comes.
    await seek(page, t);
    let db = psnr(await shown(page, false), want);
    for (let look = 0; look < 30 && db < 35; ++look) db = psnr(await shown(page, true), want);
    assert.ok(db >= 35, `at ${t} s: ${db.toFixed(1)} dB`);
  }
  assert.deepEqual(problems, []);
});

// The gloss's subtitles (MP4 timed text) are for players that show them when asked: the
// browser plays the video as without them, and shows no text track of its own accord.
test('a video with the gloss plays the same, with no subtitles shown', async () => {
  const mp4 = path.join(scratch, 'glossed.mp4');
  const end = replay(kScript, ['--gloss', '--mp4', mp4]);
  const { page, problems } = session;
  const info = await load(page, fs.readFileSync(mp4));
  assert.deepEqual({ width: info.width, height: info.height }, { width: 1440, height: 800 });
  assert.ok(Math.abs(info.duration - end.clock / 1000) < 0.002, `${info.duration} s`);
  const modes = await page.evaluate(() =>
    [...document.querySelector('video').textTracks].map((track) => track.mode),
  );
  assert.ok(!modes.includes('showing'), `text tracks: ${modes}`);
  assert.deepEqual(problems, []);
});
