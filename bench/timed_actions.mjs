// What a user does in the account list, each timed in the page from its input event to the next
// frame drawn after it: a reload, a click on a card or header control, a new entry and an edit
// saved through the editor, a delete, and a drag with the real mouse. Every action checks that it
// did what it should, so a failed round throws instead of passing for a figure.
//
// Besides the total, each timing tells where the time went: the page's own handlers (script),
// the Tailwind runtime's rescans of the document (it marks them with performance.measure as
// "Build #n (...)"; "Build utilities" means it rebuilt its style sheet), the Lucide icon
// drawing, and for a click the style and layout that its change forced.
import { setTimeout as sleep } from 'node:timers/promises';

import { revealButton } from '../tests/e2e/support/account-page.mjs';
import { centreOf, dragWithMouse, waitForPage } from '../tests/e2e/support/user.mjs';
import { NEXT_FRAME, inPage, mirroredRecords, waitForDialogInPlace } from './page_bench_session.mjs';

// The longest one action may take before its round counts as failed.
const ACTION_LIMIT_MS = 300_000;
const SAVED_TEXT = '保存しました';

export const CONTROLS = {
  newEntry: 'header button[onclick="openModal()"]',
  settings: 'header button[onclick="openSettings()"]',
  submit: '#modal button[type="submit"]',
  confirmDelete: '#btnConfirmDelete',
  cardName: (index) => `#card-${index} span.font-bold`,
  cardEdit: (index) => `#card-${index} button.icon-edit`,
  cardDelete: (index) => `#card-${index} button.icon-delete`,
  cardHandle: (index) => `#card-${index} .cursor-grab`,
  reveal: revealButton,
};

