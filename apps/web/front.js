// The page's front end, kept thin: it hands the browser's events to the game compiled to
// WebAssembly and carries out what the game decides: pixels into the canvas, tone changes to the
// audio thread. What is shown or heard is decided in C++ (the live core, the VGA renderer, the
// key map, the tone renderer); nothing here knows the game.
//
// On window, for tests and for anyone checking the port:
//   zmyrkReplay(script, seconds)  Promise of zmyrk-replay --time SECONDS's JSON object
//   zmyrkScreen()                 {chars, attrs, text, cursor} of the live game now (null before)
//   zmyrkStats()                  Promise of the page's timings and the speaker's logs
//                                 (diagnostics, for the benchmark)
(function () {
  'use strict';

  const kWidth = 720;
  const kHeight = 400;
  const kBarHeight = 32;
  // Why the C++ side sleeps (zmyrk_web_sleep's flags): a key may end it, a change of the tab's
  // visibility may end it.
  const kWakeOnKey = 1;
  const kWakeOnVisibility = 2;
  // After this long without a tone the audio device is let go (no audio thread waking at a key
  // wait); the next key press or tone takes it back.
  const kIdleSuspendMs = 4000;
  // How the run ended (zmyrk_web_ended): the game's own exit, the break check.
  const kEndNames = ['exit', 'break', 'blocked'];

  const canvas = document.getElementById('screen');
  const context2d = canvas.getContext('2d', { alpha: false });
  const muteButton = document.getElementById('mute');
  const againButton = document.getElementById('again');
  const statusText = document.getElementById('status');

  // ---- The screen: the largest whole scale that fits, centred on black. -------------------
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const room = { w: window.innerWidth * ratio, h: Math.max(0, window.innerHeight - kBarHeight) * ratio };
    const scale = Math.max(1, Math.floor(Math.min(room.w / kWidth, room.h / kHeight)));
    // Whole device pixels for the size and the corner, so no column is drawn wider than another.
    canvas.style.width = (kWidth * scale) / ratio + 'px';
    canvas.style.height = (kHeight * scale) / ratio + 'px';
    canvas.style.left = Math.max(0, Math.floor((room.w - kWidth * scale) / 2)) / ratio + 'px';
    canvas.style.top = Math.max(0, Math.floor((room.h - kHeight * scale) / 2)) / ratio + 'px';
  }
  window.addEventListener('resize', layout);
  layout();

  let M = null;         // the WebAssembly module, once loaded
  let running = false;  // a live game is on
  let image = null;     // ImageData over the renderer's RGBA frame in the module's memory
  let keyText = 0;      // 64 bytes of module memory for a key event's two names
  let blinkTimer = 0;   // ticks the adapter's blink phase while anything shown blinks

  // ---- Sleeping: the game's delays and key waits, through Asyncify. ------------------------
  // A wake always goes through a message task: a timer set from a timer's own callback is held
  // to at least 4 ms once such timers nest five deep, and the game's next delay is set from
  // inside its wake.
  let sleeper = null;
  const hop = new MessageChannel();
  let hopWake = null;
  hop.port1.onmessage = () => {
    const s = hopWake;
    hopWake = null;
    if (!s) return;
    if (s.timed) keep(stats.lateness, performance.now() - s.deadline);
    s.wake();
  };
  function rouse(reason) {
    const s = sleeper;
    if (!s || (reason !== 0 && !(s.flags & reason))) return;
    sleeper = null;
    clearTimeout(s.timer);
    s.timed = reason === 0;
    hopWake = s;
    hop.port2.postMessage(0);
  }

  // Diagnostics: when the screen was first drawn, when each draw came, how late each timed wake.
  const stats = { firstDrawMs: -1, draws: [], lateness: [] };
  function keep(list, value) {
    list.push(value);
    if (list.length > 4096) list.splice(0, list.length - 4096);
  }

  // ---- Sound: the tone renderer on the audio thread, fed with the game's stamped changes. ---
  const sound = {
    context: null,
    node: null,
    starting: null,
    muted: false,
    hz: 0,            // what the game's speaker sounds now
    lastChangeMs: 0,  // when it last changed
    idleTimer: 0,
    anchorTimer: 0,
    backlog: [],      // changes that came before the audio side was ready
    stamped: [],      // every change, for zmyrkStats()
    played: [],       // what the audio side reported it rendered
    stats: null,
  };
  try {
    sound.muted = window.localStorage.getItem('zmyrk.muted') === '1';
  } catch (e) {
    // Storage may be closed to pages opened from disk: the choice lasts this visit only.
  }

  function showMute() {
    muteButton.textContent = sound.muted ? 'Sound: off' : 'Sound: on';
    muteButton.setAttribute('aria-pressed', String(sound.muted));
  }
  showMute();

  function decodeBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // Tells the worklet which stream frame is being rendered at which moment of the page's clock
  // (performance.now, the clock the game's stamps are in).
  function sendAnchor() {
    if (!sound.node || sound.context.state !== 'running') return;
    sound.node.send({
      anchor: true,
      perfNs: performance.now() * 1e6,
      frame: Math.round(sound.context.currentTime * sound.context.sampleRate),
    });
  }

  // What the audio side reported: each rendered change, with its frame turned into the moment
  // the browser expects it out of the speaker; the scheduler's figures.
  function heard(m) {
    const context = sound.context;
    if (m.played) {
      const out = context.getOutputTimestamp();
      for (const [frame, hz, renderMs] of m.played) {
        const at = out.performanceTime + (frame / context.sampleRate - out.contextTime) * 1000;
        keep(sound.played, [at, hz, renderMs]);
      }
    }
    if (m.stats) sound.stats = m.stats;
  }

  // The audio side: the tone engine in an AudioWorklet, or where the page has none (it is not
  // a secure context) the same engine in a ScriptProcessorNode on this thread. Resolves to the
  // node; its send(message) reaches the engine.
  function audioNode(context) {
    const wasm = decodeBase64(zmyrkToneWasm).buffer;
    if (typeof AudioWorkletNode !== 'undefined' && context.audioWorklet) {
      const source = zmyrkToneEngine.toString() + '\n(' + zmyrkToneProcessor.toString() + ')();';
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      return context.audioWorklet.addModule(url).then(() => {
        URL.revokeObjectURL(url);
        const node = new AudioWorkletNode(context, 'zmyrk-tone', {
          numberOfInputs: 0,
          outputChannelCount: [1],
          processorOptions: { wasm },
        });
        node.port.onmessage = (e) => heard(e.data);
        node.send = (m) => node.port.postMessage(m);
        return node;
      });
    }
    const node = context.createScriptProcessor(512, 0, 1);
    const engine = zmyrkToneEngine(wasm, heard);
    node.onaudioprocess = (e) => {
      engine.render(e.outputBuffer.getChannelData(0), Math.round(e.playbackTime * context.sampleRate),
                    context.sampleRate);
    };
    node.send = (m) => engine.message(m);
    return Promise.resolve(node);
  }

  // Starts the audio device at the first user gesture (browsers allow sound only after one).
  function startSound() {
    if (sound.muted || typeof AudioContext === 'undefined') return;
    if (sound.context) {
      if (sound.context.state === 'suspended') resumeSound();
      return;
    }
    const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    sound.context = context;
    sound.starting = audioNode(context).then((node) => {
      node.connect(context.destination);
      sound.node = node;
      sendAnchor();
      for (const change of sound.backlog) node.send(change);
      sound.backlog.length = 0;
      context.onstatechange = () => {
        if (context.state === 'running') sendAnchor();
      };
      sound.anchorTimer = setInterval(sendAnchor, 1000);
      armIdle();
    }).catch((error) => {
      console.warn('zmyrk: no sound:', error);
      sound.context = null;
    });
  }

  function resumeSound() {
    if (!sound.context || sound.context.state !== 'suspended' || sound.muted) return;
    sound.context.resume().then(() => {
      sendAnchor();
      if (!sound.anchorTimer) sound.anchorTimer = setInterval(sendAnchor, 1000);
    });
  }

  function suspendSound() {
    clearInterval(sound.anchorTimer);
    sound.anchorTimer = 0;
    if (!sound.context || sound.context.state !== 'running') return;
    // The stream stops while the page's clock goes on: the worklet waits for a new anchor.
    if (sound.node) sound.node.send({ unanchor: true });
    sound.context.suspend();
  }

  // Silence for a while: let the device go until the next tone or key.
  function armIdle() {
    clearTimeout(sound.idleTimer);
    if (sound.hz !== 0) return;
    sound.idleTimer = setTimeout(() => {
      if (sound.hz === 0 && performance.now() - sound.lastChangeMs >= kIdleSuspendMs - 1) {
        suspendSound();
      }
    }, kIdleSuspendMs);
  }

  function sendChange(tNs, hz) {
    const change = [tNs, hz];
    if (sound.node) sound.node.send(change);
    else if (sound.context) sound.backlog.push(change);
  }

  function setMuted(muted) {
    sound.muted = muted;
    showMute();
    try {
      window.localStorage.setItem('zmyrk.muted', muted ? '1' : '0');
    } catch (e) {
      // not kept: see above
    }
    if (muted) {
      sendChange(performance.now() * 1e6, 0);
      suspendSound();
    } else {
      startSound();
      resumeSound();
      if (sound.hz !== 0) sendChange(performance.now() * 1e6, sound.hz);
    }
  }
  muteButton.addEventListener('click', () => {
    setMuted(!sound.muted);
    muteButton.blur();  // keys go on to the game, not to the button
  });

  // ---- What the C++ side calls (platform/web/library.js forwards to these). ----------------
  const page = {
    sleep(deadlineMs, flags, wake) {
      const s = { flags, wake, timer: 0, deadline: deadlineMs, timed: false };
      sleeper = s;
      if (deadlineMs >= 0) {
        const wait = Math.max(0, Math.ceil(deadlineMs - performance.now()));
        s.timer = setTimeout(() => rouse(0), wait);
      }
    },
    hidden() {
      return document.hidden;
    },
    draw(frame, x, y, w, h) {
      if (!image || image.data.buffer !== M.HEAPU8.buffer || image.frame !== frame) {
        image = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, frame, kWidth * kHeight * 4), kWidth, kHeight);
        image.frame = frame;
      }
      context2d.putImageData(image, 0, 0, x, y, w, h);
      const now = performance.now();
      if (stats.firstDrawMs < 0) stats.firstDrawMs = now;
      keep(stats.draws, now);
    },
    blinking(on) {
      clearInterval(blinkTimer);
      blinkTimer = on ? setInterval(() => M._zmyrk_web_tick(), 4000 / 70) : 0;
    },
    tone(tNs, hz) {
      sound.hz = hz;
      sound.lastChangeMs = performance.now();
      keep(sound.stamped, [tNs / 1e6, hz]);
      if (sound.muted) return;
      if (hz !== 0) {
        clearTimeout(sound.idleTimer);
        resumeSound();
      } else {
        armIdle();
      }
      sendChange(tNs, hz);
    },
    ended(reason) {
      running = false;
      sleeper = null;
      againButton.hidden = false;
      statusText.textContent = kEndNames[reason] === 'break' ? 'Stopped by Ctrl+C.' : 'The game is over.';
      againButton.focus();
    },
  };

  function startGame() {
    running = true;
    againButton.hidden = true;
    statusText.textContent = '';
    canvas.focus();
    M._zmyrk_web_start(Math.floor(Date.now() / 1000));
  }
  againButton.addEventListener('click', () => {
    againButton.blur();
    startGame();
  });

  // ---- Keys: the key map (C++) says which keys the game reads; only those lose their default
  // action, so reload, full screen and closing the tab still work. ----------------------------
  window.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    if (!(e.ctrlKey || e.altKey || e.metaKey)) startSound();
    if (!M) return;
    if (!running) {
      // The game is over: Enter plays again, wherever the focus is.
      const plain = !(e.ctrlKey || e.altKey || e.metaKey || e.shiftKey);
      if (e.key === 'Enter' && plain && !againButton.hidden && e.target !== againButton) {
        e.preventDefault();
        startGame();
      }
      return;
    }
    if (e.target === againButton || e.target === muteButton) return;
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    M.stringToUTF8(e.key, keyText, 32);
    M.stringToUTF8(e.code, keyText + 32, 32);
    if (M._zmyrk_web_key(keyText, keyText + 32, mods)) {
      e.preventDefault();
      rouse(kWakeOnKey);
    }
  });
  document.addEventListener('visibilitychange', () => {
    rouse(kWakeOnVisibility);
    if (document.hidden) suspendSound();
    else if (sound.hz !== 0) resumeSound();
  });

  // ---- The module and the functions on window. ---------------------------------------------
  const options = { page };
  if (typeof zmyrkWasm === 'string') options.wasmBinary = decodeBase64(zmyrkWasm);
  const ready = zmyrkModule(options).then((module) => {
    M = module;
    keyText = M._malloc(64);
    if (M._zmyrk_web_start) startGame();
    return M;
  });

  function callString(fn, text, ...args) {
    const size = M.lengthBytesUTF8(text) + 1;
    const ptr = M._malloc(size);
    const ok = M._malloc(4);
    try {
      M.stringToUTF8(text, ptr, size);
      const out = M.UTF8ToString(fn(ptr, ...args, ok));
      return { ok: M.HEAP32[ok >> 2] === 1, out };
    } finally {
      M._free(ptr);
      M._free(ok);
    }
  }

  window.zmyrkReplay = function (script, seconds) {
    return ready.then((module) => {
      if (typeof script !== 'string') throw new TypeError('zmyrkReplay: the script must be a string');
      const s = seconds === undefined ? 0 : seconds;
      // The calendar second as the old 32-bit clock held it, as zmyrk-replay --time takes it;
      // the wasm call carries the same 32 bits as a signed number.
      if (!Number.isInteger(s) || s < 0 || s > 4294967295) {
        throw new RangeError('zmyrkReplay: seconds must be a whole number from 0 to 4294967295');
      }
      const { ok, out } = callString(module._zmyrk_replay, script, s);
      if (!ok) throw new SyntaxError('zmyrkReplay: ' + out);
      return JSON.parse(out);
    });
  };
  // The same, as the text zmyrk-replay prints (for byte-for-byte comparisons).
  window.zmyrkReplayText = function (script, seconds) {
    return ready.then((module) => {
      const { ok, out } = callString(module._zmyrk_replay, String(script), seconds | 0);
      if (!ok) throw new SyntaxError('zmyrkReplay: ' + out);
      return out;
    });
  };

  window.zmyrkScreen = function () {
    if (!M || !M._zmyrk_web_screen) return null;
    return JSON.parse(M.UTF8ToString(M._zmyrk_web_screen()));
  };

  window.zmyrkStats = function () {
    const c = sound.context;
    return Promise.resolve({
      running,
      firstDrawMs: stats.firstDrawMs,
      draws: stats.draws.slice(),
      lateness: stats.lateness.slice(),
      audio: {
        state: c ? c.state : sound.muted ? 'muted' : 'not started',
        sampleRate: c ? c.sampleRate : 0,
        baseLatency: c ? c.baseLatency || 0 : 0,
        outputLatency: c ? c.outputLatency || 0 : 0,
        stamped: sound.stamped.slice(),  // [page clock ms, hz] as the game stamped them
        // [page clock ms the browser expects it heard, hz, page clock ms it was rendered]
        played: sound.played.slice(),
        scheduler: sound.stats,
      },
    });
  };
})();
