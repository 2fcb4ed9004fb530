// The information views above the settings dialog, and the donation link.
import assert from 'node:assert/strict';

import { FakeHost, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();

const TERMS = [
  ['第1条（免責事項）', ''],
  ['第2条（データの管理）', '入力されたデータはローカル環境に暗号化して保存されますが、その完全性や永続性を保証するものではありません。ユーザーはエクスポート機能を用い、自己の責任で定期的なバックアップを行う義務を負います。'],
  ['第3条（禁止事項）', '本アプリの逆コンパイル、不正な改造を禁じます。'],
];
const PRIVACY = [
  ['1. 情報の収集と利用', '入力されたパスワード等の情報は、暗号化され端末内にのみ保存されます。外部への送信は一切行いません。'],
  ['2. オフライン動作', '本アプリは許可なくネットワーク通信を行うことはありません。'],
  [
    '3. 外部サイトへのリンクについて',
    '本アプリに含まれる外部サイトへのリンク（寄付サイト等）を利用する場合、遷移先のサイトにおける個人情報の取り扱いについては、当該サイトのポリシーが適用されます。開発者は遷移先サイトでのトラブルについて責任を負いかねます。',
  ],
];

const sections = (page) =>
  page.$eval('#infoBody', (body) => ({
    wrapper: body.firstElementChild.getAttribute('class'),
    count: body.children.length,
    sections: [...body.querySelectorAll('section')].map((s) => ({
      heading: s.querySelector('h4').textContent,
      headingClass: s.querySelector('h4').getAttribute('class'),
      paragraph: s.querySelector('p').textContent,
      children: s.children.length,
    })),
  }));

const overlays = (page) =>
  page.evaluate(() => ['settingsModal', 'infoModal'].map((id) => !document.getElementById(id).classList.contains('hidden')));

test('the three views open from the settings dialog with their titles and texts', async (t) => {
  const app = await suite.open(t, { host: new FakeHost({ version: '9.9.9' }) });
  const { page } = app;
  await app.openSettings();

  for (const [button, title, texts] of [
    ['利用規約', '利用規約', TERMS],
    ['プライバシーポリシー', 'プライバシーポリシー', PRIVACY],
  ]) {
    await page.click(`#settingsModal button:has-text("${button}")`);
    assert.equal(await page.textContent('#infoTitle'), title);
    const view = await sections(page);
    assert.equal(view.count, 1);
    assert.equal(view.wrapper, 'space-y-6 text-[13px]');
    assert.deepEqual(view.sections.map((s) => [s.heading, s.paragraph]), texts);
    for (const s of view.sections) {
      assert.equal(s.headingClass, 'font-bold border-b border-white/10 pb-1 mb-2');
      assert.equal(s.children, 2);
    }
    assert.deepEqual(await overlays(page), [true, true], 'the settings dialog stays open beneath');
    await page.click('#infoModal button:has-text("閉じる")');
    assert.deepEqual(await overlays(page), [true, false]);
  }

  await page.click('#settingsModal button:has-text("アプリ情報・ライセンス")');
  assert.equal(await page.textContent('#infoTitle'), 'アプリ情報・ライセンス');
  const licence = await page.$eval('#infoBody', (body) => {
    const root = body.firstElementChild;
    const blocks = [...root.children];
    const texts = (block) => [...block.querySelectorAll('p')].map((p) => [p.textContent.trim(), p.getAttribute('class')]);
    return { count: body.children.length, wrapper: root.getAttribute('class'), classes: blocks.map((b) => b.getAttribute('class')), blocks: blocks.map(texts), icons: body.querySelectorAll('[data-lucide], svg').length };
  });
  assert.equal(licence.count, 1);
  assert.equal(licence.wrapper, 'space-y-5 text-[13px]');
  assert.deepEqual(licence.classes, ['text-center py-4', 'pt-4 border-t border-white/10', 'pt-4 border-t border-white/10']);
  const [identity, copyright, licences] = licence.blocks;
  assert.deepEqual(identity, [
    ['Norrivane', 'text-xl font-bold tracking-tight'],
    ['Version 1.2.0 (Stable)', 'opacity-50'],
  ]);
  assert.deepEqual(copyright[0], ['Copyright', 'font-semibold mb-2']);
  assert.match(copyright[1][0], /BRENNIVOX/);
  assert.match(copyright[2][0], /BRENNIVOX/);
  assert.match(copyright[2][0], /[\u3040-\u30ff\u4e00-\u9fff]/, 'the copyright sentence is Japanese');
  assert.equal(copyright[2][1], 'text-[12px] opacity-60 mt-1');
  assert.deepEqual(licences[0], ['Third-Party Licenses', 'font-semibold mb-2']);
  assert.equal(licences[1][1], 'opacity-80 text-[12px]');
  assert.match(licences[1][0], /^This software uses open-source components: WebKitGTK \([^)]+\), Tailwind CSS \(MIT\), and Lucide Icons \(ISC\)\.$/);
  assert.equal(licence.icons, 0);
  assert.equal(await page.$eval('#settingsModal .app-version-text', (s) => s.textContent), '9.9.9', 'the settings row shows the host version');
});

