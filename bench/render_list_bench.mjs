// Drawing 5,000 records with renderList, and saving one more record with 5,000 stored, in headless
// Chromium behind the fake host. Prints the figures; goal for the drawing: 150 ms or less.
//   node bench/render_list_bench.mjs   (NORRIVANE_PAGE_DIST: the built page folder, optional)
import { baseline, benchSession, sampleRecords, summary } from '../tests/page/support/bench-session.mjs';

const RECORDS = 5000;
const RUNS = 5;

const session = await benchSession({ exposeToWindow: 'window.__benchRenderList = renderList;' });
try {
  const accounts = sampleRecords(RECORDS, session.key);
  const { page, close } = await session.open({ accounts });
  const storedBytes = await page.evaluate(() => localStorage.getItem('accounts').length);

  // renderList itself (script time, icons included), and until the next frame is drawn.
  const script = [];
  const frame = [];
  for (let run = 0; run < RUNS; run++) {
    const [scriptMs, frameMs] = await page.evaluate(async () => {
      const start = performance.now();
      window.__benchRenderList();
      const drawn = performance.now();
      void document.getElementById('list').offsetHeight;
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return [drawn - start, performance.now() - start];
    });
    script.push(scriptMs);
    frame.push(frameMs);
  }
  const cards = await page.$$eval('#list > .list-card', (c) => c.length);
  console.log(`renderList, ${cards} cards (stored text ${(storedBytes / 1024).toFixed(0)} KiB)`);
  console.log(`  script:           ${summary(script)}`);
  console.log(`  to the next frame: ${summary(frame)}`);

  // Saving one more record through the editor: from the submission to the redrawn list.
  const saves = [];
  for (let run = 0; run < RUNS; run++) {
    await page.click('#app > header button:has-text("新規登録")');
    await page.fill('#fService', `Bench ${run}`);
    await page.fill('#fId', 'bench@example.com');
    await page.fill('#fPass', 'benchPassword1');
    const expected = RECORDS + run + 1;
    saves.push(
      await page.evaluate(async (expected) => {
        const list = document.getElementById('list');
        const start = performance.now();
        const done = new Promise((resolve) => {
          const observer = new MutationObserver(() => {
            if (list.children.length === expected && document.getElementById('modal').classList.contains('hidden')) {
              observer.disconnect();
              resolve(performance.now() - start);
            }
          });
          observer.observe(list, { childList: true });
        });
        document.querySelector('#modal form').requestSubmit();
        return done;
      }, expected),
    );
  }
  console.log(`saving one more record with ${RECORDS} or more stored (store, mirror write, redraw)`);
  console.log(`  ${summary(saves)}`);
  console.log(`reference: 125,000 plain div elements built and laid out in this browser: ${(await baseline(page)).toFixed(1)} ms`);
  await close();
} finally {
  await session.close();
}
