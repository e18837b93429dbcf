// zmyrk-replay's animated WebP as the browser decodes it, through the page's ImageDecoder:
//   node webp_test.js PAGE_DIR ZMYRK_REPLAY SCREEN_AT RENDER_CELLS
// Every frame the browser gives is, pixel for pixel, the renderer's picture of the screen the
// replay shows at the frame's first millisecond, and the frames last until 3 s after the clock:
// a game, a hold longer than a frame can last, the title alone. Exits 77 (skipped) when the
// browser or the npm packages are missing.
'use strict';
const assert = require('node:assert/strict');
const { after, before, test } = require('node:test');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('../../test_support/web/browser.js');

const [pageDir, replayTool, screenAtTool, renderCells] = process.argv.slice(2);
if (!pageDir || !replayTool || !screenAtTool || !renderCells) {
  console.error('usage: node webp_test.js PAGE_DIR ZMYRK_REPLAY SCREEN_AT RENDER_CELLS');
  process.exit(2);
}
web.skipUnlessReady();

let session;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zmyrk-webp-'));
before(async () => {
  session = await web.open(pageDir);
});
after(async () => {
  if (session) await session.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Each frame of the file as the browser decodes it: its start and length in milliseconds and
// its RGBA pixels (base64).
function decodeInPage(page, bytes) {
  return page.evaluate(async (base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const decoder = new ImageDecoder({ data, type: 'image/webp' });
    await decoder.tracks.ready;
    const frames = [];
    for (let i = 0; i < decoder.tracks.selectedTrack.frameCount; ++i) {
      const { image } = await decoder.decode({ frameIndex: i });
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let at = 0; at < rgba.length; at += 0x8000)
        text += String.fromCharCode(...rgba.subarray(at, at + 0x8000));
      frames.push({
        start: image.timestamp / 1000,
        length: image.duration / 1000,
        width: canvas.width,
        rgba: btoa(text),
      });
      image.close();
    }
    decoder.close();
    return frames;
  }, bytes.toString('base64'));
}

// The renderer's picture (RGB) of the screen the replay shows at ms.
function screenAt(script, ms) {
  const screen = JSON.parse(
    execFileSync(screenAtTool, ['0', String(ms), script], { encoding: 'utf8' }),
  );
  const input = screen.chars.join('\n') + '\n' + screen.attrs.join('\n') + '\n';
  return execFileSync(renderCells, [], { input });
}

const cases = [
  { what: 'a game', keys: '1000 a 5 9\n1300 right\n1400 up\n1800 left\n2000 down\n' },
  // 4 h 39 min is the longest a frame lasts: the night takes three.
  { what: 'a night at the difficulty prompt', keys: '1000 a\n40000000 5\n' },
  { what: 'the title alone', keys: '' },
];

test('every frame the browser decodes is the screen of its moment', async () => {
  const { page, problems } = session;
  for (const { what, keys } of cases) {
    const script = path.join(scratch, 'game.keys');
    const webp = path.join(scratch, 'game.webp');
    fs.writeFileSync(script, keys);
    const json = JSON.parse(
      execFileSync(replayTool, ['--webp', webp, script], { encoding: 'utf8' }),
    );
    const frames = await decodeInPage(page, fs.readFileSync(webp));
    assert.ok(frames.length > 0, what);
    let at = 0;
    for (const f of frames) {
      assert.equal(f.start, at, what + ': the frames follow one another');
      assert.equal(f.width, 720, what);
      at += f.length;
      const want = screenAt(script, f.start);
      const got = Buffer.from(f.rgba, 'base64');
      let wrong = 0;
      for (let p = 0; p < want.length / 3; ++p)
        for (let c = 0; c < 3; ++c) if (got[p * 4 + c] !== want[p * 3 + c]) ++wrong;
      assert.equal(wrong, 0, what + ': the frame of ' + f.start + ' ms');
    }
    assert.equal(at, json.clock + 3000, what + ': the end screen held 3 s');
  }
  assert.deepEqual(problems, []);
});
