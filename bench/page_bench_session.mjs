// What the page benchmarks share: the real program on a private desktop (Xvfb, its own HOME with a
// Documents folder), driven through WebDriver; timed page scripts; records scrambled with the key of
// the page the program serves; and the printed summary of a few rounds.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Desktop } from '../tests/e2e/support/harness.mjs';
import { scramble } from '../tests/page/support/scramble.mjs';

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// Long lists take seconds in a software-rendered web view; a benchmark waits for them.
const SCRIPT_TIMEOUT_MS = 600_000;

export async function startProgram() {
  const binary = process.env.NORRIVANE_AUTOMATION_BINARY || path.join(REPOSITORY, 'build/src/norrivane-automation');
  const desktop = await Desktop.create();
  try {
    const app = await desktop.launch({ binary });
    await app.session.setScriptTimeout(SCRIPT_TIMEOUT_MS);
    return { desktop, app };
  } catch (error) {
    await desktop.stop();
    throw error;
  }
}

// An asynchronous script through the driver, waiting as long as the script timeout: the page can
// be busy for over a minute, longer than the harness's own requests wait.
async function executeAsync(session, script, args) {
  const response = await fetch(`${session.base}/session/${session.id}/execute/async`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ script, args }),
    signal: AbortSignal.timeout(SCRIPT_TIMEOUT_MS + 10_000),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(`WebDriver: ${answer.value?.error ?? response.status}: ${answer.value?.message ?? ''}`);
  return answer.value;
}

// Runs `body` as an async function in the page with `args`; answers what it returns, or throws
// what it throws, so a failed round never passes for a figure.
export async function inPage(app, body, ...args) {
  const answer = await executeAsync(app.session, `
    const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    (async (...args) => { ${body} })(...args)
      .then((value) => done({ value: value === undefined ? null : value }),
            (error) => done({ error: String(error && error.stack || error) }));
  `, args);
  if ('error' in answer) throw new Error(`page script failed: ${answer.error}`);
  return answer.value;
}

// The key the served page scrambles passwords with, read from its own module script.
export async function scrambleKeyOf(app) {
  const key = await inPage(app, `
    const script = document.querySelector('script[type="module"][src]');
    const text = await (await fetch(script ? script.src : 'main.js')).text();
    return text.match(/ENCRYPTION_KEY\\s*=\\s*["'\`]([A-Za-z]{15})["'\`]/)?.[1] ?? null;
  `);
  if (!key) throw new Error('the served main.js names no scramble key');
  return key;
}

export function sampleRecords(count, key) {
  return Array.from({ length: count }, (_, i) => {
    const n = String(i + 1).padStart(5, '0');
    return { service: `Service ${n}`, id: `user${n}@example.com`, pass: scramble(`Pw!${n}xyzQ`, key), memo: `memo of ${n}\nsecond line` };
  });
}

// Stores `records` as the page's account list, redraws it through the page's own handler and
// waits until it is on screen.
export async function storeAndRedraw(app, records) {
  await inPage(app, `
    localStorage.setItem('accounts', args[0]);
    window.editItem(JSON.parse(args[0]).length);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  `, JSON.stringify(records));
}

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${sorted.length} rounds)`;
}
