// The rest of the page in the real window: the theme and config.json, CSV export and import
// through the real GTK dialogs, drag reordering with the real mouse, the information views and
// the donation link reaching the desktop's default browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';

import { Desktop } from './support/harness.mjs';
import {
  PASSWORD_MASK, addEntry, cardNames, openSettings, restartAndFind, revealPassword, storedAccounts,
} from './support/account-page.mjs';
import { saveWindowScreenshot } from './support/artifacts.mjs';
import { pressKey } from './support/mirror-files.mjs';
import { registerDefaultBrowser } from './support/default-browser.mjs';
import {
  acceptFileChooser, answerFileChooser, cancelFileChooser, dismissMessageBox, waitForMessageBox,
} from './support/dialogs.mjs';
import {
  alertTexts, centreOf, click, dragWithMouse, isShown, recordAlerts, textOf, waitForShown,
  waitUntil,
} from './support/user.mjs';

const APP_IDENTIFIER = 'com.brennivox.norrivane';
const DONATION_ADDRESS = 'https://brennivox.example/donate';

async function startDesktop(t) {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  return desktop;
}

function readIfThere(file) {
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
}

const configFileOf = (desktop) => join(desktop.folders.dataHome, APP_IDENTIFIER, 'config.json');
const readMirror = (desktop) => readIfThere(join(desktop.folders.documents, 'passwords.json'));

const theme = (app) => app.session.execute(`
  return { attribute: document.documentElement.getAttribute('data-theme'),
           disc: document.getElementById('toggleCircle').style.transform,
           switchColour: getComputedStyle(document.getElementById('themeToggle')).backgroundColor };
`);

const DARK = { attribute: 'dark', disc: 'translateX(24px)', switchColour: 'rgb(0, 153, 138)' };
const LIGHT = { attribute: 'light', disc: 'translateX(0px)', switchColour: 'rgb(75, 85, 99)' };

// Waits for the theme to be applied, and for the switch's 150 ms transition to end.
async function waitForTheme(app, expected) {
  await waitUntil(async () => isDeepStrictEqual(await theme(app), expected),
    `the ${expected.attribute} theme`);
}

// The page's alert raises a native message box: it appears, says what the page asked, and
// closes with its OK button.
async function answerMessageBox(desktop, app, text) {
  const box = await waitForMessageBox(desktop, app.pid);
  assert.equal(box.title, 'Norrivane');
  assert.equal((await alertTexts(app)).at(-1), text);
  await dismissMessageBox(desktop, app.pid, box);
}

test('the first start writes the dark default; a toggle writes light and a restart keeps it', async (t) => {
  const desktop = await startDesktop(t);
  const configFile = configFileOf(desktop);
  assert.equal(existsSync(join(desktop.folders.dataHome, APP_IDENTIFIER)), false);

  let app = await desktop.launch();
  await waitUntil(() => readIfThere(configFile) === '{\n  "theme": "dark"\n}', 'the three-line default');
  await waitForTheme(app, DARK);

  await openSettings(app);
  await click(app, '#themeToggle');
  await waitForTheme(app, LIGHT);
  await waitUntil(() => readIfThere(configFile) === '{\n  "theme": "light"\n}', 'config.json with "light"');

  await app.close();
  app = await desktop.launch();
  await waitForTheme(app, LIGHT);
  assert.equal(readIfThere(configFile), '{\n  "theme": "light"\n}');
  await app.close();
});

