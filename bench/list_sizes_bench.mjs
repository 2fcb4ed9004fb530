// The account list at the sizes people keep, in the real program (WebKitGTK under a private Xvfb,
// driven through WebKitWebDriver): for 10, 100, 1,000 and 5,000 stored records, the time from the
// user's input to the next frame of a reload, an unfold, a reveal, a settings open, a save through
// the editor, a delete, a drag with the real mouse and a 10,000-row CSV import; the web process's
// memory at rest, and over ten saves at 1,000 records; the "保存しました" of a save; and a start with
// 20,000 records. Prints the tables the README keeps.
//   node bench/list_sizes_bench.mjs [sizes...] [--large=20000]
// Sizes default to 10 100 1000 5000; --large=0 leaves out the 20,000-record start.
import path from 'node:path';
import { loadavg } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';

import { Desktop } from '../tests/e2e/support/harness.mjs';
import {
  guardMemory, importCsv, launchProgram, machineLoad, median, pageClockOffset, sampleRecords, scrambleKeyOf,
  storeAndRedraw, storeForNextStart, timedMirrorCheck, waitForStartedList, webProcessMemory, writeCsv,
} from './page_bench_session.mjs';
import { CONTROLS, timedCardClicks, timedClick, timedDelete, timedDrag, timedReload, timedSave } from './timed_actions.mjs';

const options = process.argv.slice(2);
const SIZES = options.filter((option) => /^\d+$/.test(option)).map(Number);
if (SIZES.length === 0) SIZES.push(10, 100, 1000, 5000);
const LARGE = Number(options.find((option) => option.startsWith('--large='))?.slice('--large='.length) ?? 20000);

// Rounds are bounded where one costs tens of seconds.
const rounds = (size) => (size >= 5000 ? 3 : 5);
const importRounds = (size) => (size >= 5000 ? 1 : 3);
const IMPORT_ROWS = 10000;
const MEMORY_SAVES = 10;
const MEMORY_SIZE = 1000;
// Memory is read once the page has been left alone this long.
const SETTLE_MS = 5000;
// A web process past this much resident memory ends the run: the machine is shared.
const MEMORY_LIMIT_MIB = 8192;
// The start with 20,000 records gets this long to reach a usable list.
const LARGE_LIMIT_MS = 600_000;

const GOALS = [
  ['reload', { absolute: 3000 }],
  ['unfold', { ratio: 1.5 }],
  ['reveal', { ratio: 1.5 }],
  ['settings', { ratio: 1.5 }],
  ['save', { ratio: 2 }],
  ['delete', { ratio: 2 }],
  ['dragMove', { ratio: 2 }],
  ['dragRelease', { ratio: 2 }],
  ['import', { absolute: 10000 }],
];
const LABELS = {
  start: 'start: launch → list drawn (1 round)',
  reload: 'reload → list drawn',
  unfold: 'unfold a card',
  reveal: 'reveal a password',
  settings: 'open the settings',
  save: 'save through the editor → list redrawn',
  savedToast: 'save: "保存しました" raised',
  delete: 'delete ("削除") → list redrawn',
  dragMove: 'drag: move onto the next card',
  dragRelease: 'drag: release',
  import: `import ${IMPORT_ROWS.toLocaleString('en')} rows → alert raised`,
  importBox: 'import: message box seen (polled)',
  importAfterOk: 'import: the box\'s OK → next frame',
};

const progress = (text) => process.stderr.write(`[${new Date().toISOString().slice(11, 19)}] ${text}\n`);
const ms = (value) => (value === null || value === undefined ? '–' : Math.round(value).toLocaleString('en'));
const mib = (memory) => `${memory.mib.toFixed(0)} MiB`;

// Stores `records` for the next start, closes the program and starts it again: answers the new
// app and its time from the launch to the list drawn and the next frame. `phases` learns when the
// page has loaded, for a start that never ends.
async function restartWith(desktop, app, records, version, phases = {}) {
  await storeForNextStart(desktop, app, records);
  await app.close();
  const launched = await launchProgram(desktop);
  phases.loaded = performance.timeOrigin + performance.now() - launched.launchedAt;
  const started = await waitForStartedList(launched.app, records.length, version);
  const clock = await pageClockOffset(launched.app);
  return { app: launched.app, start: started.origin + started.framed - clock.offset - launched.launchedAt };
}

