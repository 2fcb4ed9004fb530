// The list in local storage and passwords.json in Documents are settled in every change's turn and
// at start-up: one side wins, the other is kept in a backup file of its own, and the notice under
// the header says what was seen and names the backup. Each case ends with a restart that finds every
// entry the user was told is saved in the list, in local storage and in passwords.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync, mkdirSync, readFileSync, readdirSync, realpathSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';

import { App, Desktop, Session, processesOfRun } from './support/harness.mjs';
import { canMount, fillDisk, mountSmallDisk, unmount } from './support/disks.mjs';
import {
  addEntry, cardNames, fillEditor, restartAndFind, storedAccounts, toastText,
} from './support/account-page.mjs';
import { cardControl } from './support/mirror-files.mjs';
import { bridgeCall, click, isShown, waitUntil } from './support/user.mjs';

const APP_IDENTIFIER = 'com.brennivox.norrivane';
const BACKUP_NAME = /^passwords\.json\.\d{8}-\d{6}(-\d+)?\.bak$/;

const mirrorFile = (desktop) => join(desktop.folders.documents, 'passwords.json');
const readMirror = (desktop) => readFileSync(mirrorFile(desktop), 'utf8');
const mirrorTextOf = (records) => JSON.stringify(records, null, 2);
const modeOf = (file) => statSync(file).mode & 0o777;

// The backup files beside passwords.json: [{name, path, text, mode}].
function backups(desktop) {
  const folder = desktop.folders.documents;
  return readdirSync(folder).filter((name) => BACKUP_NAME.test(name)).map((name) => {
    const path = join(folder, name);
    return { name, path, text: readFileSync(path, 'utf8'), mode: modeOf(path) };
  });
}

async function startDesktop(t) {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  return desktop;
}

// Adds an entry and waits until the page says this save reached passwords.json: the toast of
// an earlier save is put away first.
async function saveEntry(app, service) {
  await app.session.execute('document.getElementById("toast").classList.add("hidden"); return null;');
  await addEntry(app, { service, id: `${service}-id`, password: `${service}-pw` });
  await waitUntil(async () => (await toastText(app)) === '保存しました', `"保存しました" for ${service}`);
}

// The text of a banner while it shows, else null.
function bannerText(app, id) {
  return app.session.execute(`
    const banner = document.getElementById(arguments[0]);
    return banner && !banner.classList.contains('hidden') ? banner.textContent : null;
  `, id);
}

// Starts the program and waits for the notice of its start-up check; answers {app, notice}.
async function startAndSettle(desktop, pattern) {
  const app = await desktop.launch();
  const notice = await waitUntil(() => bannerText(app, 'mirrorNotice'), 'the start-up check\'s notice', 20000);
  assert.match(notice, pattern);
  return { app, notice };
}

// The one backup a notice names, checked against what it must hold.
function assertNamedBackup(notice, backup, text) {
  assert.ok(notice.includes(` ${backup.path} `), `the notice names ${backup.path}: ${notice}`);
  assert.equal(backup.text, text, `what ${backup.name} holds`);
  assert.equal(backup.mode, 0o600, `${backup.name} is for its owner alone`);
}

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

test('the web view\'s storage process killed right after a save loses no saved entry', async (t) => {
  const desktop = await startDesktop(t);
  // Its death ends the WebDriver session too: the program is started so that a new one attaches.
  const { program, attach } = await desktop.startAttachable();
  let app = await attach();
  await saveEntry(app, 'A');
  await saveEntry(app, 'B');
  const network = processesOfRun(desktop.runId)
    .filter((p) => p.name.startsWith('WebKitNetworkPr') && parentOf(p.pid) === app.pid);
  assert.equal(network.length, 1, 'one storage process of the program');
  process.kill(network[0].pid, 'SIGKILL');
  app = await attach();
  // Usually without B: what had reached the disk.
  t.diagnostic(`local storage after the kill: ${await storedAccounts(app)}`);
  await saveEntry(app, 'C');
  assert.deepEqual(await cardNames(app), ['A', 'B', 'C']);
  process.kill(app.pid, 'SIGTERM');
  const ended = await program.exited;
  assert.equal(ended.code, 0, ended.stderr);
  await app.waitForExit();
  await app.session.delete().catch(() => {});
  assert.equal(await restartAndFind(desktop, ['A', 'B', 'C']), null);
});