test('an export through the save dialog and its import through the open dialog', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  const entries = [
    { service: 'メール', id: 'hanako', password: 'kiwi-42', memo: '1行目\n"引用" 2行目' },
    { service: 'Bank, Inc.', id: 'u1', password: 'ÿé!' },
  ];
  for (const entry of entries) await addEntry(app, entry);
  const stored = JSON.parse(await storedAccounts(app));
  await recordAlerts(app);

  // Cancelling the save dialog writes and shows nothing, and the settings stay open.
  await openSettings(app);
  await click(app, '#settingsModal button[onclick="exportData()"]');
  await cancelFileChooser(desktop, app.pid, 'save');
  assert.equal(await isShown(app, 'settingsModal'), true);
  assert.deepEqual(await alertTexts(app), []);

  const folder = join(desktop.folders.root, 'exports');
  mkdirSync(folder);
  const csvFile = join(folder, 'accounts.csv');
  await click(app, '#settingsModal button[onclick="exportData()"]');
  await answerFileChooser(desktop, app.pid, 'save', csvFile);
  await answerMessageBox(desktop, app, 'エクスポートが完了しました');
  assert.equal(await isShown(app, 'settingsModal'), false);
  const quoted = (text) => `"${text.replaceAll('"', '""')}"`;
  assert.equal(readFileSync(csvFile, 'utf8'), [
    '"サービス名","ID","パスワード","メモ"',
    ...stored.map((r) => [r.service, r.id, r.pass, r.memo].map(quoted).join(',')),
  ].join('\n'));
  assert.match(readFileSync(csvFile, 'utf8'), /"1行目\n""引用"" 2行目"/);

  await openSettings(app);
  await click(app, '#settingsModal button[onclick="importData()"]');
  await answerFileChooser(desktop, app.pid, 'open', csvFile);
  await answerMessageBox(desktop, app, 'インポートが完了しました');
  assert.equal(await isShown(app, 'settingsModal'), false);

  const after = JSON.parse(await storedAccounts(app));
  assert.deepEqual(after, [...stored, ...stored]);
  assert.deepEqual(await cardNames(app), [...entries, ...entries].map((e) => e.service));
  await waitUntil(() => readMirror(desktop) === JSON.stringify(after, null, 2), 'the mirror of four entries');

  // Each copy shows the clear password of the entry it copies.
  const shown = [await revealPassword(app, 2), await revealPassword(app, 3)];
  assert.deepEqual(shown, entries.map((e) => e.password));
  await app.close();
});

// Started from a terminal in some folder (a source tree, say), the program still proposes its
// files in Documents: an export accepted as proposed lands there, and the open dialog starts
// there, so the bare name picks the exported file.
test('the save and open dialogs start in Documents, not in the folder the program was started from',
  async (t) => {
    const desktop = await startDesktop(t);
    const startedIn = join(desktop.folders.root, 'source-tree');
    mkdirSync(startedIn);
    const { program, attach } = await desktop.startAttachable({ cwd: startedIn });
    const app = await attach();
    await addEntry(app, { service: 'メール', id: 'hanako', password: 'kiwi-42' });
    await recordAlerts(app);

    await openSettings(app);
    await click(app, '#settingsModal button[onclick="exportData()"]');
    await acceptFileChooser(desktop, app.pid, 'save');
    await answerMessageBox(desktop, app, 'エクスポートが完了しました');
    const exported = join(desktop.folders.documents, 'accounts.csv');
    assert.match(readIfThere(exported) ?? '', /^"サービス名","ID","パスワード","メモ"\n"メール","hanako"/);
    assert.deepEqual(readdirSync(startedIn), []);

    await openSettings(app);
    await click(app, '#settingsModal button[onclick="importData()"]');
    await answerFileChooser(desktop, app.pid, 'open', 'accounts.csv');
    await answerMessageBox(desktop, app, 'インポートが完了しました');
    assert.deepEqual(await cardNames(app), ['メール', 'メール']);
    process.kill(app.pid, 'SIGTERM');  // a program started directly ends as from a terminal
    assert.equal((await program.exited).code, 0);
    await app.session.delete().catch(() => {});
  });

// A FIFO answers nothing until something writes to it: picked for an import, it must not hold
// the file calls that come after it.
test('an import that picks a FIFO fails with a clear error and the next save still works', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  await addEntry(app, { service: 'A', id: 'a', password: 'pa' });
  const folder = join(desktop.folders.root, 'imports');
  mkdirSync(folder);
  const fifo = join(folder, 'accounts.csv');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  await recordAlerts(app);

  await openSettings(app);
  await click(app, '#settingsModal button[onclick="importData()"]');
  await answerFileChooser(desktop, app.pid, 'open', fifo);
  await answerMessageBox(desktop, app, `インポート失敗: cannot read ${fifo}: not a regular file`);
  await click(app, '#settingsModal button[onclick="closeSettings()"]');

  await addEntry(app, { service: 'B', id: 'b', password: 'pb' });
  assert.deepEqual(await cardNames(app), ['A', 'B']);
  await waitUntil(() => JSON.parse(readMirror(desktop) ?? '[]').length === 2, 'the mirror of both entries');
  await app.close();
  await restartAndFind(desktop, ['A', 'B']);
});

