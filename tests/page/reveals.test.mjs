// A revealed password follows its record through every change, whatever changed the list while
// a dialog was open and whatever equal records stand beside it; no other card ever shows one.
import assert from 'node:assert/strict';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const MASK = '••••••••';
const CSV_FILE = '/tmp/accounts.csv';
const DIGEST_KEY = 'accountsMirrorDigest';
const entry = (service) => suite.record(service, service.toLowerCase(), `pw-${service}`);
const list = (services) => services.map(entry);
const mirrorOf = (records) => JSON.stringify(records, null, 2);
const csvOf = (records) =>
  ['"サービス名","ID","パスワード","メモ"', ...records.map((r) => [r.service, r.id, r.pass, r.memo].map((v) => `"${v}"`).join(','))].join('\n');

// What every card shows in its password box, in grid order.
const passwords = (app) => app.page.$$eval('#list [id^="pass-text-"]', (texts) => texts.map((text) => text.textContent));
const shownAs = (services, revealed) => services.map((service, at) => (revealed.includes(at) ? `pw-${service}` : MASK));

async function editCard(app, index, fields) {
  await app.editButton(index).click();
  await app.fillEditor(fields);
  await app.submitEditor();
}

// A drag of the card at `from` onto the card at `to`, with the mouse, in a one-column grid.
async function drag(app, from, to) {
  const { page } = app;
  await page.waitForFunction(() => document.getAnimations().length === 0, null, { polling: 50 });
  const centre = async (locator) => {
    const box = await locator.boundingBox();
    return [box.x + box.width / 2, box.y + box.height / 2];
  };
  await page.mouse.move(...(await centre(app.handle(from))));
  await page.mouse.down();
  await page.mouse.move(...(await centre(app.card(to))), { steps: 4 });
  await page.mouse.up();
  await app.settle();
}

// Opens the page while its start-up check is held at its read of passwords.json, which then
// holds `mirror` and wins: the list changes under whatever dialog the test opens meanwhile.
async function openBeforeStartUpCheck(t, accounts, mirror) {
  const host = new FakeHost().writeFile(MIRROR_PATH, mirrorOf(mirror));
  const read = host.hold('plugin:fs|read_text_file', (args) => args.path === MIRROR_PATH);
  const app = await suite.open(t, { host, accounts, storage: { [DIGEST_KEY]: '' }, ready: 'load' });
  await read.arrived;
  return { app, read };
}

test('a revealed password stays on its own record, and only there', async (t) => {
  const cases = [
    {
      name: 'an edit of a revealed record',
      accounts: ['A', 'B', 'C'],
      reveal: [1],
      act: (app) => editCard(app, 1, { memo: 'changed' }),
      cards: ['A', 'B', 'C'],
      revealed: [1],
    },
    {
      name: 'an edit of a revealed record beside an equal one, its service changed',
      accounts: ['A', 'B', 'B', 'C'],
      reveal: [1],
      act: (app) => editCard(app, 1, { service: 'B2', pass: 'pw-B2' }),
      cards: ['A', 'B2', 'B', 'C'],
      revealed: [1],
    },
    {
      name: 'an edit of a revealed record beside an equal one, its memo changed',
      accounts: ['A', 'B', 'B', 'C'],
      reveal: [2],
      act: (app) => editCard(app, 2, { memo: 'changed' }),
      cards: ['A', 'B', 'B', 'C'],
      revealed: [2],
    },
    {
      name: 'an edit of a masked record beside an equal revealed one',
      accounts: ['A', 'B', 'B', 'C'],
      reveal: [2],
      act: (app) => editCard(app, 1, { service: 'B2', pass: 'pw-B2' }),
      cards: ['A', 'B2', 'B', 'C'],
      revealed: [2],
    },
    {
      name: 'an edit saved after passwords.json put a record before it',
      accounts: ['A', 'B', 'B', 'C'],
      reveal: [2],
      act: async (app) => {
        await app.editButton(2).click();
        app.host.writeFile(MIRROR_PATH, mirrorOf(list(['N', 'A', 'B', 'B', 'C'])));
        await app.fillEditor({ service: 'B2', pass: 'pw-B2' });
        await app.submitEditor();
      },
      cards: ['N', 'A', 'B', 'B2', 'C'],
      revealed: [3],
    },
    {
      name: 'a drag',
      accounts: ['A', 'B', 'C', 'D'],
      reveal: [0, 3],
      act: async (app) => {
        await drag(app, 0, 1);
        await app.addEntry({ service: 'E', id: 'e', pass: 'pw-E' }); // and a redraw
      },
      cards: ['B', 'A', 'C', 'D', 'E'],
      revealed: [1, 3],
    },
    {
      name: 'an import holding an equal record',
      accounts: ['A', 'B'],
      reveal: [1],
      act: async (app) => {
        app.host.writeFile(CSV_FILE, csvOf(list(['B', 'C']))).answerDialog('open', CSV_FILE);
        await app.openSettings();
        await app.page.click('#settingsModal button:has-text("CSVインポート")');
        await app.settle();
      },
      cards: ['A', 'B', 'B', 'C'],
      revealed: [1],
    },
    {
      name: 'a list taken from passwords.json in another order, one equal record fewer',
      accounts: ['A', 'B', 'A', 'C'],
      reveal: [1, 2],
      act: async (app) => {
        app.host.writeFile(MIRROR_PATH, mirrorOf(list(['C', 'A', 'B'])));
        await app.addEntry({ service: 'D', id: 'd', pass: 'pw-D' });
      },
      cards: ['C', 'A', 'B', 'D'],
      revealed: [2],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      // passwords.json has been written from the list since it was last stored: one that differs
      // comes from elsewhere and is taken as the list.
      const storage = { [DIGEST_KEY]: '' };
      const app = await suite.open(t, { accounts: list(c.accounts), storage, viewport: { width: 520, height: 1400 } });
      for (const index of c.reveal) await app.reveal(index);
      await c.act(app);
      assert.deepEqual(await app.cardServices(), c.cards);
      assert.deepEqual(await passwords(app), shownAs(c.cards, c.revealed));
    });
  }
});

test('a delete confirmed after passwords.json changed the list under its dialog', async (t) => {
  const cases = [
    // passwords.json, as another copy left it; the cards once it is taken; after 削除
    ['it still holds the record: it is deleted', ['N', 'A', 'B', 'C', 'D', 'E'], ['N', 'A', 'B', 'D', 'E']],
    ['it no longer holds the record: nothing is deleted', ['N', 'A', 'B', 'D', 'E'], ['N', 'A', 'B', 'D', 'E']],
  ];
  for (const [name, mirror, after] of cases) {
    await t.test(name, async (t) => {
      const { app, read } = await openBeforeStartUpCheck(t, list(['A', 'B', 'C', 'D', 'E']), list(mirror));
      await app.reveal(2); // C
      await app.reveal(4); // E
      await app.deleteButton(2).click();
      read.release();
      await app.settle();
      assert.deepEqual(await app.cardServices(), mirror);
      assert.deepEqual(await passwords(app), mirror.map((s) => (s === 'C' || s === 'E' ? `pw-${s}` : MASK)));
      assert.equal(await app.page.textContent('#delName'), 'C');

      await app.page.click('#btnConfirmDelete');
      await app.settle();
      assert.deepEqual(await app.cardServices(), after);
      assert.deepEqual((await app.stored()).map((r) => r.service), after);
      assert.deepEqual(await passwords(app), after.map((s) => (s === 'E' ? 'pw-E' : MASK)));
    });
  }
});