test('an entry saved while the start-up check runs is added to the list the check restored', async (t) => {
  const desktop = await startDesktop(t);
  let app = await desktop.launch();
  await saveEntry(app, 'A');
  await saveEntry(app, 'B');
  await app.close();
  const written = readMirror(desktop);
  // A newer passwords.json from elsewhere, where B was deleted and records the page never wrote
  // were added: 3 MB, so that reading and settling it takes the page a while.
  const [a] = JSON.parse(written);
  const further = Array.from({ length: 300 },
    (_, i) => ({ ...a, service: `X${i}`, memo: `${i} `.padEnd(10000, 'x') }));
  writeFileSync(mirrorFile(desktop), mirrorTextOf([a, ...further]));

  const binary = process.env.NORRIVANE_AUTOMATION_BINARY;
  app = new App(desktop, await Session.create(desktop.driverBase, { binary }), realpathSync(binary));
  const submitted = await waitUntil(() => app.session.execute(`
    if (document.readyState !== 'complete' || typeof hostBridge !== 'object') return null;
    const notice = document.getElementById('mirrorNotice');
    const noticeShown = !!notice && !notice.classList.contains('hidden');
    openModal();
    document.getElementById('fService').value = 'C';
    document.getElementById('fId').value = 'C-id';
    document.getElementById('fPass').value = 'C-pw';
    document.querySelector('#modal form').requestSubmit();
    return { noticeShown };
  `), 'the page', 20000, 10);
  assert.equal(submitted.noticeShown, false, 'the entry went in before the check had settled the list');
  await app.waitForPage();
  const names = ['A', ...further.map((r) => r.service), 'C'];
  // While C waits its turn the cards already show it last; the check's list comes in before it.
  await waitUntil(async () => (await cardNames(app)).length === names.length, 'the cards of the settled list', 30000);
  await waitUntil(() => isShown(app, 'modal').then((shown) => !shown), 'the editor closed once C is saved', 30000);
  assert.deepEqual(await cardNames(app), names);
  const notice = await bannerText(app, 'mirrorNotice');
  assert.match(notice, /^passwords\.json に保存されている一覧と異なる一覧が入っていたため（.*）、一覧を passwords\.json から読み込みました。/);
  const [backup, ...more] = backups(desktop);
  assert.equal(more.length, 0, 'one backup');
  assertNamedBackup(notice, backup, written);
  await app.close();
  assert.equal(await restartAndFind(desktop, names), null);
});

test('a list without a fingerprint wins over another passwords.json, which is kept in a backup', async (t) => {
  const desktop = await startDesktop(t);
  let app = await desktop.launch();
  await saveEntry(app, 'A');
  await saveEntry(app, 'B');
  await app.session.execute('localStorage.removeItem("accountsMirrorDigest"); return null;');
  await app.close();
  // An entry the list does not hold: kept before it is overwritten.
  const [a] = JSON.parse(readMirror(desktop));
  const older = mirrorTextOf([{ ...a, memo: 'changed elsewhere' }]);
  writeFileSync(mirrorFile(desktop), older);

  let notice;
  ({ app, notice } = await startAndSettle(desktop,
    /^passwords\.json が保存されているアカウント一覧と異なっていたため、一覧から書き直しました。以前の内容は .* に残しています。$/));
  assert.deepEqual(await cardNames(app), ['A', 'B']);
  assert.deepEqual(JSON.parse(readMirror(desktop)).map((r) => r.service), ['A', 'B']);
  const [backup, ...more] = backups(desktop);
  assert.equal(more.length, 0, 'one backup');
  assertNamedBackup(notice, backup, older);
  await app.close();
  assert.equal(await restartAndFind(desktop, ['A', 'B']), null);
});

