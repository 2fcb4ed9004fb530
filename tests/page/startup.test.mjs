// The page frame: document, markup, theme variables, stacking, the start-up sequence, the toast.
import assert from 'node:assert/strict';

import { FakeHost, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();

const versionTexts = (page) => page.$$eval('.app-version-text', (spans) => spans.map((span) => span.textContent));

// Marks the first card once its first fade-in has ended, and counts the fade-ins it plays after.
async function watchFirstCard(page) {
  await page.waitForFunction(() => document.getElementById('card-0').getAnimations().length === 0, null, { polling: 50 });
  await page.$eval('#card-0', (card) => {
    card.dataset.fadesSince = '0';
    card.addEventListener('animationstart', (event) => {
      if (event.animationName === 'fadeIn') card.dataset.fadesSince = String(Number(card.dataset.fadesSince) + 1);
    });
  });
}

// The second drawing builds no card anew when the list is unchanged: the same card plays its fade-in again.
const redrawnInPlace = (page) =>
  page.waitForFunction(() => document.getElementById('card-0').dataset.fadesSince === '1', null, { polling: 50 });

// The document as served, before any script has touched it.
test('the document head and body are laid out in order', async (t) => {
  const { page } = await suite.open(t, { bridge: false });
  const head = await page.evaluate(async () => {
    const document = new DOMParser().parseFromString(await (await fetch('./index.html')).text(), 'text/html');
    return {
    doctype: document.doctype?.name,
    lang: document.documentElement.lang,
    htmlClass: document.documentElement.className,
    bodyClass: document.body.className,
    head: [...document.head.children].map((e) => {
      const describe = { tag: e.tagName.toLowerCase() };
      for (const name of ['charset', 'name', 'content', 'src', 'type', 'async', 'defer']) {
        if (e.hasAttribute(name)) describe[name] = e.getAttribute(name);
      }
      if (e.tagName === 'TITLE') describe.text = e.textContent;
      return describe;
    }),
    body: [...document.body.children].map((e) => e.id || `${e.tagName.toLowerCase()}:${e.getAttribute('src')}:${e.type}`),
    app: [...document.getElementById('app').children].map((e) => e.id || e.tagName.toLowerCase()),
    };
  });
  assert.equal(head.doctype, 'html');
  assert.equal(head.lang, 'ja');
  assert.equal(head.htmlClass, 'h-full');
  assert.equal(head.bodyClass, 'h-full overflow-hidden');
  const [charset, viewport, author, description, title, tailwind, lucide, style, ...rest] = head.head;
  assert.deepEqual(charset, { tag: 'meta', charset: 'UTF-8' });
  assert.deepEqual(viewport, { tag: 'meta', name: 'viewport', content: 'width=device-width, initial-scale=1.0' });
  assert.equal(author.name, 'author');
  assert.match(author.content, /BRENNIVOX/);
  assert.deepEqual(description, {
    tag: 'meta',
    name: 'description',
    content: 'ログイン情報をスッキリ整理。アカウント管理をもっと手軽にするアプリです。',
  });
  assert.deepEqual(title, { tag: 'title', text: 'Norrivane' });
  assert.deepEqual(tailwind, { tag: 'script', src: './tailwind-offline.js' });
  assert.deepEqual(lucide, { tag: 'script', src: './lucide-offline.js' });
  assert.equal(style.tag, 'style');
  assert.deepEqual(rest, []);
  assert.deepEqual(head.body, ['app', 'settingsModal', 'infoModal', 'script:./main.js:module']);
  assert.deepEqual(head.app, ['header', 'list', 'footer', 'empty', 'delConfirm', 'modal', 'toast-container']);
});

test('elements carry their exact class lists', async (t) => {
  const { page } = await suite.open(t, { bridge: false });
  const overlay = 'hidden fixed inset-0 z-50 flex items-center justify-center p-4 modal-bg';
  const cases = [
    ['#app', 'flex flex-col h-screen'],
    ['#app > header', 'flex-none flex items-center justify-between px-3 py-3 border-b'],
    ['#list', 'flex-1 overflow-auto px-6 py-4 pb-24 custom-scrollbar grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4 gap-4 items-start content-start'],
    ['#app > footer', 'fixed bottom-4 left-6 z-30 flex items-center gap-4 opacity-40 hover:opacity-100 transition-opacity'],
    ['#empty', 'hidden flex flex-col items-center justify-center py-20 gap-4'],
    ['#delConfirm', overlay],
    ['#modal', overlay],
    ['#settingsModal', overlay],
    ['#infoModal', 'hidden fixed inset-0 flex items-center justify-center p-4 shadow-2xl modal-bg'],
    ['#delConfirm > div', 'w-full max-w-sm rounded-2xl p-6 slide-up text-center modal-wrap'],
    ['#modal > div', 'w-full max-w-md rounded-2xl p-6 slide-up modal-wrap'],
    ['#settingsModal > div', 'w-full max-w-sm rounded-2xl p-6 slide-up modal-wrap'],
    ['#infoModal > div', 'w-full max-w-md rounded-2xl p-6 slide-up max-h-[80vh] flex flex-col modal-wrap'],
    ['#modalTitle', 'text-lg font-bold mb-5'],
    ['#fService', 'w-full rounded-lg px-3 py-2 mb-4 text-sm outline-none focus:ring-2'],
    ['#fId', 'w-full rounded-lg px-3 py-2 mb-4 text-sm outline-none focus:ring-2 mono'],
    ['#fPass', 'w-full rounded-lg px-3 py-2 mb-5 text-sm outline-none focus:ring-2 mono'],
    ['#fMemo', 'w-full rounded-lg px-3 py-2 mb-5 text-sm outline-none focus:ring-2 custom-scrollbar'],
    ['#btnGenerate', 'text-xs font-bold text-blue-500 hover:text-blue-600 focus:outline-none'],
    ['#btnConfirmDelete', 'px-5 py-2 rounded-lg text-sm font-semibold'],
    ['#toast-container', 'fixed inset-x-0 bottom-20 z-50 flex justify-center pointer-events-none'],
    ['#toast', 'hidden px-6 py-3 rounded-xl text-sm font-bold shadow-2xl fade-in'],
    ['#themeToggle', 'w-12 h-6 rounded-full bg-gray-600 relative transition-colors'],
    ['#toggleCircle', 'w-5 h-5 bg-white rounded-full absolute top-0.5 left-0.5 transition-transform'],
    ['#infoTitle', 'text-lg font-bold mb-4 flex-none'],
    ['#infoBody', 'overflow-y-auto pr-2 custom-scrollbar text-sm leading-relaxed'],
  ];
  const classes = await page.evaluate(async (selectors) => {
    const document = new DOMParser().parseFromString(await (await fetch('./index.html')).text(), 'text/html');
    return selectors.map((selector) => document.querySelector(selector)?.getAttribute('class'));
  }, cases.map(([selector]) => selector));
  for (const [index, [selector, expected]] of cases.entries()) assert.equal(classes[index], expected, selector);
  assert.equal(await page.$eval('#infoModal', (e) => e.style.zIndex), '70');
  const attributes = await page.evaluate(() => ({
    required: ['fService', 'fId', 'fPass', 'fMemo'].map((id) => document.getElementById(id).required),
    passType: document.getElementById('fPass').type,
    memoRows: document.getElementById('fMemo').rows,
    generateType: document.getElementById('btnGenerate').type,
    optCase: document.getElementById('optCase').checked,
    optSymbol: document.getElementById('optSymbol').checked,
    memoPlaceholder: document.getElementById('fMemo').placeholder,
  }));
  assert.deepEqual(attributes.required, [true, true, true, false]);
  assert.equal(attributes.passType, 'text');
  assert.equal(attributes.memoRows, 3);
  assert.equal(attributes.generateType, 'button');
  assert.equal(attributes.optCase, true);
  assert.equal(attributes.optSymbol, false);
  assert.match(attributes.memoPlaceholder, / など$/);
});

test('the frame shows its fixed texts', async (t) => {
  const { page } = await suite.open(t, { bridge: false });
  const text = (selector) => page.$eval(selector, (e) => e.textContent.replace(/\s+/g, ' ').trim());
  const cases = [
    ['#app > header h1', 'Norrivane'],
    ['#app > header button:last-child', '新規登録'],
    ['#empty p', '登録されたアカウントはありません'],
    ['#delConfirm p', '削除しますか？'],
    ['#delName', ''],
    ['#btnConfirmDelete', '削除'],
    ['#modalTitle', '新規登録'],
    ['#btnGenerate', '自動生成'],
    ['#modal button[type=submit]', '保存'],
    ['#settingsModal h2', '設定'],
    ['#infoTitle', 'アプリ情報'],
    ['#toast', ''],
  ];
  for (const [selector, expected] of cases) assert.equal(await text(selector), expected, selector);
  assert.equal(await page.$eval('button[title="設定"]', (b) => b.title), '設定');
  const labels = await page.$$eval('#modal label', (ls) => ls.map((l) => l.textContent.trim()));
  assert.deepEqual(labels, ['サービス名', 'ID', 'パスワード', '大文字小文字分け', '記号を入れる', '備考']);
  const settings = await text('#settingsModal');
  for (const part of ['表示設定', 'ダークモード', 'データの管理', 'CSVエクスポート', 'CSVインポート', 'このアプリについて', 'アプリ情報・ライセンス', '利用規約', 'プライバシーポリシー', '閉じる']) {
    assert.ok(settings.includes(part), part);
  }
  const footer = await text('#app > footer');
  assert.match(footer, /^Coffee for the Dev\? \| v0\.0\.0 .*BRENNIVOX/);
  assert.equal(await page.$eval('#app > footer button', (b) => getComputedStyle(b).textTransform), 'uppercase');
});

// Both themes define the same variables; references resolve within the theme.
const THEME = {
  '--theme-primary': ['#00998a', '#00998a'],
  '--theme-secondary': ['#080b14', '#eff0f8'],
  '--theme-info': ['#15BDD3', '#00A4BA'],
  '--theme-danger': ['#E64D66', '#F13554'],
  '--theme-mute': ['#e8e6f0', '#2d4944'],
  '--bg-color': ['#fefefe', '#011411'],
  '--header-bg': ['#ffffff', '#1b3631'],
  '--text-main': ['#1a1d2e', '#e8e6f0'],
  '--text-sub': ['#585b70', '#7fbab4'],
  '--card-bg': ['#c8f8f3', '#183631'],
  '--card-text': ['var(--text-main)', '#e8e6f0'],
  '--card-text-bg-color': ['#f7fffe', '#0f1117'],
  '--border': ['var(--text-sub)', 'var(--text-sub)'],
  '--btn-bg-color': ['var(--theme-primary)', 'var(--theme-primary)'],
  '--btn-text-color': ['#fff', '#fff'],
  '--modal-layer-color': ['rgba(255,255,255,0.8)', 'rgba(0,0,0,0.6)'],
  '--modal-bg-color': ['#00998a', '#20423d'],
  '--modal-text-color': ['#fff', '#e8e6f0'],
  '--modal-border-color': ['var(--theme-mute)', 'var(--theme-mute)'],
  '--input-bg-color': ['var(--bg-color)', 'var(--bg-color)'],
  '--input-text-color': ['var(--theme-secondary)', 'var(--theme-secondary)'],
  '--input-border-color': ['var(--theme-mute)', 'var(--theme-mute)'],
  '--modal-btn-bg-success': ['#fff', '#00998a'],
  '--modal-btn-bg-danger': ['var(--theme-danger)', 'var(--theme-danger)'],
  '--modal-btn-text-color': ['#00998a', '#fff'],
};

function resolved(name, column) {
  let value = THEME[name][column];
  for (let m; (m = value.match(/^var\((--[\w-]+)\)$/)); ) value = THEME[m[1]][column];
  return value.replace(/\s+/g, '').toLowerCase();
}

test('the light and dark themes define every variable', async (t) => {
  const { page } = await suite.open(t, { bridge: false });
  const read = () =>
    page.evaluate((names) => {
      const style = getComputedStyle(document.documentElement);
      return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).replace(/\s+/g, '').toLowerCase()]));
    }, Object.keys(THEME));
  const bodyColours = () => page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color]);

  const themes = [
    [null, 0, ['rgb(254, 254, 254)', 'rgb(26, 29, 46)']],
    ['dark', 1, ['rgb(1, 20, 17)', 'rgb(232, 230, 240)']],
    ['Dark', 0, ['rgb(254, 254, 254)', 'rgb(26, 29, 46)']],
    ['light', 0, ['rgb(254, 254, 254)', 'rgb(26, 29, 46)']],
  ];
  for (const [attribute, column, body] of themes) {
    await page.evaluate((value) => {
      if (value === null) document.documentElement.removeAttribute('data-theme');
      else document.documentElement.setAttribute('data-theme', value);
    }, attribute);
    const values = await read();
    for (const name of Object.keys(THEME)) assert.equal(values[name], resolved(name, column), `${name} with data-theme ${attribute}`);
    assert.deepEqual(await bodyColours(), body, `body with data-theme ${attribute}`);
  }
});

