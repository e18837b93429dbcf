// The audio device's life: the tone renderer on the audio thread (tone_processor.js), fed with
// the game's stamped changes. The context opens at the first key press (browsers allow sound
// only after a gesture), is let go after kIdleSuspendMs of silence or while the tab is hidden,
// and is taken back by the next key or tone; the Sound button (muteButton) suspends it, and the
// choice is kept in the browser's storage.
function createSound(muteButton) {
  // After this long without a tone the audio device is let go (no audio thread waking at a key
  // wait); the next key press or tone takes it back.
  const kIdleSuspendMs = 4000;

  const sound = {
    context: null,
    node: null,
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

  // Starts the audio device at a user gesture, or takes it back from a rest.
  function start() {
    if (sound.muted || typeof AudioContext === 'undefined') return;
    if (sound.context) {
      if (sound.context.state === 'suspended') resume();
      return;
    }
    const context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    sound.context = context;
    audioNode(context).then((node) => {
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

  function resume() {
    if (!sound.context || sound.context.state !== 'suspended' || sound.muted) return;
    sound.context.resume().then(() => {
      sendAnchor();
      if (!sound.anchorTimer) sound.anchorTimer = setInterval(sendAnchor, 1000);
    });
  }

  function suspend() {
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
    muteButton.blur();  // keys go on to the game, not to the button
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
        state: c ? c.state : sound.muted ? 'muted' : 'not started',
        sampleRate: c ? c.sampleRate : 0,
        baseLatency: c ? c.baseLatency || 0 : 0,
        outputLatency: c ? c.outputLatency || 0 : 0,
        stamped: sound.stamped.slice(),  // [page clock ms, hz] as the game stamped them
        // [page clock ms the browser expects it heard, hz, page clock ms it was rendered]
        played: sound.played.slice(),
        scheduler: sound.stats,
      };
    },
  };
}
