// The AudioWorklet side of the page's speaker. This function's text runs in the audio thread's
// own scope (front.js loads it from a Blob), with the tone module's bytes in processorOptions.
// It only moves numbers: the stamped changes into the module, the module's samples out.
function zmyrkToneProcessor() {
  'use strict';
  class ZmyrkTone extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const module = new WebAssembly.Module(options.processorOptions.wasm);
      this.tone = new WebAssembly.Instance(module, {}).exports;
      this.tone._initialize();  // the module's static objects
      this.anchor = null;  // {perfNs, frame}: the page's clock at a frame of this stream
      this.lastHz = 0;
      this.played = [];
      this.changes = 0;
      this.port.onmessage = (e) => {
        const m = e.data;
        if (Array.isArray(m)) this.tone.push(m[0], m[1]);
        else if (m.anchor) this.anchor = m;
        else if (m.unanchor) this.anchor = null;
      };
    }

    // The page's clock, in ns, at a frame of the stream.
    perfNs(frame) {
      return this.anchor.perfNs + ((frame - this.anchor.frame) * 1e9) / sampleRate;
    }

    process(inputs, outputs) {
      const out = outputs[0][0];
      if (!this.anchor) {
        out.fill(0);
        return true;
      }
      const at = this.perfNs(currentFrame);
      const ptr = this.tone.fill(at, out.length);
      const samples = new Int16Array(this.tone.memory.buffer, ptr, out.length);
      for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
      // What this quantum ended on, when it differs from the last: the page's tone log, with
      // the frame in the middle of the quantum (the change fell within it).
      const hz = this.tone.hz();
      if (hz !== this.lastHz) {
        this.lastHz = hz;
        this.played.push([currentFrame + out.length / 2, hz, at / 1e6]);
      }
      const changes = this.tone.stat(0);
      if (changes !== this.changes && (this.played.length > 0 || hz === 0)) {
        this.changes = changes;
        const stats = {};
        ['changes', 'latePushes', 'stale', 'reanchors', 'timed', 'latencySumNs', 'latencyMaxNs']
          .forEach((name, i) => { stats[name] = this.tone.stat(i); });
        this.port.postMessage({ played: this.played, stats });
        this.played = [];
      }
      return true;
    }
  }
  registerProcessor('zmyrk-tone', ZmyrkTone);
}
