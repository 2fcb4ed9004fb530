// Importing a CSV file of 10,000 rows, from the picked file to the redrawn list, in headless
// Chromium behind the fake host. Prints the figure.
//   node bench/import_csv_bench.mjs   (NORRIVANE_PAGE_DIST: the built page folder, optional)
import { FakeHost, benchSession, sampleRecords, summary } from '../tests/page/support/bench-session.mjs';

const ROWS = 10000;
const RUNS = 3;
const FILE = '/tmp/bench-accounts.csv';

const quote = (text) => `"${String(text).replaceAll('"', '""')}"`;

const session = await benchSession();
try {
  const rows = sampleRecords(ROWS, session.key).map((r) => [r.service, r.id, r.pass, r.memo].map(quote).join(','));
  const csv = ['"サービス名","ID","パスワード","メモ"', ...rows].join('\n');
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const host = new FakeHost().writeFile(FILE, csv);
    const { page, close } = await session.open({ host, accounts: [] });
    await page.click('button[title="設定"]');
    host.answerDialog('open', FILE);
    times.push(
      await page.evaluate(async (rows) => {
        const list = document.getElementById('list');
        const settings = document.getElementById('settingsModal');
        const start = performance.now();
        const done = new Promise((resolve) => {
          const check = () => {
            if (list.children.length === rows && settings.classList.contains('hidden')) {
              observer.disconnect();
              resolve(performance.now() - start);
            }
          };
          const observer = new MutationObserver(check);
          observer.observe(list, { childList: true });
          observer.observe(settings, { attributes: true });
        });
        [...settings.querySelectorAll('button')].find((b) => b.textContent.includes('CSVインポート')).click();
        return done;
      }, ROWS),
    );
    await close();
  }
  console.log(`importing ${ROWS} CSV rows (${(Buffer.byteLength(csv) / 1024).toFixed(0)} KiB), from the picked file to the redrawn list`);
  console.log(`  ${summary(times)}`);
} finally {
  await session.close();
}
