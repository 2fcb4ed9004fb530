// passwords.json is read for what it holds: a file holding nothing at all is rewritten from the
// stored list and kept nowhere, the same entries in another layout are the same list, and a backup put back by
// hand is the list the user wants. Each case ends with a restart that finds every entry the user
// was told is saved in the cards, local storage and passwords.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';

import { Desktop, runCommand } from './support/harness.mjs';
import { cardNames, restartAndFind, storedAccounts, toastText } from './support/account-page.mjs';
import { canServeFiles, serveFile } from './support/held-file.mjs';
import {
  backups, mirrorFile, mirrorTextOf, readMirror, saveEntry, shownNotices, waitForNotice,
} from './support/mirror-files.mjs';
import { click, isShown, typeInto, waitForShown, waitUntil } from './support/user.mjs';

async function startDesktop(t) {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  return desktop;
}

// A, B saved through the editor, the program closed: answers what it stored and wrote.
async function savedAB(desktop) {
  const app = await desktop.launch();
  await saveEntry(app, 'A');
  await saveEntry(app, 'B');
  const stored = await storedAccounts(app);
  await app.close();
  return { stored, records: JSON.parse(stored), written: readMirror(desktop) };
}

const servicesOf = (text) => JSON.parse(text).map((record) => record.service);

// The one backup a notice names, checked against the bytes it must hold.
function assertNamedBackup(notice, backup, bytes) {
  assert.ok(notice.includes(backup.path), `the notice names ${backup.path}: ${notice}`);
  assert.deepEqual(backup.bytes, Buffer.from(bytes), `what ${backup.name} holds`);
  assert.equal(backup.mode, 0o600, `${backup.name} is for its owner alone`);
}

test('a passwords.json holding nothing is rewritten from the stored list, with nothing to keep or tell', async (t) => {
  for (const { holding, bytes } of [
    { holding: 'no byte', bytes: '' },
    { holding: 'white space alone', bytes: ' \n\t \r\n' },
  ]) {
    await t.test(`one holding ${holding}`, async (t) => {
      const desktop = await startDesktop(t);
      const { stored, written } = await savedAB(desktop);
      writeFileSync(mirrorFile(desktop), bytes);

      const app = await desktop.launch();
      await waitUntil(() => readMirror(desktop) === written, 'passwords.json rewritten from the stored list');
      assert.deepEqual(await cardNames(app), ['A', 'B'], 'the cards');
      assert.equal(await storedAccounts(app), stored, 'the stored list is kept as it was');
      assert.deepEqual(backups(desktop), [], 'nothing to keep');
      assert.deepEqual(await shownNotices(app), []);
      await app.close();
      assert.equal(await restartAndFind(desktop, ['A', 'B']), null);
    });
  }
});

// The same records in layouts of another hand: [what differs, text of the records].
const reorder = (record) => Object.fromEntries(Object.entries(record).reverse());
const LAYOUTS = [
  ['4-space indentation', (records) => JSON.stringify(records, null, 4)],
  ['a final line break', (records) => `${mirrorTextOf(records)}\n`],
  ['members in another order', (records) => mirrorTextOf(records.map(reorder))],
  ['all three', (records) => `${JSON.stringify(records.map(reorder), null, 4)}\n`],
];

test('a passwords.json in another layout holding the stored list is left as it is', {
  skip: !canServeFiles() && 'serving passwords.json through FUSE needs root and /dev/fuse',
}, async (t) => {
  for (const [layout, textOf] of LAYOUTS) {
    await t.test(layout, async (t) => {
      const desktop = await Desktop.create();
      let served = null;
      t.after(async () => {
        await served?.stop();
        await desktop.stop();
      });
      const { records } = await savedAB(desktop);
      const text = textOf(records);

      // passwords.json is served by the test while it is checked, so that the read of the first
      // change after the start-up check can be held: by then the check is over, and passwords.json
      // cannot be replaced while it is served (a rename onto it fails).
      served = await serveFile(mirrorFile(desktop), text);
      const app = await desktop.launch();
      await waitUntil(() => served.answered.length > 0, 'the start-up check\'s read of passwords.json', 20000);
      served.holdReads();
      await click(app, 'header button[onclick="openModal()"]');
      await waitForShown(app, 'modal');
      await typeInto(app, '#fService', 'C');
      await typeInto(app, '#fId', 'C-id');
      await typeInto(app, '#fPass', 'C-pw');
      await click(app, '#modal button[type="submit"]');
      await served.heldRead();
      assert.deepEqual(await shownNotices(app), [], 'no notice after the start-up check');
      assert.deepEqual(backups(desktop), [], 'no backup');
      assert.deepEqual(await cardNames(app), ['A', 'B']);
      await served.release();

      await waitUntil(async () => (await toastText(app)) === '保存しました' && !(await isShown(app, 'modal')),
        '"保存しました" for C', 20000);
      const all = JSON.parse(await storedAccounts(app));
      assert.deepEqual(all.map((record) => record.service), ['A', 'B', 'C']);
      assert.equal(readMirror(desktop), mirrorTextOf(all), 'the save writes passwords.json in the program\'s layout');
      assert.deepEqual(await shownNotices(app), []);
      assert.deepEqual(backups(desktop), []);
      await app.close();
      assert.equal(await restartAndFind(desktop, ['A', 'B', 'C']), null);
    });
  }
});

test('a backup copied over passwords.json brings its list back', async (t) => {
  const desktop = await startDesktop(t);
  const { records, written: onlyAB } = await savedAB(desktop);

  // A list with X in place of B, from another copy of the program.
  const withX = mirrorTextOf([records[0], { service: 'X', id: 'X-id', pass: records[0].pass, memo: '' }]);
  writeFileSync(mirrorFile(desktop), withX);
  let app = await desktop.launch();
  let notice = await waitForNotice(app, 'mirrorNotice');
  assert.deepEqual(await cardNames(app), ['A', 'X']);
  const [first, ...more] = backups(desktop);
  assert.equal(more.length, 0, 'one backup');
  assertNamedBackup(notice, first, onlyAB);
  await app.close();

  // The user puts the A, B list back, as a copy of its backup.
  const copied = await runCommand('cp', [first.path, mirrorFile(desktop)]);
  assert.equal(copied.code, 0, copied.stderr);
  app = await desktop.launch();
  notice = await waitForNotice(app, 'mirrorNotice');
  assert.deepEqual(await cardNames(app), ['A', 'B'], 'the cards');
  assert.deepEqual(servicesOf(await storedAccounts(app)), ['A', 'B'], 'local storage');
  assert.deepEqual(servicesOf(readMirror(desktop)), ['A', 'B'], 'passwords.json');
  const all = backups(desktop);
  assert.equal(all.length, 2, all.map((backup) => backup.name).join(' '));
  assert.deepEqual(all.find((backup) => backup.name === first.name), first, 'the first backup is kept as it was');
  assertNamedBackup(notice, all.find((backup) => backup.name !== first.name), withX);
  await app.close();
  assert.equal(await restartAndFind(desktop, ['A', 'B']), null);
});
