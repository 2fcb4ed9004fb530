// The opener namespace. A click on a link to another origin is handed to the opener service
// instead of navigating the window away from the application.
(() => {
  const bridge = window.hostBridge;
  if (!bridge) return;
  const invoke = bridge.core.invoke;

  const opener = Object.freeze({
    openUrl: (url, openWith) =>
      invoke('plugin:opener|open_url', openWith === undefined ? { url } : { url, with: openWith }),
  });
  Object.defineProperty(bridge, 'opener', { value: opener, enumerable: true });

  document.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    const url = new URL(link.href, location.href);
    if (url.origin === location.origin || !/^(https?|mailto|tel):$/.test(url.protocol)) return;
    event.preventDefault();
    opener.openUrl(url.href).catch((error) => console.error(error));
  });
})();
