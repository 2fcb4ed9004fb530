// The entry editor, its password generator, the delete confirmation and the ways of closing them.
import assert from 'node:assert/strict';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const newEntry = (page) => page.click('#app > header button:has-text("新規登録")');
const save = (page) => page.click('#modal button[type=submit]');

async function editorState(page) {
  return page.evaluate(() => ({
    shown: !document.getElementById('modal').classList.contains('hidden'),
    title: document.getElementById('modalTitle').textContent,
    fields: ['fService', 'fId', 'fPass', 'fMemo'].map((id) => document.getElementById(id).value),
    options: [document.getElementById('optCase').checked, document.getElementById('optSymbol').checked],
  }));
}
const CLOSED = { shown: false, title: '新規登録', fields: ['', '', '', ''], options: [true, false] };

test('the form checks service name, ID and password in that order', async (t) => {
  const cases = [
    [['', '', ''], 'fService'],
    [['', 'id', 'pw'], 'fService'],
    [['s', '', ''], 'fId'],
    [['s', '', 'pw'], 'fId'],
    [['s', 'id', ''], 'fPass'],
  ];
  const app = await suite.open(t);
  const { page } = app;
  await newEntry(page);
  for (const [[service, id, pass], first] of cases) {
    await app.fillEditor({ service, id, pass });
    await save(page);
    const focused = await page.evaluate(() => [document.activeElement.id, document.activeElement.validationMessage !== '']);
    assert.deepEqual(focused, [first, true], `${JSON.stringify([service, id, pass])} points at ${first}`);
    assert.equal(await app.isShown('#modal'), true);
  }
  assert.equal(await app.storedText(), null, 'nothing stored');
  assert.equal(app.host.writesTo(MIRROR_PATH).length, 0);

  // Values made only of spaces are not empty.
  await app.fillEditor({ service: ' ', id: '  ', pass: '   ' });
  await app.submitEditor();
  assert.deepEqual(await app.stored(), [{ service: ' ', id: '  ', pass: suite.scramble('   '), memo: '' }]);
});

test('saving a new entry stores, mirrors, confirms, closes and redraws', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('Old', 'o', 'o')] });
  const { page } = app;
  await newEntry(page);
  assert.deepEqual(await editorState(page), { ...CLOSED, shown: true });
  await page.click('#optCase');
  await page.click('text=記号を入れる');
  assert.deepEqual((await editorState(page)).options, [false, true], 'the label text toggles its box');
  await app.fillEditor({ service: 'New', id: 'n', pass: 'np', memo: 'm' });
  await app.submitEditor();
  assert.deepEqual(await app.stored(), [suite.record('Old', 'o', 'o'), suite.record('New', 'n', 'np', 'm')]);
  assert.equal(app.mirror(), JSON.stringify(await app.stored(), null, 2));
  assert.equal(await app.toastText(), '保存しました');
  assert.deepEqual(await editorState(page), CLOSED, 'closed, with the options back at their defaults');
  assert.deepEqual(await app.cardServices(), ['Old', 'New']);
});

test('editing a record keeps every position', async (t) => {
  const accounts = [suite.record('A', 'a', 'pa'), suite.record('B', 'b', 'pb', 'memo b'), suite.record('C', 'c', 'pc')];
  const app = await suite.open(t, { accounts });
  const { page } = app;
  await app.editButton(1).click();
  assert.deepEqual(await editorState(page), { shown: true, title: '情報を編集', fields: ['B', 'b', 'pb', 'memo b'], options: [true, false] });
  await app.fillEditor({ id: 'b2', memo: '' });
  await app.submitEditor();
  assert.deepEqual(await app.stored(), [accounts[0], suite.record('B', 'b2', 'pb', ''), accounts[2]]);
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C']);
  assert.deepEqual(await editorState(page), CLOSED);
});