test('an older passwords.json put back is taken as the list, an unreadable one is rewritten; each loser goes to a backup of its own', async (t) => {
  const desktop = await startDesktop(t);
  let app = await desktop.launch();
  await saveEntry(app, 'A');
  const older = readMirror(desktop);
  await saveEntry(app, 'B');
  const current = readMirror(desktop);
  await app.close();

  // Put back as a user brings a copy back: the list is what it holds, the list it replaced kept.
  writeFileSync(mirrorFile(desktop), older);
  let notice;
  ({ app, notice } = await startAndSettle(desktop,
    /^passwords\.json に保存されている一覧と異なる一覧が入っていたため（.*）、一覧を passwords\.json から読み込みました。/));
  assert.deepEqual(await cardNames(app), ['A']);
  assert.equal(readMirror(desktop), older);
  const [first] = backups(desktop);
  assertNamedBackup(notice, first, current);
  await saveEntry(app, 'C');
  const afterC = readMirror(desktop);
  await app.close();

  const unreadable = '{"service": "A", "id": ';
  writeFileSync(mirrorFile(desktop), unreadable);
  ({ app, notice } = await startAndSettle(desktop,
    /^passwords\.json を読み取れなかったため書き直しました。読み取れなかった内容は .* に残しています。$/));
  assert.deepEqual(await cardNames(app), ['A', 'C']);
  assert.equal(readMirror(desktop), afterC);
  const all = backups(desktop);
  assert.equal(all.length, 2, all.map((b) => b.name).join(' '));
  assert.deepEqual(all.find((b) => b.name === first.name), first, 'the first backup is kept as it was');
  assertNamedBackup(notice, all.find((b) => b.name !== first.name), unreadable);
  await app.close();
  assert.equal(await restartAndFind(desktop, ['A', 'C']), null);
});

test('a start that cannot keep the stale list changes nothing until both disks have room',
  { skip: !canMount() && 'mounting a tmpfs needs root' }, async (t) => {
    const desktop = await Desktop.create();
    const state = join(desktop.folders.stateHome, APP_IDENTIFIER);
    const documents = desktop.folders.documents;
    mkdirSync(state, { recursive: true });
    t.after(async () => {
      for (const folder of [state, documents]) unmount(folder);
      await desktop.stop();
    });
    for (const folder of [state, documents]) mountSmallDisk(folder);

    let app = await desktop.launch();
    await saveEntry(app, 'A');
    const onlyA = readMirror(desktop);
    // A is in the web view's files before its disk fills; saving B and deleting A then reach
    // passwords.json alone, so the list left on disk holds A, which passwords.json lacks.
    assert.deepEqual(await bridgeCall(app, 'storage.settle'), { value: true });
    const stateFiller = fillDisk(state);
    await saveEntry(app, 'B');
    await app.session.execute('document.getElementById("toast").classList.add("hidden"); return null;');
    await app.session.click(await cardControl(app, 'A', 'button.icon-delete'));
    await click(app, '#btnConfirmDelete');
    await waitUntil(async () => (await toastText(app)) === '保存しました', '"保存しました" for the delete of A');
    const mirrored = readMirror(desktop);
    const documentsFiller = fillDisk(documents);
    await app.close();

    app = await desktop.launch();
    const problem = await waitUntil(() => bannerText(app, 'mirrorCheckProblem'), '#mirrorCheckProblem', 20000);
    assert.match(problem, /控えとして書き込めません/);
    assert.deepEqual(await cardNames(app), ['A']);
    assert.deepEqual(JSON.parse(await storedAccounts(app)).map((r) => r.service), ['A']);
    await click(app, 'header button[onclick="openModal()"]');
    await fillEditor(app, { service: 'C', id: 'C-id', password: 'C-pw' });
    await click(app, '#modal button[type="submit"]');
    const refused = await waitUntil(() => bannerText(app, 'storeProblem'), '#storeProblem', 20000);
    assert.equal(refused, 'アカウント一覧を passwords.json と照合できないため、変更は保存されていません。');
    assert.equal(await isShown(app, 'modal'), true, 'the editor stays open');
    assert.deepEqual(await cardNames(app), ['A']);
    assert.equal(readMirror(desktop), mirrored, 'passwords.json is left as it was');
    assert.deepEqual(backups(desktop), []);
    await app.close();

    // The user makes room on both disks.
    rmSync(stateFiller);
    rmSync(documentsFiller);
    const notice = await restartAndFind(desktop, ['B']);
    assert.match(notice, /異なる一覧が入っていたため（.*）、一覧を passwords\.json から読み込みました/);
    const [backup, ...more] = backups(desktop);
    assert.equal(more.length, 0, 'one backup');
    assertNamedBackup(notice, backup, onlyA);
    assert.deepEqual(readdirSync(documents).sort(), [backup.name, 'passwords.json'].sort(),
      'nothing else in Documents');
  });

test('a passwords.json that others could read is for its owner alone after the next save', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  await saveEntry(app, 'A');
  chmodSync(mirrorFile(desktop), 0o644);
  await saveEntry(app, 'B');
  assert.equal(modeOf(mirrorFile(desktop)).toString(8), '600');
  await app.close();
  assert.equal(await restartAndFind(desktop, ['A', 'B']), null);
});
