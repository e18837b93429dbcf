// The functions on window, for tests and for anyone checking the port:
//   zmyrkReplay(script, seconds)      Promise of zmyrk-replay --time SECONDS's JSON object
//   zmyrkReplayText(script, seconds)  the same as the text zmyrk-replay prints, byte for byte
//   zmyrkScreen()                     {chars, attrs, text, cursor} of the live game now (null
//                                     before)
//   zmyrkStats()                      Promise of the page's timings and the speaker's logs
//                                     (diagnostics, for the benchmark)
// ready: the promise of the loaded module; game, sound, stats: main.js's.
function exposeApi(ready, game, sound, stats) {
  function callString(M, fn, text, ...args) {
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

  // zmyrk-replay's JSON text for the script, or the tool's refusal as a SyntaxError.
  function replayText(script, seconds) {
    return ready.then((M) => {
      if (typeof script !== 'string') throw new TypeError('zmyrkReplay: the script must be a string');
      const s = seconds === undefined ? 0 : seconds;
      // The calendar second as the old 32-bit clock held it, as zmyrk-replay --time takes it;
      // the wasm call carries the same 32 bits as a signed number.
      if (!Number.isInteger(s) || s < 0 || s > 4294967295) {
        throw new RangeError('zmyrkReplay: seconds must be a whole number from 0 to 4294967295');
      }
      const { ok, out } = callString(M, M._zmyrk_replay, script, s);
      if (!ok) throw new SyntaxError('zmyrkReplay: ' + out);
      return out;
    });
  }

  window.zmyrkReplay = (script, seconds) => replayText(script, seconds).then(JSON.parse);
  window.zmyrkReplayText = replayText;
  window.zmyrkScreen = () => game.screen();
  window.zmyrkStats = () => Promise.resolve({
    running: game.running(),
    firstDrawMs: stats.firstDrawMs,
    draws: stats.draws.slice(),
    lateness: stats.lateness.slice(),
    audio: sound.stats(),
  });
}
