// "保存しました" after an edit and after an add, for two builds of the program side by side in one
// run: A (a baseline) and B (the program under test). Every save is made on a fresh start of its
// program, in turns A B A B, with the same stored list and the same passwords.json, the two
// already alike so that the start-up check keeps no backup and shows no notice. Timed as the
// list benchmark times its "保存しました": from the 保存 click to the toast. For each size and save
// it prints the medians of A and of B and the median of the pair ratios B/A; a load that drifts
// over the run moves both programs of a pair alike, so the ratios hold where the medians do not.
//   node bench/saved_toast_pairs_bench.mjs <program A> <program B> [--pairs=7] [sizes...]
// Sizes default to 10 1000. Each program runs on a desktop of its own (Xvfb, HOME), so that neither
// starts on what the other stored.
import { accessSync, constants, readFileSync, readdirSync, realpathSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Desktop } from '../tests/e2e/support/harness.mjs';
import {
  NEXT_FRAME, inPage, launchProgram, machineLoad, median, mirrorPath, sampleRecords, scrambleKeyOf, storeForNextStart,
  waitForStartedList,
} from './page_bench_session.mjs';
import { timedEdit, timedSave } from './timed_actions.mjs';

const USAGE = 'usage: node bench/saved_toast_pairs_bench.mjs <program A> <program B> [--pairs=7] [sizes...]';

// Once started and settled, the program is left alone this long before the click: the web
// process's own work after a load (its caches, a first garbage collection) is not the save's.
const QUIET_MS = 1000;
// How long the start-up's fade-in may run before the round counts as failed.
const SETTLE_LIMIT_MS = 120_000;

const SAVES = [
  ['edit', 'an edit (the first card\'s memo)', (side, cards) => timedEdit(side.desktop, side.app, cards, ' edited')],
  ['add', 'an add (新規登録)', (side, cards) => timedSave(side.desktop, side.app, cards, 'Bench entry')],
];

function parseOptions(options) {
  const programs = [];
  const sizes = [];
  let pairs = 7;
  for (const option of options) {
    if (/^\d+$/.test(option)) sizes.push(Number(option));
    else if (option.startsWith('--pairs=')) pairs = Number(option.slice('--pairs='.length));
    else if (option.startsWith('--')) throw new Error(`unknown option ${option}`);
    else programs.push(option);
  }
  if (programs.length !== 2) throw new Error('two programs are needed, A and B');
  if (!Number.isInteger(pairs) || pairs < 1) throw new Error('--pairs takes a whole number of 1 or more');
  for (const program of programs) accessSync(program, constants.X_OK);
  return { programs: programs.map((program) => realpathSync(program)), pairs, sizes: sizes.length ? sizes : [10, 1000] };
}

let settings;
try {
  settings = parseOptions(process.argv.slice(2));
} catch (error) {
  console.error(`${error.message}\n${USAGE}`);
  process.exit(2);
}

const progress = (text) => process.stderr.write(`[${new Date().toISOString().slice(11, 19)}] ${text}\n`);
const ms = (value) => Math.round(value).toLocaleString('en');

// A program on its own desktop, started once on its empty HOME to learn its scramble key and its
// version. `firstList` answers the list its first round starts on, which it leaves stored as it
// ends.
async function openSide(name, binary, firstList) {
  const desktop = await Desktop.create();
  try {
    const { app } = await launchProgram(desktop, binary);
    const key = await scrambleKeyOf(app);
    const version = (await app.invoke('get_app_version')).value;
    await waitForStartedList(app, 0, version);
    await storeForNextStart(desktop, app, firstList(key));
    await app.close();
    return { name, binary, desktop, key, version };
  } catch (error) {
    await desktop.stop();
    throw error;
  }
}

// Waits until the start-up is over (its calls ended, the cards' fade-in played) and checks that it
// found what was stored: the list as stored, passwords.json as written, no notice shown and no
// backup kept beside it.
async function waitUntilSettled(side, records) {
  const found = await inPage(side.app, `
    const deadline = performance.now() + args[0];
    await hostBridge.core.whenIdle();
    const playing = () => document.getAnimations().some((animation) =>
      animation.playState === 'running' && animation.effect?.getComputedTiming().iterations !== Infinity);
    while (playing()) {
      if (performance.now() > deadline) throw new Error('the start-up still animates after ' + args[0] + ' ms');
      await new Promise((r) => setTimeout(r, 20));
    }
    ${NEXT_FRAME}
    const shown = (element) => !element.classList.contains('hidden') && element.id !== 'toast';
    return {
      notices: [...document.querySelectorAll('[role="alert"], [role="status"]')].filter(shown).map((e) => e.textContent.trim()),
      toast: !document.getElementById('toast').classList.contains('hidden'),
      stored: localStorage.getItem('accounts'),
    };
  `, SETTLE_LIMIT_MS);
  const problems = [];
  if (found.notices.length) problems.push(`notices shown: ${found.notices.join(' / ')}`);
  if (found.toast) problems.push('a toast shown');
  if (found.stored !== JSON.stringify(records)) problems.push('the stored list is not the one stored for this start');
  if (readFileSync(mirrorPath(side.desktop), 'utf8') !== JSON.stringify(records, null, 2)) problems.push('passwords.json was rewritten');
  const others = readdirSync(side.desktop.folders.documents).filter((name) => name !== 'passwords.json');
  if (others.length) problems.push(`beside passwords.json: ${others.join(', ')}`);
  if (problems.length) throw new Error(`program ${side.name} did not start settled with ${records.length} records: ${problems.join('; ')}`);
}

