// A small static web server for the page: node tools/serve-web.js DIR [PORT]
// Serves DIR on 127.0.0.1 only (PORT 0 or none: a free one) and prints the address to open;
// runs until Ctrl+C. ./play.sh --web runs it, and so do the browser test and the benchmark.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

function handler(root) {
  return (req, res) => {
    const fail = (status, text) => {
      res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(text + '\n');
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return fail(405, 'only GET and HEAD');
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch (e) {
      return fail(400, 'bad address');
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) return fail(403, 'outside the page');
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) return fail(404, 'not found');
      res.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': st.size,
        'Cache-Control': 'no-cache',
      });
      if (req.method === 'HEAD') return res.end();
      fs.createReadStream(file).pipe(res);
    });
  };
}

// Serves dir on 127.0.0.1:port (0: a free one); resolves to the listening server.
function serve(dir, port) {
  const server = http.createServer(handler(path.resolve(dir)));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port || 0, '127.0.0.1', () => resolve(server));
  });
}

const [dir, port] = process.argv.slice(2);
if (!dir || !fs.existsSync(path.join(dir, 'index.html'))) {
  console.error('usage: node tools/serve-web.js DIR [PORT]   (DIR holding index.html)');
  process.exit(2);
}
serve(dir, Number(port) || 0).then((server) => {
  console.log('zmyrk: the game is at http://127.0.0.1:' + server.address().port +
              '/  (Ctrl+C stops)');
}, (err) => {
  console.error('serve-web: ' + err.message);
  process.exit(1);
});
process.on('SIGINT', () => process.exit(0));
process.on('SIGTERM', () => process.exit(0));