// `promise`, or a failure once `limitMs` have passed (what it waits for is then left to the end
// of the run).
function withinTime(limitMs, promise, what) {
  promise.catch(() => {});
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} not within ${limitMs / 1000} s`)), limitMs);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

async function measureSize(desktop, app, size, key, version, csvFile) {
  const figures = { load: loadavg()[0] };
  const restarted = await restartWith(desktop, app, sampleRecords(size, key), version);
  app = restarted.app;
  figures.start = [restarted.start];
  await sleep(SETTLE_MS);
  figures.memory = webProcessMemory(desktop);
  progress(`${size}: started in ${ms(restarted.start)} ms, ${mib(figures.memory)}`);

  const n = rounds(size);
  const reloads = [];
  for (let round = 0; round < n; round++) {
    progress(`${size}: reload ${round + 1}/${n}`);
    reloads.push(await timedReload(app, size, version));
  }
  const clicks = [];
  for (let round = 0; round < n; round++) {
    progress(`${size}: unfold, reveal, settings ${round + 1}/${n}`);
    clicks.push(await timedCardClicks(app));
  }
  const saves = [];
  const deletes = [];
  for (let round = 0; round < n; round++) {
    progress(`${size}: save and delete ${round + 1}/${n}`);
    saves.push(await timedSave(desktop, app, size, `Bench ${round}`));
    deletes.push(await timedDelete(desktop, app, size + 1));
  }
  const checks = [];
  for (let round = 0; round < n; round++) checks.push(await timedMirrorCheck(app));
  const drags = [];
  for (let round = 0; round < n; round++) {
    progress(`${size}: drag ${round + 1}/${n}`);
    drags.push(await timedDrag(desktop, app));
  }
  let cards = size;
  if (size === MEMORY_SIZE) {
    figures.memoryOverSaves = [webProcessMemory(desktop)];
    for (let save = 0; save < MEMORY_SAVES; save++) {
      progress(`${size}: memory over saves ${save + 1}/${MEMORY_SAVES}`);
      await timedSave(desktop, app, cards, `Memory ${save}`);
      cards++;
      figures.memoryOverSaves.push(webProcessMemory(desktop));
    }
    await sleep(SETTLE_MS);
    figures.memoryAfterSaves = webProcessMemory(desktop);
  }
  const stored = JSON.parse(await app.session.execute("return localStorage.getItem('accounts');"));
  const imports = [];
  for (let round = 0; round < importRounds(size); round++) {
    progress(`${size}: import ${IMPORT_ROWS} rows ${round + 1}/${importRounds(size)}`);
    imports.push(await importCsv(desktop, app, csvFile, cards + IMPORT_ROWS));
    figures.memoryAfterImport = webProcessMemory(desktop);
    await storeAndRedraw(app, stored);
  }

  const of = (timings, pick) => timings.map(pick);
  Object.assign(figures, {
    reload: of(reloads, (t) => t.frame),
    unfold: of(clicks, (c) => c.unfold.frame),
    reveal: of(clicks, (c) => c.reveal.frame),
    settings: of(clicks, (c) => c.settings.frame),
    save: of(saves, (t) => t.frame),
    savedToast: of(saves, (t) => t.toast),
    delete: of(deletes, (t) => t.frame),
    dragMove: of(drags, (t) => t.move.frame),
    dragRelease: of(drags, (t) => t.release.frame),
    import: of(imports, (t) => t.alert),
    importBox: of(imports, (t) => t.box),
    importAfterOk: of(imports, (t) => t.afterOk),
    detail: { reloads, clicks, saves, deletes, drags, imports, checks },
    rounds: n,
    importRounds: importRounds(size),
  });
  return { app, figures };
}

function verdict(goal, at10, at1000) {
  if (at1000 === undefined) return '';
  if (goal.absolute !== undefined) {
    return at1000 <= goal.absolute ? 'met' : `missed by ${ms(at1000 - goal.absolute)} ms`;
  }
  if (at10 === undefined) return '';
  const ratio = at1000 / at10;
  return ratio <= goal.ratio ? 'met' : `missed: ${ratio.toFixed(1)}× for ${goal.ratio}×`;
}

function printTable(results) {
  const sizes = [...results.keys()];
  const at = (size, name) => (results.get(size)[name]?.length ? median(results.get(size)[name]) : undefined);
  const goals = new Map(GOALS);
  const header = ['', ...sizes.map((size) => `${size.toLocaleString('en')}`), '1,000 / 10', 'goal', 'at 1,000'];
  const rows = [header, header.map(() => '---')];
  for (const name of Object.keys(LABELS)) {
    const goal = goals.get(name);
    const at10 = results.has(10) ? at(10, name) : undefined;
    const at1000 = results.has(1000) ? at(1000, name) : undefined;
    const goalText = !goal ? (name === 'savedToast' ? '< 150 ms at 1,000' : '') :
      goal.absolute !== undefined ? `≤ ${ms(goal.absolute)} ms at 1,000` : `≤ ${goal.ratio}× at 10`;
    const goalVerdict = name === 'savedToast' ? (at1000 === undefined ? '' : at1000 < 150 ? 'met' : `missed by ${ms(at1000 - 150)} ms`) : goal ? verdict(goal, at10, at1000) : '';
    rows.push([LABELS[name], ...sizes.map((size) => ms(at(size, name))),
      at10 && at1000 ? `${(at1000 / at10).toFixed(2)}×` : '', goalText, goalVerdict]);
  }
  rows.push(['rounds (import rounds)', ...sizes.map((size) => `${results.get(size).rounds} (${results.get(size).importRounds})`), '', '', '']);
  rows.push(['load average (1 min) at the start', ...sizes.map((size) => results.get(size).load.toFixed(1)), '', '', '']);
  for (const row of rows) console.log(`| ${row.join(' | ')} |`);
}

// Where the time of each action went at one size: medians of the parts each timing records.
function printBreakdown(size, figures) {
  const { reloads, clicks, saves, deletes, drags, imports, checks } = figures.detail;
  const m = (values) => ms(median(values.map((value) => value ?? 0)));
  console.log(`\nWhere the time goes at ${size.toLocaleString('en')} records (ms, medians; Tailwind = its document rescans, marked by itself):`);
  console.log(`  reload: first draw done (DOMContentLoaded) ${m(reloads.map((r) => r.firstDraw))}, first paint ${m(reloads.map((r) => r.firstPaint))}, ` +
    `start-up's last draw done ${m(reloads.map((r) => r.done))}, next frame ${m(reloads.map((r) => r.frame))}; Tailwind builds ${m(reloads.map((r) => r.tailwind))}`);
  const click = (name, timings) => {
    console.log(`  ${name}: script ${m(timings.map((t) => t.script))} (Tailwind ${m(timings.map((t) => t.tailwind))}, icons ${m(timings.map((t) => t.icons))}), ` +
      `style and layout ${m(timings.map((t) => t.layout))}, done ${m(timings.map((t) => t.done))}, next frame ${m(timings.map((t) => t.frame))}` +
      `${timings.some((t) => t.rebuilds) ? `, Tailwind style-sheet rebuilds ${m(timings.map((t) => t.rebuilds))}` : ''}` +
      `${timings[0].toast !== null ? `; "保存しました" at ${m(timings.map((t) => t.toast))} (Tailwind before it ${m(timings.map((t) => t.tailwindBeforeToast))})` : ''}`);
  };
  click('unfold', clicks.map((c) => c.unfold));
  click('reveal', clicks.map((c) => c.reveal));
  click('settings', clicks.map((c) => c.settings));
  click('save', saves);
  click('delete', deletes);
  console.log(`  a change's check of passwords.json before it stores (${(checks[0].bytes / 1024).toFixed(0)} KiB): ` +
    `folder, path, exists and read ${m(checks.map((c) => c.read))}, with its SHA-256 ${m(checks.map((c) => c.total))}`);
  console.log(`  drag move: script ${m(drags.map((d) => d.move.script))}, next frame ${m(drags.map((d) => d.move.frame))}; ` +
    `release: script ${m(drags.map((d) => d.release.script))}, next frame ${m(drags.map((d) => d.release.frame))}, "保存しました" at ${m(drags.map((d) => d.release.toast))}; ` +
    `whole drag: Tailwind ${m(drags.map((d) => d.tailwind))}, icons ${m(drags.map((d) => d.icons))}`);
  console.log(`  import, from the Return: list stored (file read and parsed) ${m(imports.map((i) => i.stored))}, ` +
    `"保存しました" (cards built, passwords.json written) ${m(imports.map((i) => i.saved))}, alert (list redrawn) ${m(imports.map((i) => i.alert))}; ` +
    `from the box's OK to the next frame ${m(imports.map((i) => i.afterOk))}`);
}

