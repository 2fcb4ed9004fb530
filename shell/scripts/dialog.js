// The dialog namespace: open and save dialogs and message boxes. window.alert becomes a native
// message box that the page does not wait for, window.confirm a host confirmation.
(() => {
  const bridge = window.hostBridge;
  if (!bridge) return;
  const invoke = bridge.core.invoke;

  const messageArgs = (message, options) => {
    const opts = typeof options === 'string' ? { title: options } : options || {};
    return { message: String(message), title: opts.title, kind: opts.kind };
  };

  const dialog = Object.freeze({
    open: (options = {}) => invoke('plugin:dialog|open', { options }),
    save: (options = {}) => invoke('plugin:dialog|save', { options }),
    message: (message, options) => invoke('plugin:dialog|message', messageArgs(message, options)),
    confirm: (message, options) => invoke('plugin:dialog|confirm', messageArgs(message, options)),
  });
  Object.defineProperty(bridge, 'dialog', { value: dialog, enumerable: true });

  window.alert = (message) => {
    dialog.message(message === undefined ? '' : message).catch((error) => console.error(error));
  };
  window.confirm = (message) => dialog.confirm(message === undefined ? '' : message);
})();
