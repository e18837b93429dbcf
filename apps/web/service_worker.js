// The served page's service worker: it keeps the page's files, so that after one visit the game
// installs and plays with no network. The assembler fills in the files and a version made from
// their contents, so a new build replaces the whole set at once.
'use strict';
const kFiles = ['@FILES@'];
const kCache = 'zmyrk-@VERSION@';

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
      .then(() => self.clients.claim()),
  );
});

// The page's own files from the set kept (the page's address, whatever its query, is the
// page); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const page = new URL('./', self.location);
  const isPage =
    request.mode === 'navigate' &&
    (url.pathname === page.pathname || url.pathname === page.pathname + 'index.html');
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(isPage ? page.href : request, { ignoreSearch: isPage }))
      .then((kept) => kept || fetch(request)),
  );
});
