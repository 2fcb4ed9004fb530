// The page's end of the bridge to the host: window.hostBridge with core.invoke and the path
// namespace. A call posts its JSON text to the host's message handler; the promise resolves with
// the host's JSON answer or rejects with the host's error text exactly as the host wrote it.
//
// The host writes a key of this run in place of the placeholder below before it injects the
// script, in the top frame only, and takes calls as the application's own only when they carry
// it: any frame can post to the handler, but only this closure knows the key.
//
// Shell-internal, not enumerable: core.whenIdle() resolves once no call is in flight across a task
// turn (the window's close waits for it, so a chain of awaited calls, such as the mirror write
// after a save, is not cut between two calls); core.track(promise) counts a call that another
// shell script posts to a handler of its own.
(() => {
  const callKey = '@NORRIVANE_CALL_KEY@';
  if (window.hostBridge) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const host = handlers && handlers.norrivaneBridge;
  if (!host) return;

  // Kept from before any page script runs, so that a page that replaces them cannot break calls.
  const post = host.postMessage.bind(host);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const setTimer = window.setTimeout.bind(window);

  let callsInFlight = 0;
  let idleWaiters = [];
  function track(promise) {
    callsInFlight += 1;
    const finished = () => {
      callsInFlight -= 1;
      if (callsInFlight > 0) return;
      const waiters = idleWaiters;
      idleWaiters = [];
      for (const wake of waiters) wake();
    };
    promise.then(finished, finished);
    return promise;
  }

  // The continuation of an answered call runs before the next task, and it may make the chain's
  // next call: quiet means no call in flight after a task turn, again and again until it holds.
  async function whenIdle() {
    do {
      while (callsInFlight > 0) await new Promise((wake) => idleWaiters.push(wake));
      await new Promise((wake) => setTimer(wake, 0));
    } while (callsInFlight > 0);
  }

  function invoke(cmd, args = {}) {
    let message;
    try {
      message = stringify({ cmd, args, key: callKey });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return track(post(message)).then(
      (answer) => parse(answer),
      (error) => Promise.reject(typeof error === 'string' ? error : String(error && error.message)));
  }

  // resolve_directory codes, one function each.
  const directories = {
    audioDir: 1, cacheDir: 2, configDir: 3, dataDir: 4, localDataDir: 5, documentDir: 6,
    downloadDir: 7, pictureDir: 8, publicDir: 9, videoDir: 10, resourceDir: 11, tempDir: 12,
    appConfigDir: 13, appDataDir: 14, appLocalDataDir: 15, appCacheDir: 16, appLogDir: 17,
    desktopDir: 18, executableDir: 19, fontDir: 20, homeDir: 21, runtimeDir: 22, templateDir: 23,
  };
  const path = {};
  for (const [name, directory] of Object.entries(directories)) {
    path[name] = () => invoke('plugin:path|resolve_directory', { directory });
  }
  Object.assign(path, {
    join: (...paths) => invoke('plugin:path|join', { paths }),
    resolve: (...paths) => invoke('plugin:path|resolve', { paths }),
    normalize: (p) => invoke('plugin:path|normalize', { path: p }),
    basename: (p, ext) =>
      invoke('plugin:path|basename', ext === undefined ? { path: p } : { path: p, ext }),
    dirname: (p) => invoke('plugin:path|dirname', { path: p }),
    extname: (p) => invoke('plugin:path|extname', { path: p }),
    isAbsolute: (p) => invoke('plugin:path|is_absolute', { path: p }),
  });

  const hostBridge = {};
  const core = { invoke };
  Object.defineProperty(core, 'whenIdle', { value: whenIdle });
  Object.defineProperty(core, 'track', { value: track });
  Object.defineProperty(hostBridge, 'core', { value: Object.freeze(core), enumerable: true });
  Object.defineProperty(hostBridge, 'path', { value: Object.freeze(path), enumerable: true });
  Object.defineProperty(window, 'hostBridge', { value: hostBridge, enumerable: true });
})();
