// The host services as the page in the real window reaches them: files in Documents and in the
// application-data folder, refusals seen as rejected promises, a file picked in the real GTK open
// dialog, and an address handed to the desktop's default browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop } from './support/harness.mjs';
import { answerFileChooser, cancelFileChooser } from './support/dialogs.mjs';
import { registerDefaultBrowser } from './support/default-browser.mjs';
import { bridgeCall, waitUntil } from './support/user.mjs';

const APP_IDENTIFIER = 'com.brennivox.norrivane';

async function startDesktop(t, options) {
  const desktop = await Desktop.create(options);
  t.after(() => desktop.stop());
  return desktop;
}

test('the page writes passwords.json directly in Documents and nowhere deeper', async (t) => {
  const desktop = await startDesktop(t);
  const { documents } = desktop.folders;
  mkdirSync(join(documents, 'sub'));
  const app = await desktop.launch();

  const folder = await bridgeCall(app, 'path.documentDir');
  assert.deepEqual(folder, { value: documents });
  const file = await bridgeCall(app, 'path.join', documents, 'passwords.json');
  assert.deepEqual(file, { value: join(documents, 'passwords.json') });

  const text = '[\n  {\n    "service": "銀行",\n    "id": "me",\n    "pass": "AAEC",\n    "memo": "a\\nb"\n  }\n]';
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', file.value, text), { value: null });
  assert.equal(readFileSync(file.value, 'utf8'), text);
  // Every file the page writes holds account data: readable by its owner alone.
  assert.equal(statSync(file.value).mode & 0o777, 0o600);
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', file.value), { value: text });

  const refusals = [
    { call: ['fs.writeTextFile', join(documents, 'sub', 'passwords.json'), '[]'],
      error: `forbidden path: ${join(documents, 'sub', 'passwords.json')}` },
    { call: ['fs.exists', documents], error: `forbidden path: ${documents}` },
    { call: ['fs.mkdir', join(documents, 'new')], error: `forbidden path: ${join(documents, 'new')}` },
    { call: ['fs.readTextFile', `${documents}/sub/../passwords.json`],
      error: 'cannot traverse directory, rewrite the path without the use of `../`' },
  ];
  for (const { call, error } of refusals) {
    assert.deepEqual(await bridgeCall(app, ...call), { error }, call.join(' '));
  }
  assert.equal(existsSync(join(documents, 'sub', 'passwords.json')), false);
  assert.equal(existsSync(join(documents, 'new')), false);

  // Commands without a grant are refused before any service sees them, paths in scope or not.
  for (const [cmd, args] of [
    ['plugin:fs|size', { path: file.value }],
    ['plugin:opener|open_url', { url: 'https://brennivox.example/' }],
    ['plugin:dialog|confirm', { message: 'x' }],
  ]) {
    assert.deepEqual(await app.invoke(cmd, args), { error: `Command ${cmd} not allowed by ACL` });
  }
  await app.close();
});

test('config.json is created, read and rewritten in the application-data folder', async (t) => {
  const desktop = await startDesktop(t);
  const appData = join(desktop.folders.dataHome, APP_IDENTIFIER);
  const configFile = join(appData, 'config.json');
  assert.equal(existsSync(appData), false);
  const app = await desktop.launch();

  // The page's own start creates the folder and the file.
  await waitUntil(() => existsSync(configFile), 'config.json written at start-up');
  assert.deepEqual(await bridgeCall(app, 'path.appDataDir'), { value: appData });
  assert.deepEqual(await bridgeCall(app, 'fs.exists', appData), { value: true });
  assert.deepEqual(await bridgeCall(app, 'fs.exists', configFile), { value: true });
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', configFile),
    { value: readFileSync(configFile, 'utf8') });

  const rewritten = '{\n  "theme": "light",\n  "extra": "残す"\n}';
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', configFile, rewritten), { value: null });
  assert.equal(readFileSync(configFile, 'utf8'), rewritten);
  // A file another editor saved with a byte-order mark reads without it.
  writeFileSync(configFile, `\uFEFF${rewritten}`);
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', configFile), { value: rewritten });

  // Everything below the folder is the page's, at any depth; the folder's neighbours are not.
  const nested = join(appData, 'deeper');
  assert.deepEqual(await bridgeCall(app, 'fs.mkdir', nested), { value: null });
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', join(nested, 'x.json'), '{}'), { value: null });
  const neighbour = join(desktop.folders.dataHome, 'other.json');
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', neighbour, '{}'),
    { error: `forbidden path: ${neighbour}` });
  await app.close();
});

test('a CSV file picked in the open dialog can be read, and its neighbour cannot', async (t) => {
  const desktop = await startDesktop(t);
  const folder = join(desktop.folders.root, 'elsewhere');
  mkdirSync(folder);
  const picked = join(folder, 'picked.csv');
  const neighbour = join(folder, 'neighbour.csv');
  writeFileSync(picked, '"サービス名","ID","パスワード","メモ"\n"a","b","c","d"');
  writeFileSync(neighbour, 'not yours');
  const app = await desktop.launch();
  await app.session.setScriptTimeout(60000);
  const options = { multiple: false, filters: [{ name: 'CSV', extensions: ['csv'] }] };

  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', picked), { error: `forbidden path: ${picked}` });

  // Cancelling answers null and admits nothing.
  const cancelled = bridgeCall(app, 'dialog.open', options);
  await cancelFileChooser(desktop, app.pid, 'open');
  assert.deepEqual(await cancelled, { value: null });
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', picked), { error: `forbidden path: ${picked}` });

  const answer = bridgeCall(app, 'dialog.open', options);
  await answerFileChooser(desktop, app.pid, 'open', picked);
  assert.deepEqual(await answer, { value: picked });
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', picked), { value: readFileSync(picked, 'utf8') });
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', neighbour),
    { error: `forbidden path: ${neighbour}` });
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', neighbour, 'x'),
    { error: `forbidden path: ${neighbour}` });
  assert.equal(readFileSync(neighbour, 'utf8'), 'not yours');
  await app.close();
});

test('shell.open hands a web address to the default browser and refuses other addresses', async (t) => {
  const desktop = await startDesktop(t);
  const browser = registerDefaultBrowser(desktop);
  const app = await desktop.launch();

  const address = 'https://brennivox.example/donate?from=norrivane';
  assert.deepEqual(await bridgeCall(app, 'shell.open', address), { value: null });
  assert.deepEqual(await browser.waitForOpened(1), [address]);

  for (const refused of ['file:///etc/passwd', 'javascript:alert(1)', 'https://', 'ftp://host/x']) {
    assert.deepEqual(await bridgeCall(app, 'shell.open', refused),
      { error: `shell open: the address ${refused} is not allowed to be opened` });
  }
  // Nothing refused reached the browser (a refusal is decided before any hand-over).
  assert.deepEqual(browser.opened(), [address]);
  await app.close();
});
