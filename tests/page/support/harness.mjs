// One headless Chromium per test file, one fresh context and page per test, the page folder on a
// localhost server of the test's own, and a FakeHost behind `hostBridge`.
import assert from 'node:assert/strict';
import nodeTest, { after, before } from 'node:test';

import { FakeHost, bridgeInitScript, MIRROR_PATH, CONFIG_PATH } from './fake-host.mjs';
import { launchBrowser } from './browser.mjs';
import { pageFolder, scrambleKey } from './page-folder.mjs';
import { scramble, unscramble } from './scramble.mjs';
import { startServer } from './server.mjs';
import { LONG_STEP_TIMEOUT_MS, STEP_TIMEOUT_MS, TEST_TIMEOUT_MS, withinStep } from './timeouts.mjs';

export { FakeHost, MIRROR_PATH, CONFIG_PATH, scramble, unscramble };
export { LONG_STEP_TIMEOUT_MS, STEP_TIMEOUT_MS, withinStep };

const FILLER_PREFIX = 'filler-';

// Call once at the top of a test file: starts the browser and the server for the whole file.
export function pageSuite() {
  const suite = {};
  before(async () => {
    suite.folder = pageFolder();
    suite.key = scrambleKey(suite.folder);
    suite.server = await startServer(suite.folder);
    suite.chromium = await launchBrowser();
  });
  after(async () => {
    await suite.chromium?.close();
    await suite.server?.close();
  });
  suite.open = (t, options) => openApp(t, suite, options);
  suite.scramble = (clear) => scramble(clear, suite.key);
  suite.unscramble = (text) => unscramble(text, suite.key);
  suite.record = (service, id, clearPass, memo = '') => ({ service, id, pass: scramble(clearPass, suite.key), memo });
  return suite;
}

/**
 * Opens the page in a new context.
 * options.bridge    true (default) | false
 * options.host      a FakeHost prepared by the test (default: a new one)
 * options.accounts  a list stored under `accounts` before the page loads
 * options.accountsText  the raw stored text instead
 * options.storage   further local-storage keys and texts to store before the page loads
 * options.viewport  {width, height} (default 1100 x 800)
 * options.clock     install Playwright's fake clock before the page loads
 * options.ready     'theme' (default with a bridge: wait until initConfig applied a theme),
 *                   'load' (wait for the first drawing only)
 * options.clipboard 'refuse' makes the clipboard reject writes
 * options.errorsAs  'string' (default, as the program's bridge) | 'error': the form of a rejected host call
 * options.block     file names whose requests fail (e.g. 'lucide-offline.js')
 * options.webCrypto false: the page finds no crypto.subtle, as in a context without WebCrypto
 */
export async function openApp(t, suite, options = {}) {
  const host = options.host ?? new FakeHost();
  const bridge = options.bridge ?? true;
  const context = await suite.chromium.browser.newContext({
    viewport: options.viewport ?? { width: 1100, height: 800 },
    locale: 'ja-JP',
  });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.server.origin });
  await context.exposeBinding('__fakeHost', (_source, cmd, args) => host.handle(cmd, args));
  await context.addInitScript(bridgeInitScript, {
    bridge,
    clipboard: options.clipboard ?? 'allow',
    errorsAs: options.errorsAs ?? 'string',
    webCrypto: options.webCrypto ?? true,
  });
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT_MS);
  page.setDefaultNavigationTimeout(LONG_STEP_TIMEOUT_MS);
  const consoleMessages = [];
  const pageErrors = [];
  page.on('console', (message) => consoleMessages.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => pageErrors.push(error));
  for (const name of options.block ?? []) await page.route(`**/${name}`, (route) => route.abort());

  t.after(async () => {
    host.releaseAll();
    await context.close();
    assert.deepEqual(pageErrors.map(String), [], 'the page raised no uncaught error');
  });

  const stored = { ...options.storage };
  if (options.accounts !== undefined || options.accountsText !== undefined) {
    stored.accounts = options.accountsText ?? JSON.stringify(options.accounts);
  }
  if (Object.keys(stored).length > 0) {
    await page.goto(`${suite.server.origin}/__blank`);
    await page.evaluate((entries) => entries.forEach(([key, value]) => localStorage.setItem(key, value)), Object.entries(stored));
  }
  if (options.clock) await page.clock.install();

  const app = new App(page, host, suite, consoleMessages, pageErrors);
  await app.load(options.ready ?? (bridge === true ? 'theme' : 'load'));
  // The fake clock flows with real time until paused; from here on only the test moves it.
  if (options.clock) await page.clock.pauseAt(Date.now() + 60_000);
  return app;
}

export class App {
  constructor(page, host, suite, consoleMessages, pageErrors) {
    this.page = page;
    this.host = host;
    this.suite = suite;
    this.console = consoleMessages;
    this.pageErrors = pageErrors;
  }

  async load(ready) {
    await this.page.goto(`${this.suite.server.origin}/index.html`);
    // The utility styles are in force once the build has styled the hidden overlays; building
    // them is the long part of a load.
    const long = { polling: 50, timeout: LONG_STEP_TIMEOUT_MS };
    await this.page.waitForFunction(() => getComputedStyle(document.getElementById('modal')).display === 'none', null, long);
    if (ready === 'theme') {
      await this.page.waitForFunction(() => document.documentElement.hasAttribute('data-theme'), null, long);
      await this.settle();
    }
  }