test('start-up: icons and first drawing, then the version, then the configuration and a second drawing', async (t) => {
  const host = new FakeHost({ version: '1.2.0' });
  const version = host.hold('get_app_version');
  const config = host.hold('plugin:path|resolve_directory', (args) => args.directory === 14);
  const app = await suite.open(t, { host, ready: 'load', accounts: [suite.record('Alpha', 'a', 'pw')] });
  const { page } = app;
  await version.arrived;

  // Before the answer: icons drawn, the list drawn once, the version texts still 0.0.0.
  assert.equal(await page.$$eval('#app > header [data-lucide]', (icons) => icons.every((i) => i.tagName.toLowerCase() === 'svg')), true);
  assert.equal(await page.$eval('#app > header [data-lucide="settings"]', (i) => i.tagName.toLowerCase()), 'svg');
  assert.deepEqual(await app.cardServices(), ['Alpha']);
  assert.deepEqual(await versionTexts(page), ['0.0.0', '0.0.0']);
  assert.equal(host.callsOf('plugin:path|resolve_directory').length, 0, 'configuration not started before the version answer');
  await watchFirstCard(page);

  version.release();
  await config.arrived;
  await page.waitForFunction(() => [...document.querySelectorAll('.app-version-text')].every((s) => s.textContent === '1.2.0'), null, { polling: 50 });
  await app.settle();
  // Drawn again, before the configuration has been read; light colours until then.
  await redrawnInPlace(page);
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-theme')), false);
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(254, 254, 254)');

  config.release();
  await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark', null, { polling: 50 });
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(1, 20, 17)');
  const order = host.calls.map((c) => c.cmd);
  assert.equal(order[0], 'get_app_version');
  assert.equal(host.calls[0].args && Object.keys(host.calls[0].args).length, 0, 'get_app_version takes no arguments');

  const footerLine = await page.$eval('#app > footer > span:last-child', (s) => s.textContent.replace(/\s+/g, ' ').trim());
  assert.match(footerLine, /^v1\.2\.0 \S.*BRENNIVOX/);
  const settingsRow = await page.$eval('#settingsModal .app-version-text', (s) => s.parentElement.textContent.replace(/\s+/g, ''));
  assert.match(settingsRow, /v1\.2\.0$/);
});

