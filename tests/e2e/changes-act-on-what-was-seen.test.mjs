// A change acts on the list the user saw when making it: the storage process dying while a save
// waits for its read of passwords.json drops no entry that was saved before, and deletes made
// while the start-up check runs remove the entries their dialogs named. Each case ends with a
// restart that finds every entry the user was told is saved in the cards, local storage and
// passwords.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';

import { Desktop } from './support/harness.mjs';
import { cardNames, mirroredServices, restartAndFind, storedAccounts } from './support/account-page.mjs';
import { canServeFiles, serveFile } from './support/held-file.mjs';
import {
  ESCAPE, cardControl, mirrorFile, pressKey, readMirror, saveEntry, shownNotices, storageProcessOf,
} from './support/mirror-files.mjs';
import { click, isShown, textOf, waitForShown, waitUntil } from './support/user.mjs';

// The host gives up a file call after this long; a read held longer fails in the page.
const HOST_CALL_BOUND_MS = 10000;

// Keeps every text the toast shows in window.toastLog, with the moment it showed: the toast goes
// away after 2 s, and the page outlives a WebDriver session.
function recordToasts(app) {
  return app.session.execute(`
    if (!window.toastLog) {
      window.toastLog = [];
      const toast = document.getElementById('toast');
      const note = () => {
        if (!toast.classList.contains('hidden')) window.toastLog.push({ text: toast.textContent, at: performance.now() });
      };
      new MutationObserver(note).observe(toast, { attributes: true, childList: true, characterData: true, subtree: true });
    }
    return null;
  `);
}

const toastsSince = (app, since) => app.session.execute(
  'return (window.toastLog || []).filter((entry) => entry.at >= arguments[0]).map((entry) => entry.text);', since);

// The web view commits what the page stores about half a second after it was stored, so a
// storage process killed within that time takes the stored list back to what it was before. The
// editor is worked from a script here, at once, so that P1 and P2 are still uncommitted when X
// is submitted: each entry goes in through "新規登録", the editor's fields and its "保存", and
// waits for its "保存しました" unless it is the last and `waitForLast` is false. Answers the page's
// clock when the last "保存" was pressed.
const ENTER_AT_ONCE = `
  const done = arguments[arguments.length - 1];
  const [services, waitForLast] = arguments;
  const toast = document.getElementById('toast');
  const saved = () => !toast.classList.contains('hidden') && toast.textContent === '保存しました';
  let pressedAt = 0;
  (async () => {
    for (const [position, service] of services.entries()) {
      toast.classList.add('hidden');
      document.querySelector('header button[onclick="openModal()"]').click();
      document.getElementById('fService').value = service;
      document.getElementById('fId').value = service + '-id';
      document.getElementById('fPass').value = service + '-pw';
      pressedAt = performance.now();
      document.querySelector('#modal button[type="submit"]').click();
      if (position < services.length - 1 || waitForLast) {
        while (!saved()) await new Promise((resolve) => setTimeout(resolve, 2));
      }
    }
    done(pressedAt);
  })();
`;

