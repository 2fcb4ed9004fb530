// Changes that wait their turn: the cards already show the list they will leave, every control
// acts on the record its card shows, and a redraw builds only the cards whose record changed.
import assert from 'node:assert/strict';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const three = () => ['A', 'B', 'C'].map((s) => suite.record(s, s.toLowerCase(), `pw-${s}`));
const mirrorWrite = (args) => args.path === MIRROR_PATH;

test('while a deletion waits for its mirror, the cards show the list without it', async (t) => {
  const host = new FakeHost();
  const accounts = three();
  const app = await suite.open(t, { host, accounts });
  const { page } = app;
  const write = host.hold('plugin:fs|write_text_file', mirrorWrite);
  await app.deleteButton(0).click();
  await page.click('#btnConfirmDelete');
  await write.arrived;
  await page.keyboard.press('Escape');
  assert.deepEqual(await app.cardServices(), ['B', 'C']);

  // Edit on the card showing B opens B, and saving it changes B.
  await app.editButton(0).click();
  assert.equal(await page.inputValue('#fService'), 'B');
  await app.fillEditor({ service: 'B2' });
  await page.click('#modal button[type=submit]');
  write.release();
  await app.settle();
  assert.deepEqual(await app.stored(), [{ ...accounts[1], service: 'B2' }, accounts[2]]);
  assert.equal(app.mirror(), JSON.stringify(await app.stored(), null, 2));
  assert.deepEqual(await app.cardServices(), ['B2', 'C']);
  assert.equal(await app.isShown('#modal'), false);
});

test('two deletes made while the start-up check waits remove the records their dialogs named', async (t) => {
  const host = new FakeHost();
  const five = ['A', 'B', 'C', 'D', 'E'].map((s) => suite.record(s, s.toLowerCase(), `pw-${s}`));
  host.writeFile(MIRROR_PATH, JSON.stringify(five, null, 2));
  const read = host.hold('plugin:fs|read_text_file', (args) => args.path === MIRROR_PATH);
  const app = await suite.open(t, { host, accounts: five, ready: 'load' });
  const { page } = app;
  await read.arrived;
  for (const service of ['C', 'D']) {
    const index = (await app.cardServices()).indexOf(service);
    await app.deleteButton(index).click();
    assert.equal(await page.textContent('#delName'), service);
    await page.click('#btnConfirmDelete');
    // The deletion waits its turn; its confirmation can be put away meanwhile.
    await page.keyboard.press('Escape');
    assert.deepEqual(await app.cardServices(), five.map((r) => r.service).filter((s) => s !== 'C' && (service === 'C' || s !== 'D')));
  }
  assert.deepEqual(await app.stored(), five, 'nothing is stored before the check');
  read.release();
  await app.settle();
  const left = [five[0], five[1], five[4]];
  assert.deepEqual(await app.stored(), left);
  assert.equal(app.mirror(), JSON.stringify(left, null, 2));
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'E']);
});

test('an edit opened while a delete waits, the delete then undone, changes the record it showed', async (t) => {
  const host = new FakeHost();
  const accounts = three();
  const app = await suite.open(t, { host, accounts });
  const { page } = app;
  host.storageOnDisk = false;
  host.fail('plugin:fs|write_text_file', 'No space left on device (os error 28)', mirrorWrite, { times: 1 });
  const write = host.hold('plugin:fs|write_text_file', mirrorWrite);
  await app.deleteButton(0).click();
  await page.click('#btnConfirmDelete');
  await write.arrived;
  await page.keyboard.press('Escape');
  await app.editButton(1).click(); // C, renumbered
  assert.equal(await page.inputValue('#fService'), 'C');
  await app.fillEditor({ service: 'C2' });
  await page.click('#modal button[type=submit]');
  write.release();
  await app.settle();
  host.storageOnDisk = true;
  assert.equal(app.consoleStarting('error', 'アカウント一覧を保存できません').length, 1, 'the delete was undone');
  assert.deepEqual(await app.stored(), [accounts[0], accounts[1], { ...accounts[2], service: 'C2' }]);
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C2']);
});

test('a save builds only the card whose record changed; the others stay and fade in again', async (t) => {
  const app = await suite.open(t, { accounts: three() });
  const { page } = app;
  await page.waitForFunction(() => document.getAnimations().length === 0, null, { polling: 50 });
  const markup = await page.$$eval('#list > .list-card', (cards) => cards.map((card) => card.outerHTML));
  await page.$$eval('#list > .list-card', (cards) =>
    cards.forEach((card) => {
      card.dataset.before = card.id;
      card.dataset.fades = '0';
      card.addEventListener('animationstart', () => (card.dataset.fades = String(Number(card.dataset.fades) + 1)));
    }),
  );

  await app.editButton(1).click();
  await app.fillEditor({ memo: 'changed' });
  await app.submitEditor();
  await page.waitForFunction(() => [...document.querySelectorAll('[data-fades]')].every((card) => card.dataset.fades === '1'), null, { polling: 50 });
  const after = await page.$$eval('#list > .list-card', (cards) => cards.map((card) => card.dataset.before ?? 'new'));
  assert.deepEqual(after, ['card-0', 'new', 'card-2']);
  const kept = await page.$$eval('#list > .list-card', (cards) =>
    cards.map((card) => {
      const copy = card.cloneNode(true);
      delete copy.dataset.before;
      delete copy.dataset.fades;
      return copy.outerHTML;
    }),
  );
  assert.equal(kept[0], markup[0], 'a kept card is as it was drawn');
  assert.equal(kept[2], markup[2]);
  assert.match(kept[1], /changed/);
  assert.equal(kept[1], markup[1].replace('No description', 'changed').replace('<span class="opacity-20 italic">changed</span>', 'changed'));
});

test('a delete renumbers the cards after it in place', async (t) => {
  const app = await suite.open(t, { accounts: three() });
  const { page } = app;
  await page.$$eval('#list > .list-card', (cards) => cards.forEach((card) => (card.dataset.before = card.id)));
  await app.deleteButton(0).click();
  await page.click('#btnConfirmDelete');
  await app.settle();
  const cards = await page.$$eval('#list > .list-card', (cards) =>
    cards.map((card) => [card.dataset.before, card.id, ...[...card.querySelectorAll('[data-index]')].map((c) => c.dataset.index)]),
  );
  assert.deepEqual(cards, [
    ['card-1', 'card-0', '0', '0', '0', '0', '0', '0', '0'],
    ['card-2', 'card-1', '1', '1', '1', '1', '1', '1', '1'],
  ]);
});
