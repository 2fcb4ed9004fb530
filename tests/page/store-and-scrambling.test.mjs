// The account store: stored and mirrored forms, the scrambling pair, the Documents mirror.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const sha256Of = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

test('first start or an empty stored text shows the empty-list message', async (t) => {
  for (const [name, options] of [
    ['no key', {}],
    ['empty text', { accountsText: '' }],
    ['empty array', { accountsText: '[]' }],
  ]) {
    await t.test(name, async (t) => {
      const app = await suite.open(t, options);
      assert.equal(await app.isShown('#empty'), true);
      assert.deepEqual(await app.cardServices(), []);
      assert.equal(await app.storedText(), options.accountsText ?? null, 'nothing is stored at start-up');
      assert.equal(app.host.writesTo(MIRROR_PATH).length, 0, 'no mirror at start-up');

      await app.addEntry({ service: 'First', id: 'me', pass: 'pw' });
      assert.equal(await app.isShown('#empty'), false);
      assert.deepEqual(await app.cardServices(), ['First']);
      assert.deepEqual(await app.stored(), [suite.record('First', 'me', 'pw')]);
    });
  }
});

test('the stored list is compact and the mirror pretty-printed, with text as itself', async (t) => {
  const app = await suite.open(t);
  await app.addEntry({ service: '日本語サービス', id: 'ユーザー', pass: 'pw1', memo: '一行目\n二行目' });
  await app.addEntry({ service: ' <b>&"x"</b> ', id: "a'b\\c", pass: 'p2', memo: '' });
  const [p1, p2] = [suite.scramble('pw1'), suite.scramble('p2')];

  const storedText = await app.storedText();
  assert.equal(
    storedText,
    `[{"service":"日本語サービス","id":"ユーザー","pass":"${p1}","memo":"一行目\\n二行目"},` +
      `{"service":" <b>&\\"x\\"</b> ","id":"a'b\\\\c","pass":"${p2}","memo":""}]`,
  );
  const mirror = [
    '[',
    '  {',
    '    "service": "日本語サービス",',
    '    "id": "ユーザー",',
    `    "pass": "${p1}",`,
    '    "memo": "一行目\\n二行目"',
    '  },',
    '  {',
    '    "service": " <b>&\\"x\\"</b> ",',
    `    "id": "a'b\\\\c",`,
    `    "pass": "${p2}",`,
    '    "memo": ""',
    '  }',
    ']',
  ].join('\n');
  assert.equal(app.mirror(), mirror);

  // Host calls of one mirror write, in order, and the confirmations.
  const lastWrite = app.host.calls.map((c) => c.cmd).lastIndexOf('plugin:fs|write_text_file');
  assert.deepEqual(
    app.host.calls.slice(lastWrite - 2, lastWrite + 1).map((c) => [c.cmd, c.args]),
    [
      ['plugin:path|resolve_directory', { directory: 6 }],
      ['plugin:path|join', { paths: ['/home/tester/Documents', 'passwords.json'] }],
      // Written only while it still holds what this change's check read: the first change's text.
      ['plugin:fs|write_text_file', { path: MIRROR_PATH, data: mirror, options: { expectedSha256: sha256Of(app.host.writesTo(MIRROR_PATH)[0]) } }],
    ],
  );
  assert.equal(app.host.writesTo(MIRROR_PATH).length, 2, 'one mirror write per change');
  assert.deepEqual(app.consoleStarting('log', 'Documents saved:'), [`Documents saved: ${MIRROR_PATH}`, `Documents saved: ${MIRROR_PATH}`]);
  assert.equal(await app.toastText(), '保存しました');
});

test('the mirror escapes only what JSON requires', async (t) => {
  const odd = { service: 'ctl\u0001\u001f\b\f\r\t', id: 'line\u2028sep', pass: '', memo: 'lone \ud800 é 😀 \\ /' };
  const app = await suite.open(t, { accounts: [odd] });
  await app.addEntry({ service: 'x', id: 'y', pass: 'z' });
  const lines = app.mirror().split('\n');
  assert.equal(lines[2], '    "service": "ctl\\u0001\\u001f\\b\\f\\r\\t",');
  assert.equal(lines[3], '    "id": "line\u2028sep",');
  assert.equal(lines[4], '    "pass": "",');
  assert.equal(lines[5], '    "memo": "lone \\ud800 é 😀 \\\\ /"');
  assert.deepEqual((await app.stored())[0], odd);
});

