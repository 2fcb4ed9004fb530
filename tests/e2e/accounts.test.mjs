// The account keeper's main road in the real window: add an entry in the editor, see its card,
// find it mirrored in Documents, keep it across a restart, edit it, reveal and copy its
// password, delete it. Screenshots of the window in both themes go to the test artifacts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop } from './support/harness.mjs';
import {
  PASSWORD_MASK, addEntry, cardNames, openSettings, passwordCopyButton, revealButton, revealPassword,
  saveEditor, storedAccounts, toastText, unfoldCard,
} from './support/account-page.mjs';
import { saveWindowScreenshot } from './support/artifacts.mjs';
import { waitForClipboard } from './support/clipboard.mjs';
import {
  centreOf, click, clickWithMouse, isShown, textOf, typeInto, waitForPage, waitForShown, waitUntil,
} from './support/user.mjs';

async function startDesktop(t) {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  return desktop;
}

function readMirror(desktop) {
  const file = join(desktop.folders.documents, 'passwords.json');
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
}

// The mirror's layout, written out by hand: two-space indents, members in order, LF, no final
// line break, non-ASCII text as itself and a line break in a memo as \n.
function mirrorOf(records) {
  if (records.length === 0) return '[]';
  const quote = (text) => JSON.stringify(text);
  const blocks = records.map((r) => [
    '  {',
    `    "service": ${quote(r.service)},`,
    `    "id": ${quote(r.id)},`,
    `    "pass": ${quote(r.pass)},`,
    `    "memo": ${quote(r.memo)}`,
    '  }',
  ].join('\n'));
  return `[\n${blocks.join(',\n')}\n]`;
}

const waitForToast = (app, text) =>
  waitUntil(async () => (await toastText(app)) === text, `the toast "${text}"`);

test('an entry added, kept, edited, revealed, copied and deleted', async (t) => {
  const desktop = await startDesktop(t);
  let app = await desktop.launch();
  assert.equal(await isShown(app, 'empty'), true, 'the empty-list message at first start');
  assert.equal(readMirror(desktop), null, 'nothing is mirrored at start-up');

  const entry = {
    service: '銀行 <Norrivane>', id: 'taro@example.jp', password: 'pa55-wörd', memo: '支店 12\n窓口 "A"',
  };
  await addEntry(app, entry);
  assert.deepEqual(await cardNames(app), [entry.service]);
  assert.equal(await isShown(app, 'empty'), false);
  await waitForToast(app, '保存しました');

  // The stored record holds the typed text and the password scrambled; the mirror the same.
  const stored = JSON.parse(await storedAccounts(app));
  assert.equal(stored.length, 1);
  assert.deepEqual(Object.keys(stored[0]), ['service', 'id', 'pass', 'memo']);
  const { pass, ...typed } = stored[0];
  assert.deepEqual(typed, { service: entry.service, id: entry.id, memo: entry.memo });
  assert.notEqual(pass, entry.password);
  assert.match(pass, /^[A-Za-z0-9+/]+=*$/);
  assert.equal(readMirror(desktop), mirrorOf(stored));
  assert.match(readMirror(desktop), /"service": "銀行 <Norrivane>"/);
  assert.match(readMirror(desktop), /"memo": "支店 12\\n窓口 \\"A\\""/);

  // A restart finds the entry where it was.
  await app.close();
  app = await desktop.launch();
  await waitForPage(app, 'return document.querySelectorAll("#list > .list-card").length === 1',
    'the card after a restart');
  assert.deepEqual(await cardNames(app), [entry.service]);

  // Edit: the editor opens on the record with the clear password; the generator replaces it.
  await click(app, '#card-0 button.icon-edit');
  await waitForShown(app, 'modal');
  assert.equal(await textOf(app, 'modalTitle'), '情報を編集');
  const inEditor = await app.session.execute(
    'return ["fService", "fId", "fPass", "fMemo"].map((id) => document.getElementById(id).value);');
  assert.deepEqual(inEditor, [entry.service, entry.id, entry.password, entry.memo]);
  await click(app, '#btnGenerate');
  const generated = await app.session.execute('return document.getElementById("fPass").value;');
  assert.match(generated, /^[a-zA-Z0-9]{8,12}$/);
  await typeInto(app, '#fService', ' 2');
  await saveEditor(app);
  const edited = JSON.parse(await storedAccounts(app));
  assert.equal(edited.length, 1, 'an edit replaces the record in place');
  assert.equal(edited[0].service, `${entry.service} 2`);
  assert.notEqual(edited[0].pass, pass);
  await waitUntil(() => readMirror(desktop) === mirrorOf(edited), 'the mirror of the edited entry');

  // Reveal, then copy the password with a real click; another program reads the clipboard.
  await unfoldCard(app, 0);
  assert.equal(await textOf(app, 'pass-text-0'), PASSWORD_MASK);
  await click(app, revealButton(0));
  await waitUntil(async () => (await textOf(app, 'pass-text-0')) === generated, 'the password in clear');
  await clickWithMouse(desktop, await app.window(), await centreOf(app, passwordCopyButton(0)));
  assert.equal(await waitForClipboard(desktop, generated), generated);
  await waitForToast(app, 'コピーしました');

  // Delete, confirmed: the list is empty again and so is the mirror.
  await click(app, '#card-0 button.icon-delete');
  await waitForShown(app, 'delConfirm');
  assert.equal(await textOf(app, 'delName'), `${entry.service} 2`);
  await click(app, '#btnConfirmDelete');
  await waitForShown(app, 'delConfirm', false);
  assert.deepEqual(await cardNames(app), []);
  assert.equal(await isShown(app, 'empty'), true);
  assert.equal(await storedAccounts(app), '[]');
  await waitUntil(() => readMirror(desktop) === '[]', 'the mirror "[]"');
  await app.close();
});

test('the card list in both themes, as the window shows it', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  await addEntry(app, { service: 'メール', id: 'hanako', password: 'secret1', memo: 'ログインURL https://mail.example.jp' });
  await addEntry(app, { service: 'ネット銀行', id: '1234-5678', password: 'p@ss' });
  await addEntry(app, { service: 'Shop', id: 'shopper', password: 'x' });
  assert.equal(await revealPassword(app, 0), 'secret1');
  const window = await app.window();

  // The first start applies the dark default; the switch in the settings turns it light.
  await waitForPage(app, 'return document.documentElement.dataset.theme === "dark"', 'the dark theme');
  await waitUntil(async () => (await toastText(app)) === null, 'the toast to go');
  const dark = await saveWindowScreenshot(desktop, window, 'accounts-dark', { app });
  await openSettings(app);
  await click(app, '#themeToggle');
  await click(app, '#settingsModal button[onclick="closeSettings()"]');
  await waitForPage(app, 'return document.documentElement.dataset.theme === "light"', 'the light theme');
  const light = await saveWindowScreenshot(desktop, window, 'accounts-light', { app });
  for (const file of [dark, light]) assert.ok(readFileSync(file).length > 10000, `${file} holds a picture`);

  // What the light screenshot shows, as the page computes it.
  const colours = await app.session.execute(`
    return { body: getComputedStyle(document.body).backgroundColor,
             card: getComputedStyle(document.getElementById('card-0')).backgroundColor };
  `);
  assert.deepEqual(colours, { body: 'rgb(254, 254, 254)', card: 'rgb(200, 248, 243)' });
  await app.close();
});
