// Puts the page together from the compiled module and the front end's sources:
//   node assemble.js OUT_DIR GLUE_JS MAIN_WASM TONE_WASM PAGE_HTML ICON_SVG PROTOCOL_H TONE_JS
//                    FRONT_JS...
// writes OUT_DIR/index.html, zmyrk.js and zmyrk.wasm (for any static web server) and
// OUT_DIR/zmyrk-single.html (everything inline, to open straight from disk).
//
// The front end's files (FRONT_JS, main.js last) share one scope, opened with the constants of
// PROTOCOL_H (platform/web/page_protocol.h), which the C++ side compiles against.
'use strict';
const fs = require('fs');
const path = require('path');

const [outDir, glueJs, mainWasm, toneWasm, pageHtml, iconSvg, protocolH, toneJs, ...front] =
  process.argv.slice(2);
if (!front.length) {
  console.error('usage: node assemble.js OUT_DIR GLUE_JS MAIN_WASM TONE_WASM PAGE_HTML ICON_SVG ' +
                'PROTOCOL_H TONE_JS FRONT_JS...');
  process.exit(2);
}

const read = (file) => fs.readFileSync(file, 'utf8');
const icon = 'data:image/svg+xml,' + encodeURIComponent(read(iconSvg).replace(/<!--[\s\S]*?-->/g, '').replace(/\s+/g, ' ').trim());
const toneBytes = fs.readFileSync(toneWasm);
const mainBytes = fs.readFileSync(mainWasm);

// `inline constexpr int kName = N;` lines of the header, as the script's constants.
function protocol(file) {
  const found = [...read(file).matchAll(/^inline constexpr int (k\w+) = (-?\d+);/gm)];
  if (!found.length) throw new Error(file + ' holds no "inline constexpr int kName = N;" line');
  return found.map(([, name, value]) => 'const ' + name + ' = ' + value + ';').join('\n');
}

// The script: the module's loader, the tone module, the audio worklet's source and the front end.
const script = [
  read(glueJs),
  'var zmyrkToneWasm = "' + toneBytes.toString('base64') + '";',
  read(toneJs),
  '(function () {\n\'use strict\';\n' + protocol(protocolH),
  ...front.map(read),
  '})();',
].join('\n');

function page(scriptsHtml) {
  const html = read(pageHtml);
  for (const marker of ['@ICON@', '@SCRIPTS@']) {
    if (!html.includes(marker)) throw new Error(pageHtml + ' lacks ' + marker);
  }
  return html.replace('@ICON@', icon).replace('@SCRIPTS@', () => scriptsHtml);
}

// Inline, the text must not close its script element early.
function inline(js) {
  if (/<\/script|<!--/i.test(js)) throw new Error('a script holds "</script" or "<!--"; it cannot be inlined');
  return '<script>\n' + js + '\n</script>';
}

fs.mkdirSync(outDir, { recursive: true });
const write = (name, data) => fs.writeFileSync(path.join(outDir, name), data);
write('zmyrk.js', script);
write('zmyrk.wasm', mainBytes);
write('index.html', page('<script src="zmyrk.js"></script>'));
write('zmyrk-single.html',
      page(inline('var zmyrkWasm = "' + mainBytes.toString('base64') + '";\n' + script)));