test('a drag with the real mouse reorders the cards, the stored list and the mirror', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  for (const name of ['A', 'B', 'C']) {
    await addEntry(app, { service: name, id: `${name}-id`, password: `${name}-pass` });
  }
  const before = JSON.parse(await storedAccounts(app));
  // Reveal A's password: it must stay revealed on A wherever A goes.
  assert.equal(await revealPassword(app, 0), 'A-pass');

  // At 800 px the grid has two columns: A B / C. A's handle is dragged down onto C.
  const window = await app.window();
  const handle = await centreOf(app, '#card-0 .cursor-grab');
  const onC = await centreOf(app, '#card-2');
  await dragWithMouse(desktop, window, handle, [{ x: handle.x, y: onC.y }, onC]);

  await waitUntil(async () => isDeepStrictEqual(await cardNames(app), ['B', 'C', 'A']), 'the order B C A');
  // The release stores the order in its turn, once passwords.json has been checked.
  const after = [before[1], before[2], before[0]];
  await waitUntil(async () => (await storedAccounts(app)) === JSON.stringify(after), 'the stored list in the new order');
  await waitUntil(() => readMirror(desktop) === JSON.stringify(after, null, 2), 'the mirror in the new order');

  // Ids and controls follow the new positions; A's password is still the one shown.
  const cards = await app.session.execute(`
    return [...document.querySelectorAll('#list > .list-card')].map((card) => ({
      id: card.id, open: card.querySelector('[id^="wrap-"]').classList.contains('is-open'),
      pass: card.querySelector('[id^="pass-text-"]').textContent }));
  `);
  assert.deepEqual(cards, [
    { id: 'card-0', open: false, pass: PASSWORD_MASK },
    { id: 'card-1', open: false, pass: PASSWORD_MASK },
    { id: 'card-2', open: true, pass: 'A-pass' },
  ]);
  await click(app, '#card-0 button.icon-edit');
  await waitForShown(app, 'modal');
  assert.equal(await app.session.execute('return document.getElementById("fService").value;'), 'B');
  await app.close();
});

test('a card dragged over a taller unfolded card moves once and stays at half opacity', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  const memo = Array.from({ length: 8 }, (_, i) => `memo line ${i + 1}`).join('\n');
  await addEntry(app, { service: 'A', id: 'a', password: 'pa' });
  await addEntry(app, { service: 'B', id: 'b', password: 'pb', memo });
  await addEntry(app, { service: 'C', id: 'c', password: 'pc' });
  const window = await app.window();
  // Under 640 px the grid has one column.
  await desktop.xdotool('windowsize', '--sync', window, '520', '760');
  await waitUntil(() => app.session.execute(
    "return getComputedStyle(document.getElementById('list')).gridTemplateColumns.split(' ').length === 1;"),
  'one column');
  await click(app, '#card-1 span.font-bold');
  await waitUntil(() => app.session.execute('return document.getAnimations().length === 0;'), 'the cards to stand still');

  // Every change of the order, and the dragged card's opacity after each pointer move.
  await app.session.execute(`
    window.dragLog = { orders: [], opacities: [] };
    const list = document.getElementById('list');
    const names = () => [...list.children].map((card) => card.querySelector('span.font-bold').textContent).join('');
    new MutationObserver(() => window.dragLog.orders.push(names())).observe(list, { childList: true });
    window.addEventListener('mousemove', () => {
      const dragged = [...list.children].find((card) => card.style.opacity === '0.5');
      if (dragged) window.dragLog.opacities.push(Number(getComputedStyle(dragged).opacity));
    });
    return null;
  `);
  const handle = await centreOf(app, '#card-0 .cursor-grab');
  const b = await app.session.execute(`
    const box = document.getElementById('card-1').getBoundingClientRect();
    return { top: Math.round(box.top), height: Math.round(box.height) };
  `);
  assert.ok(b.height > 150, `B is unfolded and tall (${b.height} px)`);

  // Down in small steps from A's handle to three quarters of the way over B.
  await desktop.xdotool('mousemove', '--window', window, String(handle.x), String(handle.y));
  await desktop.xdotool('mousedown', '1');
  await waitUntil(() => app.session.execute(
    "return getComputedStyle(document.getElementById('card-0')).opacity === '0.5';"), 'half opacity');
  for (let y = handle.y; y <= b.top + Math.round(b.height * 0.75); y += 4) {
    await desktop.xdotool('mousemove', '--window', window, String(handle.x), String(y));
  }
  await waitUntil(async () => (await app.session.execute('return window.dragLog.opacities.length;')) > 20, 'the moves to arrive');
  await desktop.xdotool('mouseup', '1');
  await waitUntil(async () => (await cardNames(app)).join('') === 'BAC' && (await storedAccounts(app)).indexOf('"B"') < (await storedAccounts(app)).indexOf('"A"'),
    'the order B A C stored');

  const log = await app.session.execute('return window.dragLog;');
  assert.deepEqual(log.orders, ['BAC'], 'one move in one pass');
  assert.ok(log.opacities.every((opacity) => opacity === 0.5), `the dragged card stayed at half opacity: ${log.opacities}`);
  assert.deepEqual(JSON.parse(await storedAccounts(app)).map((r) => r.service), ['B', 'A', 'C'], 'the stored order is the one shown');
  await app.close();
});

