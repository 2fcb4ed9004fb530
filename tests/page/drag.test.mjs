// Drag reordering with real mouse events over the grid, in one and two columns.
import assert from 'node:assert/strict';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const ONE_COLUMN = { width: 520, height: 900 };
const TWO_COLUMNS = { width: 800, height: 900 };
const MASK = '••••••••';
const fourCards = () => ['A', 'B', 'C', 'D'].map((s) => suite.record(s, s.toLowerCase(), `pw-${s}`));

async function centreOf(locator) {
  const box = await locator.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// Presses the drag handle of the card with this id and records, on every move, the inline styles
// the page has just set (a listener added after the page's own runs after it, before any frame).
async function press(app, cardId) {
  const { page } = app;
  // A card moves once the pointer reaches the middle of the card where it is drawn: let the cards
  // finish fading in, unfolding and sliding first, as they have by the time a user drags one.
  await page.waitForFunction(() => document.getAnimations().length === 0, null, { polling: 50 });
  const { x, y } = await centreOf(page.locator(`#${cardId} .cursor-grab`));
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.evaluate(() => {
    window.__moves = [];
    window.addEventListener('mousemove', () => {
      window.__moves.push([...document.querySelectorAll('#list > .list-card')].map((card) => [card.id, card.style.transform]));
    });
  });
}

async function moveOver(app, locator) {
  const { x, y } = await centreOf(locator);
  await app.page.mouse.move(x, y, { steps: 4 });
}

async function release(app) {
  await app.page.mouse.up();
  await app.settle();
}

const order = (app) => app.cardIds();

// Drags the first card onto the second and releases it while the drag's turn is held at its
// check of passwords.json, so that its order is shown but not yet stored. Returns the hold.
async function dropFirstOnSecondWhileHeld(app, host) {
  const check = host.hold('plugin:fs|exists', (args) => args.path === MIRROR_PATH);
  await press(app, 'card-0');
  await moveOver(app, app.page.locator('#card-1'));
  await app.page.mouse.up();
  await check.arrived;
  assert.deepEqual(await app.cardServices(), ['B', 'A', 'C', 'D'], 'the cards show the order at once');
  return check;
}

test('one column: the first of four cards goes down one place per card and back up', async (t) => {
  const accounts = fourCards();
  const app = await suite.open(t, { viewport: ONE_COLUMN, accounts });
  const { page } = app;
  assert.equal(await page.$eval('#list', (list) => getComputedStyle(list).gridTemplateColumns.split(' ').length), 1);
  const pitch = await page.evaluate(() => document.getElementById('card-1').getBoundingClientRect().top - document.getElementById('card-0').getBoundingClientRect().top);

  await press(app, 'card-0');
  assert.deepEqual(await page.$eval('#card-0', (c) => [c.style.opacity, c.style.zIndex]), ['0.5', '100']);
  const steps = [
    ['card-1', ['card-1', 'card-0', 'card-2', 'card-3']],
    ['card-2', ['card-1', 'card-2', 'card-0', 'card-3']],
    ['card-3', ['card-1', 'card-2', 'card-3', 'card-0']],
  ];
  for (const [target, expected] of steps) {
    await page.evaluate(() => (window.__moves = []));
    await moveOver(app, page.locator(`#${target}`));
    assert.deepEqual(await order(app), expected, `over ${target}`);
    // The target was drawn where it stood, then slides to its new place.
    const slid = (await page.evaluate(() => window.__moves)).flat().find(([id, transform]) => id === target && transform !== '' && transform !== 'translateY(0px)' && transform !== 'translateY(0)');
    assert.ok(slid, `${target} was translated back first`);
    assert.ok(Math.abs(Math.abs(parseFloat(slid[1].match(/-?[\d.]+/)[0])) - pitch) < 1, `${target} slid by one card (${slid[1]})`);
    await page.waitForFunction((id) => /translateY\(0(px)?\)/.test(document.getElementById(id).style.transform) && document.getElementById(id).style.transition.includes('0.4s'), target, { polling: 20 });
  }
  assert.equal(await page.$eval('#list', (list) => list.scrollTop), 0, 'the grid does not scroll by itself');
  assert.equal(await app.storedText(), JSON.stringify(accounts), 'nothing is stored before the release');

  await release(app);
  const moved = [accounts[1], accounts[2], accounts[3], accounts[0]];
  assert.deepEqual(await app.stored(), moved);
  assert.equal(app.mirror(), JSON.stringify(moved, null, 2));
  assert.deepEqual(await order(app), ['card-0', 'card-1', 'card-2', 'card-3']);
  assert.deepEqual(await app.cardServices(), ['B', 'C', 'D', 'A']);
  assert.deepEqual(await page.$eval('#card-3', (c) => [c.style.opacity, c.style.zIndex]), ['1', '']);
  assert.equal(await app.toastText(), '保存しました');
  assert.deepEqual(app.consoleOf('log').filter((l) => l === '同期完了。すべて正常です。').length, 1);

  // And back up over D, C and B.
  await press(app, 'card-3');
  for (const target of ['card-2', 'card-1', 'card-0']) await moveOver(app, page.locator(`#${target}`));
  assert.deepEqual(await order(app), ['card-3', 'card-0', 'card-1', 'card-2']);
  await release(app);
  assert.deepEqual(await app.stored(), accounts);
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C', 'D']);
});

test('two columns: a card dragged over its neighbour in the row swaps without a vertical slide', async (t) => {
  const accounts = fourCards();
  const app = await suite.open(t, { viewport: TWO_COLUMNS, accounts });
  const { page } = app;
  assert.equal(await page.$eval('#list', (list) => getComputedStyle(list).gridTemplateColumns.split(' ').length), 2);
  await press(app, 'card-0');
  await moveOver(app, page.locator('#card-1'));
  assert.deepEqual(await order(app), ['card-1', 'card-0', 'card-2', 'card-3']);
  const transforms = (await page.evaluate(() => window.__moves)).flat().filter(([id]) => id === 'card-1').map(([, transform]) => transform);
  assert.ok(transforms.length > 0);
  assert.ok(transforms.every((tr) => /^(translateY\(0(px)?\))?$/.test(tr)), `no vertical slide: ${transforms}`);
  await release(app);
  assert.deepEqual(await app.stored(), [accounts[1], accounts[0], accounts[2], accounts[3]]);
  assert.deepEqual(await app.cardServices(), ['B', 'A', 'C', 'D']);
});

test('press and release without a move stores the same list, mirrors it and says so', async (t) => {
  for (const count of [1, 4]) {
    await t.test(`${count} card(s)`, async (t) => {
      const accounts = fourCards().slice(0, count);
      const app = await suite.open(t, { viewport: ONE_COLUMN, accounts });
      const before = await app.storedText();
      await press(app, `card-${count - 1}`);
      await release(app);
      assert.equal(await app.storedText(), before);
      assert.equal(app.host.writesTo(MIRROR_PATH).length, 1);
      assert.equal(app.mirror(), JSON.stringify(accounts, null, 2));
      assert.equal(await app.toastText(), '保存しました');
      assert.deepEqual(app.consoleOf('log').filter((l) => l === '同期完了。すべて正常です。').length, 1);
    });
  }
});

test('no move over the dragged card, a gap, the header or the footer; release anywhere ends the drag', async (t) => {
  const accounts = fourCards();
  const app = await suite.open(t, { viewport: TWO_COLUMNS, accounts });
  const { page } = app;
  await press(app, 'card-0');
  const card0 = await page.locator('#card-0').boundingBox();
  const card1 = await page.locator('#card-1').boundingBox();
  const places = {
    'the dragged card': { x: card0.x + 10, y: card0.y + card0.height / 2 },
    'the gap between columns': { x: (card0.x + card0.width + card1.x) / 2, y: card0.y + card0.height / 2 },
    'the header': await centreOf(page.locator('#app > header h1')),
    'the footer': await centreOf(page.locator('#app > footer span').last()),
  };
  for (const [name, { x, y }] of Object.entries(places)) {
    await page.mouse.move(x, y);
    assert.deepEqual(await order(app), ['card-0', 'card-1', 'card-2', 'card-3'], name);
  }
  // Released over the header.
  const header = await centreOf(page.locator('#app > header h1'));
  await page.mouse.move(header.x, header.y);
  await release(app);
  assert.deepEqual(await page.$eval('#card-0', (c) => [c.style.opacity, c.style.zIndex]), ['1', '']);
  assert.equal(await app.toastText(), '保存しました');
  // The drag is over: moving across the cards changes nothing.
  await moveOver(app, page.locator('#card-1'));
  await moveOver(app, page.locator('#card-3'));
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C', 'D']);
  assert.deepEqual(await app.stored(), accounts);
  assert.equal(app.host.writesTo(MIRROR_PATH).length, 1);
});

test('after a move every id and control follows its record; open and revealed cards stay so', async (t) => {
  const accounts = fourCards();
  const app = await suite.open(t, { viewport: ONE_COLUMN, accounts });
  const { page } = app;
  await app.reveal(0); // A: unfolded and revealed
  await app.reveal(2); // C: unfolded and revealed
  await app.serviceName(2).click(); // C folded again, still revealed
  const elementA = await page.$('#card-0');

  await press(app, 'card-0');
  await moveOver(app, page.locator('#card-1'));
  await release(app);
  assert.deepEqual(await app.cardServices(), ['B', 'A', 'C', 'D']);
  assert.equal(await page.evaluate((a) => a === document.getElementById('card-1'), elementA), true, 'not redrawn: the same card element');

  // Ids inside each card carry its new position.
  const ids = await page.$$eval('#list > .list-card', (cards) => cards.map((card) => [card.id, ...[...card.querySelectorAll('[id]')].map((e) => e.id).sort()]));
  ids.forEach((cardIds, position) =>
    assert.deepEqual(cardIds, [`card-${position}`, `arrow-${position}`, `body-${position}`, `pass-icon-${position}`, `pass-text-${position}`, `wrap-${position}`]),
  );
  assert.equal(await page.$eval('#wrap-1', (w) => w.classList.contains('is-open')), true, 'A stays unfolded');
  assert.equal(await app.passText(1), 'pw-A', 'A stays revealed');
  assert.equal(await app.passText(2), 'pw-C', 'C stays revealed');
  assert.equal(await app.passText(0), MASK);

  // The controls act on the record their card shows.
  await app.editButton(1).click();
  assert.equal(await page.inputValue('#fService'), 'A');
  assert.equal(await page.inputValue('#fPass'), 'pw-A');
  await page.click('#modal button:has-text("キャンセル")');
  await app.unfold(0);
  await app.copyIdButton(0).click();
  await app.settle();
  assert.equal(await app.clipboard(), 'b');
  await app.copyPassButton(1).click();
  await app.settle();
  assert.equal(await app.clipboard(), 'pw-A');
  await app.revealButton(1).click();
  assert.equal(await app.passText(1), MASK, 'the show/hide button masks A');
  await app.revealButton(1).click();
  await app.serviceName(1).click();
  assert.equal(await page.$eval('#wrap-1', (w) => w.classList.contains('is-open')), false, 'its service name folds its own card');
  await app.deleteButton(1).click();
  assert.equal(await page.textContent('#delName'), 'A');
  await page.click('#delConfirm button:has-text("キャンセル")');
  await press(app, 'card-1');
  await release(app);
  assert.deepEqual(await app.cardServices(), ['B', 'A', 'C', 'D'], 'its handle starts a drag from its new place');

  // The next redraw shows the revealed passwords on their records only.
  await app.editButton(3).click();
  await app.submitEditor();
  const shown = [];
  for (const index of [0, 1, 2, 3]) shown.push(await app.passText(index));
  assert.deepEqual(shown, [MASK, 'pw-A', 'pw-C', MASK]);
});

test('a drag made while an earlier one waits to be stored counts from the earlier one', async (t) => {
  const accounts = fourCards();
  const host = new FakeHost();
  const app = await suite.open(t, { host, viewport: ONE_COLUMN, accounts });
  const { page } = app;
  await app.reveal(0); // A
  const check = await dropFirstOnSecondWhileHeld(app, host);
  assert.equal(await app.storedText(), JSON.stringify(accounts), 'the first drag waits for its turn');

  await press(app, 'card-1'); // A again, from its new place
  await moveOver(app, page.locator('#card-2'));
  await release(app);
  check.release();
  await app.settle();
  const [a, b, c, d] = accounts;
  assert.deepEqual(await app.stored(), [b, c, a, d]);
  assert.equal(app.mirror(), JSON.stringify([b, c, a, d], null, 2));
  assert.deepEqual(await app.cardServices(), ['B', 'C', 'A', 'D']);
  assert.equal(await app.passText(2), 'pw-A', 'A stays revealed');
});

test('while a drag waits to be stored, the cards copy, open and save the records they show', async (t) => {
  const accounts = fourCards();
  const [a, b, c, d] = accounts;
  const host = new FakeHost();
  const app = await suite.open(t, { host, viewport: ONE_COLUMN, accounts });
  const { page } = app;
  const check = await dropFirstOnSecondWhileHeld(app, host);

  await app.unfold(0);
  await app.copyPassButton(0).click();
  await app.settle();
  assert.equal(await app.clipboard(), 'pw-B', 'the first card copies the record it shows');
  await app.editButton(0).click();
  assert.equal(await page.inputValue('#fService'), 'B');
  await app.fillEditor({ memo: 'edited' });
  await page.click('#modal button[type=submit]');
  check.release();
  await app.settle();
  const edited = { ...b, memo: 'edited' };
  assert.deepEqual(await app.stored(), [edited, a, c, d]);
  assert.equal(app.mirror(), JSON.stringify([edited, a, c, d], null, 2));
  assert.deepEqual(await app.cardServices(), ['B', 'A', 'C', 'D']);
});

test('a drag whose records passwords.json no longer holds is not stored, is said, and the cards show the list', async (t) => {
  const accounts = fourCards();
  const [a, b, c, d] = accounts;
  const host = new FakeHost();
  const app = await suite.open(t, { host, viewport: ONE_COLUMN, accounts });
  const { page } = app;
  await app.addEntry({ service: 'E', id: 'e', pass: 'pw-E' });
  const e = suite.record('E', 'e', 'pw-E');
  host.writeFile(MIRROR_PATH, JSON.stringify([a, c, d, e], null, 2)); // B removed elsewhere
  await press(app, 'card-0');
  await moveOver(app, page.locator('#card-1'));
  await release(app);
  assert.deepEqual(await app.stored(), [a, c, d, e]);
  assert.deepEqual(await app.cardServices(), ['A', 'C', 'D', 'E']);
  assert.match(await page.textContent('#changeNotice'), /何も変更していません/);
  assert.deepEqual(app.consoleStarting('log', '同期完了'), []);
});
