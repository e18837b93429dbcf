// The functions on window, for tests and for anyone checking the port (every window.zmyrk* of
// the page is set here):
//   zmyrkReplay(script, seconds)      Promise of zmyrk-replay --time SECONDS's JSON object
//   zmyrkReplayText(script, seconds)  the same as the text zmyrk-replay prints, byte for byte
//   zmyrkCheck(script, seconds)       Promise of the row zmyrk-replay --board gives the recording
//                                     (its check, why, assisted, games and best game's result)
//   zmyrkScreen()                     {chars, attrs, text, cursor} of the game's screen on
//                                     view now (null before)
//   zmyrkRecording()                  the last game's recording so far, as Download saves it
//   zmyrkPlayer()                     what the player shows: {game, running, paused, speed, at,
//                                     length}
//   zmyrkGloss()                      the English gloss shown under the screen ('' when none)
//   zmyrkStats()                      Promise of the page's timings and the speaker's logs
//                                     (diagnostics, for the benchmark)
// and on the board page (board.html) alone:
//   zmyrkBoard()                      Promise of the rows zmyrk-replay --board prints for the
//                                     board shown, once every entry is checked
// board: the board page's promise of its rows (board_main.js), alone there; ready: the promise
// of the loaded module; text: calls into it (text.js); words: the gloss (words.js); game,
// player, sound, stats: main.js's.
function exposeApi({ ready, game, player, text, sound, stats, words, board }) {
  if (board) {
    window.zmyrkBoard = board;
    return;
  }
  // zmyrk-replay's JSON text for the script, or the tool's refusal as a SyntaxError.
  function replayText(script, seconds) {
    return ready.then(() => {
      if (typeof script !== 'string')
        throw new TypeError('zmyrkReplay: the script must be a string');
      const s = seconds === undefined ? 0 : seconds;
      // The calendar second as the old 32-bit clock held it, as zmyrk-replay --time takes it;
      // the wasm call carries the same 32 bits as a signed number.
      if (!Number.isInteger(s) || s < 0 || s > 4294967295) {
        throw new RangeError('zmyrkReplay: seconds must be a whole number from 0 to 4294967295');
      }
      const { ok, text: out } = text.ask('zmyrk_replay', script, s);
      if (!ok) throw new SyntaxError('zmyrkReplay: ' + out);
      return out;
    });
  }

  window.zmyrkReplay = (script, seconds) => replayText(script, seconds).then(JSON.parse);
  window.zmyrkReplayText = replayText;
  window.zmyrkCheck = (script, seconds) => ready.then(() => player.check(script, seconds || 0));
  window.zmyrkScreen = () => game.screen();
  window.zmyrkRecording = () => player.recording();
  window.zmyrkPlayer = () => player.shown();
  window.zmyrkGloss = () => words.gloss();
  window.zmyrkStats = () =>
    Promise.resolve({
      running: game.running(),
      firstDrawMs: stats.firstDrawMs,
      draws: stats.draws.slice(),
      lateness: stats.lateness.slice(),
      audio: sound.stats(),
    });
}
