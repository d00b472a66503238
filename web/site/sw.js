// Serves the site from the cache once it has been loaded, so that Quindrel opens offline; each
// build has a cache of its own (scripts/build-web writes its name and files in here).
const cacheName = 'quindrel-@VERSION@';
const siteFiles = @FILES@;

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(['./', ...siteFiles])).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((name) => name.startsWith('quindrel-') && name !== cacheName)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
    if (event.request.method !== 'GET' || new URL(event.request.url).origin !== self.location.origin)
        return;
    event.respondWith(caches.open(cacheName).then(async (cache) => {
        const kept = await cache.match(event.request, { ignoreSearch: true });
        return kept || fetch(event.request);
    }));
});