// One save on a fresh start: the program starts on `records`, settles, and the save is timed; it
// then leaves `next` stored and in passwords.json for its next round (when there is one) and ends,
// so that it takes no share of the machine while the other one runs. Answers the milliseconds to
// "保存しました".
async function timedRound(side, records, save, next) {
  const { app } = await launchProgram(side.desktop, side.binary);
  side.app = app;
  await waitForStartedList(app, records.length, side.version);
  await waitUntilSettled(side, records);
  await sleep(QUIET_MS);
  const timing = await save(side, records.length);
  // What the save still does after its toast (the redraw, local storage) ends before the list of
  // the next round is stored.
  await inPage(app, `await hostBridge.core.whenIdle(); ${NEXT_FRAME}`);
  if (next) await storeForNextStart(side.desktop, app, next);
  await app.close();
  side.app = null;
  return timing.toast;
}

function printTable(rows) {
  const header = ['"保存しました" after', 'records', 'A', 'B', 'B/A (median of the pair ratios)', 'pair ratios, lowest–highest', 'load average (1 min) over its rounds'];
  const lines = [header, header.map(() => '---')];
  for (const { label, size, a, b, ratios, loads } of rows) {
    const sorted = [...ratios].sort((x, y) => x - y);
    lines.push([label, size.toLocaleString('en'), ms(median(a)), ms(median(b)), `${median(ratios).toFixed(2)}×`,
      `${sorted[0].toFixed(2)}–${sorted.at(-1).toFixed(2)}`, `${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}`]);
  }
  for (const line of lines) console.log(`| ${line.join(' | ')} |`);
}

// Every round in its order, the same for A and B: the sizes in turn, and for each the pairs, each
// pair an edit and an add.
const schedule = settings.sizes.flatMap((size) =>
  Array.from({ length: settings.pairs }, (_, pair) => SAVES.map(([name, , save]) => ({ size, pair: pair + 1, name, save }))).flat());

const sides = [];
try {
  const [programA, programB] = settings.programs;
  console.log(`${new Date().toISOString().slice(0, 10)}, ${machineLoad()} at the start`);
  const firstList = (key) => sampleRecords(schedule[0].size, key);
  sides.push(await openSide('A', programA, firstList));
  sides.push(await openSide('B', programB, firstList));
  const [a, b] = sides;
  // The same passwords.json must hold the same passwords for both.
  if (a.key !== b.key) throw new Error('A and B scramble passwords with different keys');
  console.log(`A: ${a.binary} (${a.version})`);
  console.log(`B: ${b.binary} (${b.version})`);

  const lists = new Map(settings.sizes.map((size) => [size, sampleRecords(size, a.key)]));
  const figures = new Map();
  for (const [index, { size, pair, name, save }] of schedule.entries()) {
    const key = `${size} ${name}`;
    if (!figures.has(key)) figures.set(key, { size, name, a: [], b: [], ratios: [], loads: [] });
    const figure = figures.get(key);
    const records = lists.get(size);
    const next = index + 1 < schedule.length ? lists.get(schedule[index + 1].size) : null;
    figure.loads.push(loadavg()[0]);
    const timeA = await timedRound(a, records, save, next);
    const timeB = await timedRound(b, records, save, next);
    figure.a.push(timeA);
    figure.b.push(timeB);
    figure.ratios.push(timeB / timeA);
    progress(`${size} records, ${name}, pair ${pair}/${settings.pairs}: A ${ms(timeA)} ms, B ${ms(timeB)} ms, B/A ${(timeB / timeA).toFixed(2)}`);
  }

  const labels = new Map(SAVES.map(([name, label]) => [name, label]));
  console.log(`\nMilliseconds from the 保存 click to "保存しました", medians of ${settings.pairs} fresh starts of each program, A B A B:`);
  printTable([...figures.values()].map((figure) => ({ ...figure, label: labels.get(figure.name) })));
  console.log(`\n${machineLoad()} at the end`);
} finally {
  for (const side of sides) {
    await side.app?.close().catch(() => {});
    await side.desktop.stop();
  }
}
