// Which game the page plays, and the player for demos.
//
// A game is live (the keyboard's) or a demo: a key script from a link (games.js), a .keys file
// dropped on the page or a kept game, played by the live core as zmyrk --demo plays one. The
// player bar pauses and plays it, sets its speed, seeks over its clock (a seek starts the demo
// again, fast-forwarded in virtual time to that moment: exact, and thousands of times faster
// than real time) and hands it to the viewer ("play from here": a live game from that moment on,
// its recording beginning with the demo's keys up to there). After any game: Share (its link)
// and Download (its recording, as zmyrk --record writes it: the C++ side records every game with
// the same recorder).
//   game: main.js's live game (start(how), running(), module()); games: the games that travel
//   (games.js); text: calls into the module (text.js); waker: the sleeps (wake.js); sound: the
//   audio device; statusText: where the page says things.
function createPlayer({ game, games, text, waker, sound, statusText }) {
  const { LinkError } = games;
  const $ = (id) => document.getElementById(id);
  const bar = $('player');
  const pauseButton = $('pause');
  const speedSelect = $('speed');
  const seekRange = $('seek');
  const clockText = $('clock');
  const takeButton = $('take');
  const shareButton = $('share');
  const downloadButton = $('download');
  const linkField = $('link');
  const gamesButton = $('games-button');
  const gamesList = $('games');
  const saveAllButton = document.createElement('button');

  let demo = null; // the demo loaded: {script, seconds, length, source (its name)}
  let current = null; // the game under way or last played: {seconds, name, demo, keys, recording}
  let paused = false;
  let rate = 1;
  let queued = null; // what starts once the game under way has ended (a seek, a link, a file)
  let dragging = false;

  const M = () => game.module();

  // Loads a key script into the module: its first line's start second ('' when it names none),
  // or a LinkError with the parser's "line N: why".
  function load(script) {
    const { ok, text: out } = text.ask('zmyrk_web_load', script);
    if (!ok) throw new LinkError(out);
    return out;
  }

  const recording = () => text.ask('zmyrk_web_recording').text;

  // A recording's row as zmyrk-replay --board checks it: {check, why, assisted, difficulty,
  // speed, level, score, lives, end, ms, games, ...}.
  const check = (script, seconds) => JSON.parse(text.ask('zmyrk_web_check', script, seconds).text);

  function live() {
    const seconds = Math.floor(Date.now() / 1000);
    current = { seconds, name: games.recordingName(seconds), demo: false };
    showGame();
    text.call('zmyrk_web_start', seconds, current.name);
  }

  // A start of the loaded demo, fast-forwarded to at_ms (-1: from its start). The module holds
  // its keys since play() loaded them: a failed load leaves the last good script in place.
  function demoFrom(atMs) {
    return () => {
      current = { seconds: demo.seconds, name: games.recordingName(demo.seconds), demo: true };
      showGame();
      // What was read of it but not as written, said once, as it starts.
      statusText.textContent = demo.warnings;
      demo.warnings = '';
      text.call('zmyrk_web_demo', demo.seconds, paused ? 0 : rate, atMs, current.name);
    };
  }

  // Starts `how` once no game is under way: the one under way is ended first.
  function switchTo(how) {
    if (!game.running()) {
      game.start(how);
      return;
    }
    const stopping = queued !== null;
    queued = how;
    if (stopping) return; // the latest of several seeks wins
    M()._zmyrk_web_stop();
    waker.wake(kWakeOnPace);
  }

  function pace() {
    M()._zmyrk_web_pace(paused ? 0 : rate);
    waker.wake(kWakeOnPace);
    showPause();
    showClock();
  }

  // ---- What the bar shows -------------------------------------------------------------------
  function clock(ms) {
    const s = Math.floor(ms / 1000);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function showPause() {
    pauseButton.textContent = paused ? 'Play' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
  }

  function showGame() {
    bar.hidden = !current.demo;
    shareButton.hidden = downloadButton.hidden = linkField.hidden = true;
    if (current.demo) {
      takeButton.disabled = false;
      seekRange.max = String(demo.length);
      if (![...speedSelect.options].some((o) => Number(o.value) === rate)) {
        speedSelect.add(new Option(rate + '×', String(rate))); // a link's own speed
      }
      speedSelect.value = [...speedSelect.options].find((o) => Number(o.value) === rate).value;
      showPause();
      showClock();
    }
    window.dispatchEvent(new Event('resize')); // the bar's height may have changed
  }

  // The bar follows the demo's clock, each part written only when what it shows changes: the
  // clock at each second of the game, the seek bar when its thumb moves by a device pixel. A
  // timer wakes the page for the next such moment while the demo plays (nothing else wakes it,
  // as at a live game's key wait); a change of pace, a seek or the end shows it again at once.
  let following = 0;
  let shownSecond = -1;
  let shownStep = -1;
  function follow() {
    clearTimeout(following);
    following = 0;
    if (!current || !current.demo || dragging) return;
    const at = Math.min(demo.length, Math.max(0, M()._zmyrk_web_position()));
    // The thumb's steps: a device pixel of the bar each, at least a millisecond.
    const pixels = Math.max(1, seekRange.clientWidth * (window.devicePixelRatio || 1));
    const stepMs = Math.max(1, demo.length / pixels);
    const second = Math.floor(at / 1000);
    const step = Math.floor(at / stepMs);
    if (step !== shownStep) {
      shownStep = step;
      seekRange.value = String(Math.floor(at));
    }
    if (second !== shownSecond) {
      shownSecond = second;
      clockText.textContent = clock(at) + ' / ' + clock(demo.length);
    }
    if (!game.running() || paused || rate <= 0) return;
    const next = Math.min((second + 1) * 1000, (step + 1) * stepMs);
    following = setTimeout(follow, Math.max(1, (next - at) / rate));
  }
  // After the module's call under way (a game starting shows its own clock).
  function showClock() {
    clearTimeout(following);
    shownSecond = shownStep = -1;
    following = setTimeout(follow, 0);
  }

  // ---- The game's end: kept, and offered to share and download ------------------------------
  async function finish(played) {
    // Read at once: another game may start before the link is made.
    played.recording = recording();
    played.length = M()._zmyrk_web_position();
    if (games.keyLines(played.recording).trim() === '') return; // nothing typed: no game to keep
    played.keys = await games.packKeys(played.recording);
    const row = check(played.recording, played.seconds);
    const keptIt = games.kept.add({
      keys: played.keys,
      game: games.gameOf(played.recording),
      result: row.end === null ? null : resultOf(row),
      seconds: played.seconds,
      name: played.name,
      length: played.length,
      when: Date.now(),
    });
    if (!keptIt && played === current)
      statusText.textContent += ' It is not kept here: the games kept before cannot be read.';
    showKept();
    if (played === current) shareButton.hidden = downloadButton.hidden = false;
  }

  shareButton.addEventListener('click', async () => {
    const url = games.linkTo(current.keys, current.seconds);
    linkField.value = url;
    linkField.hidden = false;
    linkField.select();
    const said = await games.shareLink(url);
    statusText.textContent = said || 'Copy the link beside.';
  });
  downloadButton.addEventListener('click', () => {
    games.saveFile(current.name, current.recording);
    downloadButton.blur();
  });

  // What the page says of a game that would not load: a LinkError's reason, else the browser's.
  function reasonOf(error) {
    if (error instanceof LinkError) return error.message;
    return 'it could not be read' + (error instanceof Error ? ' (' + error.message + ')' : '');
  }

  // ---- The games kept -----------------------------------------------------------------------
  // What a kept game scored, from its row: its best game's settings, level, score, end and
  // length, and the row's check.
  function resultOf(row) {
    const { difficulty, speed, level, score, end, ms, check: checked, assisted } = row;
    return { difficulty, speed, level, score, end, ms, check: checked, assisted };
  }
  const resultText = (r) =>
    r.difficulty +
    '/' +
    r.speed +
    ': level ' +
    r.level +
    ', ' +
    r.score +
    ' points, ' +
    r.end +
    ' after ' +
    clock(r.ms) +
    (r.check === 'checked' ? '' : ' (' + r.check + ')') +
    (r.assisted ? ', assisted' : '');
  // Games with a result by the order of merit (the module's), the others after them, newest first.
  function byMerit(a, b) {
    if (!a.result || !b.result) return (a.result ? -1 : 0) + (b.result ? 1 : 0);
    const args = (r) => [r.end === 'victory' ? 1 : 0, r.level, r.score, r.ms];
    if (M()._zmyrk_web_before(...args(a.result), ...args(b.result))) return -1;
    return M()._zmyrk_web_before(...args(b.result), ...args(a.result)) ? 1 : 0;
  }

  // Every kept game as a board file (one link a line, named by its recording), so that games
  // kept by a browser outlive its storage: zmyrk-replay --board and the board page read it.
  saveAllButton.type = 'button';
  saveAllButton.textContent = 'Save all';
  saveAllButton.title = 'Save every game kept here as a board file';
  saveAllButton.addEventListener('click', () => {
    const lines = games.kept
      .list()
      .filter((g) => !g.unreadable)
      .map((g) => games.linkTo(g.keys, g.seconds) + ' ' + g.name);
    const saved = '# zmyrk games kept by ' + window.location.host + ', saved ';
    games.saveFile(
      'zmyrk-games.txt',
      saved + new Date().toISOString() + '\n' + lines.join('\n') + '\n',
    );
    saveAllButton.blur();
  });

  // A list of kept games the page could not read (not JSON, another program's): one row that
  // says so, and saves its text as it is stored.
  const unreadableRow = document.createElement('li');
  const saveUnreadable = document.createElement('button');
  saveUnreadable.type = 'button';
  saveUnreadable.textContent = 'Save it';
  saveUnreadable.title = 'Save the text of the list that cannot be read, as it is stored';
  unreadableRow.append('The list of games kept here cannot be read; it is kept as it was. ');
  unreadableRow.append(saveUnreadable);
  saveUnreadable.addEventListener('click', () => {
    const stored = games.kept.unreadable();
    if (stored !== null) games.saveFile('zmyrk-games-unreadable.txt', stored);
    saveUnreadable.blur();
  });

  function showKept() {
    gamesList.textContent = '';
    const kept = games.kept.list();
    if (game.module()) kept.sort(byMerit);
    if (games.kept.unreadable() !== null) gamesList.append(unreadableRow);
    if (kept.length) {
      const first = document.createElement('li');
      first.append(saveAllButton);
      gamesList.append(first);
    }
    for (const g of kept) {
      const row = document.createElement('li');
      const when = new Date(g.seconds * 1000);
      row.append(
        (g.unreadable
          ? 'this game cannot be read'
          : (g.result ? resultText(g.result) + ' · ' : '') +
            when.toLocaleString() +
            ' · ' +
            clock(g.length)) + ' ',
      );
      const watch = document.createElement('button');
      watch.type = 'button';
      watch.textContent = 'Watch';
      const refuse = (why) => {
        statusText.textContent = 'This game cannot be watched: ' + why + '.';
      };
      watch.addEventListener('click', () => {
        gamesList.hidden = true;
        if (g.unreadable) {
          refuse(g.unreadable);
          return;
        }
        const source = typeof g.name === 'string' ? g.name : 'the game kept';
        games
          .unpackKeys(g.keys)
          .then((script) => play({ script, seconds: g.seconds, speed: 1, at: null, source }))
          .catch((e) => refuse(reasonOf(e)));
      });
      const share = document.createElement('button');
      share.type = 'button';
      share.textContent = 'Share';
      share.addEventListener('click', () => {
        const url = games.linkTo(g.keys, g.seconds);
        games.shareLink(url).then((said) => {
          statusText.textContent = said || url;
        });
      });
      share.hidden = Boolean(g.unreadable);
      row.append(watch, ' ', share);
      gamesList.append(row);
    }
    gamesButton.hidden = gamesList.childElementCount === 0;
  }
  gamesButton.addEventListener('click', () => {
    if (gamesList.hidden) showKept();
    gamesList.hidden = !gamesList.hidden;
    gamesButton.blur();
  });
  showKept();

  // ---- Demos --------------------------------------------------------------------------------
  // Plays {script, seconds (null: from its first line), speed, at (null: from the start),
  // source (its name, for what the page says of it)}.
  function play(link) {
    const named = load(link.script);
    const seconds = link.seconds !== null ? link.seconds : named === '' ? 0 : Number(named);
    const source = link.source || 'the link';
    const warnings = text.ask('zmyrk_web_warnings', source, link.seconds !== null ? 1 : 0).text;
    demo = {
      script: link.script,
      seconds,
      length: M()._zmyrk_web_length(seconds),
      source,
      // As zmyrk --demo says them, a sentence each.
      warnings: warnings === '' ? '' : warnings.split('\n').join('. ') + '.',
    };
    rate = link.speed;
    paused = link.at !== null;
    switchTo(demoFrom(link.at === null ? -1 : link.at));
  }

  // The game in the address, or a live one; a link that cannot be played says why.
  function open() {
    if (!game.module()) return; // the module's load opens it
    games
      .readLink(window.location.hash)
      .then((link) => {
        if (!link) {
          if (!game.running()) switchTo(live);
          return;
        }
        play(link);
      })
      .catch((e) => {
        if (!game.running()) game.start(live);
        // A browser without the streams a link needs says so too.
        const why =
          e instanceof LinkError ? e.message : 'this browser cannot read it (' + e.message + ')';
        statusText.textContent = 'This link cannot be played: ' + why + '.';
      });
  }
  window.addEventListener('hashchange', open);

  pauseButton.addEventListener('click', () => {
    sound.start();
    if (!game.running()) {
      paused = false;
      switchTo(demoFrom(-1));
      return;
    }
    paused = !paused;
    pace();
  });
  speedSelect.addEventListener('change', () => {
    rate = Number(speedSelect.value);
    if (game.running() && !paused) pace();
    speedSelect.blur();
  });
  // A drag of the bar seeks at every move (a seek takes a few milliseconds, and while one is
  // under way only the latest waits), so the screen follows the finger; letting go seeks
  // there unless the last move did.
  let dragSeek = -1;
  seekRange.addEventListener('input', () => {
    dragging = true;
    dragSeek = Number(seekRange.value);
    clockText.textContent = clock(dragSeek) + ' / ' + clock(demo.length);
    switchTo(demoFrom(dragSeek));
  });
  seekRange.addEventListener('change', () => {
    dragging = false;
    const at = Number(seekRange.value);
    if (at !== dragSeek) switchTo(demoFrom(at));
    dragSeek = -1;
    seekRange.blur();
  });
  takeButton.addEventListener('click', () => {
    sound.start();
    if (!game.running()) return;
    const at = M()._zmyrk_web_position();
    M()._zmyrk_web_take_over();
    waker.wake(kWakeOnPace);
    paused = false;
    current.demo = false;
    showGame();
    statusText.textContent = 'Your game, from ' + clock(at) + '.';
    takeButton.blur();
  });

  // The player's keys while a demo plays (the game ignores all but Escape and Ctrl+C then, as
  // in zmyrk --demo), as the module's table of them names them (own keys, page_protocol.h):
  // space pauses and plays, the left and right arrows seek 5 s back and on; the page leaves the
  // others to the game. True when the player took the key.
  function playerKey(own) {
    if (!current || !current.demo || !game.running()) return false;
    const step = { [kOwnBackSeconds]: -5000, [kOwnOnSeconds]: 5000 }[own];
    if (own === kOwnPause) {
      paused = !paused;
      pace();
    } else if (step) {
      const at = Math.min(demo.length, Math.max(0, Math.floor(M()._zmyrk_web_position() + step)));
      switchTo(demoFrom(at));
    } else {
      return false;
    }
    return true;
  }
  // Ahead of keys.js's listener, which hands keys to the game.
  window.addEventListener('keydown', (e) => {
    const plain = !(e.ctrlKey || e.altKey || e.metaKey || e.shiftKey);
    if (
      !plain ||
      !game.module() ||
      e.target instanceof HTMLButtonElement ||
      e.target instanceof HTMLInputElement ||
      e.target instanceof HTMLSelectElement
    )
      return;
    if (!playerKey(text.call('zmyrk_web_player_key', e.key, e.code, 0))) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  });

  // A .keys file dropped on the page plays as a demo. One longer than any key script is refused
  // before it is read, in the native tools' words.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (!file || !game.module()) return;
    const refuse = (why) => {
      statusText.textContent = file.name + ' cannot be played: ' + why + '.';
    };
    if (file.size > kMaxScriptBytes) {
      refuse('longer than ' + (kMaxScriptBytes >> 20) + ' MiB, which no key script is');
      return;
    }
    file
      .text()
      .then((script) => play({ script, seconds: null, speed: 1, at: null, source: file.name }))
      .catch((err) => refuse(reasonOf(err)));
  });

  return {
    open,
    live,
    check,
    // The last game's recording so far, as Download saves it ('' before the module is loaded).
    recording: () => (game.module() ? recording() : ''),
    // What the player shows: {game ('demo', 'live', null), running, paused, speed, at, length}.
    shown: () => ({
      game: current ? (current.demo ? 'demo' : 'live') : null,
      running: game.running(),
      paused,
      speed: rate,
      at: game.module() ? M()._zmyrk_web_position() : -1,
      length: demo ? demo.length : 0,
    }),
    // A key of the touch controls (touch.js), by its key script name: true when the player
    // took it (a tap on the screen pauses and plays a demo, a swipe sideways seeks).
    press: (name) => game.module() && playerKey(text.call('zmyrk_web_player_script_key', name)),
    // The game has ended: what the page says, or null when another starts in its place.
    ended(reason) {
      const played = current;
      if (reason === kEndStopped && queued) {
        // A live game left for a link or a file is kept; a demo stopped for a seek is not.
        if (!played.demo) queueMicrotask(() => finish(played));
        const how = queued;
        queued = null;
        queueMicrotask(() => game.start(how));
        return null;
      }
      queueMicrotask(() => finish(played));
      if (played.demo) {
        // Over: Play plays it again, a seek opens it paused there; nothing is left to take over.
        paused = true;
        showPause();
        takeButton.disabled = true;
      }
      showClock();
      if (reason === kEndBreak) return 'Stopped by Ctrl+C.';
      if (!played.demo) return 'The game is over.';
      // A recording's screen lines, checked as zmyrk --demo checks them.
      const elsewhere = text.ask('zmyrk_web_divergence', demo.source).text;
      return elsewhere ? 'The demo is over, but ' + elsewhere + '.' : 'The demo is over.';
    },
  };
}
