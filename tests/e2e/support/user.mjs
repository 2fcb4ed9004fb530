// What a user does in the page, for end-to-end tests: click and type through WebDriver, move
// the real mouse with xdotool, and wait for what the screen then shows.
import { setTimeout as sleep } from 'node:timers/promises';

import { WebDriverError } from './webdriver.mjs';

// While the page is being loaded again (a reload the test started, a page process that came
// back), WebDriver finds no page to run a script in, or loses the one it was running; the page
// is back a moment later.
function pageIsAway(error) {
  return error instanceof WebDriverError && error.error === 'no such frame';
}

// Polls `probe` until it answers a truthy value; answers that value. A probe that meets the page
// away asks again, within the same deadline.
export async function waitUntil(probe, what, timeoutMs = 10000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    let away = null;
    try {
      last = await probe();
    } catch (error) {
      if (!pageIsAway(error)) throw error;
      away = error;
      last = undefined;
    }
    if (last) return last;
    if (Date.now() > deadline) {
      const seen = away ? away.message : JSON.stringify(last);
      throw new Error(`timed out waiting for ${what} (last: ${seen})`);
    }
    await sleep(intervalMs);
  }
}

// Polls a page script (a function body) until it answers a truthy value, across a reload.
export function waitForPage(app, script, what, timeoutMs = 10000) {
  return waitUntil(() => app.session.execute(script), what, timeoutMs);
}

// Waits until the page has no host call in flight across a task turn (what the window's close
// waits for): its start-up work, or a change under way, is done.
export function waitForPageIdle(app) {
  return app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    hostBridge.core.whenIdle().then(() => done(null));
  `);
}

export async function click(app, css) {
  await app.session.click(await app.session.find(css));
}

export async function typeInto(app, css, text) {
  await app.session.sendKeys(await app.session.find(css), text);
}

// Shown means present without the class `hidden`, the page's one way of hiding.
export function isShown(app, id) {
  return app.session.execute(`
    const element = document.getElementById(arguments[0]);
    return !!element && !element.classList.contains('hidden');
  `, id);
}

export async function waitForShown(app, id, shown = true) {
  await waitUntil(async () => (await isShown(app, id)) === shown, `#${id} ${shown ? 'shown' : 'hidden'}`);
}

export function textOf(app, id) {
  return app.session.execute('return document.getElementById(arguments[0]).textContent;', id);
}

// Keeps the text of every `alert` the page raises in window.alertTexts, while the native
// message box still appears: the box itself is invisible to WebDriver.
export function recordAlerts(app) {
  return app.session.execute(`
    if (!window.alertTexts) {
      window.alertTexts = [];
      const shown = window.alert;
      window.alert = (message) => { window.alertTexts.push(String(message)); shown(message); };
    }
    return null;
  `);
}

export function alertTexts(app) {
  return app.session.execute('return window.alertTexts || [];');
}

// The centre of an element in the page's own coordinates, which are the window's: the web
// view fills the window.
export async function centreOf(app, css) {
  const point = await app.session.execute(`
    const rect = document.querySelector(arguments[0]).getBoundingClientRect();
    return { x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2) };
  `, css);
  return point;
}

// Presses the left button at `from`, moves through `path` in small steps and releases at its
// last point, all with real pointer events on the window.
export async function dragWithMouse(desktop, window, from, path) {
  await desktop.xdotool('mousemove', '--window', window, String(from.x), String(from.y));
  await sleep(50);
  await desktop.xdotool('mousedown', '1');
  let at = from;
  for (const to of path) {
    for (let step = 1; step <= 5; step++) {
      const x = Math.round(at.x + ((to.x - at.x) * step) / 5);
      const y = Math.round(at.y + ((to.y - at.y) * step) / 5);
      await desktop.xdotool('mousemove', '--window', window, String(x), String(y));
      await sleep(30);
    }
    at = to;
    await sleep(150);
  }
  await desktop.xdotool('mouseup', '1');
}

// A real left click at a point of the window.
export async function clickWithMouse(desktop, window, point) {
  await desktop.xdotool('mousemove', '--window', window, String(point.x), String(point.y));
  await sleep(50);
  await desktop.xdotool('click', '1');
}

// Calls a hostBridge function as the page does, e.g. bridgeCall(app, 'fs.readTextFile', path):
// {value} when its promise resolves, {error: text} when it rejects.
export function bridgeCall(app, name, ...args) {
  return app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const [name, ...args] = Array.prototype.slice.call(arguments, 0, -1);
    const [area, fn] = name.split('.');
    Promise.resolve().then(() => hostBridge[area][fn](...args))
      .then((value) => done({ value: value === undefined ? null : value }),
            (error) => done({ error: error instanceof Error ? error.message : String(error) }));
  `, name, ...args);
}
