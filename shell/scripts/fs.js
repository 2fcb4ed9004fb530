// The fs namespace: whole-file text reads and writes, existence tests and folder creation.
(() => {
  const bridge = window.hostBridge;
  if (!bridge) return;
  const invoke = bridge.core.invoke;

  const fs = Object.freeze({
    readTextFile: (path, options = {}) => invoke('plugin:fs|read_text_file', { path, options }),
    writeTextFile: (path, data, options = {}) =>
      invoke('plugin:fs|write_text_file', { path, data, options }),
    exists: (path, options = {}) => invoke('plugin:fs|exists', { path, options }),
    mkdir: (path, options = {}) => invoke('plugin:fs|mkdir', { path, options }),
  });
  Object.defineProperty(bridge, 'fs', { value: fs, enumerable: true });
})();
