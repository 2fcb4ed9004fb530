// The storage namespace: storage.settle() resolves to true once everything the page has put in
// local storage so far is in WebKit's files on disk, and to false when the local-storage folder
// cannot take it (its file system is read-only or full, or the folder is missing). It rejects with
// the host's error text otherwise, and answers within a few seconds. Its calls go to a handler of
// their own, never to the services, and count as calls in flight for the window's close.
(() => {
  const bridge = window.hostBridge;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const host = handlers && handlers.norrivaneStorage;
  if (!bridge || !host || bridge.storage) return;

  const post = host.postMessage.bind(host);
  const track = bridge.core.track;

  const storage = Object.freeze({
    settle: () => track(post('settle')).then(
      (settled) => settled === true,
      (error) => Promise.reject(typeof error === 'string' ? error : String(error && error.message))),
  });
  Object.defineProperty(bridge, 'storage', { value: storage, enumerable: true });
})();
