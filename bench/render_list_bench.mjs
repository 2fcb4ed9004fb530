// Drawing 5,000 records (or the number given) with renderList, and saving one more, in the real
// program (WebKitGTK under a private Xvfb). Prints the figures; goal for the drawing: 150 ms or less.
//   NORRIVANE_AUTOMATION_BINARY=build/src/norrivane-automation node bench/render_list_bench.mjs [records]
//
// renderList is internal to the page's module. The page's own editItem, given a position past the
// end of the list, reads the list and redraws it at once with renderList (no reload, no bridge
// call); the drawing is timed through it, and the one extra read it does first is timed apart.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { NEXT_FRAME, inPage, sampleRecords, scrambleKeyOf, startProgram, storeAndRedraw, summary } from './page_bench_session.mjs';

const RECORDS = Number(process.argv[2] ?? 5000);
// A round takes tens of seconds in this software-rendered view: three of each.
const DRAW_ROUNDS = 3;
const SAVE_ROUNDS = 3;
const GOAL_MS = 150;

const { desktop, app } = await startProgram();
try {
  const key = await scrambleKeyOf(app);
  await storeAndRedraw(app, sampleRecords(RECORDS, key));

  const script = [];
  const frame = [];
  const reads = [];
  const icons = [];
  for (let round = 0; round < DRAW_ROUNDS; round++) {
    // The icon library's pass over the new cards is timed by wrapping it for the round.
    const [readMs, iconMs, scriptMs, frameMs] = await inPage(app, `
      const readStart = performance.now();
      JSON.parse(localStorage.getItem('accounts'));
      const readMs = performance.now() - readStart;
      const createIcons = window.lucide.createIcons;
      let iconMs = 0;
      window.lucide.createIcons = (...options) => {
        const iconStart = performance.now();
        createIcons.apply(window.lucide, options);
        iconMs += performance.now() - iconStart;
      };
      const start = performance.now();
      try {
        window.editItem(args[0]);
      } finally {
        window.lucide.createIcons = createIcons;
      }
      const drawn = performance.now();
      ${NEXT_FRAME}
      return [readMs, iconMs, drawn - start, performance.now() - start];
    `, RECORDS);
    reads.push(readMs);
    icons.push(iconMs);
    script.push(scriptMs);
    frame.push(frameMs);
    await sleep(200);
  }
  const { cards, storedChars } = await inPage(app, `
    return { cards: document.querySelectorAll('#list > .list-card').length,
             storedChars: localStorage.getItem('accounts').length };
  `);
  if (cards !== RECORDS) throw new Error(`${cards} cards drawn, expected ${RECORDS}`);
  console.log(`renderList through editItem(${RECORDS}), ${cards} cards (stored text ${(storedChars / 1024).toFixed(0)} Ki characters)`);
  console.log(`  script (read + renderList, icons included): ${summary(script)}`);
  console.log(`  of which the extra read of the list:       ${summary(reads)}`);
  console.log(`  of which the icons (lucide.createIcons):   ${summary(icons)}`);
  console.log(`  to the next frame:                         ${summary(frame)}`);
  console.log(`  goal for the drawing: ${GOAL_MS} ms or less`);

  // One more record through the editor: the form's submission runs handleSubmit, which stores the
  // list, writes passwords.json in Documents through the bridge, then redraws.
  const mirror = [];
  const redrawn = [];
  const framed = [];
  for (let round = 0; round < SAVE_ROUNDS; round++) {
    // The toast of the previous save must be gone, so that this one's showing is seen.
    await inPage(app, `
      while (!document.getElementById('toast').classList.contains('hidden')) await new Promise((r) => setTimeout(r, 50));
      window.openModal();
    `);
    await app.session.sendKeys(await app.session.find('#fService'), `Bench ${round}`);
    await app.session.sendKeys(await app.session.find('#fId'), 'bench@example.com');
    await app.session.sendKeys(await app.session.find('#fPass'), 'benchPassword1');
    const expected = RECORDS + round + 1;
    const [mirrorMs, redrawnMs, frameMs] = await inPage(app, `
      const expected = args[0];
      const list = document.getElementById('list');
      const toast = document.getElementById('toast');
      const modal = document.getElementById('modal');
      const start = performance.now();
      const written = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!toast.classList.contains('hidden')) { observer.disconnect(); resolve(performance.now() - start); }
        });
        observer.observe(toast, { attributes: true });
      });
      // The new card goes in at once; the editor closes just before the redraw that follows
      // the write, which keeps every card and so changes no child of the list.
      const drawn = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (list.children.length === expected && modal.classList.contains('hidden')) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        });
        observer.observe(list, { childList: true });
        observer.observe(modal, { attributes: true, attributeFilter: ['class'] });
      });
      document.querySelector('#modal form').requestSubmit();
      const writtenMs = await written;
      const drawnMs = await drawn;
      ${NEXT_FRAME}
      return [writtenMs, drawnMs, performance.now() - start];
    `, expected);
    const onDisk = JSON.parse(readFileSync(path.join(desktop.folders.documents, 'passwords.json'), 'utf8'));
    if (onDisk.length !== expected) throw new Error(`passwords.json holds ${onDisk.length} records, expected ${expected}`);
    mirror.push(mirrorMs);
    redrawn.push(redrawnMs);
    framed.push(frameMs);
  }
  console.log(`saving one more record through the editor with ${RECORDS} to ${RECORDS + SAVE_ROUNDS - 1} stored`);
  console.log(`  until the passwords.json write resolves: ${summary(mirror)}`);
  console.log(`  until the list is redrawn:               ${summary(redrawn)}`);
  console.log(`  to the next frame:                       ${summary(framed)}`);
  await app.close();
} finally {
  await desktop.stop();
}
