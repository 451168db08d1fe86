// The page's service worker: after one visit the game plays with the network off. Every
// file comes from the cache of this build; a new build (a new version below, which the
// build writes with each file's hash) fetches its files afresh at install and drops the
// old build's cache, only once every file has arrived as this build made it.
'use strict';
const version = '@VELTRANO_BUILD@';
// Each file with the hash of this build's copy, as fetch's integrity checks it.
const files = [@VELTRANO_FILES@];
// Every build on this origin has its own folder (its scope) and caches of its own.
const scope = self.registration.scope;
const cacheName = 'veltrano-' + version + ' ' + scope;
const ownCache = (name) => name.startsWith('veltrano-') && name.endsWith(' ' + scope);
// Builds before the scope was in the name: known by the start page they kept.
const olderOwnCache = (name) => /^veltrano-[0-9a-f]{16}$/.test(name) &&
  caches.open(name).then((cache) => cache.match(scope)).then(Boolean);

// A file of another build (a folder being unpacked over, a CDN that has only some of the
// new files) fails its hash, and so the whole install: the old build keeps playing, and
// the browser tries again at a later visit.
function fetchChecked([file, integrity]) {
  return fetch(new Request(file, { cache: 'reload', integrity })).then((response) => {
    if (!response.ok) throw new Error(`${file}: ${response.status}`);
    return [file, response];
  });
}

self.addEventListener('install', (event) => {
  event.waitUntil(Promise.all(files.map(fetchChecked))
    .then((fetched) => caches.open(cacheName)
      .then((cache) => Promise.all(fetched.map(([file, response]) => cache.put(file, response)))))
    .catch((error) => caches.delete(cacheName).then(() => {
      throw error;
    }))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name !== cacheName).map((name) =>
      Promise.resolve(ownCache(name) || olderOwnCache(name)).then((own) => own && caches.delete(name)))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(request)));
});