test('the donation button opens the donation page in the default browser', async (t) => {
  const desktop = await startDesktop(t);
  const browser = registerDefaultBrowser(desktop);
  const app = await desktop.launch();
  await click(app, 'footer button');
  assert.deepEqual(await browser.waitForOpened(1), [DONATION_ADDRESS]);
  assert.equal(await app.session.url(), 'norrivane://app.localhost/');
  assert.deepEqual((await app.desktop.windowsOf(app.pid)).length, 1);
  await app.close();
});

const TAB = '\uE004';
const SHIFT = '\uE008';

// Presses Tab (or Shift+Tab) `times` times through WebDriver's keyboard and names the control
// each press focused, by id or first word; each must lie in `dialog`.
async function tabThrough(app, dialog, times, { shift = false } = {}) {
  const names = [];
  for (let i = 0; i < times; i++) {
    if (shift) {
      await app.session.command('POST', '/actions', {
        actions: [{ type: 'key', id: 'keyboard', actions: [
          { type: 'keyDown', value: SHIFT }, { type: 'keyDown', value: TAB }, { type: 'keyUp', value: TAB }, { type: 'keyUp', value: SHIFT },
        ] }],
      });
    } else {
      await pressKey(app, TAB);
    }
    const { name, inside } = await app.session.execute(`
      const active = document.activeElement;
      return { name: active.id || active.textContent.trim().split(/\\s+/)[0] || active.tagName,
               inside: active.closest(arguments[0]) !== null };
    `, dialog);
    assert.ok(inside, `press ${i + 1} stays in ${dialog}, not on ${name}`);
    names.push(name);
  }
  return names;
}

const SETTINGS_STOPS = ['themeToggle', 'CSVエクスポート', 'CSVインポート', 'アプリ情報・ライセンス', '利用規約', 'プライバシーポリシー', '閉じる'];

test('the settings dialog and the information views in both themes', async (t) => {
  const desktop = await startDesktop(t);
  const app = await desktop.launch();
  const window = await app.window();
  await waitForTheme(app, DARK);

  const views = [
    { open: 'showAppInfo()', name: 'license', title: 'アプリ情報・ライセンス' },
    { open: "showAppInfo('terms')", name: 'terms', title: '利用規約' },
    { open: "showAppInfo('privacy')", name: 'privacy', title: 'プライバシーポリシー' },
  ];
  for (const [themeName, expected] of [['dark', DARK], ['light', LIGHT]]) {
    await openSettings(app);
    if (themeName === 'light') {
      await click(app, '#themeToggle');
      await waitForTheme(app, expected);
    }
    await saveWindowScreenshot(desktop, window, `settings-${themeName}`, { app });
    if (themeName === 'dark') {
      // The keyboard stays in the dialog on top: Tab goes round its controls, Shift+Tab back.
      assert.deepEqual(await tabThrough(app, '#settingsModal', SETTINGS_STOPS.length + 1), [...SETTINGS_STOPS, SETTINGS_STOPS[0]]);
      assert.deepEqual(await tabThrough(app, '#settingsModal', 1, { shift: true }), ['閉じる']);
    }
    for (const view of views) {
      await click(app, `#settingsModal button[onclick="${view.open}"]`);
      await waitForShown(app, 'infoModal');
      assert.equal(await textOf(app, 'infoTitle'), view.title);
      if (view.name === 'license') {
        const body = await textOf(app, 'infoBody');
        assert.match(body, /Version 1\.2\.0 \(Stable\)/);
        assert.match(body, /BRENNIVOX/);
        assert.match(body, /WebKitGTK .*Tailwind CSS \(MIT\), and Lucide Icons \(ISC\)\./);
        await saveWindowScreenshot(desktop, window, `info-license-${themeName}`, { app });
        if (themeName === 'dark') {
          assert.deepEqual(await tabThrough(app, '#infoModal', 2), ['閉じる', '閉じる'], 'nothing of the settings beneath');
          assert.deepEqual(await tabThrough(app, '#infoModal', 1, { shift: true }), ['閉じる']);
        }
      }
      // The view lies above the settings; only its own button closes it.
      await click(app, '#infoModal button[onclick="closeInfo()"]');
      await waitForShown(app, 'infoModal', false);
      assert.equal(await isShown(app, 'settingsModal'), true);
    }
    await click(app, '#settingsModal button[onclick="closeSettings()"]');
  }
  await app.close();
});
