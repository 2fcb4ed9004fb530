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
import { addEntry, cardNames, shownNotices, toastText } from './support/account-page.mjs';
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

// New accounts and minimal systems have no Documents folder yet: the first save makes it, for
// its owner alone, and every save is told as saved.
test('a first save on an account without a Documents folder makes the folder', async (t) => {
  const desktop = await startDesktop(t, { documentsFolder: false });
  const { documents } = desktop.folders;
  const entry = { service: '図書館', id: 'new-user', password: 'first-1' };
  let app = await desktop.launch();
  await addEntry(app, entry);
  await waitUntil(async () => (await toastText(app)) === '保存しました', 'the toast');
  assert.deepEqual(await shownNotices(app), []);
  assert.equal(statSync(documents).mode & 0o777, 0o700);
  const mirror = join(documents, 'passwords.json');
  assert.equal(statSync(mirror).mode & 0o777, 0o600);
  assert.deepEqual(JSON.parse(readFileSync(mirror, 'utf8')).map((r) => r.service), [entry.service]);
  await app.close();

  app = await desktop.launch();
  await waitUntil(async () => (await cardNames(app)).join() === entry.service, 'the card after a restart');
  assert.deepEqual(await shownNotices(app), []);
  await app.close();
});

// The desktop writes "$HOME/" for a Documents folder it could not find. The home folder's own
// files (~/.profile) must not become the page's "files directly in Documents".
test('a Documents setting of the home folder itself means ~/Documents', async (t) => {
  const desktop = await startDesktop(t);
  const { home, configHome, documents } = desktop.folders;
  writeFileSync(join(configHome, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/"\n');
  const profile = join(home, '.profile');
  writeFileSync(profile, 'export PATH\n');
  const app = await desktop.launch();

  assert.deepEqual(await bridgeCall(app, 'path.documentDir'), { value: documents });
  for (const call of [['fs.writeTextFile', profile, 'rm -rf ~'], ['fs.readTextFile', profile],
    ['fs.exists', profile]]) {
    assert.deepEqual(await bridgeCall(app, ...call), { error: `forbidden path: ${profile}` }, call[0]);
  }
  assert.equal(readFileSync(profile, 'utf8'), 'export PATH\n');

  // The page's own save still lands in ~/Documents.
  await addEntry(app, { service: 'メール', id: 'me', password: 'pw' });
  const mirror = join(documents, 'passwords.json');
  await waitUntil(() => existsSync(mirror) && readFileSync(mirror, 'utf8').includes('メール'),
    'passwords.json in ~/Documents');
  assert.equal(existsSync(join(home, 'passwords.json')), false);
  await app.close();
});

// Folder and file names compare as the file system compares them, and a file URL names a local
// file only.
test('scopes take letter case exactly, and file URLs in any case of their scheme', async (t) => {
  const desktop = await startDesktop(t);
  const { home, documents } = desktop.folders;
  mkdirSync(join(home, 'documents'));
  const app = await desktop.launch();
  const other = join(home, 'documents', 'x.json');
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', other, '[]'),
    { error: `forbidden path: ${other}` });
  assert.equal(existsSync(other), false);

  const file = join(documents, 'passwords.json');
  assert.deepEqual(await bridgeCall(app, 'fs.writeTextFile', `FILE://${file}`, '[1]'), { value: null });
  assert.equal(readFileSync(file, 'utf8'), '[1]');
  for (const refused of [`file://backup.example${file}`, 'file://%zz/x', '']) {
    assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', refused),
      { error: `forbidden path: ${refused}` });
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

// Every frame of the page can post to the bridge's message handler; only the page's top frame is
// the application's own. The page has no frames.
test('a frame inside the page gets no file from the host', async (t) => {
  const desktop = await startDesktop(t);
  const configFile = join(desktop.folders.dataHome, APP_IDENTIFIER, 'config.json');
  const app = await desktop.launch();
  await waitUntil(() => existsSync(configFile), 'config.json written at start-up');
  const refusal = { error: 'Command plugin:fs|read_text_file not allowed by ACL' };

  const answers = await app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const call = JSON.stringify({ cmd: 'plugin:fs|read_text_file', args: { path: arguments[0] } });
    const poster = 'window.webkit.messageHandlers.norrivaneBridge.postMessage(' +
      JSON.stringify(call) + ').then((value) => parent.postMessage({ value }, "*"),' +
      ' (error) => parent.postMessage({ error: String(error && error.message) }, "*"));';
    window.frameAnswers = {};
    // A sandboxed srcdoc frame: an origin of its own, whose script the page wrote.
    window.addEventListener('message', (event) => { window.frameAnswers.srcdoc = event.data; });
    const sandboxed = document.createElement('iframe');
    sandboxed.setAttribute('sandbox', 'allow-scripts');
    sandboxed.srcdoc = '<script>' + poster + '</' + 'script>';
    document.body.append(sandboxed);
    // A frame of the page's own origin, posting from its own window.
    const blank = document.createElement('iframe');
    document.body.append(blank);
    blank.contentWindow.webkit.messageHandlers.norrivaneBridge.postMessage(call).then(
      (value) => done({ blank: { value } }), (error) => done({ blank: { error: String(error.message) } }));
  `, configFile);
  assert.deepEqual(answers.blank, refusal);
  // The srcdoc frame is not even loaded; if its script ever ran, the host refused it all the same.
  const srcdoc = await waitUntil(() => app.session.execute('return window.frameAnswers.srcdoc || null'),
    'an answer to the srcdoc frame', 3000).catch(() => null);
  if (srcdoc !== null) assert.deepEqual(srcdoc, refusal);
  // The page itself still reads the file.
  assert.deepEqual(await bridgeCall(app, 'fs.readTextFile', configFile),
    { value: readFileSync(configFile, 'utf8') });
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
