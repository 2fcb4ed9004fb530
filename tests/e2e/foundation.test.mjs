// The program's foundation as a user's test sees it: the window, the page served from the
// program's own assets, the bridge to the host, and local storage that survives a close.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop } from './support/harness.mjs';

const pageDist = process.env.NORRIVANE_PAGE_DIST;

// Window and page checks share one desktop and one running program.
let desktop;
let app;

before(async () => {
  desktop = await Desktop.create();
  app = await desktop.launch();
});

after(async () => {
  await desktop?.stop();
});

async function windowGeometry() {
  const text = await desktop.xdotool('getwindowgeometry', await app.window());
  const [, width, height] = text.match(/Geometry: (\d+)x(\d+)/);
  return { width: Number(width), height: Number(height) };
}

test('the window opens titled Norrivane at 800 x 600', async () => {
  const window = await app.window();
  assert.match(await desktop.xprop('-id', window, 'WM_NAME'), /"Norrivane"/);
  assert.deepEqual(await windowGeometry(), { width: 800, height: 600 });
});

test('the window resizes between 450 x 500 and 1000 x 900 and no further', async () => {
  const window = await app.window();
  const hints = await desktop.xprop('-id', window, 'WM_NORMAL_HINTS');
  assert.match(hints, /minimum size: 450 by 500/);
  assert.match(hints, /maximum size: 1000 by 900/);

  const cases = [
    { asked: [300, 300], got: { width: 450, height: 500 } },
    { asked: [2000, 2000], got: { width: 1000, height: 900 } },
    { asked: [700, 650], got: { width: 700, height: 650 } },
  ];
  for (const { asked, got } of cases) {
    await desktop.xdotool('windowsize', '--sync', window, String(asked[0]), String(asked[1]))
      .catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await windowGeometry(), got, `asked for ${asked.join(' x ')}`);
  }
});

test('the page comes from the embedded assets of the application origin', async () => {
  const facts = await app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const main = await fetch('/main.js');
      const fallback = await fetch('/settings');
      const encoded = await fetch('/main%2Ejs');
      done({
        href: location.href,
        secure: isSecureContext,
        mainType: main.headers.get('content-type'),
        allowOrigin: main.headers.get('access-control-allow-origin'),
        policy: main.headers.get('content-security-policy'),
        main: await main.text(),
        encodedSame: (await encoded.text()) === (await (await fetch('/main.js')).text()),
        fallbackType: fallback.headers.get('content-type'),
        fallbackIsDocument: (await fallback.text()).includes('<html'),
        storage: (() => { localStorage.setItem('probe', '1'); return localStorage.getItem('probe'); })(),
      });
    })().catch((error) => done({ error: String(error) }));
  `);
  assert.equal(facts.error, undefined);
  assert.equal(facts.href, 'norrivane://app.localhost/');
  assert.equal(facts.secure, true);
  assert.match(facts.mainType, /^text\/javascript/);
  assert.equal(facts.allowOrigin, 'norrivane://app.localhost');
  assert.equal(facts.policy, null);
  if (pageDist) assert.equal(facts.main, readFileSync(join(pageDist, 'main.js'), 'utf8'));
  assert.equal(facts.encodedSame, true);
  assert.match(facts.fallbackType, /^text\/html/);
  assert.equal(facts.fallbackIsDocument, true);
  assert.equal(facts.storage, '1');
});

test('hostBridge and its namespaces exist before the page module runs', async () => {
  const facts = await app.session.execute(`
    const before = hostBridge.core;
    try { hostBridge.core = null; } catch {}
    return {
      namespaces: ['core', 'dialog', 'fs', 'path', 'shell'].filter((n) => typeof hostBridge[n] === 'object'),
      readOnly: hostBridge.core === before,
      versions: [...document.querySelectorAll('.app-version-text')].map((e) => e.textContent.trim()),
    };
  `);
  assert.deepEqual(facts.namespaces, ['core', 'dialog', 'fs', 'path', 'shell']);
  assert.equal(facts.readOnly, true);
  // The module script asked the host for the version while it started.
  assert.ok(facts.versions.length > 0);
  for (const text of facts.versions) assert.match(text, /1\.2\.0/);
});

test('get_app_version answers 1.2.0 through the real bridge, whatever the arguments', async () => {
  assert.deepEqual(await app.invoke('get_app_version'), { value: '1.2.0' });
  assert.deepEqual(await app.invoke('get_app_version', { any: [1, 2] }), { value: '1.2.0' });
});

test('an application command that is not handled is rejected with its exact name', async () => {
  for (const name of ['get_app_versionX', 'GET_APP_VERSION', 'get_app_version ', '']) {
    assert.deepEqual(await app.invoke(name), { error: `Command ${name} not found` });
  }
});

test('a service command without a grant is refused by the ACL', async () => {
  assert.deepEqual(await app.invoke('plugin:opener|open_url', { url: 'https://example.com' }),
    { error: 'Command plugin:opener|open_url not allowed by ACL' });
});

test('malformed calls are rejected with a clear error and the host keeps running', async () => {
  // Raw messages, as a page that bypasses hostBridge.core.invoke would post them.
  const raw = (message) => app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const message = arguments[0] === 'oversized' ? 'x'.repeat(64 * 1024 * 1024 + 1) : arguments[0];
    window.webkit.messageHandlers.norrivaneBridge.postMessage(message).then(
      (value) => done({ value }), (error) => done({ error: String(error && error.message) }));
  `, message);
  await app.session.setScriptTimeout(60000);
  const cases = [
    { message: 'not json {', error: /not JSON/ },
    { message: '[1, 2]', error: /not a JSON object/ },
    { message: '{"args": {}}', error: /"cmd" must be a string/ },
    { message: '{"cmd": 7, "args": {}}', error: /"cmd" must be a string/ },
    { message: '{"cmd": "get_app_version"}', error: /"args" must be an object/ },
    { message: '{"cmd": "get_app_version", "args": "x"}', error: /"args" must be an object/ },
    { message: { cmd: 'get_app_version', args: {} }, error: /not a JSON text/ },
    { message: 'oversized', error: /more than the limit/ },
  ];
  for (const { message, error } of cases) {
    const answer = await raw(message);
    const shown = JSON.stringify(message).slice(0, 60);
    assert.equal(answer.value, undefined, `message ${shown} was answered as a success`);
    assert.match(answer.error, error, `message ${shown}`);
  }
  assert.match((await app.invoke(42)).error, /"cmd" must be a string/);
  assert.match((await app.invoke('get_app_version', 'x')).error, /"args" must be an object/);
  assert.deepEqual(await app.invoke('get_app_version'), { value: '1.2.0' });
});