test('any other mode shows the licence view', async (t) => {
  const app = await suite.open(t, { bridge: false });
  for (const mode of ['license', 'other', '', undefined, null]) {
    await app.page.evaluate((mode) => window.showAppInfo(mode ?? undefined), mode);
    assert.equal(await app.page.textContent('#infoTitle'), 'アプリ情報・ライセンス', String(mode));
    assert.match(await app.page.textContent('#infoBody'), /Version 1\.2\.0 \(Stable\)/);
  }
});

test('a view always opens at its top', async (t) => {
  const app = await suite.open(t, { bridge: false, viewport: { width: 450, height: 420 } });
  const { page } = app;
  await app.openSettings();
  for (const [scrolled, next] of [
    ['privacy', 'terms'],
    ['license', 'license'],
    ['privacy', 'privacy'],
  ]) {
    await page.evaluate((mode) => window.showAppInfo(mode), scrolled);
    const scrollable = await page.$eval('#infoBody', (b) => b.scrollHeight > b.clientHeight);
    assert.ok(scrollable, `${scrolled} is longer than its body at this size`);
    await page.mouse.move(225, 210);
    await page.$eval('#infoBody', (b) => b.scrollTo(0, b.scrollHeight));
    assert.ok((await page.$eval('#infoBody', (b) => b.scrollTop)) > 0);
    await page.click('#infoModal button:has-text("閉じる")');
    await page.evaluate((mode) => window.showAppInfo(mode), next);
    assert.equal(await page.$eval('#infoBody', (b) => b.scrollTop), 0, `${scrolled} then ${next}`);
    await page.click('#infoModal button:has-text("閉じる")');
  }
});

test('Escape and the backdrop leave the information view open', async (t) => {
  const app = await suite.open(t, { bridge: false });
  const { page } = app;
  await app.openSettings();
  await page.click('#settingsModal button:has-text("利用規約")');
  await page.mouse.click(5, 5);
  assert.deepEqual(await overlays(page), [true, true], 'a backdrop click closes nothing');
  await page.keyboard.press('Escape');
  assert.deepEqual(await overlays(page), [false, true], 'Escape closes the settings beneath only');
  await page.click('#infoModal button:has-text("閉じる")');
  assert.deepEqual(await overlays(page), [false, false]);
  const uncovered = await page.evaluate(() => {
    const top = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
    return !['modal', 'settingsModal', 'infoModal', 'delConfirm'].some((id) => document.getElementById(id).contains(top));
  });
  assert.equal(uncovered, true);
});

test('the donation button opens the maker’s https page through the host', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('A', 'a', 'a')] });
  const { page } = app;
  const before = await app.storedText();
  await page.click('#app > footer button');
  await app.settle();
  const opened = app.host.callsOf('plugin:shell|open').map((c) => c.args);
  assert.equal(opened.length, 1);
  assert.match(opened[0].path, /^https:\/\/\w.+/);
  assert.deepEqual(Object.keys(opened[0]), ['path']);
  assert.deepEqual(await page.evaluate(() => window.__opened), []);
  assert.deepEqual(app.consoleOf('error'), []);
  assert.equal(await app.storedText(), before);
  assert.deepEqual(await overlays(page), [false, false]);
});

test('a refused opening, or no hostBridge, falls back to window.open', async (t) => {
  const cases = [
    ['refused by the shell service', { host: new FakeHost().fail('plugin:shell|open', 'Scoped command argument at position 0 was found, but failed regex validation') }],
    ['no hostBridge', { bridge: false }],
  ];
  for (const [name, options] of cases) {
    await t.test(name, async (t) => {
      const app = await suite.open(t, options);
      await app.page.click('#app > footer button');
      await app.settle();
      await app.page.waitForFunction(() => window.__opened.length > 0, null, { polling: 20 });
      const opened = await app.page.evaluate(() => window.__opened);
      assert.equal(opened.length, 1);
      assert.match(opened[0][0], /^https:\/\//);
      assert.equal(opened[0][1], '_blank');
      assert.equal(app.consoleStarting('error', 'ブラウザ起動エラー:').length, 1);
      assert.deepEqual(app.host.alerts, []);
      assert.equal(await app.toastText(), null);
    });
  }
});