  // Waits until the page has done all it does without the test: every host call and clipboard
  // write it started has been answered and its continuation has run (so a call it makes from
  // there, an alert say, which it does not wait for, has started and been answered too), held
  // calls aside. The count is read in a task of its own, after any answer's continuation.
  async settle({ timeout = STEP_TIMEOUT_MS } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      await this.host.idle();
      const pending = await this.page.evaluate(() => window.__pending);
      if (pending === this.host.held && this.host.inFlight === 0) return;
      if (Date.now() > deadline) {
        throw new Error(`the page did not settle within ${timeout} ms: ${pending} call(s) open, ${this.host.held} held`);
      }
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  consoleOf(type) {
    return this.console.filter((message) => message.type === type).map((message) => message.text);
  }

  consoleStarting(type, prefix) {
    return this.consoleOf(type).filter((text) => text.startsWith(prefix));
  }

  storedText() {
    return this.page.evaluate(() => localStorage.getItem('accounts'));
  }

  async stored() {
    return JSON.parse(await this.storedText());
  }

  mirror() {
    return this.host.readFile(MIRROR_PATH);
  }

  // Fills the origin's local storage until not even a few more characters fit: pieces of a
  // megabyte first, then ever smaller ones, each under a key of its own, all in one call. Setting
  // one huge value over and over instead takes seconds per try on a loaded machine.
  fillStorage() {
    const filling = this.page.evaluate(
      (prefix) => {
        let count = 0;
        for (let size = 1 << 20; size >= 1; ) {
          try {
            localStorage.setItem(prefix + count, 'x'.repeat(size));
            count++;
          } catch {
            size = Math.floor(size / 8);
          }
        }
        return count;
      },
      FILLER_PREFIX,
    );
    return withinStep(filling, 'filling local storage', LONG_STEP_TIMEOUT_MS);
  }

  // Gives back the room fillStorage took.
  emptyStorageFiller() {
    return this.page.evaluate((prefix) => {
      for (const key of Object.keys(localStorage)) if (key.startsWith(prefix)) localStorage.removeItem(key);
    }, FILLER_PREFIX);
  }

  // Service names of the cards in grid order.
  cardServices() {
    return this.page.$$eval('#list > .list-card', (cards) => cards.map((card) => card.querySelector('span.font-bold').textContent));
  }

  cardIds() {
    return this.page.$$eval('#list > *', (cards) => cards.map((card) => card.id));
  }

  isShown(selector) {
    return this.page.$eval(selector, (element) => !element.classList.contains('hidden') && getComputedStyle(element).display !== 'none');
  }

  async toastText() {
    return this.page.$eval('#toast', (toast) => (toast.classList.contains('hidden') ? null : toast.textContent));
  }

  // Card controls by list index.
  card(index) {
    return this.page.locator(`#card-${index}`);
  }

  serviceName(index) {
    return this.card(index).locator('span.font-bold').first();
  }

  editButton(index) {
    return this.card(index).locator('.icon-edit');
  }

  deleteButton(index) {
    return this.card(index).locator('.icon-delete');
  }

  revealButton(index) {
    return this.page.locator(`#pass-icon-${index}`).locator('xpath=ancestor::button[1]');
  }

  copyIdButton(index) {
    return this.card(index).locator('.card-text-box').nth(0).locator('button');
  }

  copyPassButton(index) {
    return this.card(index).locator('.card-text-box').nth(1).locator('button').nth(1);
  }

  // Unfolds a folded card as a user would, by its service name, so its detail can be used.
  // It waits for the detail to finish growing, as the user sees it, so the cards stand still.
  async unfold(index) {
    if (!(await this.page.$eval(`#wrap-${index}`, (wrap) => wrap.classList.contains('is-open')))) {
      await this.serviceName(index).click();
    }
    await this.page.waitForFunction((id) => document.getElementById(id).getAnimations().length === 0, `wrap-${index}`, { polling: 50 });
  }

  async reveal(index) {
    await this.unfold(index);
    const before = await this.passText(index);
    await this.revealButton(index).click();
    // Under load the click's effect can trail the click itself: wait until the text has flipped.
    await this.page.waitForFunction(
      ([id, text]) => document.getElementById(id)?.textContent !== text,
      [`pass-text-${index}`, before],
      { polling: 50 },
    );
  }

  passText(index) {
    return this.page.locator(`#pass-text-${index}`).textContent();
  }

  handle(index) {
    return this.card(index).locator('.cursor-grab');
  }

  // Fills the given fields of the open editor.
  async fillEditor({ service, id, pass, memo }) {
    const page = this.page;
    if (service !== undefined) await page.fill('#fService', service);
    if (id !== undefined) await page.fill('#fId', id);
    if (pass !== undefined) await page.fill('#fPass', pass);
    if (memo !== undefined) await page.fill('#fMemo', memo);
  }

  // Presses "保存" and waits until the save has run its course.
  async submitEditor() {
    await this.page.click('#modal button[type=submit]');
    await this.settle();
  }

  async addEntry(entry) {
    await this.page.click('button:has-text("新規登録")');
    await this.fillEditor(entry);
    await this.submitEditor();
  }

  // Deletes the record of card `index` through its confirmation, and waits until that has run.
  async confirmDeleteOf(index) {
    await this.deleteButton(index).click();
    await this.page.click('#btnConfirmDelete');
    await this.settle();
  }

  async openSettings() {
    await this.page.click('button[title="設定"]');
  }

  async clipboard() {
    return this.page.evaluate(() => navigator.clipboard.readText());
  }
}

// node:test's test with a time limit, so a page that never answers fails instead of hanging. The
// limit is for the whole test with all its cases; each step has a tighter one of its own.
export function pageTest(name, options, fn) {
  if (typeof options === 'function') [options, fn] = [{}, options];
  return nodeTest(name, { timeout: TEST_TIMEOUT_MS, ...options }, fn);
}
