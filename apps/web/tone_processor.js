// The audio side of the page's speaker: the tone module (tone_worklet.cpp) fed with the game's
// stamped changes, rendering the stream. It only moves numbers: the changes into the module,
// the module's samples out.
//
// zmyrkToneEngine is the whole of it; zmyrkToneProcessor wraps it as an AudioWorkletProcessor.
// Both functions' texts run in the audio thread's own scope (sound.js loads them from a data:
// address); where a page has no AudioWorklet, sound.js runs the same engine in a
// ScriptProcessorNode on the page's thread instead.

// wasm: the tone module's bytes; report(message): posts {played, stats} back to the page.
function zmyrkToneEngine(wasm, report) {
  'use strict';
  const tone = new WebAssembly.Instance(new WebAssembly.Module(wasm), {}).exports;
  tone._initialize(); // the module's static objects
  let anchor = null; // {perfNs, frame}: the page's clock at a frame of this stream
  let lastHz = 0;
  let played = [];
  let changes = 0;
  return {
    // [t_ns, hz]: a stamped change; {anchor, perfNs, frame}; {unanchor}: the stream stopped.
    message(m) {
      if (Array.isArray(m)) tone.push(m[0], m[1]);
      else if (m.anchor) anchor = m;
      else if (m.unanchor) anchor = null;
    },
    // Fills out (floats) with the stream from `frame` on.
    render(out, frame, sampleRate) {
      if (!anchor) {
        out.fill(0);
        return;
      }
      const at = anchor.perfNs + ((frame - anchor.frame) * 1e9) / sampleRate;
      const ptr = tone.fill(at, out.length);
      const samples = new Int16Array(tone.memory.buffer, ptr, out.length);
      for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
      // What this block ended on, when it differs from the last: the page's tone log, with the
      // frame in the middle of the block (the change fell within it).
      const hz = tone.hz();
      if (hz !== lastHz) {
        lastHz = hz;
        played.push([frame + out.length / 2, hz, at / 1e6]);
      }
      const applied = tone.stat(0);
      if (applied !== changes && (played.length > 0 || hz === 0)) {
        changes = applied;
        const stats = {};
        [
          'changes',
          'latePushes',
          'stale',
          'reanchors',
          'timed',
          'latencySumNs',
          'latencyMaxNs',
        ].forEach((name, i) => {
          stats[name] = tone.stat(i);
        });
        report({ played, stats });
        played = [];
      }
    },
  };
}

function zmyrkToneProcessor() {
  'use strict';
  class ZmyrkTone extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.engine = zmyrkToneEngine(options.processorOptions.wasm, (m) => this.port.postMessage(m));
      this.port.onmessage = (e) => this.engine.message(e.data);
    }

    process(inputs, outputs) {
      this.engine.render(outputs[0][0], currentFrame, sampleRate);
      return true;
    }
  }
  registerProcessor('zmyrk-tone', ZmyrkTone);
}