// One run: P1 and P2 saved, X submitted and the storage process killed `delayMs` after the press,
// then Y saved and the program started again.
async function killAfterSubmit(t, delayMs, run) {
  const desktop = await Desktop.create();
  try {
    const { program, attach } = await desktop.startAttachable();
    let app = await attach();
    const network = storageProcessOf(desktop, app.pid);
    await recordToasts(app);
    await app.session.executeAsync(ENTER_AT_ONCE, ['P1', 'P2'], true);
    assert.deepEqual(mirroredServices(desktop), ['P1', 'P2'], 'P1 and P2 reached passwords.json');
    const pressedAt = await app.session.executeAsync(ENTER_AT_ONCE, ['X'], false);
    const clicked = performance.now();
    if (delayMs > 0) await sleep(delayMs);
    process.kill(network.pid, 'SIGKILL');
    const killedAfter = performance.now() - clicked;

    // Its death ends the WebDriver session; the page goes on.
    app = await attach();
    assert.equal(await app.session.execute('return Array.isArray(window.toastLog);'), true,
      'the page that took X goes on after the storage process died');
    // X's save has ended once the editor closed, or stayed open under a notice.
    const outcome = await waitUntil(async () => {
      if (!(await isShown(app, 'modal'))) return 'closed';
      return (await shownNotices(app)).length > 0 ? 'refused' : null;
    }, 'the end of X\'s save', 30000);
    const xSaved = (await toastsSince(app, pressedAt)).includes('保存しました');
    t.diagnostic(`run ${run}: killed ${killedAfter.toFixed(1)} ms after the press (asked ${delayMs}); X ${
      xSaved ? 'saved' : outcome}; notices ${JSON.stringify(await shownNotices(app))}; local storage ${
      await storedAccounts(app)}`);
    assert.equal(outcome === 'closed', xSaved, 'the editor closes exactly when X was told saved');
    const told = ['P1', 'P2', ...(xSaved ? ['X'] : [])];
    assert.deepEqual(mirroredServices(desktop), told, `run ${run}: passwords.json after X`);
    if (!xSaved) await click(app, '#modal button[onclick="closeModal()"]');

    await saveEntry(app, 'Y');
    const names = [...told, 'Y'];
    assert.deepEqual(await cardNames(app), names, `run ${run}: the cards after Y`);
    assert.deepEqual(mirroredServices(desktop), names, `run ${run}: passwords.json after Y`);
    process.kill(app.pid, 'SIGTERM');
    const ended = await program.exited;
    assert.equal(ended.code, 0, ended.stderr);
    await app.waitForExit();
    await app.session.delete().catch(() => {});
    await restartAndFind(desktop, names);
  } finally {
    await desktop.stop();
  }
}

test('the storage process killed right after 保存 drops no entry that reached passwords.json', async (t) => {
  for (const delayMs of [0, 10, 25]) {
    await t.test(`killed ${delayMs} ms after the press`, async (t) => {
      for (let run = 1; run <= 3; run++) await killAfterSubmit(t, delayMs, run);
    });
  }
});

// Opens the delete confirmation on the card named `service` and presses 削除.
async function deleteByName(app, service) {
  const button = await cardControl(app, service, 'button.icon-delete');
  assert.ok(button, `a card named ${service}: ${JSON.stringify(await cardNames(app))}`);
  await app.session.click(button);
  await waitForShown(app, 'delConfirm');
  assert.equal(await textOf(app, 'delName'), service, 'the dialog names the card pressed');
  await click(app, '#btnConfirmDelete');
}

test('two deletes made while the start-up check runs remove the entries their dialogs named',
  { skip: !canServeFiles() && 'serving passwords.json through FUSE needs root and /dev/fuse' }, async (t) => {
    const desktop = await Desktop.create();
    let served = null;
    t.after(async () => {
      await served?.stop();
      await desktop.stop();
    });
    let app = await desktop.launch();
    for (const service of ['A', 'B', 'C', 'D', 'E']) await saveEntry(app, service);
    await app.close();

    // The start-up check's read of passwords.json waits until the test lets it go.
    served = await serveFile(mirrorFile(desktop), readMirror(desktop), { hold: true });
    app = await desktop.launch();
    await served.heldRead(20000);
    await deleteByName(app, 'C');
    await pressKey(app, ESCAPE);
    await waitForShown(app, 'delConfirm', false);
    await deleteByName(app, 'D');
    const heldFor = await served.release();
    t.diagnostic(`the start-up check's read was held ${heldFor} ms`);
    assert.ok(heldFor < HOST_CALL_BOUND_MS - 1000, `the read was held ${heldFor} ms, near the host's bound`);

    // The second dialog closes once its delete is done; each delete rewrites passwords.json.
    await waitUntil(async () => !(await isShown(app, 'delConfirm')), 'the second dialog closed', 30000);
    await waitUntil(() => mirroredServices(desktop).length <= 3, 'two deletes in passwords.json', 20000)
      .catch(() => {}); // the list it holds is checked next
    assert.deepEqual(mirroredServices(desktop), ['A', 'B', 'E'], 'passwords.json');
    assert.deepEqual(await cardNames(app), ['A', 'B', 'E'], 'the cards');
    assert.deepEqual(JSON.parse(await storedAccounts(app)).map((r) => r.service), ['A', 'B', 'E'], 'local storage');
    assert.deepEqual(await shownNotices(app), []);
    await app.close();
    assert.equal(await restartAndFind(desktop, ['A', 'B', 'E']), null);
  });