test('cancel, Escape and the backdrop close the editor and restore the new-entry state', async (t) => {
  const ways = {
    cancel: (page) => page.click('#modal button:has-text("キャンセル")'),
    escape: (page) => page.press('#fService', 'Escape'),
    backdrop: (page) => page.mouse.click(5, 5),
  };
  for (const [way, close] of Object.entries(ways)) {
    await t.test(way, async (t) => {
      const accounts = [suite.record('A', 'a', 'pa'), suite.record('B', 'b', 'pb')];
      const app = await suite.open(t, { accounts });
      const { page } = app;
      await app.editButton(1).click();
      await app.fillEditor({ service: 'changed', pass: 'changed' });
      await page.click('#optSymbol');
      await page.click('#modalTitle');
      assert.equal(await app.isShown('#modal'), true, 'a click on the panel closes nothing');
      await close(page);
      assert.deepEqual(await editorState(page), CLOSED);
      assert.deepEqual(await app.stored(), accounts, 'nothing stored');

      await newEntry(page);
      assert.deepEqual(await editorState(page), { ...CLOSED, shown: true });
      await app.fillEditor({ service: 'C', id: 'c', pass: 'pc' });
      await app.submitEditor();
      assert.deepEqual(await app.stored(), [...accounts, suite.record('C', 'c', 'pc')]);
    });
  }
});

test('a stored password that is not Base64 is offered as it stands and saved scrambled', async (t) => {
  const app = await suite.open(t, { accounts: [{ service: 'Imported', id: 'i', pass: 'plain text!', memo: '' }] });
  await app.editButton(0).click();
  assert.equal(await app.page.inputValue('#fPass'), 'plain text!');
  await app.submitEditor();
  assert.deepEqual(await app.stored(), [suite.record('Imported', 'i', 'plain text!')]);
});

test('the generator draws 8 to 12 characters from its pool', async (t) => {
  const lower = 'abcdefghijklmnopqrstuvwxyz';
  const digits = '0123456789';
  const upper = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
  const symbols = '!@#$%^&*()_+-=[]{}|;:,.<>?';
  const cases = [
    [false, false, lower + digits, 36],
    [true, false, lower + digits + upper, 62],
    [false, true, lower + digits + symbols, 62],
    [true, true, lower + digits + upper + symbols, 88],
  ];
  const app = await suite.open(t, { accounts: [suite.record('A', 'a', 'old', 'memo')] });
  const { page } = app;
  await app.editButton(0).click();
  for (const [withCase, withSymbol, pool, size] of cases) {
    const draws = await page.evaluate(
      ([withCase, withSymbol]) => {
        document.getElementById('optCase').checked = withCase;
        document.getElementById('optSymbol').checked = withSymbol;
        const results = [];
        for (let i = 0; i < 400; i++) {
          document.getElementById('btnGenerate').click();
          results.push(document.getElementById('fPass').value);
        }
        return results;
      },
      [withCase, withSymbol],
    );
    const name = `optCase ${withCase}, optSymbol ${withSymbol}`;
    assert.equal(pool.length, size);
    assert.deepEqual([...new Set(draws.map((d) => d.length))].sort((a, b) => a - b), [8, 9, 10, 11, 12], `${name}: lengths`);
    const seen = new Set(draws.join(''));
    assert.deepEqual([...seen].filter((c) => !pool.includes(c)), [], `${name}: nothing outside the pool`);
    assert.equal(seen.size, pool.length, `${name}: the whole pool of ${pool.length} is used`);
  }
  await page.click('#btnGenerate');
  const state = await editorState(page);
  assert.equal(state.title, '情報を編集', 'the generator never submits');
  assert.deepEqual([state.fields[0], state.fields[1], state.fields[3]], ['A', 'a', 'memo'], 'only the password changes');
  assert.notEqual(state.fields[2], 'old');
});

test('Enter submits from the single-line fields and breaks the line in the memo', async (t) => {
  for (const field of ['#fService', '#fId', '#fPass']) {
    await t.test(field, async (t) => {
      const app = await suite.open(t);
      await newEntry(app.page);
      await app.fillEditor({ service: 's', id: 'i', pass: 'p', memo: 'm' });
      await app.page.press('#fMemo', 'Enter');
      assert.equal(await app.page.inputValue('#fMemo'), 'm\n');
      assert.equal(await app.isShown('#modal'), true);
      await app.page.press(field, 'Enter');
      await app.settle();
      assert.deepEqual(await app.stored(), [suite.record('s', 'i', 'p', 'm\n')]);
      assert.equal(await app.isShown('#modal'), false);
    });
  }
});

