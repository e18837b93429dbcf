// The page's server (tools/serve-web.js) at its edges: every address it can be asked for gets
// an answer (the page's file, 400 or 404) and the server goes on; nothing outside its folder is
// ever served, by way of dots, escapes or a link.
//   node serve_test.js
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { after, before, test } = require('node:test');

const kServer = path.resolve(__dirname, '../../tools/serve-web.js');
const kSecret = 'the secret outside the page';

let dir, server, port;
before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zmyrk-serve-'));
  fs.mkdirSync(path.join(dir, 'page', 'sub'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'page', 'index.html'), 'the page');
  fs.writeFileSync(path.join(dir, 'page', 'sub', 'index.html'), 'the sub page');
  fs.writeFileSync(path.join(dir, 'secret.txt'), kSecret);
  fs.symlinkSync(path.join(dir, 'secret.txt'), path.join(dir, 'page', 'link.txt'));
  server = spawn(process.execPath, [kServer, path.join(dir, 'page')], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  port = await new Promise((resolve, reject) => {
    server.once('exit', (code) => reject(new Error('the server ended with status ' + code)));
    readline.createInterface({ input: server.stdout }).on('line', (line) => {
      const m = /127\.0\.0\.1:(\d+)\//.exec(line);
      if (m) resolve(Number(m[1]));
    });
  });
});
after(() => {
  if (server) server.kill();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// One raw request (the address as given, however broken); resolves to {status, body}.
function ask(target) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => {
      socket.write('GET ' + target + ' HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
    });
    const chunks = [];
    socket.on('data', (b) => chunks.push(b));
    socket.on('error', reject);
    socket.on('close', () => {
      const text = Buffer.concat(chunks).toString('latin1');
      const m = /^HTTP\/1\.1 (\d+)/.exec(text);
      resolve({ status: m ? Number(m[1]) : 0, body: text.slice(text.indexOf('\r\n\r\n') + 4) });
    });
  });
}

test('every address gets the page, 400 or 404, and nothing from outside', async () => {
  const long = (n) => '/' + 'a'.repeat(n);
  const cases = [
    ['/', 200, 'the page'],
    ['/index.html?x=%', 200, 'the page'],
    ['/sub/', 200, 'the sub page'],
    ['/%73ub/index.html', 200, 'the sub page'],
    ['/%00', 400],
    ['/index.html%00.png', 400],
    ['/%', 400],
    ['/%zz', 400],
    ['/%C0%AF', 400],
    ['/a b', 400],
    [long(100000), 400],
    ['/missing', 404],
    ['/sub', 404],
    [long(5000), 404],
    ['/../secret.txt', 404],
    ['/%2e%2e/secret.txt', 404],
    ['/..%2fsecret.txt', 404],
    ['/sub/..%2F..%2Fsecret.txt', 404],
    ['/..\\secret.txt', 404],
    ['/link.txt', 404],
    ['http://elsewhere/../secret.txt', 404],
    ['*', 404],
  ];
  for (const [target, status, body] of cases) {
    const got = await ask(target);
    const name = target.slice(0, 40);
    assert.equal(got.status, status, name);
    if (body) assert.equal(got.body, body, name);
    assert.ok(!got.body.includes(kSecret), name + ' served the file outside');
  }
  assert.equal((await ask('/')).status, 200, 'the server still serves');
  assert.equal(server.exitCode, null);
});