const desktop = await Desktop.create();
const guard = guardMemory(desktop, MEMORY_LIMIT_MIB);
// A failure after the run was ended for its memory says so.
const guarded = async (step) => {
  try {
    return await step();
  } catch (error) {
    throw guard.breach ? new Error(`${guard.breach} (${error.message})`) : error;
  }
};
try {
  console.log(`${new Date().toISOString().slice(0, 10)}, ${machineLoad()} at the start`);
  let { app } = await launchProgram(desktop);
  const key = await scrambleKeyOf(app);
  const version = (await app.invoke('get_app_version')).value;
  const csvFile = path.join(desktop.folders.documents, 'bench-import.csv');
  const csvBytes = writeCsv(csvFile, sampleRecords(IMPORT_ROWS, key));
  await waitForStartedList(app, 0, version);
  await sleep(SETTLE_MS);
  const emptyMemory = webProcessMemory(desktop);
  progress(`empty list: ${mib(emptyMemory)}`);

  const results = new Map();
  for (const size of SIZES) {
    const measured = await guarded(() => measureSize(desktop, app, size, key, version, csvFile));
    app = measured.app;
    results.set(size, measured.figures);
  }

  console.log(`\nMilliseconds from the input to the next frame, medians (the import: from the Return in the open dialog, ${(csvBytes / 1024).toFixed(0)} KiB):`);
  printTable(results);
  for (const size of [10, 1000].filter((s) => results.has(s))) printBreakdown(size, results.get(size));

  console.log('\nWeb process memory (PSS), at rest 5 s after the start:');
  console.log(`  empty list ${mib(emptyMemory)}; ${[...results].map(([size, f]) => `${size.toLocaleString('en')} records ${mib(f.memory)}`).join('; ')}`);
  console.log('  after an import, once its list is drawn: ' +
    `${[...results].map(([size, f]) => `${size.toLocaleString('en')} + ${IMPORT_ROWS.toLocaleString('en')} ${mib(f.memoryAfterImport)}`).join('; ')}`);
  const overSaves = results.get(MEMORY_SIZE);
  if (overSaves) {
    console.log(`  ${MEMORY_SIZE.toLocaleString('en')} records, after the rounds above and then after each of ${MEMORY_SAVES} saves: ` +
      `${overSaves.memoryOverSaves.map((memory) => memory.mib.toFixed(0)).join(' → ')} MiB; ${SETTLE_MS / 1000} s after the last: ${mib(overSaves.memoryAfterSaves)}`);
  }

  let usable = true;
  if (LARGE > 0) {
    progress(`${LARGE}: start, for at most ${LARGE_LIMIT_MS / 1000} s (the run ends if the web process passes ${MEMORY_LIMIT_MIB} MiB)`);
    guard.peakMib = 0;
    const phases = {};
    try {
      const restarted = await guarded(() =>
        withinTime(LARGE_LIMIT_MS, restartWith(desktop, app, sampleRecords(LARGE, key), version, phases), 'a usable list'));
      app = restarted.app;
      await sleep(SETTLE_MS);
      const memory = webProcessMemory(desktop);
      const unfold = await guarded(() => timedClick(app, CONTROLS.cardName(0)));
      console.log(`\n${LARGE.toLocaleString('en')} records: launch → all cards drawn and the next frame ${ms(restarted.start)} ms ` +
        `(page loaded at ${ms(phases.loaded)} ms); web process ${mib(memory)} (PSS) at rest, ${guard.peakMib.toFixed(0)} MiB resident at most; ` +
        `then an unfold ${ms(unfold.frame)} ms to the next frame`);
    } catch (error) {
      usable = false;
      const loaded = phases.loaded === undefined ? 'the page had not loaded' : `the page had loaded after ${ms(phases.loaded)} ms`;
      let memory = '';
      try {
        memory = `, web process at ${mib(webProcessMemory(desktop))} (PSS)`;
      } catch {}
      console.log(`\n${LARGE.toLocaleString('en')} records: no usable list: ${error.message}; ${loaded}${memory}, ` +
        `${guard.peakMib.toFixed(0)} MiB resident at most`);
      process.exitCode = 1;
    }
  }
  console.log(`\n${machineLoad()} at the end`);
  if (usable) await app.close();
} finally {
  guard.stop();
  await desktop.stop();
}
