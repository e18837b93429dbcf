// The board page's joining file (as main.js is the game page's): it reads the board, board.txt
// beside the page, the file ?src= names in the same folder, or a file opened or dropped on the
// page, and has board.js check it.
function main() {
  const progress = document.getElementById('progress');
  const chooser = document.getElementById('open');
  let M = null;
  const text = createModuleText(() => M);
  const board = createBoard({
    text,
    module: () => M,
    games: createGames(),
    table: document.getElementById('rows'),
    progress,
  });
  // The module's files asked for with this build's version, as the game's page asks them.
  const ready = zmyrkModule({
    page: {},
    locateFile: (file) => file + '?v=' + kBuild,
    ...(typeof zmyrkWasm === 'string' ? { wasmBinary: decodeBase64(zmyrkWasm) } : {}),
  }).then((module) => {
    M = module;
  });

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
    progress.textContent = 'the board must be a file beside this page: ' + src + ' is not';
  } else if (location.protocol.startsWith('http')) {
    check(
      src,
      fetch(src).then((r) => {
        if (!r.ok) throw new Error('cannot read ' + src + ': ' + r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }),
    ).catch((e) => {
      progress.textContent = e.message;
    });
  } else {
    progress.textContent = 'open a board file';
  }
  // The served page keeps its files, and the last answer for each board, for offline use (sw.js).
  if (navigator.serviceWorker && location.protocol.startsWith('http')) {
    navigator.serviceWorker.register('sw.js').catch((error) => {
      console.warn('zmyrk: the board will not open offline:', error);
    });
  }
  const open = (file) =>
    check(file.name, file.arrayBuffer()).catch((e) => {
      progress.textContent = e.message;
    });
  chooser.addEventListener('change', () => chooser.files[0] && open(chooser.files[0]));
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer.files[0]) open(e.dataTransfer.files[0]);
  });
}

main();
