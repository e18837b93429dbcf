// The served page's service worker: it keeps the page's files, so that after one visit the game
// installs and plays with no network. The assembler fills in the files and a version made from
// their contents, so a new build replaces the whole set at once.
'use strict';
const kFiles = ['@FILES@'];
const kVersion = '@VERSION@';
const kCache = 'zmyrk-' + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kFiles.map((f) => new Request(f, { cache: 'reload' }))))
      .then(() => self.skipWaiting()),
  );
});

// The sets of older builds go.
self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names.filter((n) => n.startsWith('zmyrk-') && n !== kCache).map((n) => caches.delete(n)),
        ),
      )
      .then(() => self.clients.claim())
      // The open pages hear which build is now kept: an older one says a new version is ready.
      .then(() => self.clients.matchAll({ type: 'window' }))
      .then((pages) => pages.forEach((page) => page.postMessage({ build: kVersion }))),
  );
});

// The pages themselves (the game's and the board's) from the network first, so that a new
// build shows at its first load, and from the set kept when the network does not answer
// (offline). Their other files from the set kept, but from the network when the page that asks
// is of another build than the set (their addresses carry the build: ?v=kBuild), so a page never
// runs another build's script. A board the board page reads beside it (a file of the folder it
// fetches) from the network first too, its last good answer kept for when there is none. Anything
// else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const folder = new URL('./', self.location);
  const name = url.pathname.startsWith(folder.pathname)
    ? url.pathname.slice(folder.pathname.length)
    : null;
  const isGame = name === '' || name === 'index.html';
  const isPage = request.mode === 'navigate' && (isGame || name === 'board.html');
  const own = isPage || kFiles.some((f) => new URL(f, folder).pathname === url.pathname);
  const isBoard =
    !own && request.destination === '' && name !== null && name !== '' && !name.includes('/');
  if (!own && !isBoard) return;
  const where = isPage && isGame ? folder.href : url.pathname;
  const kept = () =>
    caches.open(kCache).then((cache) => cache.match(where, { ignoreSearch: true }));
  // A board's answer is the server's, whatever it is; a good one is kept before it is given.
  const keep = (answer) =>
    !isBoard || !answer.ok
      ? answer
      : caches
          .open(kCache)
          .then((cache) => cache.put(where, answer.clone()))
          .then(
            () => answer,
            () => answer,
          );
  const build = url.searchParams.get('v');
  if (isPage || isBoard || (build !== null && build !== kVersion)) {
    event.respondWith(
      fetch(request).then(
        (answer) => (answer.ok || isBoard ? keep(answer) : kept().then((k) => k || answer)),
        () => kept().then((k) => k || Response.error()),
      ),
    );
  } else {
    event.respondWith(kept().then((k) => k || fetch(request)));
  }
});
