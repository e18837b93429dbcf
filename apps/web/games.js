// Games that travel: a game as a link, as a .keys file, and the newest games kept in the
// browser's storage.
//
// A link's address ends in #keys=K&time=N, optionally &speed=S and &at=MS: K is the key script's
// UTF-8 text raw-deflated and written in base64url without padding, N the start second of the
// game's clock, S how many times as fast as real time it plays (0.25 to 16), MS the moment of
// the game's clock at which it opens, paused. The script in a link is the recording's text
// exactly, its screen lines with it, so that whoever opens the link checks it as it plays.
//
// createGames() holds it all; nothing here touches the module or the game.
function createGames() {
  const kMinSpeed = 0.25;
  const kMaxSpeed = 16;
  const kMaxSeconds = 4294967295; // the old 32-bit clock
  const kMaxLinkBytes = 8 << 20; // what a link's keys may inflate to
  const kKeptGames = 20;
  const kGamesKey = 'zmyrk.games';
  // Where a list of games the page cannot read is put aside, as it was, before a new list is
  // begun in its place.
  const kAsideKey = 'zmyrk.games.unreadable';

  // What makes a link unplayable, said in one line on the page.
  class LinkError extends Error {}

  function toBase64Url(bytes) {
    let raw = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      raw += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(raw).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
      throw new LinkError('its keys are not base64url text');
    }
    return decodeBase64(text.replace(/-/g, '+').replace(/_/g, '/'));
  }

  async function streamBytes(readable, limit, tooMany) {
    const reader = readable.getReader();
    const chunks = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel();
        throw new LinkError(tooMany);
      }
      chunks.push(value);
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) {
      out.set(c, at);
      at += c.length;
    }
    return out;
  }

  // Text (as UTF-8) or bytes, raw-deflated.
  function deflateRaw(text) {
    const data = new Blob([text]).stream();
    return streamBytes(data.pipeThrough(new CompressionStream('deflate-raw')), Infinity);
  }

  const inflater = () => new DecompressionStream('deflate-raw');

  // What bytes inflate to, as a stream. They are written straight into the inflater: a Blob's
  // stream would read them back through the browser's blob store, a wait for each entry.
  function inflating(bytes) {
    const stream = inflater();
    const writer = stream.writable.getWriter();
    // A failure is the readable side's to tell.
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    return stream.readable;
  }

  // Whether bytes go into an inflater with no complaint, its end aside: once they hold a byte
  // it cannot take (a broken code, or one after the stream's end), writing them fails.
  async function takes(bytes) {
    const stream = inflater();
    stream.readable.pipeTo(new WritableStream()).catch(() => {});
    const writer = stream.writable.getWriter();
    try {
      await writer.write(bytes);
      return true;
    } catch (e) {
      return false;
    } finally {
      writer.abort().catch(() => {});
    }
  }

  // Why bytes that do not inflate do not, in the words zmyrk-replay uses. The browsers tell no
  // more than that it failed, so the longest start of them an inflater takes is sought: when it
  // inflates whole (to at most limit bytes, else tooMany says why), the stream ended there and
  // bytes follow it.
  async function notDeflated(bytes, limit, tooMany) {
    const why = 'its keys are not deflated text';
    if (await takes(bytes)) return new LinkError(why); // cut short
    // bytes[0, took) are taken, bytes[0, refused) are not; a start twice as long each time
    // first, as what is no deflate stream at all is refused within its first bytes.
    let took = 0;
    let refused = 1;
    while (refused < bytes.length && (await takes(bytes.subarray(0, refused)))) {
      took = refused;
      refused *= 2;
    }
    for (refused = Math.min(refused, bytes.length); refused - took > 1; ) {
      const half = Math.floor((took + refused) / 2);
      if (await takes(bytes.subarray(0, half))) took = half;
      else refused = half;
    }
    try {
      if (took > 0) {
        await streamBytes(inflating(bytes.subarray(0, took)), limit, tooMany);
        return new LinkError(why + ' (bytes after the end)');
      }
    } catch (e) {
      if (e instanceof LinkError) return e; // broken before its end otherwise
    }
    return new LinkError(why);
  }

  // The bytes deflated bytes inflate to, at most limit of them (else tooMany says why).
  async function inflateBytes(bytes, limit, tooMany) {
    try {
      return await streamBytes(inflating(bytes), limit, tooMany);
    } catch (e) {
      if (e instanceof LinkError) throw e;
      throw await notDeflated(bytes, limit, tooMany);
    }
  }

  async function inflateRaw(
    bytes,
    limit = kMaxLinkBytes,
    tooMany = 'its keys are too many to play',
  ) {
    const out = await inflateBytes(bytes, limit, tooMany);
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(out);
    } catch (e) {
      throw new LinkError('its keys are not UTF-8 text');
    }
  }

  // The key lines of a recording (what a link carries).
  function keyLines(script) {
    return (
      script
        .split('\n')
        .filter((line) => line.trim() !== '' && !/^\s*#/.test(line))
        .join('\n') + '\n'
    );
  }

  // What tells one game from another whatever its comments and screen lines: a 53-bit hash of
  // its key lines, as text (a kept game played again replaces itself).
  function gameOf(script) {
    let a = 0xdeadbeef;
    let b = 0x41c6ce57;
    const lines = keyLines(script);
    for (let i = 0; i < lines.length; ++i) {
      const c = lines.charCodeAt(i);
      a = Math.imul(a ^ c, 2654435761);
      b = Math.imul(b ^ c, 1597334677);
    }
    a = Math.imul(a ^ (a >>> 16), 2246822507) ^ Math.imul(b ^ (b >>> 13), 3266489909);
    b = Math.imul(b ^ (b >>> 16), 2246822507) ^ Math.imul(a ^ (a >>> 13), 3266489909);
    return (4294967296 * (2097151 & b) + (a >>> 0)).toString(36);
  }

  // K of a game's link: the recording's bytes, as zmyrk-replay --link packs them.
  async function packKeys(script) {
    return toBase64Url(await deflateRaw(script));
  }

  function whole(text, max, what) {
    if (!/^\d+$/.test(text) || Number(text) > max) throw new LinkError(what);
    return Number(text);
  }

  // The game in an address's fragment: {script, seconds, speed, at (null: from the start)}, null
  // when the fragment holds no game; a LinkError says why a game's link cannot be played.
  async function readLink(hash) {
    const params = new URLSearchParams(hash.replace(/^#/, ''));
    if (!params.has('keys')) return null;
    const game = { seconds: 0, speed: 1, at: null };
    if (params.has('time')) {
      game.seconds = whole(
        params.get('time'),
        kMaxSeconds,
        'its time is not a whole second from 0 to ' + kMaxSeconds,
      );
    }
    if (params.has('speed')) {
      const s = params.get('speed');
      game.speed = /^\d+(\.\d+)?$/.test(s) ? Number(s) : NaN;
      if (!(game.speed >= kMinSpeed && game.speed <= kMaxSpeed)) {
        throw new LinkError('its speed is not a number from ' + kMinSpeed + ' to ' + kMaxSpeed);
      }
    }
    if (params.has('at')) {
      game.at = whole(
        params.get('at'),
        Number.MAX_SAFE_INTEGER,
        'its moment (at) is not a whole number of milliseconds',
      );
    }
    game.script = await inflateRaw(fromBase64Url(params.get('keys')));
    return game;
  }

  // The address of a game: this page with the game in its fragment.
  function linkTo(keys, seconds, extra = '') {
    const here = window.location.href.replace(/#.*$/, '');
    return here + '#keys=' + keys + '&time=' + seconds + extra;
  }

  // The file name of a game's recording: its local start time, as zmyrk keeps its games.
  function recordingName(seconds) {
    const d = new Date(seconds * 1000);
    const two = (n) => String(n).padStart(2, '0');
    return (
      'zmyrk-' +
      d.getFullYear() +
      '-' +
      two(d.getMonth() + 1) +
      '-' +
      two(d.getDate()) +
      '_' +
      two(d.getHours()) +
      '-' +
      two(d.getMinutes()) +
      '-' +
      two(d.getSeconds()) +
      '.keys'
    );
  }

  // The stored text under key, or null (none, or storage closed to the page).
  function storedText(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  // The stored list: {games}, or {games: [], text} when what is stored is no list of games
  // (not JSON, or JSON but no array).
  function storedList() {
    const text = storedText(kGamesKey);
    if (text === null) return { games: [] };
    try {
      const games = JSON.parse(text);
      if (Array.isArray(games)) return { games };
    } catch (e) {
      // not JSON: kept as it is
    }
    return { games: [], text };
  }

  // Puts an unreadable list's text aside, unless another is there already: true when it is.
  function putAside(text) {
    const there = storedText(kAsideKey);
    if (there === text) return true;
    if (there !== null) return false;
    try {
      window.localStorage.setItem(kAsideKey, text);
      return window.localStorage.getItem(kAsideKey) === text;
    } catch (e) {
      return false; // full: the list stays as it is, and no game is kept over it
    }
  }

  // The newest games, kept in the browser's storage: [{keys, game, seconds, name, length, when}]
  // (game: gameOf its recording), newest first. Storage closed to the page (some browsers from
  // disk) keeps nothing. A stored list the page cannot read is never written over: it is put
  // aside as it was (kAsideKey) before a new list is begun, and when that cannot be done no game
  // is kept.
  const kept = {
    // Each entry as stored, with `unreadable`: why it cannot be watched, or null. An entry
    // another version wrote, or one spoilt in storage, is listed as such, not dropped.
    list() {
      return storedList().games.map((g) => {
        const game = g && typeof g === 'object' ? g : {};
        // A result spoilt in storage is not shown: the game is replayed for it again.
        const result = game.result && Number.isFinite(game.result.ms) ? game.result : null;
        return { ...game, result, unreadable: unreadable(game) };
      });
    },
    // The text of a stored list the page could not read, where it is (in its place still, or
    // put aside), or null when there is none.
    unreadable() {
      const { text } = storedList();
      return text !== undefined ? text : storedText(kAsideKey);
    },
    // A game played to its end (again: it moves to the front). False when it is not kept because
    // the stored list cannot be read and cannot be put aside.
    add(game) {
      const { text } = storedList();
      if (text !== undefined && !putAside(text)) return false;
      const same = (g) =>
        g.seconds === game.seconds && (g.game ? g.game === game.game : g.keys === game.keys);
      const stored = (g) => {
        const copy = { ...g };
        delete copy.unreadable;
        return copy;
      };
      const games = [
        game,
        ...kept
          .list()
          .filter((g) => !same(g))
          .map(stored),
      ];
      for (let n = Math.min(games.length, kKeptGames); n > 0; --n) {
        try {
          window.localStorage.setItem(kGamesKey, JSON.stringify(games.slice(0, n)));
          return true;
        } catch (e) {
          // full: keep fewer
        }
      }
      return true; // storage closed or full: nothing is kept, as from disk
    },
  };

  // Why a kept game cannot be watched (null: it can, as far as can be told before its keys are
  // inflated).
  function unreadable(g) {
    if (typeof g.keys !== 'string' || !/^[A-Za-z0-9_-]+$/.test(g.keys)) {
      return 'its keys are missing or not base64url text';
    }
    if (!Number.isInteger(g.seconds) || g.seconds < 0 || g.seconds > kMaxSeconds) {
      return 'its start time is not a whole second from 0 to ' + kMaxSeconds;
    }
    if (!Number.isFinite(g.length) || g.length < 0) {
      return 'its length is not a number of milliseconds';
    }
    return null;
  }

  // Offers a text as a file to save.
  function saveFile(name, text) {
    const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // Copies a link, and hands it to the system's share sheet where there is one. Resolves to what
  // the page says about it.
  async function shareLink(url) {
    let copied = false;
    try {
      await navigator.clipboard.writeText(url);
      copied = true;
    } catch (e) {
      // no clipboard for this page: the share sheet, or the link shown to copy by hand
    }
    if (navigator.share) {
      try {
        await navigator.share({ title: 'zmyrk', url });
        return 'Shared.';
      } catch (e) {
        // dismissed: the copy stands
      }
    }
    return copied ? 'The link is copied.' : null;
  }

  return {
    LinkError,
    readLink,
    linkTo,
    packKeys,
    // The key script of a link's or a kept game's K.
    unpackKeys: (keys) => inflateRaw(fromBase64Url(keys)),
    // A board entry's keys, as zmyrk-replay --board inflates them: at most 4 MiB, as bytes (the
    // module reads them as zmyrk-replay does, UTF-8 or not).
    boardKeys: (bytes) => inflateBytes(bytes, 4 << 20, 'its keys inflate to more than 4 MiB'),
    keyLines,
    gameOf,
    recordingName,
    kept,
    saveFile,
    shareLink,
  };
}