test('a failed version request keeps 0.0.0 and still draws twice and loads the theme', async (t) => {
  for (const errorsAs of ['error', 'string']) {
    await t.test(`rejected with an ${errorsAs}`, async (t) => {
      const host = new FakeHost();
      const version = host.hold('get_app_version');
      host.fail('get_app_version', 'Command get_app_version not found');
      const app = await suite.open(t, { host, ready: 'load', errorsAs, accounts: [suite.record('Alpha', 'a', 'pw')] });
      await version.arrived;
      await watchFirstCard(app.page);
      version.release();
      await app.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark', null, { polling: 50 });
      assert.deepEqual(await versionTexts(app.page), ['0.0.0', '0.0.0']);
      await redrawnInPlace(app.page);
      const errors = app.consoleStarting('error', 'バージョン取得エラー:');
      assert.equal(errors.length, 1);
      assert.match(errors[0], /Command get_app_version not found/);
    });
  }
});

test('without hostBridge the page starts, warns and draws its list', async (t) => {
  const app = await suite.open(t, { bridge: false, accounts: [suite.record('Alpha', 'a', 'pw')] });
  await app.settle();
  assert.deepEqual(await app.cardServices(), ['Alpha']);
  assert.equal(await app.page.evaluate(() => document.documentElement.hasAttribute('data-theme')), false, 'light look');
  assert.deepEqual(await versionTexts(app.page), ['0.0.0', '0.0.0']);
  assert.equal(app.consoleOf('warning').length, 1, 'one warning about the missing host');
  assert.deepEqual(app.consoleOf('error'), []);
});

