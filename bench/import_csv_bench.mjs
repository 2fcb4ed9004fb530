// Importing a CSV file of 10,000 rows in the real program (WebKitGTK under a private Xvfb), from the
// picked file to the "インポートが完了しました" message box, and from its OK to the next frame, which
// is when the imported list is first drawn. Prints the figures.
//   NORRIVANE_AUTOMATION_BINARY=build/src/norrivane-automation node bench/import_csv_bench.mjs
//
// The file is picked in the real GTK open dialog: the path is typed into its location entry and
// the clock starts at the Return that accepts it (the page cannot see that moment: the bridge is
// frozen). The end is taken in the page, on the page's clock brought onto this one.
import path from 'node:path';

import { importCsv, sampleRecords, scrambleKeyOf, startProgram, storeAndRedraw, summary, writeCsv } from './page_bench_session.mjs';

const ROWS = 10000;
const ROUNDS = 3;

const { desktop, app } = await startProgram();
try {
  const key = await scrambleKeyOf(app);
  const file = path.join(desktop.folders.documents, 'bench-accounts.csv');
  const bytes = writeCsv(file, sampleRecords(ROWS, key));

  const rounds = [];
  for (let round = 0; round < ROUNDS; round++) {
    await storeAndRedraw(app, []);
    rounds.push(await importCsv(desktop, app, file, ROWS));
  }
  console.log(`importing ${ROWS} CSV rows (${(bytes / 1024).toFixed(0)} KiB) into an empty list, from the Return in the open dialog`);
  console.log(`  until the list is redrawn and the alert raised: ${summary(rounds.map((r) => r.alert))}`);
  console.log(`  until the message box is seen on screen:      ${summary(rounds.map((r) => r.box))} (polled every 100 ms)`);
  console.log(`  from the box's OK to the next frame:          ${summary(rounds.map((r) => r.afterOk))}`);
  console.log(`  (page clock read within ${Math.max(...rounds.map((r) => r.clockRoundTrip)).toFixed(1)} ms; the Return is sent by an xdotool process)`);
  await app.close();
} finally {
  await desktop.stop();
}
