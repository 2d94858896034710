// The page offline: registers the service worker (sw.js) when the page comes from a web server
// (a page opened from the disk has none, and needs none), and once the drill has loaded, gives it
// the addresses of everything loaded so far, the bank that ?bank= named among them.
'use strict';

(function () {
  if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
  const registered = navigator.serviceWorker.register('sw.js').catch((error) => {
    console.warn('Lurmeta: no offline copy:', error);
    return null;
  });
  navigator.serviceWorker.addEventListener('message', (e) => {
    if (e.data && e.data.kept && window.lurmeta) window.lurmeta.offline = true;  // all is kept
  });
  addEventListener('lurmeta-ready', async () => {
    if (!(await registered)) return;
    const worker = (await navigator.serviceWorker.ready).active;
    const loaded = performance.getEntriesByType('resource').map((r) => r.name).filter((u) => /^https?:/.test(u));
    worker.postMessage({ keep: [location.href, ...new Set(loaded)] });
  });
})();
