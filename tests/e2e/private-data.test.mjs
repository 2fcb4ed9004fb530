// Where the program keeps the user's data, as the real program leaves it on disk: folders that
// only their owner can enter, the web view's storage out of the page's reach, and a list saved by
// an earlier release that comes along on the first start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, readdirSync, readFileSync, renameSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop } from './support/harness.mjs';
import { addEntry, cardNames, storedAccounts } from './support/account-page.mjs';
import { bridgeCall, waitUntil } from './support/user.mjs';

const APP_IDENTIFIER = 'com.brennivox.norrivane';
const NOBODY = 65534;

// The bits a desktop session usually gives new files: what WebKit's own files get.
process.umask(0o022);

async function startDesktop(t) {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  return desktop;
}

const modeOf = (path) => statSync(path).mode & 0o777;

function folderOf(desktop) {
  const { dataHome, stateHome, cacheHome, documents } = desktop.folders;
  return {
    appData: join(dataHome, APP_IDENTIFIER),
    webData: join(stateHome, APP_IDENTIFIER, 'webview'),
    formerWebData: join(dataHome, APP_IDENTIFIER, 'webview'),
    webCache: join(cacheHome, APP_IDENTIFIER, 'webview'),
    mirror: join(documents, 'passwords.json'),
  };
}

// The local-storage databases the web view keeps below its data folder.
function storageDatabases(webData) {
  const folder = join(webData, 'localstorage');
  if (!existsSync(folder)) return [];
  return readdirSync(folder).filter((name) => name.endsWith('.localstorage'))
    .map((name) => join(folder, name));
}

async function saveOneEntry(app, folders, service) {
  await addEntry(app, { service, id: 'me', password: 'pw-1' });
  await waitUntil(() => existsSync(folders.mirror) && readFileSync(folders.mirror, 'utf8').includes(service),
    `passwords.json holding ${service}`);
}

test('after a save the data folders are private and the stored list is its owner\'s alone', async (t) => {
  const desktop = await startDesktop(t);
  const folders = folderOf(desktop);
  const app = await desktop.launch();
  await saveOneEntry(app, folders, 'メール');
  await app.close();

  for (const folder of [folders.appData, folders.webData, folders.webCache]) {
    assert.equal(modeOf(folder).toString(8), '700', folder);
  }
  for (const file of [join(folders.appData, 'config.json'), folders.mirror]) {
    assert.equal(modeOf(file).toString(8), '600', file);
  }
  const [database] = storageDatabases(folders.webData);
  assert.ok(database, 'the local-storage database was written');

  // Another user, with every folder above the web view's own open to them, still cannot read it.
  if (process.getuid() !== 0) return t.skip('reading as another user needs root');
  const { root, home } = desktop.folders;
  for (const open of [root, home, join(home, '.local'), desktop.folders.stateHome,
    join(desktop.folders.stateHome, APP_IDENTIFIER)]) {
    chmodSync(open, 0o755);
  }
  const asNobody = spawnSync('cat', [database], { uid: NOBODY, gid: NOBODY, encoding: 'utf8' });
  assert.notEqual(asNobody.status, 0);
  assert.match(asNobody.stderr, /Permission denied/);
});

test('a list saved where an earlier release kept it is there after the upgrade, out of the page\'s reach', async (t) => {
  const desktop = await startDesktop(t);
  const folders = folderOf(desktop);
  let app = await desktop.launch();
  await saveOneEntry(app, folders, '銀行');
  const saved = await storedAccounts(app);
  await app.close();

  // The web view's data as an earlier release left it: inside the application-data folder,
  // with the umask's bits.
  renameSync(folders.webData, folders.formerWebData);
  chmodSync(folders.formerWebData, 0o755);
  assert.equal(existsSync(folders.webData), false);

  app = await desktop.launch();
  assert.equal(await storedAccounts(app), saved);
  assert.deepEqual(await cardNames(app), ['銀行']);
  assert.equal(existsSync(folders.formerWebData), false);
  assert.equal(modeOf(folders.webData).toString(8), '700');

  // No page call reaches the database any more, whatever the grants say of the application-data
  // folder.
  const [database] = storageDatabases(folders.webData);
  assert.ok(database);
  for (const call of [['fs.readTextFile', database], ['fs.writeTextFile', database, 'gone'],
    ['fs.exists', database]]) {
    assert.deepEqual(await bridgeCall(app, ...call), { error: `forbidden path: ${database}` },
      call[0]);
  }
  // What the grants still admit is the application-data folder, which holds no web view data.
  assert.deepEqual(await bridgeCall(app, 'fs.exists', join(folders.appData, 'webview')), { value: false });
  await app.close();

  app = await desktop.launch();
  assert.deepEqual(await cardNames(app), ['銀行']);
  await app.close();
});
