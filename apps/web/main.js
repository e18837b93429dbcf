// The page's front end, kept thin: it hands the browser's events to the game compiled to
// WebAssembly and carries out what the game decides: pixels into the canvas, tone changes to the
// audio thread. What is shown or heard is decided in C++ (the live core, the VGA renderer, the
// key map, the tone renderer); nothing here knows the game.
//
// This file joins the others: assemble.js puts them all in one scope, this one last, and each
// of the others declares one function there, a factory createX(what it needs) returning its
// part, or a helper that holds nothing. main() alone makes the parts and hands each the others
// it uses: the layout (layout.js), the sleeps (wake.js), the sound (sound.js), the keyboard
// (keys.js), the games that travel and the player (games.js, player.js), the touch controls
// (touch.js), the wake lock and full screen (device.js), the screen in words: the gloss, the
// screen reader's status, the Calm setting (words.js), gamepads (pads.js), text to and from the
// module (text.js)
// and the functions on window (api.js); it loads the module and answers its calls (`page`,
// which platform/web/library.js forwards to).
function main() {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context2d = canvas.getContext('2d', { alpha: false });
  const muteButton = document.getElementById('mute');
  const againButton = document.getElementById('again');
  const statusText = document.getElementById('status');
  const fullButton = document.getElementById('full');

  // Diagnostics: when the screen was first drawn, when each draw came, how late each timed wake.
  const stats = { firstDrawMs: -1, draws: [], lateness: [] };

  createLayout(canvas, stage, statusText);
  const waker = createWaker(stats.lateness);
  const sound = createSound(muteButton, (text) => {
    statusText.textContent = text;
  });
  const device = createDevice(fullButton);

  let M = null; // the WebAssembly module, once loaded
  let running = false; // a live game is on
  let image = null; // ImageData over the renderer's RGBA frame in the module's memory
  let blinkTimer = 0; // ticks the adapter's blink phase while anything shown blinks

  // What the C++ side calls (platform/web/library.js forwards to these).
  const page = {
    sleep: waker.sleep,
    hidden() {
      return document.hidden;
    },
    draw(frame, x, y, w, h) {
      if (!image || image.data.buffer !== M.HEAPU8.buffer || image.frame !== frame) {
        const pixels = new Uint8ClampedArray(
          M.HEAPU8.buffer,
          frame,
          kScreenWidth * kScreenHeight * 4,
        );
        image = new ImageData(pixels, kScreenWidth, kScreenHeight);
        image.frame = frame;
      }
      context2d.putImageData(image, 0, 0, x, y, w, h);
      words.changed();
      const now = performance.now();
      if (stats.firstDrawMs < 0) stats.firstDrawMs = now;
      keep(stats.draws, now);
    },
    blinking(on) {
      clearInterval(blinkTimer);
      blinkTimer = on ? setInterval(() => M._zmyrk_web_tick(), 4000 / 70) : 0;
    },
    tone: sound.tone,
    ended(reason) {
      running = false;
      waker.forget();
      const said = player.ended(reason);
      if (said === null) return; // another game starts in its place
      device.keepAwake(false);
      againButton.hidden = false;
      statusText.textContent = said;
      againButton.focus();
    },
  };

  // The live game, as the keyboard and the functions on window see it.
  const game = {
    loaded: () => M !== null,
    running: () => running,
    module: () => M,
    // Starts a game: how() calls the module (player.js: a live game, a demo).
    start(how = player.live) {
      running = true;
      againButton.hidden = true;
      statusText.textContent = '';
      canvas.focus();
      device.keepAwake(true);
      how();
    },
    // A key of the page's own controls, by its key script name: the player's while a demo plays
    // (as on the keyboard), else the game's. Enter plays again once a game is over.
    press(name) {
      if (!M || player.press(name)) return;
      if (!running) {
        if (name === 'enter' && !againButton.hidden) game.start();
        return;
      }
      if (text.call('zmyrk_web_script_key', name)) waker.wake(kWakeOnKey);
    },
    // A keydown (KeyboardEvent.key, .code, the modifiers): true when the game reads it.
    keydown(key, code, mods) {
      if (!text.call('zmyrk_web_key', key, code, mods)) return false;
      waker.wake(kWakeOnKey);
      return true;
    },
    screen() {
      if (!M || !M._zmyrk_web_screen) return null;
      return JSON.parse(text.ask('zmyrk_web_screen').text);
    },
  };

  againButton.addEventListener('click', () => {
    againButton.blur();
    game.start();
  });
  const text = createModuleText(() => M);
  const words = createWords({
    text,
    glossLine: document.getElementById('gloss'),
    saidRegion: document.getElementById('said'),
    englishButton: document.getElementById('english'),
    calmButton: document.getElementById('calm'),
    calmOffer: document.getElementById('calm-offer'),
  });
  const pads = createPads({
    text,
    waker,
    say: (said) => {
      statusText.textContent = said;
    },
    pickerLine: document.getElementById('picker'),
  });
  const games = createGames();
  const player = createPlayer({ game, games, text, waker, sound, statusText });
  listenForKeys(game, sound, againButton);
  createTouch(stage, document.querySelectorAll('button[data-key]'), game.press);
  // A finger's lift is the gesture after which browsers allow sound (its landing is not).
  window.addEventListener('pointerup', () => sound.start(), { capture: true, passive: true });
  document.addEventListener('visibilitychange', () => {
    waker.wake(kWakeOnVisibility);
    sound.visibility(document.hidden);
  });

  // The module's files asked for with this build's version (sw.js answers them so).
  const options = { page, locateFile: (file) => file + '?v=' + kBuild };
  if (typeof zmyrkWasm === 'string') options.wasmBinary = decodeBase64(zmyrkWasm);
  const ready = zmyrkModule(options).then((module) => {
    M = module;
    if (M._zmyrk_web_start) {
      words.loaded();
      pads.loaded();
      player.open();
    }
    return M;
  });
  exposeApi({ ready, game, player, text, sound, stats, words });

  // The served page keeps its files for offline play (sw.js); a page opened from disk has them.
  // The page comes from the network first (sw.js), so a reload brings a new build; an open page
  // of an older one hears from the worker once the new one is kept, and says so once. Each
  // return to the tab asks whether there is a new build.
  if (navigator.serviceWorker && location.protocol.startsWith('http')) {
    let told = false;
    navigator.serviceWorker.addEventListener('message', (e) => {
      if (told || !e.data || typeof e.data.build !== 'string' || e.data.build === kBuild) return;
      told = true;
      statusText.textContent = 'A new version of zmyrk is ready: reload the page to play it.';
    });
    navigator.serviceWorker.register('sw.js').then(
      (registration) => {
        document.addEventListener('visibilitychange', () => {
          if (!document.hidden) registration.update().catch(() => {});
        });
      },
      (error) => {
        console.warn('zmyrk: the page will not play offline:', error);
      },
    );
  }
}

main();
