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
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// The file under root (its real path, links resolved) that the address asks for; null for an
// address that names no file of the page. Throws URIError for one that is not an address.
function fileFor(root, url) {
  const pathname = new URL(url, 'http://localhost').pathname;
  let name = decodeURIComponent(pathname);
  if (name.includes('\0')) throw new URIError('a NUL in the address');
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  return file.startsWith(root + path.sep) ? file : null;
}

function handler(root) {
  return (req, res) => {
    const fail = (status, text) => {
      if (res.headersSent) return res.destroy();
      res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end(text + '\n');
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return fail(405, 'only GET and HEAD');
    let file;
    try {
      file = fileFor(root, req.url);
    } catch (e) {
      return fail(400, 'bad address');
    }
    if (!file) return fail(404, 'not found');
    // A link inside the folder may lead out of it: what counts is where the file really is.
    fs.realpath(file, (err, real) => {
      if (err || !real.startsWith(root + path.sep)) return fail(404, 'not found');
      fs.open(real, 'r', (err, fd) => {
        if (err) return fail(404, 'not found');
        fs.fstat(fd, (err, st) => {
          if (err || !st.isFile()) {
            fs.close(fd, () => {});
            return fail(404, 'not found');
          }
          res.writeHead(200, {
            'Content-Type': types[path.extname(real)] || 'application/octet-stream',
            'Content-Length': st.size,
            'Cache-Control': 'no-cache',
          });
          if (req.method === 'HEAD') {
            fs.close(fd, () => {});
            return res.end();
          }
          const stream = fs.createReadStream(null, { fd });
          stream.on('error', () => res.destroy());
          stream.pipe(res);
        });
      });
    });
  };
}

// Serves dir on 127.0.0.1:port (0: a free one); resolves to the listening server.
function serve(dir, port) {
  const server = http.createServer(handler(fs.realpathSync(path.resolve(dir))));
  // A request the parser cannot read (an address too long for it, bad bytes): 400, and on.
  server.on('clientError', (err, socket) => {
    if (!socket.writable || socket.writableEnded) return socket.destroy();
    socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  });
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
serve(dir, Number(port) || 0).then(
  (server) => {
    console.log(
      'zmyrk: the game is at http://127.0.0.1:' + server.address().port + '/  (Ctrl+C stops)',
    );
  },
  (err) => {
    console.error('serve-web: ' + err.message);
    process.exit(1);
  },
);
process.on('SIGINT', () => process.exit(0));
process.on('SIGTERM', () => process.exit(0));
