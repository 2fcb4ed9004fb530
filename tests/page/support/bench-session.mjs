// What the page benchmarks share: the served page folder (optionally with a hook appended to its
// module script, so a benchmark can call a page function directly), Chromium, and a page behind
// the fake host with a prepared local storage.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser } from './browser.mjs';
import { FakeHost, bridgeInitScript } from './fake-host.mjs';
import { pageFolder, scrambleKey } from './page-folder.mjs';
import { scramble } from './scramble.mjs';
import { startServer } from './server.mjs';

export { FakeHost, scramble };

export function sampleRecords(count, key) {
  return Array.from({ length: count }, (_, i) => {
    const n = String(i + 1).padStart(5, '0');
    return { service: `Service ${n}`, id: `user${n}@example.com`, pass: scramble(`Pw!${n}xyzQ`, key), memo: `memo of ${n}\nsecond line` };
  });
}

export async function benchSession({ exposeToWindow = '' } = {}) {
  let folder = pageFolder();
  let copy = null;
  if (exposeToWindow) {
    copy = fs.mkdtempSync(path.join(os.tmpdir(), 'norrivane-bench-page-'));
    fs.cpSync(folder, copy, { recursive: true });
    fs.appendFileSync(path.join(copy, 'main.js'), `\n${exposeToWindow}\n`);
    folder = copy;
  }
  const key = scrambleKey(folder);
  const server = await startServer(folder);
  const chromium = await launchBrowser();

  async function open({ host = new FakeHost(), accounts, viewport = { width: 1100, height: 800 } } = {}) {
    const context = await chromium.browser.newContext({ viewport });
    await context.exposeBinding('__fakeHost', (_source, cmd, args) => host.handle(cmd, args));
    await context.addInitScript(bridgeInitScript, { bridge: true, clipboard: 'allow', errorsAs: 'string' });
    const page = await context.newPage();
    // Large lists take long in a software-rendered headless browser; a benchmark waits.
    page.setDefaultTimeout(600_000);
    page.on('crash', () => console.error('the page crashed'));
    if (accounts) {
      await page.goto(`${server.origin}/__blank`);
      await page.evaluate((text) => localStorage.setItem('accounts', text), JSON.stringify(accounts));
    }
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => document.documentElement.hasAttribute('data-theme'), null, { polling: 100, timeout: 0 });
    await page.waitForTimeout(200);
    return { page, host, close: () => context.close() };
  }

  return {
    key,
    open,
    close: async () => {
      await chromium.close();
      await server.close();
      if (copy) fs.rmSync(copy, { recursive: true, force: true });
    },
  };
}

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${sorted.length} runs)`;
}

// How fast this browser builds and lays out plain elements, to read the figures against.
export async function baseline(page, elements = 125_000) {
  return page.evaluate((elements) => {
    const host = document.createElement('div');
    document.body.append(host);
    const start = performance.now();
    const fragment = document.createDocumentFragment();
    for (let i = 0; i < elements; i++) fragment.append(Object.assign(document.createElement('div'), { textContent: `x${i}` }));
    host.append(fragment);
    void host.offsetHeight;
    const ms = performance.now() - start;
    host.remove();
    return ms;
  }, elements);
}