test('two toast messages within 2000 ms: the second replaces the first and lasts 2000 ms', async (t) => {
  const app = await suite.open(t, { clock: true, accounts: [suite.record('Alpha', 'a', 'pw')] });
  const { page } = app;
  assert.equal(await app.toastText(), null);
  await page.evaluate(() => window.copyText('x'));
  await app.settle();
  assert.equal(await app.toastText(), 'コピーしました');
  assert.equal(await app.isShown('#toast'), true);
  await page.clock.runFor(1500);
  assert.equal(await app.toastText(), 'コピーしました');

  await page.click('button:has-text("新規登録")');
  await app.fillEditor({ service: 'Beta', id: 'b', pass: 'pw' });
  await page.$eval('#modal form', (form) => form.requestSubmit());
  await app.settle();
  assert.equal(await app.toastText(), '保存しました', 'the second message shows at once');
  await page.clock.runFor(1999);
  assert.equal(await app.toastText(), '保存しました', 'still up 1999 ms after the second message');
  await page.clock.runFor(1);
  assert.equal(await app.isShown('#toast'), false, 'hidden 2000 ms after the second message');
});

test('an overlay with hidden and flex stays undisplayed until hidden is removed', async (t) => {
  const { page } = await suite.open(t, { bridge: false, accounts: [suite.record('A', 'a', 'p')] });
  for (const id of ['delConfirm', 'modal', 'settingsModal', 'infoModal', 'empty', 'toast']) {
    assert.equal(await page.$eval(`#${id}`, (e) => getComputedStyle(e).display), 'none', id);
  }
  await page.click('button:has-text("新規登録")');
  const shown = await page.$eval('#modal', (e) => {
    const style = getComputedStyle(e);
    const panel = getComputedStyle(e.firstElementChild);
    return [style.display, style.justifyContent, style.alignItems, panel.animationName, panel.animationDuration];
  });
  assert.deepEqual(shown, ['flex', 'center', 'center', 'slideUp', '0.35s']);
});

