// Ending the program never cuts a save short: a close or a shutdown signal right after a save
// waits for the whole chain of calls that the save makes (the mirror write comes last), and a
// logout that signals every process of the program ends it cleanly with the mirror written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop, processesOfRun } from './support/harness.mjs';
import { fillEditor, storedAccounts, toastText } from './support/account-page.mjs';
import { click, waitForPage, waitForPageIdle, waitUntil } from './support/user.mjs';

function mirrored(desktop) {
  const file = join(desktop.folders.documents, 'passwords.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

// A list of the given length, stored and drawn, with the page's start-up work done (its check
// of the list against passwords.json), so that what follows is a save alone. The list is stored
// behind the page's back, so the page that is there must have finished its own start-up first:
// a check still under way would find local storage changed and put back the list it had.
async function startWithList(app, length) {
  if (length === 0) return;
  await waitForPageIdle(app);
  await app.session.execute(`
    const records = Array.from({ length: arguments[0] },
      (_, i) => ({ service: 'service ' + i, id: 'user' + i, pass: '', memo: 'memo ' + i }));
    localStorage.setItem('accounts', JSON.stringify(records));
    setTimeout(() => location.reload(), 0);
    return null;
  `, length);
  await waitForPage(app, `return document.readyState === 'complete' && typeof hostBridge === 'object'
    && document.querySelectorAll('#list > .list-card').length === ${length}`,
  `${length} cards drawn`, 60000);
  await waitForPageIdle(app);
}

// Starts saving a new entry through the editor, in the page's next task, and answers at once, so
// that a close that follows finds the save still storing the list. Here storing the list and
// making the mirror's text take 1.5 s each (standing for a large list on a busy machine), so the
// save's calls, the mirror write last, come well after the close has begun. The fields are
// filled by script: typing into a page of 5,000 cards is slow, and the save is what matters.
async function beginSave(app, service) {
  await app.session.execute(`
    const busy = () => { for (const until = performance.now() + 1500; performance.now() < until;); };
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key === 'accounts') busy();
      return setItem.call(this, key, value);
    };
    const stringify = JSON.stringify;
    JSON.stringify = function (value, replacer, space) {
      if (space) busy();
      return stringify.call(this, value, replacer, space);
    };
    window.openModal();
    document.getElementById('fService').value = arguments[0];
    document.getElementById('fId').value = 'last';
    document.getElementById('fPass').value = 'final-9';
    setTimeout(() => document.querySelector('#modal button[type="submit"]').click(), 0);
    return null;
  `, service);
}

async function assertKept(desktop, service, length) {
  const mirror = mirrored(desktop);
  assert.equal(mirror?.length, length, 'the mirror holds the whole list');
  assert.equal(mirror.at(-1).service, service, 'the mirror holds the last change');
  const again = await desktop.launch();
  const stored = JSON.parse(await storedAccounts(again));
  assert.equal(stored.length, length, 'local storage holds the whole list after a restart');
  assert.equal(stored.at(-1).service, service);
  await again.close();
}

for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(`${signal} right after a save closes the program once the save is done`, async (t) => {
    const desktop = await Desktop.create();
    t.after(() => desktop.stop());
    const { program, attach } = await desktop.startAttachable();
    const app = await attach();
    await beginSave(app, `${signal} 直前`);
    process.kill(app.pid, signal);
    const ended = await program.exited;
    assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null },
      ended.stderr);
    await app.waitForExit();
    await app.session.delete().catch(() => {});
    await assertKept(desktop, `${signal} 直前`, 1);
  });
}

test('a close of the window right after a save of 5,000 records waits for the whole save',
  async (t) => {
    const desktop = await Desktop.create({ windowManager: true });
    t.after(() => desktop.stop());
    const app = await desktop.launch();
    await app.session.setScriptTimeout(60000);
    await startWithList(app, 5000);
    await beginSave(app, '閉じる直前');
    await app.closeWindow();
    await assertKept(desktop, '閉じる直前', 5001);
  });

// A logout, a shutdown, an out-of-memory kill: every process of the program is signalled at
// once, the page's among them. The program still runs its close and ends.
test('a save followed by SIGTERM to every process of the program ends it with the mirror written',
  async (t) => {
    const desktop = await Desktop.create();
    t.after(() => desktop.stop());
    const { program, attach } = await desktop.startAttachable();
    const app = await attach();
    await click(app, 'header button[onclick="openModal()"]');
    await fillEditor(app, { service: 'ログアウト直前', id: 'shutdown', password: 'bye-1' });
    await click(app, '#modal button[type="submit"]');
    await waitUntil(async () => (await toastText(app)) === '保存しました', 'the toast');
    const ours = processesOfRun(desktop.runId)
      .filter((p) => p.pid === app.pid || /^WebKit(WebPro|NetworkPr)/.test(p.name));
    assert.ok(ours.length >= 3, `the program and its page and network processes: ${ours.map((p) => p.name)}`);
    for (const { pid } of ours) process.kill(pid, 'SIGTERM');
    const ended = await program.exited;
    assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null },
      ended.stderr);
    assert.doesNotMatch(ended.stderr, /page's process ended/, 'a logout is no crash to tell');
    assert.equal(mirrored(desktop)?.at(-1)?.service, 'ログアウト直前');
    await app.waitForExit();
  });
