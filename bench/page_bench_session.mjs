// What the page benchmarks share: the real program on a private desktop (Xvfb, its own HOME with a
// Documents folder), driven through WebDriver; timed page scripts; records scrambled with the key of
// the page the program serves; the page's clock brought onto this one; the web process's memory;
// a CSV import answered in the real dialogs; and the printed summary of a few rounds.
import { readFileSync, realpathSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { cpus, loadavg } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { App, Desktop, Session, endRun, processesOfRun } from '../tests/e2e/support/harness.mjs';
import { answerFileChooser, dismissMessageBox, waitForMessageBox } from '../tests/e2e/support/dialogs.mjs';
import { alertTexts, recordAlerts } from '../tests/e2e/support/user.mjs';
import { scramble } from '../tests/page/support/scramble.mjs';

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// Long lists take seconds in a software-rendered web view; a benchmark waits for them.
const SCRIPT_TIMEOUT_MS = 600_000;

// A page script snippet: waits until the page has drawn the next frame after this point (the
// first callback runs before that frame is drawn, the second once it has been).
export const NEXT_FRAME = 'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));';

const now = () => performance.timeOrigin + performance.now();

function automationBinary() {
  return process.env.NORRIVANE_AUTOMATION_BINARY || path.join(REPOSITORY, 'build/src/norrivane-automation');
}

export async function startProgram() {
  const desktop = await Desktop.create();
  try {
    const { app } = await launchProgram(desktop);
    return { desktop, app };
  } catch (error) {
    await desktop.stop();
    throw error;
  }
}

// Starts the program (`binary`, or the one the runs take by default) on `desktop` and waits, as
// long as a benchmark waits, until its page has loaded; answers the app and the moment of the
// launch (on performance.timeOrigin's clock). The harness's own launch gives a page 20 s, less
// than a long list takes to load here.
export async function launchProgram(desktop, binary = automationBinary()) {
  const launchedAt = now();
  const session = await Session.create(desktop.driverBase, { binary }, SCRIPT_TIMEOUT_MS);
  const app = new App(desktop, session, realpathSync(binary));
  await session.setScriptTimeout(SCRIPT_TIMEOUT_MS);
  const deadline = Date.now() + SCRIPT_TIMEOUT_MS;
  while (!(app.pid = processesOfRun(desktop.runId).find((p) => p.exe === app.binary)?.pid ?? 0)) {
    if (Date.now() > deadline) throw new Error('the program process did not appear');
    await sleep(50);
  }
  await inPage(app, `
    while (!(document.readyState === 'complete' && typeof hostBridge === 'object')) await new Promise((r) => setTimeout(r, 20));
  `);
  return { app, launchedAt };
}

// An asynchronous script through the driver, waiting as long as the script timeout: the page can
// be busy for minutes, longer than the harness's own requests wait, and longer than fetch waits
// for an answer to begin (300 s), so this one goes over plain HTTP.
function executeAsync(session, script, args) {
  const body = JSON.stringify({ script, args });
  return new Promise((resolve, reject) => {
    const request = http.request(`${session.base}/session/${session.id}/execute/async`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
      timeout: SCRIPT_TIMEOUT_MS + 10_000,
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('error', reject);
      response.on('end', () => {
        let answer = {};
        try {
          answer = JSON.parse(text);
        } catch {}
        if (response.statusCode !== 200) {
          reject(new Error(`WebDriver: ${answer.value?.error ?? response.statusCode}: ${answer.value?.message ?? ''}`));
        } else {
          resolve(answer.value);
        }
      });
    });
    request.on('timeout', () => request.destroy(new Error(`WebDriver: no answer within ${SCRIPT_TIMEOUT_MS + 10_000} ms`)));
    request.on('error', reject);
    request.end(body);
  });
}

