// Puts the page together from the compiled module and the front end's sources:
//   node assemble.js --out DIR --glue GLUE_JS --wasm MAIN_WASM --tone TONE_WASM
//                    --page PAGE_HTML --icon ICON_SVG [--png ICON_PNG]... --manifest MANIFEST
//                    --worker SERVICE_WORKER_JS --protocol PROTOCOL_H --worklet TONE_JS
//                    --board BOARD_HTML --board-js BOARD_JS... --check-glue CHECK_JS
//                    --check-wasm CHECK_WASM --check-js CHECK_MAIN_JS... FRONT_JS...
// writes into DIR index.html, zmyrk.js and zmyrk.wasm (for any static web server) with the web
// app manifest, its icons and the service worker that keeps them all for offline play, and
// zmyrk-single.html (everything inline, to open straight from disk), and the board page:
// board.html with zmyrk-board.js (BOARD_JS, its joining file last, with the board module's
// loader), its checking workers' zmyrk-check.js (CHECK_MAIN_JS, the same loader) and the board
// module zmyrk-check.wasm, and zmyrk-board-single.html, all that in one file, which opens
// straight from disk with a file chooser.
//
// The front end's files (FRONT_JS, main.js last) share one scope, opened with the constants of
// PROTOCOL_H (platform/web/page_protocol.h), which the C++ side compiles against.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { parseArgs } = require('util');

// The options given once each, every one of them needed; the front end's scripts follow them.
const files = [
  'out',
  'glue',
  'wasm',
  'tone',
  'page',
  'icon',
  'manifest',
  'worker',
  'protocol',
  'worklet',
  'board',
  'check-glue',
  'check-wasm',
];
const { values: o, positionals: front } = parseArgs({
  allowPositionals: true,
  options: Object.fromEntries(
    files
      .map((name) => [name, { type: 'string' }])
      .concat([
        ['png', { type: 'string', multiple: true, default: [] }],
        ['board-js', { type: 'string', multiple: true, default: [] }],
        ['check-js', { type: 'string', multiple: true, default: [] }],
      ]),
  ),
});
const missing = files.filter((name) => !o[name]);
if (missing.length || !front.length) {
  console.error(
    'assemble.js: missing ' + (missing.map((m) => '--' + m).join(' ') || "the front end's files"),
  );
  process.exit(2);
}

const read = (file) => fs.readFileSync(file, 'utf8');
const svg = read(o.icon)
  .replace(/<!--[\s\S]*?-->/g, '')
  .replace(/\s+/g, ' ')
  .trim();
const toneBytes = fs.readFileSync(o.tone);
const mainBytes = fs.readFileSync(o.wasm);
const checkBytes = fs.readFileSync(o['check-wasm']);

// `inline constexpr int kName = N;` lines of the header, as the script's constants.
function protocol(file) {
  const found = [...read(file).matchAll(/^inline constexpr int (k\w+) = (-?\d+);/gm)];
  if (!found.length) throw new Error(file + ' holds no "inline constexpr int kName = N;" line');
  return found.map(([, name, value]) => 'const ' + name + ' = ' + value + ';').join('\n');
}

// The script: the module's loader, the tone module, the audio worklet's source and the front end,
// which knows its build as kBuild (the service worker's version, filled in once it is known).
const kBuildLine = "const kBuild = '@BUILD@';";
let script = [
  read(o.glue),
  'var zmyrkToneWasm = "' + toneBytes.toString('base64') + '";',
  read(o.worklet),
  "(function () {\n'use strict';\n" + protocol(o.protocol),
  kBuildLine,
  ...front.map(read),
  '})();',
].join('\n');

// The board page's script and its workers': the board module's loader and their own files, which
// know the build as kBuild too.
const withCheckModule = (files) =>
  [
    read(o['check-glue']),
    "(function () {\n'use strict';\n" + protocol(o.protocol),
    kBuildLine,
    ...files.map(read),
    '})();',
  ].join('\n');