// Installed in the page once per load (it runs there, not here): the icon drawing is counted
// by wrapping lucide.createIcons, and armed timings wait for their click or drag.
function pageInstruments() {
  if (window.bench) return;
  const bench = { iconMs: 0, pending: null };
  window.bench = bench;
  const createIcons = window.lucide.createIcons;
  window.lucide.createIcons = (...options) => {
    const start = performance.now();
    try {
      return createIcons.apply(window.lucide, options);
    } finally {
      bench.iconMs += performance.now() - start;
    }
  };
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const tailwindSince = (since, until = Infinity) => {
    let ms = 0;
    let rebuilds = 0;
    for (const entry of performance.getEntriesByType('measure')) {
      if (entry.startTime < since || entry.startTime > until) continue;
      if (/^Build #\d+ \(/.test(entry.name)) ms += entry.duration;
      if (entry.name === 'Build utilities') rebuilds++;
    }
    return { tailwind: ms, rebuilds };
  };
  // An event's time is when the input arrived; a timestamp off the page's clock falls back to
  // the moment the page saw the event.
  const eventTime = (event) => {
    const seen = performance.now();
    return event.timeStamp > 0 && event.timeStamp <= seen + 1 && event.timeStamp > seen - 60000 ? event.timeStamp : seen;
  };
  const hidden = (id) => document.getElementById(id).classList.contains('hidden');
  const list = document.getElementById('list');
  const toast = document.getElementById('toast');
  // What ends a click's action: its dispatch, or a dialog closed over a list of so many cards.
  const finished = {
    dispatch: () => true,
    editorClosed: (cards) => hidden('modal') && list.children.length === cards,
    deleteClosed: (cards) => hidden('delConfirm') && list.children.length === cards,
  };
  const dialogs = [document.getElementById('modal'), document.getElementById('delConfirm')];
  const withLimit = (promise, what) => Promise.race([promise, new Promise((_, reject) =>
    setTimeout(() => reject(new Error(`${what}: not done within ${bench.limitMs} ms`)), bench.limitMs))]);
  // Resolves with the moment (after `start`) the toast shows "保存しました".
  const savedToast = () => new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!toast.classList.contains('hidden') && toast.textContent === '保存しました') {
        observer.disconnect();
        resolve(performance.now());
      }
    });
    observer.observe(toast, { attributes: true, childList: true, characterData: true, subtree: true });
  });

  // The next click on an element matching `selector`, until `until` holds and the next frame.
  bench.armClick = (selector, until, cards) => {
    const icons = bench.iconMs;
    const saved = until === 'dispatch' ? null : savedToast();
    bench.clicked = false;
    bench.pending = withLimit(new Promise((resolve) => {
      const onClick = (event) => {
        if (!(event.target instanceof Element) || !event.target.closest(selector)) return;
        window.removeEventListener('click', onClick, true);
        bench.clicked = true;
        const start = eventTime(event);
        // Added now, this runs after the page's own handlers of the same click.
        window.addEventListener('click', async () => {
          const dispatched = performance.now();
          void document.body.offsetHeight;
          const laidOut = performance.now();
          if (!finished[until](cards)) {
            await new Promise((done) => {
              const observer = new MutationObserver(() => {
                if (finished[until](cards)) {
                  observer.disconnect();
                  done();
                }
              });
              for (const dialog of dialogs) observer.observe(dialog, { attributes: true, attributeFilter: ['class'] });
            });
          }
          const doneAt = performance.now();
          await nextFrame();
          const framed = performance.now();
          const toastAt = saved === null ? null : await saved;
          resolve({
            script: dispatched - start,
            layout: laidOut - dispatched,
            done: doneAt - start,
            frame: framed - start,
            toast: toastAt === null ? null : toastAt - start,
            tailwindBeforeToast: toastAt === null ? null : tailwindSince(start, toastAt).tailwind,
            icons: bench.iconMs - icons,
            ...tailwindSince(start),
          });
        }, { once: true });
      };
      window.addEventListener('click', onClick, true);
    }), `a click on ${selector}`);
  };

  // The next drag: from the move that puts the dragged card in another's place to the next frame,
  // and from the release to the next frame and to the "保存しました" of the stored order.
  bench.armDrag = () => {
    const icons = bench.iconMs;
    let lastMove = 0;
    let pressedAt = 0;
    let hasMoved = false;
    const onMove = (event) => { lastMove = eventTime(event); };
    window.addEventListener('mousemove', onMove, true);
    window.addEventListener('mousedown', (event) => { pressedAt = eventTime(event); }, { capture: true, once: true });
    const moved = new Promise((resolve) => {
      const observer = new MutationObserver(async () => {
        observer.disconnect();
        hasMoved = true;
        const start = lastMove;
        const doneAt = performance.now();
        await nextFrame();
        resolve({ script: doneAt - start, frame: performance.now() - start, ...tailwindSince(start) });
      });
      observer.observe(list, { childList: true });
    });
    const released = new Promise((resolve, reject) => {
      window.addEventListener('mouseup', (event) => {
        window.removeEventListener('mousemove', onMove, true);
        if (!hasMoved) {
          reject(new Error('the dragged card took no other card\'s place'));
          return;
        }
        const start = eventTime(event);
        const saved = savedToast();
        window.addEventListener('mouseup', async () => {
          const dispatched = performance.now();
          await nextFrame();
          const framed = performance.now();
          const toastAt = await saved;
          resolve({ start, script: dispatched - start, frame: framed - start, toast: toastAt - start });
        }, { once: true });
      }, { capture: true, once: true });
    });
    bench.pending = withLimit(Promise.all([moved, released]).then(([move, release]) => ({
      pressedAt, move, release, icons: bench.iconMs - icons, ...tailwindSince(pressedAt),
    })), 'a drag');
  };
}

async function arm(app, method, ...args) {
  await inPage(app, `
    (${pageInstruments})();
    window.bench.limitMs = ${ACTION_LIMIT_MS};
    window.bench.${method}(...args);
  `, ...args);
}

const armedResult = (app) => inPage(app, 'return await window.bench.pending;');

async function click(app, selector) {
  await app.session.click(await app.session.find(selector));
}