test('the page never leaves the application origin and opens no second window', async () => {
  const facts = await app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const opened = window.open('https://example.com/', '_blank');
    const link = document.createElement('a');
    link.href = 'https://example.com/elsewhere';
    document.body.append(link);
    link.click();
    link.remove();
    const frame = document.createElement('iframe');
    frame.src = 'https://example.com/frame';
    document.body.append(frame);
    setTimeout(() => {
      let frameHref = null;
      try { frameHref = frame.contentWindow.location.href; } catch (error) { frameHref = 'cross-origin'; }
      frame.remove();
      done({ opened: opened === null, href: location.href, frameHref });
    }, 800);
  `);
  assert.equal(facts.opened, true);
  assert.equal(facts.href, 'norrivane://app.localhost/');
  assert.notEqual(facts.frameHref, 'cross-origin');
  await app.session.execute('location.href = "https://example.com/away"; return null;');
  await new Promise((resolve) => setTimeout(resolve, 800));
  assert.equal(await app.session.url(), 'norrivane://app.localhost/');
  assert.deepEqual(await desktop.windowsOf(app.pid).then((w) => w.length), 1);
});

// Local storage written immediately before a close is there after a restart: closed by the
// page itself in the same task as the writes (the tightest case), by the window manager as a user
// closes it, and by the end of the WebDriver session.
for (const close of ['page close', 'window manager close', 'session end']) {
  test(`local storage written just before a ${close} survives a restart`, async (t) => {
    const own = await Desktop.create({ windowManager: close === 'window manager close' });
    t.after(() => own.stop());
    const first = await own.launch();
    const stored = await first.session.execute(`
      const large = 'L'.repeat(4 * 1024 * 1024);
      localStorage.setItem('small', 'kept');
      localStorage.setItem('large', large);
      if (arguments[0]) window.close();
      return localStorage.getItem('large').length;
    `, close === 'page close').catch((error) => error);
    // A page that closes its window may lose the answer to this script; never the stored values.
    if (close !== 'page close') assert.equal(stored, 4 * 1024 * 1024);
    if (close === 'page close') {
      await first.waitForExit();
      await first.session.delete().catch(() => {});
    } else if (close === 'session end') {
      await first.close();
    } else {
      await first.closeWindow();
    }

    const second = await own.launch();
    const read = await second.session.execute(`
      const large = localStorage.getItem('large');
      return { small: localStorage.getItem('small'), large: large && large.length,
               sound: large !== null && /^L+$/.test(large) };
    `);
    assert.deepEqual(read, { small: 'kept', large: 4 * 1024 * 1024, sound: true });
    await second.close();
  });
}

// The shipped program, started the way a desktop starts it: no WebDriver, no argument.
test('the shipped program ends with code 0 when its window is closed', async (t) => {
  const binary = process.env.NORRIVANE_BINARY;
  if (!binary) return t.skip('NORRIVANE_BINARY is not set');
  const own = await Desktop.create({ windowManager: true });
  t.after(() => own.stop());
  const program = own.spawn(binary);
  let window;
  for (let tries = 0; tries < 200 && !window; tries++) {
    [window] = await own.windowsOf(program.child.pid);
    if (!window) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.ok(window, 'the window did not open');
  await own.xdotool('windowactivate', '--sync', window);
  await own.xdotool('key', '--clearmodifiers', 'alt+F4');
  const ended = await program.exited;
  assert.equal(ended.code, 0, ended.stderr);
});

test('without a display the program reports the failed build and ends with 101', async (t) => {
  const binary = process.env.NORRIVANE_BINARY;
  if (!binary) return t.skip('NORRIVANE_BINARY is not set');
  const own = await Desktop.create();
  t.after(() => own.stop());
  const program = own.spawn(binary, [], { DISPLAY: '', WAYLAND_DISPLAY: '' });
  const ended = await program.exited;
  assert.equal(ended.code, 101);
  assert.match(ended.stderr, /display/);
});
