// The functions on window, for tests and for anyone checking the port:
//   zmyrkReplay(script, seconds)      Promise of zmyrk-replay --time SECONDS's JSON object
//   zmyrkReplayText(script, seconds)  the same as the text zmyrk-replay prints, byte for byte
//   zmyrkScreen()                     {chars, attrs, text, cursor} of the game's screen on
//                                     view now (null before)
//   zmyrkStats()                      Promise of the page's timings and the speaker's logs
//                                     (diagnostics, for the benchmark)
// ready: the promise of the loaded module; game, sound, stats: main.js's.
function exposeApi(ready, game, sound, stats) {
  // Calls fn(text's UTF-8 bytes, their length, ...args, answer) of the module, which answers
  // with a text of its own and answer = [ok, the text's length]: the bytes go both ways whole.
  function callBytes(M, fn, text, ...args) {
    const bytes = new TextEncoder().encode(text);
    const ptr = M._malloc(bytes.length + 1);
    const answer = M._malloc(8);
    try {
      M.HEAPU8.set(bytes, ptr);
      const out = fn(ptr, bytes.length, ...args, answer);
      const [ok, size] = M.HEAP32.subarray(answer >> 2, (answer >> 2) + 2);
      return { ok: ok === 1, out: new TextDecoder().decode(M.HEAPU8.subarray(out, out + size)) };
    } finally {
      M._free(ptr);
      M._free(answer);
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
      const { ok, out } = callBytes(M, M._zmyrk_replay, script, s);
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