test('deleting the last record stores [] and mirrors exactly []', async (t) => {
  const app = await suite.open(t, { accounts: [suite.record('Only', 'me', 'pw')] });
  await app.deleteButton(0).click();
  await app.page.click('#btnConfirmDelete');
  await app.settle();
  assert.equal(await app.storedText(), '[]');
  assert.equal(app.mirror(), '[]');
  assert.equal(await app.isShown('#empty'), true);
});

test('passwords up to U+00FF are stored scrambled and come back unchanged', async (t) => {
  const app = await suite.open(t);
  const passwords = ['a', 'abc', 'abcd', 'é', 'ÿ', 'Pässwörd!~ \u00a0', 'x'.repeat(40)];
  for (const pass of passwords) await app.addEntry({ service: `s-${pass.length}`, id: 'id', pass });
  const stored = await app.stored();
  for (const [index, pass] of passwords.entries()) {
    const scrambled = stored[index].pass;
    assert.equal(scrambled, suite.scramble(pass), pass);
    assert.equal(scrambled.length, 4 * Math.ceil(pass.length / 3), pass);
    assert.match(scrambled, /^[A-Za-z0-9+/]*={0,2}$/);
    await app.reveal(index);
    assert.equal(await app.passText(index), pass, `${pass} round trip`);
  }
  assert.match(stored[0].pass, /^[A-Za-z0-9+/]{2}==$/, 'one character gives four with two =');
  assert.doesNotMatch(stored[1].pass, /=/, 'three characters give four without =');
});

test('a password above U+00FF is refused and nothing changes', async (t) => {
  for (const pass of ['あ', '€', '😀', 'abc\u3042']) {
    await t.test(JSON.stringify(pass), async (t) => {
      const app = await suite.open(t, { accounts: [suite.record('Kept', 'k', 'kk')] });
      const before = await app.storedText();
      await app.editButton(0).click();
      await app.fillEditor({ service: 'Changed', pass });
      await app.page.click('#modal button[type=submit]');
      await app.settle();
      assert.equal(await app.isShown('#modal'), true, 'the editor stays open');
      assert.equal(await app.page.inputValue('#fPass'), pass);
      assert.equal(await app.page.inputValue('#fService'), 'Changed');
      assert.equal(await app.page.textContent('#modalTitle'), '情報を編集');
      assert.equal(await app.storedText(), before);
      assert.equal(app.host.writesTo(MIRROR_PATH).length, 0, 'no mirror is written');
      assert.ok(app.consoleOf('error').length >= 1, 'the error reaches the console');
      assert.equal(await app.toastText(), null);

      // The editor still edits record 0: a valid password then replaces it in place.
      await app.fillEditor({ pass: 'fine' });
      await app.submitEditor();
      assert.deepEqual(await app.stored(), [suite.record('Changed', 'k', 'fine')]);
    });
  }
});

test('unscrambling decodes valid Base64 and returns anything else unchanged', async (t) => {
  const cases = [
    ['', ''],
    ['!', '!'],
    ['abcde', 'abcde'],
    ['YQ=', 'YQ='],
    ['A===', 'A==='],
    ['pass word!', 'pass word!'],
    ['abcd', suite.unscramble('abcd')],
    ['YQ', suite.unscramble('YQ==')],
    [' YW\nJj\t', suite.unscramble('YWJj')],
    [suite.scramble('clear'), 'clear'],
  ];
  const accounts = cases.map(([stored], index) => ({ service: `s${index}`, id: 'i', pass: stored, memo: '' }));
  const app = await suite.open(t, { accounts });
  assert.equal(suite.unscramble('abcd').length, 3);
  for (const [index, [stored, clear]] of cases.entries()) {
    assert.equal(await app.passText(index), '••••••••', `masked ${JSON.stringify(stored)}`);
    await app.reveal(index);
    assert.equal(await app.passText(index), clear, `shown ${JSON.stringify(stored)}`);
  }
});

