// The audio device's life: the tone renderer on the audio thread (tone_processor.js), fed with
// the game's stamped changes. The context opens at the first key press (browsers allow sound
// only after a gesture), is let go after kIdleSuspendMs of silence or while the tab is hidden,
// and is taken back by the next key or tone; the Sound button (muteButton) suspends it, and the
// choice is kept in the browser's storage.
//   onNotice(text): says something to the player once (that there is no sound).
function createSound(muteButton, onNotice) {
  // After this long without a tone the audio device is let go (no audio thread waking at a key
  // wait); the next key press or tone takes it back.
  const kIdleSuspendMs = 4000;
  // Suspended by the page, or "interrupted" by the system (a call, another app taking the
  // sound): either is resumed by the next touch, key or tone.
  const stopped = (context) => context.state === 'suspended' || context.state === 'interrupted';

  const sound = {
    context: null,
    node: null,
    muted: false,
    unavailable: false, // the browser gave no audio context: the game plays silently
    hz: 0, // what the game's speaker sounds now
    lastChangeMs: 0, // when it last changed
    idleTimer: 0,
    anchorTimer: 0,
    backlog: [], // changes that came before the audio side was ready
    stamped: [], // every change, for zmyrkStats()
    played: [], // what the audio side reported it rendered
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

  // The audio side: the tone engine in an AudioWorklet, or the same engine in a
  // ScriptProcessorNode on this thread where the page has no worklet (it is not a secure
  // context) or the worklet cannot load. Resolves to the node; its send(message) reaches the
  // engine.
  function audioNode(context) {
    const wasm = decodeBase64(zmyrkToneWasm).buffer;
    const onThisThread = () => {
      const node = context.createScriptProcessor(512, 0, 1);
      const engine = zmyrkToneEngine(wasm, heard);
      node.onaudioprocess = (e) => {
        engine.render(
          e.outputBuffer.getChannelData(0),
          Math.round(e.playbackTime * context.sampleRate),
          context.sampleRate,
        );
      };
      node.send = (m) => engine.message(m);
      return node;
    };
    if (typeof AudioWorkletNode === 'undefined' || !context.audioWorklet) {
      return Promise.resolve(onThisThread());
    }
    // A data: address, which browsers load from a page opened from disk too (a blob: one is
    // refused there).
    const source = zmyrkToneEngine.toString() + '\n(' + zmyrkToneProcessor.toString() + ')();';
    const url = 'data:text/javascript;base64,' + btoa(source);
    return context.audioWorklet.addModule(url).then(
      () => {
        const node = new AudioWorkletNode(context, 'zmyrk-tone', {
          numberOfInputs: 0,
          outputChannelCount: [1],
          processorOptions: { wasm },
        });
        node.port.onmessage = (e) => heard(e.data);
        node.send = (m) => node.port.postMessage(m);
        return node;
      },
      (error) => {
        console.warn(
          'zmyrk: the audio worklet did not load (' + error + '); the tones are made here',
        );
        return onThisThread();
      },
    );
  }

  // Where the browser has no audio device to give, the game plays silently: said once, and
  // shown on the Sound button.
  function noSound(error) {
    sound.unavailable = true;
    console.warn('zmyrk: no sound:', error);
    muteButton.textContent = 'Sound: none';
    muteButton.disabled = true;
    muteButton.title = 'This browser gives the page no sound: the game plays silently';
    onNotice('No sound in this browser: the game plays silently.');
  }

  // Starts the audio device at a user gesture, or takes it back from a rest. There is one
  // context for the page's life.
  function start() {
    if (sound.muted || sound.unavailable) return;
    if (sound.context) {
      if (stopped(sound.context)) resume();
      return;
    }
    let context;
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      context = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (error) {
      noSound(error);
      return;
    }
    sound.context = context;
    audioNode(context)
      .then((node) => {
        node.connect(context.destination);
        sound.node = node;
        sendAnchor();
        for (const change of sound.backlog) node.send(change);
        sound.backlog.length = 0;
        context.onstatechange = () => {
          if (context.state === 'running') sendAnchor();
        };
        if (!sound.anchorTimer) sound.anchorTimer = setInterval(sendAnchor, 1000);
        armIdle();
      })
      .catch((error) => {
        sound.backlog.length = 0;
        sound.context = null;
        context.close().catch(() => {});
        noSound(error);
      });
  }

  function resume() {
    if (!sound.context || !stopped(sound.context) || sound.muted) return;
    sound.context.resume().then(
      () => {
        sendAnchor();
        if (!sound.anchorTimer) sound.anchorTimer = setInterval(sendAnchor, 1000);
      },
      (error) => console.warn('zmyrk: the sound did not resume:', error),
    );
  }

  function suspend() {
    clearInterval(sound.anchorTimer);
    sound.anchorTimer = 0;
    if (!sound.context || sound.context.state !== 'running') return;
    // The stream stops while the page's clock goes on: the worklet waits for a new anchor.
    if (sound.node) sound.node.send({ unanchor: true });
    sound.context.suspend().catch(() => {});
  }

  // Silence for a while: let the device go until the next tone or key.
  function armIdle() {
    clearTimeout(sound.idleTimer);
    if (sound.hz !== 0) return;
    sound.idleTimer = setTimeout(() => {
      if (sound.hz === 0 && performance.now() - sound.lastChangeMs >= kIdleSuspendMs - 1) suspend();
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
      suspend();
    } else {
      start();
      resume();
      if (sound.hz !== 0) sendChange(performance.now() * 1e6, sound.hz);
    }
  }
  muteButton.addEventListener('click', () => {
    setMuted(!sound.muted);
    muteButton.blur(); // keys go on to the game, not to the button
  });

  return {
    start,
    // zmyrk_web_tone: from tNs of the page's clock on, the speaker sounds hz (0: silence).
    tone(tNs, hz) {
      sound.hz = hz;
      sound.lastChangeMs = performance.now();
      keep(sound.stamped, [tNs / 1e6, hz]);
      if (sound.muted) return;
      if (hz !== 0) {
        clearTimeout(sound.idleTimer);
        resume();
      } else {
        armIdle();
      }
      sendChange(tNs, hz);
    },
    // The tab was hidden or shown.
    visibility(hidden) {
      if (hidden) suspend();
      else if (sound.hz !== 0) resume();
    },
    // For zmyrkStats().
    stats() {
      const c = sound.context;
      return {
        state: sound.unavailable
          ? 'unavailable'
          : c
            ? c.state
            : sound.muted
              ? 'muted'
              : 'not started',
        sampleRate: c ? c.sampleRate : 0,
        baseLatency: c ? c.baseLatency || 0 : 0,
        outputLatency: c ? c.outputLatency || 0 : 0,
        stamped: sound.stamped.slice(), // [page clock ms, hz] as the game stamped them
        // [page clock ms the browser expects it heard, hz, page clock ms it was rendered]
        played: sound.played.slice(),
        scheduler: sound.stats,
      };
    },
  };
}
