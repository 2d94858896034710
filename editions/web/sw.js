// The page's service worker: keeps a copy of everything the page has loaded (the page, the
// program, the bank built in and a bank that ?bank= named), so that a student who opened the page
// once drills without a connection. With a connection every file comes from the network as usual
// and its copy is renewed; without one the copy answers.
'use strict';

const kCache = 'lurmeta';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

// The page sends the addresses of what it loaded before this worker was there to see it.
self.addEventListener('message', (e) => {
  if (!e.data || !Array.isArray(e.data.keep)) return;
  e.waitUntil(caches.open(kCache)
    .then((cache) => Promise.all(e.data.keep.map((url) => cache.add(url).catch(() => null))))
    .then(() => e.source && e.source.postMessage({ kept: e.data.keep.length })));
});

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || !/^https?:/.test(request.url)) return;
  e.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (offline) {
      // The page's address with another ?bank= than the one kept still opens the page.
      const kept = await cache.match(request) ||
                   (request.mode === 'navigate' ? await cache.match(request, { ignoreSearch: true }) : undefined);
      if (kept) return kept;
      throw offline;
    }
  })());
});