test('the delete confirmation names the record as text; cancel, Escape and backdrop keep it', async (t) => {
  const name = '<b>A&amp;B</b> & <i>';
  const ways = {
    cancel: (page) => page.click('#delConfirm button:has-text("キャンセル")'),
    escape: (page) => page.keyboard.press('Escape'),
    backdrop: (page) => page.mouse.click(5, 5),
  };
  for (const [way, close] of Object.entries(ways)) {
    await t.test(way, async (t) => {
      const accounts = [suite.record('keep', 'k', 'k'), suite.record(name, 'n', 'n')];
      const app = await suite.open(t, { accounts });
      const { page } = app;
      await app.deleteButton(1).click();
      assert.equal(await app.isShown('#delConfirm'), true);
      assert.equal(await page.textContent('#delName'), name);
      assert.equal(await page.$$eval('#delName *', (e) => e.length), 0);
      await page.click('#delName');
      assert.equal(await app.isShown('#delConfirm'), true, 'a click on the panel closes nothing');
      await close(page);
      assert.equal(await app.isShown('#delConfirm'), false);
      assert.deepEqual(await app.stored(), accounts);
      await page.click('#btnConfirmDelete', { force: true }).catch(() => {});
      assert.deepEqual(await app.stored(), accounts, 'the hidden button deletes nothing after a close');
    });
  }
});

test('confirming deletes the one record, mirrors and redraws', async (t) => {
  const accounts = ['a', 'b', 'c'].map((s) => suite.record(s, s, s));
  const app = await suite.open(t, { accounts });
  await app.deleteButton(1).click();
  await app.page.click('#btnConfirmDelete');
  await app.settle();
  assert.deepEqual(await app.stored(), [accounts[0], accounts[2]]);
  assert.equal(app.mirror(), JSON.stringify([accounts[0], accounts[2]], null, 2));
  assert.equal(await app.toastText(), '保存しました');
  assert.equal(await app.isShown('#delConfirm'), false);
  assert.deepEqual(await app.cardServices(), ['a', 'c']);
});

test('Escape closes the editor, the settings and the confirmation at once', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('a', 'a', 'a')] });
  await app.page.evaluate(() => {
    window.openSettings();
    window.deleteItem(0);
    window.openModal();
  });
  await app.page.press('#fMemo', 'Escape');
  for (const id of ['#modal', '#settingsModal', '#delConfirm']) assert.equal(await app.isShown(id), false, id);
  assert.deepEqual(await app.stored(), [suite.record('a', 'a', 'a')]);
});

// While a change runs, its dialog takes no input: a second press arrives only from script here.
const inactive = (page, selector) => page.$eval(selector, (element) => element.inert && element.getAttribute('aria-busy') === 'true');

test('while the mirror write waits, the confirmation is inactive and a second press removes nothing more', async (t) => {
  const host = new FakeHost();
  const accounts = ['a', 'b', 'c'].map((s) => suite.record(s, s, s));
  const app = await suite.open(t, { host, accounts });
  const write = host.hold('plugin:fs|write_text_file', (args) => args.path === MIRROR_PATH);
  await app.deleteButton(0).click();
  await app.page.click('#btnConfirmDelete');
  await write.arrived;
  assert.equal(await app.isShown('#delConfirm'), true, 'the confirmation waits for the mirror');
  assert.equal(await inactive(app.page, '#delConfirm .flex.gap-3'), true);
  await app.page.$eval('#btnConfirmDelete', (button) => button.click());
  await app.settle();
  write.release();
  await app.settle();
  assert.deepEqual(await app.stored(), [accounts[1], accounts[2]]);
  assert.equal(await app.isShown('#delConfirm'), false);
  assert.deepEqual(await app.cardServices(), ['b', 'c']);
});