let boardScript = withCheckModule(o['board-js']);
let checkScript = withCheckModule(o['check-js']);

function page(head, scriptsHtml, file = o.page) {
  const html = read(file);
  for (const marker of ['@ICON@', '@HEAD@', '@SCRIPTS@']) {
    if (!html.includes(marker)) throw new Error(o.page + ' lacks ' + marker);
  }
  return html
    .replace('@ICON@', 'data:image/svg+xml,' + encodeURIComponent(svg))
    .replace('@HEAD@', head)
    .replace('@SCRIPTS@', () => scriptsHtml);
}

// Inline, the text must not close its script element early. A script of another type is kept as
// text (the workers' script, which the board page starts from a Blob).
function inline(js, attributes = '') {
  if (/<\/script|<!--/i.test(js))
    throw new Error('a script holds "</script" or "<!--"; it cannot be inlined');
  return '<script' + attributes + '>\n' + js + '\n</script>';
}

// The served page's files, by name; the service worker keeps them all.
const served = new Map([
  [
    'index.html',
    page(
      '<link rel="manifest" href="manifest.webmanifest">\n' +
        '<link rel="apple-touch-icon" href="icon-192.png">',
      // The build in the address: the worker answers an older page's files from its set, a
      // newer page's from the network (kBuild and locateFile in main.js do the same for the
      // module).
      '<script src="zmyrk.js?v=@BUILD@"></script>',
    ),
  ],
  ['zmyrk.js', script],
  ['board.html', page('', '<script src="zmyrk-board.js?v=@BUILD@"></script>', o.board)],
  ['zmyrk-board.js', boardScript],
  ['zmyrk-check.js', checkScript],
  ['zmyrk-check.wasm', checkBytes],
  ['zmyrk.wasm', mainBytes],
  ['manifest.webmanifest', JSON.stringify(JSON.parse(read(o.manifest)))],
  ['zmyrk.svg', svg],
  ...o.png.map((file) => [path.basename(file), fs.readFileSync(file)]),
]);
const manifest = JSON.parse(served.get('manifest.webmanifest'));
for (const { src } of manifest.icons) {
  if (!served.has(src)) throw new Error('the manifest names ' + src + ', which is not made');
}
const digest = crypto.createHash('sha256');
for (const [name, data] of served) digest.update(name + '\0').update(data);
const version = digest.digest('hex').slice(0, 16);
script = script.replace(kBuildLine, () => kBuildLine.replace('@BUILD@', version));
boardScript = boardScript.replace(kBuildLine, () => kBuildLine.replace('@BUILD@', version));
checkScript = checkScript.replace(kBuildLine, () => kBuildLine.replace('@BUILD@', version));
served.set('zmyrk.js', script);
served.set('zmyrk-board.js', boardScript);
served.set('zmyrk-check.js', checkScript);
for (const name of ['index.html', 'board.html'])
  served.set(name, served.get(name).replace('@BUILD@', version));
const worker = read(o.worker);
if (!worker.includes("['@FILES@']") || !worker.includes('@VERSION@'))
  throw new Error(o.worker + ' lacks a marker');
served.set(
  'sw.js',
  worker
    .replace("['@FILES@']", JSON.stringify(['./', ...served.keys()]))
    .replace('@VERSION@', version),
);

fs.mkdirSync(o.out, { recursive: true });
for (const [name, data] of served) fs.writeFileSync(path.join(o.out, name), data);
fs.writeFileSync(
  path.join(o.out, 'zmyrk-single.html'),
  page('', inline('var zmyrkWasm = "' + mainBytes.toString('base64') + '";\n' + script)),
);
fs.writeFileSync(
  path.join(o.out, 'zmyrk-board-single.html'),
  page(
    '',
    inline(checkScript, ' type="text/plain" id="zmyrk-check"') +
      '\n' +
      inline('var zmyrkCheckWasm = "' + checkBytes.toString('base64') + '";\n' + boardScript),
    o.board,
  ),
);
