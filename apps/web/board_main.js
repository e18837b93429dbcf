// The board page's joining file (as main.js is the game page's): it reads the board, board.txt
// beside the page, the file ?src= names in the same folder, or a file opened or dropped on the
// page, and has board.js check it, the games replayed by the checking workers (checkers.js,
// each running zmyrk-check.js: check_main.js), their end screens drawn by pictures.js.
//
// The board's module (zmyrk-check.wasm) is compiled once, here, and handed to every worker; the
// single file carries it as base64 (zmyrkCheckWasm) and the workers' script as the text of its
// #zmyrk-check element, started from a Blob.
function main() {
  const progress = createProgress(
    document.getElementById('progress'),
    document.getElementById('progress-said'),
  );
  const chooser = document.getElementById('open');
  let M = null;
  const text = createModuleText(() => M);
  const inline = document.getElementById('zmyrk-check');
  const source = inline
    ? URL.createObjectURL(new Blob([inline.textContent], { type: 'text/javascript' }))
    : 'zmyrk-check.js?v=' + kBuild;
  const compiled = (
    typeof zmyrkCheckWasm === 'string'
      ? Promise.resolve(decodeBase64(zmyrkCheckWasm))
      : fetch('zmyrk-check.wasm?v=' + kBuild).then((r) => {
          if (!r.ok) throw new Error('cannot read zmyrk-check.wasm: ' + r.status);
          return r.arrayBuffer();
        })
  ).then((bytes) => WebAssembly.compile(bytes));
  let board = null;
  const ready = compiled.then((wasm) =>
    loadCheckModule(wasm).then((module) => {
      M = module;
      const checkers = createCheckers({
        source,
        compiled: wasm,
        // The page's own instance checks, where no worker will.
        local: () => createChecker({ text, module: () => M, games: createGames() }),
      });
      board = createBoard({
        text,
        module: () => M,
        checkers,
        pictures: createPictures({ text, module: () => M, checkers }),
        games: createGames(),
        table: document.getElementById('rows'),
        progress,
      });
    }),
  );

  // One board at a time: a new one waits for the one being checked.
  let checking = Promise.resolve(null);
  function check(name, loading) {
    checking = checking
      .catch(() => null)
      .then(() => ready)
      .then(() => loading.then((b) => board.check(name, new Uint8Array(b))));
    return checking;
  }
  exposeApi({ board: () => checking });

  // A board named by ?src=: a file of this folder only, nothing with a scheme, '..' or a slash.
  const src = new URLSearchParams(location.search).get('src') ?? 'board.txt';
  if (!/^[^/\\:?#]+$/.test(src) || src === '..' || src === '.') {
    progress.tell('the board must be a file beside this page: ' + src + ' is not');
  } else if (location.protocol.startsWith('http')) {
    check(
      src,
      fetch(src).then((r) => {
        if (!r.ok) throw new Error('cannot read ' + src + ': ' + r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }),
    ).catch((e) => {
      progress.tell(e.message);
    });
  } else {
    progress.tell('open a board file');
  }
  // The served page keeps its files, and the last answer for each board, for offline use (sw.js).
  if (navigator.serviceWorker && location.protocol.startsWith('http')) {
    navigator.serviceWorker.register('sw.js').catch((error) => {
      console.warn('zmyrk: the board will not open offline:', error);
    });
  }
  const open = (file) =>
    check(file.name, file.arrayBuffer()).catch((e) => {
      progress.tell(e.message);
    });
  chooser.addEventListener('change', () => chooser.files[0] && open(chooser.files[0]));
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer.files[0]) open(e.dataTransfer.files[0]);
  });
}

main();
