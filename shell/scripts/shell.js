// The shell namespace: opens an address with the system's default handler.
(() => {
  const bridge = window.hostBridge;
  if (!bridge) return;
  const invoke = bridge.core.invoke;

  const shell = Object.freeze({
    open: (path, openWith) =>
      invoke('plugin:shell|open', openWith === undefined ? { path } : { path, with: openWith }),
  });
  Object.defineProperty(bridge, 'shell', { value: shell, enumerable: true });
})();