test('stacking: the toast above the editor, below settings; information above settings', async (t) => {
  const app = await suite.open(t, { bridge: false });
  const { page } = app;
  // The toast holder takes no pointer input, so hit testing skips it; this test lets it take
  // input for a moment only to ask what paints on top.
  const topmostAtToast = () =>
    page.evaluate(() => {
      const holder = document.getElementById('toast-container');
      holder.style.pointerEvents = 'auto';
      const box = document.getElementById('toast').getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      holder.style.pointerEvents = '';
      return ['toast', 'settingsModal', 'infoModal', 'modal'].find((id) => document.getElementById(id).contains(top)) ?? top?.tagName;
    });
  await page.click('button:has-text("新規登録")');
  await page.evaluate(() => window.copyText('x'));
  await page.waitForFunction(() => !document.getElementById('toast').classList.contains('hidden'), null, { polling: 50 });
  assert.equal(await topmostAtToast(), 'toast');
  await page.click('#modal button:has-text("キャンセル")');
  await app.openSettings();
  assert.equal(await topmostAtToast(), 'settingsModal');
  await page.evaluate(() => window.showAppInfo('terms'));
  const centre = await page.evaluate(() => {
    const top = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
    return document.getElementById('infoModal').contains(top);
  });
  assert.equal(centre, true, 'the information view lies above the settings dialog');
});

test('the grid has one to four columns by viewport width', async (t) => {
  const { page } = await suite.open(t, { bridge: false, accounts: [suite.record('A', 'a', 'p')] });
  const cases = [
    [500, 1],
    [639, 1],
    [640, 2],
    [1023, 2],
    [1024, 3],
    [1279, 3],
    [1280, 4],
  ];
  for (const [width, columns] of cases) {
    await page.setViewportSize({ width, height: 700 });
    const count = await page.$eval('#list', (list) => getComputedStyle(list).gridTemplateColumns.split(' ').length);
    assert.equal(count, columns, `${width} px`);
  }
});

test('without Lucide the placeholders stay empty and the buttons still respond', async (t) => {
  const app = await suite.open(t, { bridge: false, block: ['lucide-offline.js'], accounts: [suite.record('A', 'a', 'p')] });
  const { page } = app;
  assert.equal(await page.evaluate(() => typeof window.lucide), 'undefined');
  assert.equal(await page.$$eval('[data-lucide]', (icons) => icons.every((i) => i.tagName === 'I' && i.childElementCount === 0)), true);
  await app.openSettings();
  assert.equal(await app.isShown('#settingsModal'), true);
  await page.click('#settingsModal button:has-text("閉じる")');
  await app.serviceName(0).click();
  assert.equal(await page.$eval('#wrap-0', (w) => w.classList.contains('is-open')), true);
  // Icon-only buttons have no area without their icons; their handlers still run.
  await app.revealButton(0).dispatchEvent('click');
  assert.equal(await app.passText(0), 'p');
  await page.click('button:has-text("新規登録")');
  assert.equal(await app.isShown('#modal'), true);
});
