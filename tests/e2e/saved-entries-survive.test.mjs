// Entries the user was told are saved survive the faults a user meets: the disk under the web
// view's storage fills up, its database is damaged, every process of the program is signalled
// right after a save. Each case ends with a restart that finds every such entry in the list and
// in passwords.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, mkdirSync, openSync, readdirSync, rmSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';

import { Desktop, processesOfRun } from './support/harness.mjs';
import { canMount, fillDisk, mountSmallDisk, unmount } from './support/disks.mjs';
import { addEntry, restartAndFind, toastText } from './support/account-page.mjs';
import { waitUntil } from './support/user.mjs';

const APP_IDENTIFIER = 'com.brennivox.norrivane';

const stateFolderOf = (desktop) => join(desktop.folders.stateHome, APP_IDENTIFIER);

// Adds an entry and waits until the page says it is saved.
async function saveEntry(app, service) {
  await addEntry(app, { service, id: `${service}-id`, password: `${service}-pw` });
  await waitUntil(async () => (await toastText(app)) === '保存しました', `"保存しました" for ${service}`);
}

test('a disk that fills up under the web view\'s storage loses no saved entry', { skip: !canMount() && 'mounting a tmpfs needs root' }, async (t) => {
  const desktop = await Desktop.create();
  const folder = stateFolderOf(desktop);
  mkdirSync(folder, { recursive: true });
  t.after(async () => {
    unmount(folder);
    await desktop.stop();
  });
  mountSmallDisk(folder);

  let app = await desktop.launch();
  const names = ['A', 'B', 'C'];
  for (const name of names) await saveEntry(app, name);
  // Fill the disk to the last byte.
  const filler = fillDisk(folder);
  for (const name of ['D', 'E', 'F', 'G', 'H']) {
    await saveEntry(app, name);
    names.push(name);
  }
  await app.close();
  // The user frees the disk and starts the program again.
  rmSync(filler);
  await restartAndFind(desktop, names);
});

test('a damaged storage database loses no saved entry', async (t) => {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  const app = await desktop.launch();
  const names = ['A', 'B', 'C'];
  for (const name of names) await saveEntry(app, name);
  await app.close();

  // The first 4 KiB of the database and of its write-ahead log, where there is one, overwritten.
  const storage = join(stateFolderOf(desktop), 'webview', 'localstorage');
  const files = readdirSync(storage).filter((name) => /\.localstorage(-wal)?$/.test(name));
  assert.ok(files.some((name) => name.endsWith('.localstorage')), files.join(' '));
  for (const name of files) {
    const fd = openSync(join(storage, name), 'r+');
    writeSync(fd, randomBytes(4096), 0, 4096, 0);
    closeSync(fd);
  }

  const notice = await restartAndFind(desktop, names);
  // The web view starts its storage over, empty: the list is read from passwords.json.
  assert.match(notice, /^保存されているアカウント一覧が空だったため、passwords\.json から読み込みました。$/);
});

test('every process of the program signalled right after a save loses no saved entry', async (t) => {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  const names = [];
  for (const name of ['A', 'B', 'C']) {
    const app = await desktop.launch();
    await saveEntry(app, name);
    names.push(name);
    // A logout: the program and its web processes at once, as soon as the toast is up.
    const ours = processesOfRun(desktop.runId).filter((p) => p.exe === app.binary || /^WebKit(WebPro|NetworkPr)/.test(p.name));
    for (const { pid } of ours) process.kill(pid, 'SIGTERM');
    await app.waitForExit();
    await app.session.delete().catch(() => {});
  }
  await restartAndFind(desktop, names);
});
