// Puts the page together from the compiled module and the front end's sources:
//   node assemble.js OUT_DIR GLUE_JS MAIN_WASM TONE_WASM PAGE_HTML ICON_SVG SCRIPT...
// writes OUT_DIR/index.html, zmyrk.js and zmyrk.wasm (for any static web server) and
// OUT_DIR/zmyrk-single.html (everything inline, to open straight from disk).
'use strict';
const fs = require('fs');
const path = require('path');

const [outDir, glueJs, mainWasm, toneWasm, pageHtml, iconSvg, ...scripts] = process.argv.slice(2);
if (!scripts.length) {
  console.error('usage: node assemble.js OUT_DIR GLUE_JS MAIN_WASM TONE_WASM PAGE_HTML ICON_SVG SCRIPT...');
  process.exit(2);
}

const read = (file) => fs.readFileSync(file, 'utf8');
const icon = 'data:image/svg+xml,' + encodeURIComponent(read(iconSvg).replace(/<!--[\s\S]*?-->/g, '').replace(/\s+/g, ' ').trim());
const toneBytes = fs.readFileSync(toneWasm);
const mainBytes = fs.readFileSync(mainWasm);

// The script: the module's loader, the tone module, the audio worklet's source and the front end.
const script = [
  read(glueJs),
  'var zmyrkToneWasm = "' + toneBytes.toString('base64') + '";',
  ...scripts.map(read),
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
