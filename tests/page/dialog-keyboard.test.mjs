// While a dialog is shown the keyboard reaches nothing behind it: Tab and Shift+Tab go round the
// dialog's own controls, a key meant for a control under the overlay does nothing, and once every
// dialog is closed the page takes the keyboard again.
import assert from 'node:assert/strict';

import { pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const accounts = () => [suite.record('A', 'a', 'pw-A'), suite.record('B', 'b', 'pw-B')];

// The focused element, named by its id or else its first word; and whether it lies in `dialog`.
const focused = (page, dialog) =>
  page.evaluate((selector) => {
    const active = document.activeElement;
    const name = active.id || active.textContent.trim().split(/\s+/)[0] || active.tagName;
    return { name, inside: active.closest(selector) !== null };
  }, dialog);

async function pressAndFollow(page, dialog, key, times) {
  const stops = [];
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(key);
    const { name, inside } = await focused(page, dialog);
    assert.ok(inside, `${key} ${i + 1} stays in ${dialog}, not on ${name}`);
    stops.push(name);
  }
  return stops;
}

const EDITOR_STOPS = ['fService', 'fId', 'btnGenerate', 'optCase', 'optSymbol', 'fPass', 'fMemo', 'キャンセル', '保存'];
const SETTINGS_STOPS = ['themeToggle', 'CSVエクスポート', 'CSVインポート', 'アプリ情報・ライセンス', '利用規約', 'プライバシーポリシー', '閉じる'];

test('a dialog opened from the keyboard keeps the keyboard until it is closed', async (t) => {
  const cases = [
    { name: 'the editor', opener: '#card-0 .icon-edit', dialog: '#modal', stops: EDITOR_STOPS },
    { name: 'the delete confirmation', opener: '#card-0 .icon-delete', dialog: '#delConfirm', stops: ['キャンセル', 'btnConfirmDelete'] },
    { name: 'the settings', opener: 'button[title="設定"]', dialog: '#settingsModal', stops: SETTINGS_STOPS },
    {
      name: 'the information view above the settings',
      before: (app) => app.openSettings(),
      opener: '#settingsModal button[onclick="showAppInfo()"]',
      dialog: '#infoModal',
      stops: ['閉じる'],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const app = await suite.open(t, { accounts: accounts() });
      const { page } = app;
      await c.before?.(app);
      await page.$eval(c.opener, (opener) => {
        window.openerClicks = 0;
        opener.addEventListener('click', () => window.openerClicks++);
        opener.focus();
      });
      await page.keyboard.press('Enter');
      assert.equal(await app.isShown(c.dialog), true);
      assert.equal(await page.$eval(c.opener, (opener) => document.activeElement === opener), true, 'showing the dialog moves no focus');

      // Keys for the opener, under the overlay, reach nothing there.
      const fields = () => page.$$eval('#modal input, #modal textarea', (all) => all.map((field) => field.value));
      const fieldsBefore = await fields();
      for (const key of ['Enter', 'Space', 'x']) await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => window.openerClicks), 1, 'the opener was pressed once');
      assert.deepEqual(await fields(), fieldsBefore);

      const round = [...c.stops, c.stops[0]];
      assert.deepEqual(await pressAndFollow(page, c.dialog, 'Tab', round.length), round, 'Tab goes round');
      assert.deepEqual(await pressAndFollow(page, c.dialog, 'Shift+Tab', round.length), [...round].reverse().slice(1).concat(c.stops.at(-1)), 'Shift+Tab goes back round');

      if (c.dialog === '#infoModal') {
        await page.click('#infoModal button:has-text("閉じる")');
        assert.deepEqual(await pressAndFollow(page, '#settingsModal', 'Tab', 1), ['themeToggle'], 'the settings beneath hold the keyboard again');
      }
      await page.keyboard.press('Escape');
      await page.$eval('button[title="設定"]', (button) => button.focus());
      await page.keyboard.press('Tab');
      assert.equal((await focused(page, 'header')).name, '新規登録', 'the page takes the keyboard again');
    });
  }
});

test('typed into a new entry, Shift+Tab three times and Enter open no card behind the editor', async (t) => {
  const app = await suite.open(t, { accounts: accounts() });
  const { page } = app;
  await page.click('#app > header button:has-text("新規登録")');
  await page.click('#fService');
  await page.keyboard.type('Shop');
  await page.keyboard.press('Tab');
  await page.keyboard.type('shopper');
  assert.deepEqual(await pressAndFollow(page, '#modal', 'Shift+Tab', 3), ['fService', '保存', 'キャンセル']);
  assert.deepEqual(await page.$$eval('#fService, #fId', (fields) => fields.map((field) => field.value)), ['Shop', 'shopper']);
  await page.keyboard.press('Enter');
  // Enter pressed the editor's own キャンセル, in sight: no card's entry replaced what was typed.
  assert.equal(await app.isShown('#modal'), false);
  assert.equal(await page.textContent('#modalTitle'), '新規登録');
  assert.deepEqual(await app.stored(), accounts());
});
