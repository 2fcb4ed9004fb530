// passwords.json is settled by the text the program last wrote there: a change kept while the file
// could not be read stays through the next change and a restart, a file another writer put there
// between a change's read and its write is never overwritten, and a run killed right after
// "保存しました" leaves nothing to back up or warn about. Each case ends with a restart that finds
// every entry in the cards, local storage and passwords.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop, processesOfRun } from './support/harness.mjs';
import { cardNames, fillEditor, restartAndFind, toastText } from './support/account-page.mjs';
import { canServeFiles, serveFile } from './support/held-file.mjs';
import {
  backups, cardControl, mirrorFile, mirrorTextOf, readMirror, saveEntry, shownNotices, waitForNotice,
} from './support/mirror-files.mjs';
import { click, isShown, waitForShown, waitUntil } from './support/user.mjs';

const FUSE = { skip: !canServeFiles() && 'serving passwords.json through FUSE needs root and /dev/fuse' };
// Past the host's bound for one file call (10 s), a held read fails in the page.
const PAST_THE_HOST_BOUND_MS = 30000;

async function startDesktop(t, cleanUp = []) {
  const desktop = await Desktop.create();
  t.after(async () => {
    for (const step of cleanUp) await step();
    await desktop.stop();
  });
  return desktop;
}

// Starts the program with entries saved in an earlier run, and waits for its start-up check.
async function startWith(desktop, services) {
  let app = await desktop.launch();
  for (const service of services) await saveEntry(app, service);
  await app.close();
  app = await desktop.launch();
  await waitUntil(async () => (await cardNames(app)).length === services.length, 'the cards of the earlier run');
  return app;
}

async function pressSave(app, service) {
  await click(app, 'header button[onclick="openModal()"]');
  await fillEditor(app, { service, id: `${service}-id`, password: `${service}-pw` });
  await click(app, '#modal button[type="submit"]');
}

async function pressDelete(app, service) {
  await app.session.click(await cardControl(app, service, 'button.icon-delete'));
  await waitForShown(app, 'delConfirm');
  await click(app, '#btnConfirmDelete');
}

test('a save and a delete made while passwords.json cannot be read stay through the next save and a restart', FUSE, async (t) => {
  const served = [];
  const desktop = await startDesktop(t, [async () => { for (const file of served) await file.stop(); }]);
  const app = await startWith(desktop, ['A', 'B', 'C']);

  // Each change is kept once its check has failed: its dialog closes.
  const changes = [
    ['a save of S', () => pressSave(app, 'S'), 'modal'],
    ['a delete of B', () => pressDelete(app, 'B'), 'delConfirm'],
  ];
  for (const [what, act, dialog] of changes) {
    const file = await serveFile(mirrorFile(desktop), readMirror(desktop), { hold: true });
    served.push(file);
    await act();
    await file.heldRead();
    const problem = await waitForNotice(app, 'mirrorCheckProblem', PAST_THE_HOST_BOUND_MS);
    assert.match(problem, /passwords\.json を読み取れないため.*did not answer within 10 s/, what);
    await waitUntil(async () => !(await isShown(app, dialog)), `${what} kept`, PAST_THE_HOST_BOUND_MS);
    await file.release();
  }
  assert.deepEqual(await cardNames(app), ['A', 'C', 'S']);
  assert.deepEqual(JSON.parse(readMirror(desktop)).map((r) => r.service), ['A', 'B', 'C'], 'not written while unchecked');

  await saveEntry(app, 'T');
  assert.deepEqual(await shownNotices(app), [], 'the check succeeds again: nothing to tell');
  await app.close();
  assert.equal(await restartAndFind(desktop, ['A', 'C', 'S', 'T']), null);
  assert.deepEqual(backups(desktop), []);
});

test('a sync client\'s rename that lands between a save\'s read and its write keeps both entries', FUSE, async (t) => {
  let file = null;
  const desktop = await startDesktop(t, [() => file?.stop()]);
  const app = await startWith(desktop, ['A', 'B']);
  // Another computer's copy, as the sync client writes it beside passwords.json before renaming.
  const theirs = JSON.parse(readMirror(desktop));
  theirs.push({ ...theirs[0], service: 'E', id: 'E-id' });
  const incoming = join(desktop.folders.documents, '.passwords.json.sync');
  writeFileSync(incoming, mirrorTextOf(theirs), { mode: 0o600 });

  file = await serveFile(mirrorFile(desktop), readMirror(desktop), { hold: true });
  await app.session.execute('document.getElementById("toast").classList.add("hidden"); return null;');
  await pressSave(app, 'S');
  await file.heldRead();
  await file.release({ beforeAnswer: () => renameSync(incoming, mirrorFile(desktop)) });

  await waitUntil(async () => (await toastText(app)) === '保存しました', '"保存しました" for S', 20000);
  assert.deepEqual(JSON.parse(readMirror(desktop)).map((r) => r.service), ['A', 'B', 'E', 'S']);
  assert.deepEqual(await cardNames(app), ['A', 'B', 'E', 'S']);
  assert.deepEqual((await shownNotices(app)).map((notice) => notice.role), ['status'], 'an information notice at most');
  await app.close();
  assert.match(await restartAndFind(desktop, ['A', 'B', 'E', 'S']) ?? '', /^(|.*すべて passwords\.json に含まれています。)$/);
  assert.deepEqual(backups(desktop), [], 'the list it replaced held nothing passwords.json lacked');
});

test('a run killed right after "保存しました" leaves nothing to back up or warn about at the next start', async (t) => {
  const desktop = await startDesktop(t);
  let app = await desktop.launch();
  const saved = [];
  for (let run = 1; run <= 3; run++) {
    for (const service of [`A${run}`, `B${run}`]) {
      await saveEntry(app, service);
      saved.push(service);
    }
    // Local storage may lose its last writes with the program: passwords.json holds them.
    const ours = processesOfRun(desktop.runId).filter((p) => p.pid === app.pid || /^WebKit(WebPro|NetworkPr|GPUPro)/.test(p.name));
    for (const { pid } of ours) process.kill(pid, 'SIGKILL');
    await app.waitForExit();
    await app.session.delete().catch(() => {});
    app = await desktop.launch();
    await waitUntil(async () => JSON.stringify(await cardNames(app)) === JSON.stringify(saved), `the cards ${saved.join(' ')}`, 20000);
    const problems = (await shownNotices(app)).filter((notice) => notice.role !== 'status');
    assert.deepEqual(problems, [], `run ${run}: no notice of a problem`);
    assert.deepEqual(backups(desktop), [], `run ${run}: no backup`);
  }
  await app.close();
  assert.match(await restartAndFind(desktop, saved) ?? '', /^(|.*すべて passwords\.json に含まれています。)$/);
});