// A click through WebDriver on `selector`, timed until `until` (see `finished` above).
export async function timedClick(app, selector, until = 'dispatch', cards = 0) {
  await arm(app, 'armClick', selector, until, cards);
  await click(app, selector);
  // A click that landed elsewhere fails its round at once.
  await waitForPage(app, 'return window.bench.clicked;', `the click on ${selector} reaching it`, 10000);
  return armedResult(app);
}

// location.reload(), until the page has started again with `cards` cards and drawn the next
// frame. Answers the total and, from the reload, when the first draw ended (DOMContentLoaded),
// the first paint, the second draw of the start-up, and the Tailwind rescans since the load.
export async function timedReload(app, cards, version) {
  const origin = await app.session.execute(`
    setTimeout(() => {
      sessionStorage.setItem('benchReloadAt', String(performance.timeOrigin + performance.now()));
      location.reload();
    }, 0);
    return performance.timeOrigin;
  `);
  const deadline = Date.now() + ACTION_LIMIT_MS;
  for (;;) {
    // While the page is away, the driver may refuse scripts; they are tried again.
    const result = await inPage(app, `
      const [origin, cards, version] = args;
      if (performance.timeOrigin <= origin) return null;
      const list = document.getElementById('list');
      const started = () => list.children.length === cards &&
        document.querySelector('.app-version-text')?.textContent === version;
      while (!started()) await new Promise((r) => setTimeout(r, 5));
      const seen = performance.now();
      ${NEXT_FRAME}
      const framed = performance.now();
      const reloadAt = Number(sessionStorage.getItem('benchReloadAt')) - performance.timeOrigin;
      const navigation = performance.getEntriesByType('navigation')[0];
      const paint = performance.getEntriesByType('paint').find((entry) => entry.name === 'first-contentful-paint');
      let tailwind = 0;
      for (const entry of performance.getEntriesByType('measure')) {
        if (/^Build #\\d+ \\(/.test(entry.name)) tailwind += entry.duration;
      }
      return { frame: framed - reloadAt, firstDraw: navigation.domContentLoadedEventEnd - reloadAt,
               firstPaint: paint ? paint.startTime - reloadAt : null, done: seen - reloadAt, tailwind };
    `, origin, cards, version).catch((error) => {
      if (Date.now() > deadline) throw error;
      return null;
    });
    if (result) return result;
    if (Date.now() > deadline) throw new Error(`the reload did not end within ${ACTION_LIMIT_MS} ms`);
    await sleep(50);
  }
}

// Unfolds card 0 and reveals its password (each a timed click), opens the settings (timed), then
// puts everything back as it was.
export async function timedCardClicks(app) {
  const unfold = await timedClick(app, CONTROLS.cardName(0));
  // The detail grows into place before its buttons can be hit.
  await waitForPage(app, "return getComputedStyle(document.getElementById('wrap-0')).opacity === '1'", 'card 0 unfolded', ACTION_LIMIT_MS);
  const reveal = await timedClick(app, CONTROLS.reveal(0));
  const shown = await app.session.execute("return document.getElementById('pass-text-0').textContent;");
  if (shown === '••••••••') throw new Error('the password of card 0 was not revealed');
  await click(app, CONTROLS.reveal(0));
  await click(app, CONTROLS.cardName(0));
  await waitForPage(app, "return getComputedStyle(document.getElementById('wrap-0')).opacity === '0'", 'card 0 folded', ACTION_LIMIT_MS);
  const settings = await timedClick(app, CONTROLS.settings);
  if (await app.session.execute("return document.getElementById('settingsModal').classList.contains('hidden');")) {
    throw new Error('the settings did not open');
  }
  await app.session.execute('window.closeSettings(); return null;');
  return { unfold, reveal, settings };
}

