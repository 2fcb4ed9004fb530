// Importing a CSV file of 10,000 rows in the real program (WebKitGTK under a private Xvfb), from the
// picked file to the redrawn list and the "インポートが完了しました" message box. Prints the figures.
//   NORRIVANE_AUTOMATION_BINARY=build/src/norrivane-automation node bench/import_csv_bench.mjs
//
// The file is picked in the real GTK open dialog: the path is typed into its location entry and
// the clock starts at the Return that accepts it (the page cannot see that moment: the bridge is
// frozen). The end is taken in the page, on the page's clock brought onto this one.
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { answerFileChooser, dismissMessageBox, waitForMessageBox } from '../tests/e2e/support/dialogs.mjs';
import { inPage, sampleRecords, scrambleKeyOf, startProgram, storeAndRedraw, summary } from './page_bench_session.mjs';

const ROWS = 10000;
const ROUNDS = 3;
const DONE_TEXT = 'インポートが完了しました';

const quote = (text) => `"${String(text).replaceAll('"', '""')}"`;
const pageNow = 'performance.timeOrigin + performance.now()';

// How far the page's clock is ahead of this one, from the probe with the shortest round trip.
async function pageClockOffset(app) {
  let best = { roundTrip: Infinity, offset: 0 };
  for (let probe = 0; probe < 10; probe++) {
    const before = performance.timeOrigin + performance.now();
    const inThePage = await app.session.execute(`return ${pageNow};`);
    const after = performance.timeOrigin + performance.now();
    if (after - before < best.roundTrip) best = { roundTrip: after - before, offset: inThePage - (before + after) / 2 };
  }
  return best;
}

const { desktop, app } = await startProgram();
try {
  const key = await scrambleKeyOf(app);
  const file = path.join(desktop.folders.documents, 'bench-accounts.csv');
  const rows = sampleRecords(ROWS, key).map((r) => [r.service, r.id, r.pass, r.memo].map(quote).join(','));
  const csv = ['"サービス名","ID","パスワード","メモ"', ...rows].join('\n');
  writeFileSync(file, csv);

  const drawn = [];
  const framed = [];
  const boxed = [];
  let clock;
  for (let round = 0; round < ROUNDS; round++) {
    await storeAndRedraw(app, []);
    // The alert's moment, with the state of the list and the settings at that moment, and the
    // next frame after it.
    await app.session.execute(`
      window.importBench = {};
      if (!window.importBenchShown) {
        window.importBenchShown = window.alert;
        window.alert = (message) => {
          const at = ${pageNow};
          window.importBench = { message: String(message), at,
            cards: document.getElementById('list').children.length,
            settingsClosed: document.getElementById('settingsModal').classList.contains('hidden') };
          requestAnimationFrame(() => requestAnimationFrame(() => { window.importBench.framed = ${pageNow}; }));
          window.importBenchShown(message);
        };
      }
      window.openSettings();
      return null;
    `);
    clock = await pageClockOffset(app);
    await app.session.execute('window.importData(); return null;');
    const picked = (await answerFileChooser(desktop, app.pid, 'open', file)).acceptedAt + clock.offset;
    const box = await waitForMessageBox(desktop, app.pid, { timeoutMs: 600_000 });
    const boxSeen = performance.timeOrigin + performance.now() + clock.offset;
    const result = await inPage(app, `
      while (!window.importBench.framed) await new Promise((r) => setTimeout(r, 20));
      return window.importBench;
    `);
    await dismissMessageBox(desktop, app.pid, box);
    if (result.message !== DONE_TEXT) throw new Error(`the page said "${result.message}"`);
    if (result.cards !== ROWS || !result.settingsClosed) throw new Error(`at the alert: ${JSON.stringify(result)}`);
    const onDisk = JSON.parse(readFileSync(path.join(desktop.folders.documents, 'passwords.json'), 'utf8'));
    if (onDisk.length !== ROWS) throw new Error(`passwords.json holds ${onDisk.length} records, expected ${ROWS}`);
    drawn.push(result.at - picked);
    framed.push(result.framed - picked);
    boxed.push(boxSeen - picked);
  }
  console.log(`importing ${ROWS} CSV rows (${(Buffer.byteLength(csv) / 1024).toFixed(0)} KiB) into an empty list, from the Return in the open dialog`);
  console.log(`  until the list is redrawn and the alert raised: ${summary(drawn)}`);
  console.log(`  to the next frame:                             ${summary(framed)}`);
  console.log(`  until the message box is seen on screen:       ${summary(boxed)} (polled every 100 ms)`);
  console.log(`  (page clock read within ${clock.roundTrip.toFixed(1)} ms; the Return is sent by an xdotool process)`);
  await app.close();
} finally {
  await desktop.stop();
}
