// The board page: every entry of a board file replayed and checked by the module, as
// zmyrk-replay --board checks it (zmyrk_web.cpp's zmyrk_web_board_*), shown a row at a time.
// The page shows only what it computed; a name is always text. The entries are checked on the
// page's thread, one at a time, yielding between them so that the page stays responsive.
//   text: calls into the module (text.js); module(): the loaded module; games: the board's
//   keys inflated as a link's (games.js); table, progress: where the rows and the count go.
function createBoard({ text, module, games, table, progress }) {
  const columns = ['board', 'rank', 'name', 'level', 'score', 'end', 'length', 'check', 'why'];

  function length(ms) {
    if (ms === null) return '';
    const s = ms / 1000;
    return Math.floor(s / 60) + ':' + (s % 60).toFixed(3).padStart(6, '0');
  }

  function cells(row) {
    return {
      board: row.difficulty === null ? '' : row.difficulty + '/' + row.speed,
      rank: row.rank === null ? '' : String(row.rank),
      name: row.name,
      level: row.level === null ? '' : String(row.level),
      score: row.score === null ? '' : String(row.score),
      end: row.end === null ? '' : row.end,
      length: length(row.ms),
      check: row.check + (row.assisted ? ' (assisted)' : ''),
      why: row.why === null ? '' : row.why,
    };
  }

  function show(row, link, tr = document.createElement('tr')) {
    tr.replaceChildren();
    tr.dataset.line = row.line;
    const c = cells(row);
    for (const name of columns) {
      const td = document.createElement('td');
      td.className = name;
      if (name === 'name' && link) {
        const a = document.createElement('a');
        a.href = 'index.html' + link.slice(link.indexOf('#'));
        a.textContent = c.name || '(no name)';
        td.append(a);
      } else {
        td.textContent = c[name];
      }
      tr.append(td);
    }
    if (!tr.parentNode) table.append(tr);
    return tr;
  }

  async function sha256(material) {
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(material));
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  // Text a module function answers, as bytes.
  function bytesOf(name) {
    const M = module();
    const slot = M._malloc(8);
    try {
      const ptr = M['_' + name](slot);
      return M.HEAPU8.slice(ptr, ptr + M.HEAP32[(slot >> 2) + 1]);
    } finally {
      M._free(slot);
    }
  }

  // The row of the board's next entry, and its link (null once the board is read).
  async function entry() {
    const kind = text.call('zmyrk_web_board_line');
    if (kind === 0) return null;
    const link = text.ask('zmyrk_web_board_link').text;
    if (kind === 2) return { row: JSON.parse(text.ask('zmyrk_web_board_last').text), link: null };
    let script;
    try {
      script = await games.boardKeys(bytesOf('zmyrk_web_board_bytes'));
    } catch (e) {
      return { row: JSON.parse(text.ask('zmyrk_web_board_refuse', e.message).text), link: null };
    }
    const game = text.ask('zmyrk_web_board_game', script);
    if (!game.ok) return { row: JSON.parse(game.text), link };
    const id = await sha256(game.text);
    return { row: JSON.parse(text.ask('zmyrk_web_board_id', id).text), link };
  }

  // Checks the board (its bytes, from the file named file), showing each row as it comes: a
  // promise of the rows as zmyrk-replay --board prints them.
  async function check(file, bytes) {
    table.replaceChildren();
    const M = module();
    const room = text.call('zmyrk_web_board_open', file, bytes.length);
    M.HEAPU8.set(bytes, room);
    const links = new Map();
    const shown = new Map();
    let done = 0;
    for (let got; (got = await entry()) !== null; ) {
      const { row, link } = got;
      links.set(row.line, link);
      shown.set(row.line, show(row, link));
      const read = text.call('zmyrk_web_board_read') / 10;
      progress.textContent =
        ++done + ' entries checked, ' + read.toFixed(1) + '% of the board read';
      // The page's turn: its events and drawing go on between entries.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    const rows = JSON.parse(text.ask('zmyrk_web_board_rank').text);
    for (const row of rows) show(row, links.get(row.line), shown.get(row.line));
    progress.textContent = 'all ' + rows.length + ' entries checked';
    return rows;
  }

  return { check };
}
