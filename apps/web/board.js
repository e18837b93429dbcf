// The board page: every entry of a board file replayed and checked as zmyrk-replay --board
// checks it, by the same code (zmyrk_board.cpp), shown a row at a time as each is checked. The
// page's thread reads the board and files each entry's row; the games are replayed by the
// checking workers (checkers.js), fed a few at a time; once every entry is in, the rows are
// ranked on the page's thread, so they are the same whatever order the workers finish in. The
// page shows only what it computed; a name is always text.
//   text: calls into the module (text.js); module(): the loaded module; checkers: the checking
//   workers; pictures: the rows' end screens (pictures.js); games: links (games.js); table,
//   progress: where the rows go, and what tells the count (createProgress).
function createBoard({ text, module, checkers, pictures, games, table, progress }) {
  const columns = [
    'board',
    'rank',
    'name',
    'level',
    'score',
    'end',
    'length',
    'picture',
    'check',
    'why',
  ];
  const kSlice = 12; // ms of the page's thread taken at a time while reading the board
  const kShowEvery = 150; // ms between changes of the table while rows come
  const kRowsAtOnce = 2000; // ranked rows taken from the module at a time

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

  // A row of the table, in its place (tr, made when its entry was read); shown again with the
  // ranks, only its text changes.
  function show(row, link, screen, tr) {
    if (!tr.cells.length) {
      // Roles as a table's: its layout is a grid's (board.html).
      tr.setAttribute('role', 'row');
      for (const name of columns) {
        const td = tr.insertCell();
        td.className = name;
        td.setAttribute('role', 'cell');
      }
      if (link) {
        tr.cells[columns.indexOf('name')].append(document.createElement('a'));
        tr.querySelector('a').href = 'index.html' + link.slice(link.indexOf('#'));
        // A picture of every game that was replayed.
        if (row.check !== 'not a game' && row.check !== 'newer')
          tr.cells[columns.indexOf('picture')].append(pictures.of(link, screen));
      }
    }
    tr.dataset.line = row.line;
    const c = cells(row);
    for (const td of tr.cells) {
      if (td.className === 'picture') continue;
      const where = td.firstChild && td.firstChild.nodeName === 'A' ? td.firstChild : td;
      const value = where === td ? c[td.className] : c.name || '(no name)';
      if (where.textContent !== value) where.textContent = value;
    }
    tr.hidden = false;
    return tr;
  }

  // The page's turn: its events and drawing go on (a message, not a timer: a timer nested in
  // timers waits 4 ms at least).
  const turns = new MessageChannel();
  const yieldToPage = () =>
    new Promise((resolve) => {
      turns.port1.onmessage = resolve;
      turns.port2.postMessage(null);
    });

  // Checks the board (its bytes, from the file named file), showing each row as it comes: a
  // promise of the rows as zmyrk-replay --board prints them.
  async function check(file, bytes) {
    table.replaceChildren();
    pictures.clear();
    const M = module();
    const room = text.call('zmyrk_web_board_open', file, bytes.length);
    M.HEAPU8.set(bytes, room);
    const places = []; // each entry's tr, in the board's order
    const checking = new Set();
    let done = 0;
    let broken = null;
    // The table changes a few times a second, not at every row: the browser lays the whole
    // table out again after each change. Rows read since are placed in `unplaced`, the rows
    // checked since wait in `unshown`.
    const unplaced = document.createDocumentFragment();
    let unshown = [];
    let showing = 0;
    const showNow = () => {
      clearTimeout(showing);
      showing = 0;
      table.append(unplaced);
      for (const [row, link, screen, tr] of unshown) show(JSON.parse(row), link, screen, tr);
      done += unshown.length;
      unshown = [];
      const read = text.call('zmyrk_web_board_read') / 10;
      progress.show(
        done +
          ' entries checked ' +
          checkers.where() +
          ', ' +
          read.toFixed(1) +
          '% of the board read',
      );
    };
    const showSoon = (...shown) => {
      unshown.push(shown);
      // The first row at once, then a few times a second.
      if (!showing) showing = setTimeout(showNow, done ? kShowEvery : 0);
    };
    let slice = performance.now();
    for (let kind; (kind = text.call('zmyrk_web_board_line')) !== 0; ) {
      const index = places.length;
      // Its place, kept until its row comes.
      const tr = document.createElement('tr');
      tr.hidden = true;
      unplaced.append(tr);
      places.push(tr);
      if (kind === 2) {
        showSoon(text.ask('zmyrk_web_board_row', index).text, null, null, tr);
      } else {
        // A link's keys, or (3) the recording the file is, which opens in the player by the
        // link Share makes of it.
        const job = {
          bytes: text.askBytes('zmyrk_web_board_bytes').bytes,
          seconds: text.call('zmyrk_web_board_seconds'),
          inflated: kind === 3,
        };
        const link =
          kind === 3
            ? games.linkTo(await games.packKeys(job.bytes), job.seconds)
            : text.ask('zmyrk_web_board_link').text;
        const checked = checkers.check(job).then(
          ({ record, id, screen }) => {
            checking.delete(checked);
            const row = text.ask('zmyrk_web_board_result', index, record, id);
            if (!row.ok) throw new Error('entry ' + (index + 1) + ': a worker answered no row');
            showSoon(row.text, link, screen, tr);
          },
          (e) => {
            checking.delete(checked);
            broken = broken || e;
          },
        );
        checking.add(checked);
        await checkers.room();
      }
      if (performance.now() - slice > kSlice) {
        await yieldToPage();
        slice = performance.now();
      }
    }
    while (checking.size) await Promise.race(checking);
    showNow();
    if (broken) throw broken;
    // The ranked rows, a few thousand at a time, the page's turn between them.
    const count = text.call('zmyrk_web_board_rank');
    const rows = [];
    for (let from = 0; from < count; from += kRowsAtOnce) {
      const some = JSON.parse(text.ask('zmyrk_web_board_rows', from, kRowsAtOnce).text);
      for (const row of some) show(row, null, null, places[rows.push(row) - 1]);
      await yieldToPage();
    }
    text.call('zmyrk_web_board_close');
    progress.tell('all ' + rows.length + ' entries checked ' + checkers.where());
    return rows;
  }

  return { check };
}