// Runs `body` as an async function in the page with `args`; answers what it returns, or throws
// what it throws, so a failed round never passes for a figure.
export async function inPage(app, body, ...args) {
  const answer = await executeAsync(app.session, `
    const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    (async (...args) => { ${body} })(...args)
      .then((value) => done({ value: value === undefined ? null : value }),
            (error) => done({ error: String(error) + (error && error.stack ? ' at ' + error.stack.split(String.fromCharCode(10)).join(' | ') : '') }));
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

// Makes `records` the stored list and passwords.json alike and loads the page again on them (a list
// changed behind the page's back is one that lost writes to the page), and waits until they are
// drawn and the start-up's calls have ended. The page there first ends its own start-up, whose
// check would otherwise put back the list it had.
export async function storeAndRedraw(app, records) {
  await inPage(app, `
    await hostBridge.core.whenIdle();
    const file = await hostBridge.path.join(await hostBridge.path.documentDir(), 'passwords.json');
    await hostBridge.fs.writeTextFile(file, JSON.stringify(args[0], null, 2));
    localStorage.setItem('accounts', JSON.stringify(args[0]));
    setTimeout(() => location.reload(), 0);
  `, records);
  const deadline = Date.now() + SCRIPT_TIMEOUT_MS;
  for (;;) {
    try {
      const ready = await inPage(app, `
        if (!(document.readyState === 'complete' && typeof hostBridge === 'object')) return false;
        if (!document.documentElement.hasAttribute('data-theme')) return false;
        if (document.getElementById('list').children.length !== args[0]) return false;
        await hostBridge.core.whenIdle();
        ${NEXT_FRAME}
        return true;
      `, records.length);
      if (ready) return;
    } catch (error) {
      if (Date.now() > deadline) throw error; // the page is being loaded again
    }
    if (Date.now() > deadline) throw new Error(`${records.length} records not drawn again within ${SCRIPT_TIMEOUT_MS / 1000} s`);
    await sleep(50);
  }
}

// What checking passwords.json costs a change: the calls the page makes before it stores (the
// Documents folder, the path, whether the file is there, the file read whole), its fingerprint and
// its parse.
export function timedMirrorCheck(app) {
  return inPage(app, `
    const start = performance.now();
    const file = await hostBridge.path.join(await hostBridge.path.documentDir(), 'passwords.json');
    if (!(await hostBridge.fs.exists(file))) throw new Error('no passwords.json to check');
    const text = await hostBridge.fs.readTextFile(file);
    const read = performance.now();
    await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
    JSON.parse(text);
    return { read: read - start, total: performance.now() - start, bytes: text.length };
  `);
}

// Makes `records` the stored list and passwords.json alike, as the program leaves them after a
// save, for the next start to find (the page showing now is not redrawn).
export async function storeForNextStart(desktop, app, records) {
  const text = JSON.stringify(records);
  await inPage(app, "localStorage.setItem('accounts', args[0]);", text);
  writeFileSync(mirrorPath(desktop), JSON.stringify(records, null, 2));
}

export function mirrorPath(desktop) {
  return path.join(desktop.folders.documents, 'passwords.json');
}

export function mirroredRecords(desktop) {
  return JSON.parse(readFileSync(mirrorPath(desktop), 'utf8'));
}

// Waits until the page has finished starting with `cards` cards (the version is shown, which the
// page does just before its last draw of the start-up) and the next frame is drawn. Answers, on
// the page's own clock: when this script began, when the list was seen whole, and that frame.
export function waitForStartedList(app, cards, version) {
  return inPage(app, `
    const [cards, version] = args;
    const entered = performance.now();
    const list = document.getElementById('list');
    const started = () => list.children.length === cards &&
      document.querySelector('.app-version-text')?.textContent === version;
    const deadline = entered + 300000;
    while (!started()) {
      if (performance.now() > deadline) throw new Error(list.children.length + ' cards after 300 s, expected ' + cards);
      await new Promise((r) => setTimeout(r, 5));
    }
    const seen = performance.now();
    ${NEXT_FRAME}
    return { origin: performance.timeOrigin, entered, seen, framed: performance.now() };
  `, cards, version);
}

// Waits until the dialog `id` shows and its panel has slid into place: a click aimed at one of its
// buttons while the panel still moves can land on the backdrop, which closes the dialog.
export async function waitForDialogInPlace(app, id) {
  await inPage(app, `
    const dialog = document.getElementById(args[0]);
    const deadline = performance.now() + 300000;
    while (dialog.classList.contains('hidden') ||
           dialog.getAnimations({ subtree: true }).some((animation) => animation.playState === 'running')) {
      if (performance.now() > deadline) throw new Error('#' + args[0] + ' not in place after 300 s');
      await new Promise((r) => setTimeout(r, 20));
    }
  `, id);
}

// How far the page's clock is ahead of this one, from the probe with the shortest round trip.
export async function pageClockOffset(app) {
  let best = { roundTrip: Infinity, offset: 0 };
  for (let probe = 0; probe < 10; probe++) {
    const before = now();
    const inThePage = await app.session.execute('return performance.timeOrigin + performance.now();');
    const after = now();
    if (after - before < best.roundTrip) best = { roundTrip: after - before, offset: inThePage - (before + after) / 2 };
  }
  return best;
}

// The proportional set size of the run's web process(es), from the kernel's own summary.
export function webProcessMemory(desktop) {
  const processes = processesOfRun(desktop.runId).filter((p) => path.basename(p.exe) === 'WebKitWebProcess');
  if (processes.length === 0) throw new Error('no web process of the run');
  let kib = 0;
  for (const { pid } of processes) {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const pss = rollup.match(/^Pss:\s+(\d+) kB$/m);
    if (!pss) throw new Error(`no Pss in /proc/${pid}/smaps_rollup`);
    kib += Number(pss[1]);
  }
  return { mib: kib / 1024, processes: processes.length };
}

// Watches the resident memory of the run's web process(es) once a second. Past `limitMib` the
// run is ended (its processes only), so that a page that grows without bound fails its step
// instead of taking the shared machine's memory; `breach` then says what happened.
export function guardMemory(desktop, limitMib) {
  const guard = { peakMib: 0, breach: null };
  const timer = setInterval(() => {
    for (const p of processesOfRun(desktop.runId)) {
      if (path.basename(p.exe) !== 'WebKitWebProcess') continue;
      let status = '';
      try {
        status = readFileSync(`/proc/${p.pid}/status`, 'utf8');
      } catch {
        continue;
      }
      const rssMib = Number(status.match(/^VmRSS:\s+(\d+) kB$/m)?.[1] ?? 0) / 1024;
      guard.peakMib = Math.max(guard.peakMib, rssMib);
      if (rssMib > limitMib && !guard.breach) {
        guard.breach = `the web process passed ${limitMib.toLocaleString('en')} MiB resident; the run was ended`;
        endRun(desktop.runId);
      }
    }
  }, 1000);
  timer.unref();
  guard.stop = () => clearInterval(timer);
  return guard;
}

// The load figures uptime prints, with the number of processors they compare to.
export function machineLoad() {
  return `load average ${loadavg().map((value) => value.toFixed(2)).join(', ')} on ${cpus().length} processors`;
}

const quote = (text) => `"${String(text).replaceAll('"', '""')}"`;

// Writes `records` as a CSV file of the page's export format; answers its size in bytes.
export function writeCsv(file, records) {
  const rows = records.map((r) => [r.service, r.id, r.pass, r.memo].map(quote).join(','));
  const csv = ['"サービス名","ID","パスワード","メモ"', ...rows].join('\n');
  writeFileSync(file, csv);
  return Buffer.byteLength(csv);
}

const IMPORT_DONE_TEXT = 'インポートが完了しました';
const SAVED_TEXT = '保存しました';

// One CSV import as a user makes it: the settings, "CSVインポート", the file typed into the real
// open dialog, until the "インポートが完了しました" message box. The clock starts at the Return that
// accepts the file (the page cannot see that moment: the bridge is frozen) and ends when the page
// raises its alert, taken on the page's clock brought onto this one; the box is seen on screen by
// polling. On the way: when the list is stored (the file read and parsed) and when it is called
// saved (its cards built, passwords.json written). The alert stops the page before it has drawn
// the imported list, so the time from the box's OK to the next frame is taken too. Checks the
// list and passwords.json hold `cards` records. Answers milliseconds.
export async function importCsv(desktop, app, file, cards) {
  await recordAlerts(app);
  // The moments the page stores the imported list, shows "保存しました" (passwords.json written)
  // and raises its alert, with the list and the settings as they are then.
  await app.session.execute(`
    window.importBench = { stored: null, saved: null, alert: null };
    const at = () => performance.timeOrigin + performance.now();
    if (!window.importBenchAlert) {
      window.importBenchAlert = window.alert;
      window.alert = (message) => {
        window.importBench.alert = { at: at(),
          cards: document.getElementById('list').children.length,
          settingsClosed: document.getElementById('settingsModal').classList.contains('hidden') };
        window.importBenchAlert(message);
      };
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        const answer = setItem.call(this, key, value);
        if (key === 'accounts' && window.importBench.stored === null) window.importBench.stored = at();
        return answer;
      };
      const toast = document.getElementById('toast');
      new MutationObserver(() => {
        if (!toast.classList.contains('hidden') && toast.textContent === '${SAVED_TEXT}' && window.importBench.saved === null) {
          window.importBench.saved = at();
        }
      }).observe(toast, { attributes: true, childList: true, characterData: true, subtree: true });
    }
    return null;
  `);
  const before = (await alertTexts(app)).length;
  await app.session.click(await app.session.find('header button[onclick="openSettings()"]'));
  await waitForDialogInPlace(app, 'settingsModal');
  const clock = await pageClockOffset(app);
  await app.session.click(await app.session.find('#settingsModal button[onclick="importData()"]'));
  const picked = (await answerFileChooser(desktop, app.pid, 'open', file)).acceptedAt;
  const box = await waitForMessageBox(desktop, app.pid, { timeoutMs: SCRIPT_TIMEOUT_MS });
  const boxSeen = now();
  await dismissMessageBox(desktop, app.pid, box);
  const answered = now();
  const framed = await inPage(app, `${NEXT_FRAME} return performance.timeOrigin + performance.now();`);
  const { stored, saved, alert } = await app.session.execute('return window.importBench;');
  const said = (await alertTexts(app)).slice(before);
  if (said.length !== 1 || said[0] !== IMPORT_DONE_TEXT) throw new Error(`the page said ${JSON.stringify(said)}`);
  if (alert?.cards !== cards || !alert.settingsClosed) throw new Error(`at the alert: ${JSON.stringify(alert)}`);
  if (stored === null || saved === null) throw new Error('the import was not stored and saved before its alert');
  const onDisk = mirroredRecords(desktop).length;
  if (onDisk !== cards) throw new Error(`passwords.json holds ${onDisk} records, expected ${cards}`);
  const onThisClock = (pageTime) => pageTime - clock.offset - picked;
  return {
    stored: onThisClock(stored),
    saved: onThisClock(saved),
    alert: onThisClock(alert.at),
    box: boxSeen - picked,
    afterOk: framed - clock.offset - answered,
    clockRoundTrip: clock.roundTrip,
  };
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${median(values).toFixed(1)} ms (min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}, ${sorted.length} rounds)`;
}