test('while the mirror write waits, the editor takes no input, shows it after a moment, and a second submission stores nothing more', async (t) => {
  const host = new FakeHost();
  const app = await suite.open(t, { host, clock: true });
  const { page } = app;
  const write = host.hold('plugin:fs|write_text_file', (args) => args.path === MIRROR_PATH);
  await newEntry(page);
  await app.fillEditor({ service: 's', id: 'i', pass: 'p' });
  await save(page);
  await write.arrived;
  const saving = { ...CLOSED, shown: true, fields: ['s', 'i', 'p', ''] };
  const looksAsEver = () =>
    page.$$eval('#modal form, #modal input, #modal textarea', (all) => all.some((e) => e.readOnly || e.inert || e.hasAttribute('aria-busy')));
  assert.equal(await looksAsEver(), false, 'a save under way changes nothing of the editor at first');

  // Typed, pasted, deleted, composed, ticked or generated: the entry being saved stays as it is.
  const cdp = await page.context().newCDPSession(page);
  for (const id of ['fService', 'fId', 'fPass', 'fMemo']) {
    await page.click(`#${id}`);
    await page.keyboard.type('x');
    await page.keyboard.press('Backspace');
    await page.keyboard.insertText('pasted');
    await cdp.send('Input.imeSetComposition', { text: 'あ', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.insertText', { text: 'あ' });
  }
  await page.click('#optCase');
  await page.click('text=記号を入れる');
  await page.click('#btnGenerate');
  assert.deepEqual(await editorState(page), saving);

  await page.clock.runFor(150);
  await page.waitForFunction(() => document.querySelector('#modal form').inert, null, { polling: 50 });
  assert.equal(await inactive(page, '#modal form'), true, 'a save that takes a while shows its editor inactive');
  await page.$eval('#modal form', (form) => form.requestSubmit());
  await page.$eval('#btnGenerate', (button) => button.click());
  assert.deepEqual(await editorState(page), saving);
  for (const close of [() => page.keyboard.press('Escape'), () => page.mouse.click(5, 5)]) {
    await close();
    assert.equal(await app.isShown('#modal'), true, 'a save under way keeps its editor');
  }
  await app.settle();
  write.release();
  await app.settle();
  assert.deepEqual(await app.stored(), [suite.record('s', 'i', 'p')]);
  assert.equal(host.writesTo(MIRROR_PATH).length, 1);
  assert.deepEqual(await editorState(page), CLOSED);
  assert.equal(await inactive(page, '#modal form'), false);

  // The editor takes input again.
  await newEntry(page);
  await page.click('#fService');
  await page.keyboard.type('next');
  await page.click('#optCase');
  assert.deepEqual(await editorState(page), { ...CLOSED, shown: true, fields: ['next', '', '', ''], options: [false, false] });
});

test('a quick save changes nothing on the page before "保存しました"', async (t) => {
  for (const [name, open] of [['an add', (page) => newEntry(page)], ['an edit', (page) => page.click('#card-1 .icon-edit')]]) {
    await t.test(name, async (t) => {
      const app = await suite.open(t, { accounts: ['a', 'b', 'c'].map((s) => suite.record(s, s, s)) });
      const { page } = app;
      await open(page);
      await app.fillEditor({ service: 'new', id: 'n', pass: 'np' });
      await page.evaluate(() => {
        window.changesBeforeToast = null;
        const seen = [];
        const observer = new MutationObserver((records) => {
          for (const record of records) {
            if (document.getElementById('toast').contains(record.target)) {
              window.changesBeforeToast ??= seen.slice();
              observer.disconnect();
              return;
            }
            seen.push(`${record.type} ${record.attributeName ?? ''} on ${record.target.id || record.target.nodeName}`);
          }
        });
        observer.observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
      });
      await app.submitEditor();
      assert.equal(await app.toastText(), '保存しました');
      assert.deepEqual(await page.evaluate(() => window.changesBeforeToast), []);
    });
  }
});