// "新規登録", three fields typed through WebDriver, "保存": until the editor is closed and the list
// redrawn with one card more. Checks passwords.json holds the new entry.
export async function timedSave(desktop, app, cards, name) {
  await click(app, CONTROLS.newEntry);
  await waitForDialogInPlace(app, 'modal');
  await app.session.sendKeys(await app.session.find('#fService'), name);
  await app.session.sendKeys(await app.session.find('#fId'), 'bench@example.com');
  await app.session.sendKeys(await app.session.find('#fPass'), 'benchPassword1');
  const timing = await timedClick(app, CONTROLS.submit, 'editorClosed', cards + 1);
  const onDisk = mirroredRecords(desktop);
  if (onDisk.length !== cards + 1 || onDisk.at(-1).service !== name) {
    throw new Error(`passwords.json holds ${onDisk.length} records ending with ${onDisk.at(-1)?.service}, expected ${cards + 1} ending with ${name}`);
  }
  return timing;
}

// The first card's edit button, `addedText` typed at the end of its memo, "保存": until the editor
// is closed over a list of as many cards. Checks passwords.json holds the changed memo there.
export async function timedEdit(desktop, app, cards, addedText) {
  const before = mirroredRecords(desktop)[0];
  await click(app, CONTROLS.cardEdit(0));
  await waitForDialogInPlace(app, 'modal');
  const editing = await app.session.execute("return document.getElementById('fService').value;");
  if (editing !== before.service) throw new Error(`the editor holds ${editing}, not the first card's ${before.service}`);
  await app.session.sendKeys(await app.session.find('#fMemo'), addedText);
  const timing = await timedClick(app, CONTROLS.submit, 'editorClosed', cards);
  const onDisk = mirroredRecords(desktop);
  if (onDisk.length !== cards || onDisk[0].service !== before.service || onDisk[0].memo !== before.memo + addedText) {
    throw new Error(`passwords.json holds ${onDisk.length} records, the first ${onDisk[0]?.service} with memo ${JSON.stringify(onDisk[0]?.memo)}; ` +
      `expected ${cards}, the first ${before.service} with memo ${JSON.stringify(before.memo + addedText)}`);
  }
  return timing;
}

// The first card's delete button, then "削除": until the confirmation is closed and the list
// redrawn with one card less. Checks passwords.json lost that card's record.
export async function timedDelete(desktop, app, cards) {
  const name = await app.session.execute("return document.querySelector('#card-0 span.font-bold').textContent;");
  await click(app, CONTROLS.cardDelete(0));
  await waitForDialogInPlace(app, 'delConfirm');
  const timing = await timedClick(app, CONTROLS.confirmDelete, 'deleteClosed', cards - 1);
  const onDisk = mirroredRecords(desktop);
  if (onDisk.length !== cards - 1 || onDisk[0]?.service === name) {
    throw new Error(`passwords.json holds ${onDisk.length} records starting with ${onDisk[0]?.service} after deleting ${name}`);
  }
  return timing;
}

const cardNamesScript = "return [...document.querySelectorAll('#list > .list-card')].slice(0, 2).map((card) => card.querySelector('span.font-bold').textContent);";

// Card 0's handle pressed with the real mouse (xdotool), moved onto card 1 and released: the two
// change places. Checks the cards and passwords.json show the new order.
export async function timedDrag(desktop, app) {
  const window = await app.window();
  const [first, second] = await app.session.execute(cardNamesScript);
  const handle = await centreOf(app, CONTROLS.cardHandle(0));
  const target = await centreOf(app, '#card-1');
  await arm(app, 'armDrag');
  await dragWithMouse(desktop, window, handle, [target]);
  const timing = await armedResult(app);
  // The pointer leaves the cards, so that no hover stays on one.
  await desktop.xdotool('mousemove', '--window', window, '1', '1');
  const order = await app.session.execute(cardNamesScript);
  const onDisk = mirroredRecords(desktop).slice(0, 2).map((record) => record.service);
  if (order.join() !== [second, first].join() || onDisk.join() !== order.join()) {
    throw new Error(`after the drag the cards begin ${order}, passwords.json ${onDisk}; expected ${second},${first}`);
  }
  return timing;
}