test('a failed mirror write still stores and redraws, without the toast', async (t) => {
  const cases = [
    ['Documents folder lookup fails', 'plugin:path|resolve_directory', 'unknown path', (a) => a.directory === 6],
    ['path join fails', 'plugin:path|join', 'join failed', () => true],
    ['write refused', 'plugin:fs|write_text_file', `forbidden path: ${MIRROR_PATH}`, () => true],
  ];
  for (const [name, cmd, error, when] of cases) {
    await t.test(name, async (t) => {
      const host = new FakeHost().fail(cmd, error, when);
      const app = await suite.open(t, { host, accounts: [suite.record('Old', 'o', 'o')] });
      await app.addEntry({ service: 'New', id: 'n', pass: 'n' });
      assert.deepEqual(await app.stored(), [suite.record('Old', 'o', 'o'), suite.record('New', 'n', 'n')]);
      assert.deepEqual(await app.cardServices(), ['Old', 'New']);
      assert.equal(await app.isShown('#modal'), false, 'the editor closes');
      assert.equal(await app.toastText(), null, 'no toast');
      assert.equal(app.mirror(), undefined);
      const errors = app.consoleStarting('error', 'Save to Documents failed:');
      assert.equal(errors.length, 1);
      assert.ok(errors[0].includes(error), errors[0]);
      assert.deepEqual(app.consoleStarting('log', 'Documents saved:'), []);
      assert.deepEqual(app.host.alerts, [], 'no dialog');
    });
  }
});

test('without hostBridge a save still stores and redraws, writes nothing and shows no toast', async (t) => {
  const app = await suite.open(t, { bridge: false });
  await app.addEntry({ service: 'Local', id: 'l', pass: 'l' });
  assert.deepEqual(await app.stored(), [suite.record('Local', 'l', 'l')]);
  assert.deepEqual(await app.cardServices(), ['Local']);
  assert.equal(await app.toastText(), null);
  assert.equal(app.host.calls.length, 0);
  assert.deepEqual(app.consoleOf('error'), []);
});

test('a stored value that is not a list of records is left as it is and reported', async (t) => {
  const cases = ['{"a":1}', '{not json', 'null', '"text"', '[1,2]'];
  for (const text of cases) {
    await t.test(text, async (t) => {
      const app = await suite.open(t, { accountsText: text });
      assert.deepEqual(await app.cardServices(), []);
      assert.equal(await app.isShown('#empty'), false, 'the empty-list message does not claim an empty list');
      assert.ok(app.consoleOf('error').length >= 1, 'the console says so');
      assert.equal(await app.page.getByRole('alert').isVisible(), true, 'a visible message says so');

      await app.page.click('button:has-text("新規登録")');
      await app.fillEditor({ service: 'New', id: 'n', pass: 'n' });
      await app.page.click('#modal button[type=submit]');
      await app.settle();
      assert.equal(await app.storedText(), text, 'the stored text is never overwritten');
      assert.equal(app.host.writesTo(MIRROR_PATH).length, 0, 'nothing is mirrored');
    });
  }
});

test('a store refused for want of space keeps the previous text and mirrors nothing', async (t) => {
  const accounts = [suite.record('Kept', 'k', 'k')];
  const app = await suite.open(t, { accounts });
  await app.fillStorage();
  const before = await app.storedText();
  await app.page.click('button:has-text("新規登録")');
  await app.fillEditor({ service: 'A much longer service name than there is room for', id: 'n', pass: 'n' });
  await app.page.click('#modal button[type=submit]');
  await app.settle();
  assert.equal(await app.storedText(), before);
  assert.equal(app.host.writesTo(MIRROR_PATH).length, 0);
  assert.deepEqual(await app.cardServices(), ['Kept']);
  assert.ok(app.consoleOf('error').length >= 1);
  await app.emptyStorageFiller();
});
