// What makes a change count as saved, and how the stored list is settled with passwords.json: at
// start-up and in every change's turn, after every wait of the change. The side that loses is kept
// in a backup file of its own, and what the user is told is what was seen.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';
import { DOCUMENTS } from './support/fake-host.mjs';

const suite = pageSuite();
const DIGEST_KEY = 'accountsMirrorDigest';
const BACKUP = /^\/home\/tester\/Documents\/passwords\.json\.\d{8}-\d{6}(-\d+)?\.bak$/;
const mirrorOf = (list) => JSON.stringify(list, null, 2);
const digestOf = (text) => createHash('sha256').update(text, 'utf8').digest('hex');
const historyOf = (...texts) => texts.map(digestOf).join(' ');
const storedDigests = (app) => app.page.evaluate((key) => localStorage.getItem(key), DIGEST_KEY);
const banner = (app, id) =>
  app.page.$eval(`#${id}`, (element) => (element.classList.contains('hidden') ? null : element.textContent)).catch(() => null);
const notice = (app) => banner(app, 'mirrorNotice');
// The notices showing under the header: [{id, role}].
const notices = (app) =>
  app.page.$$eval('#app > [role]', (elements) =>
    elements.filter((element) => !element.classList.contains('hidden')).map((element) => ({ id: element.id, role: element.getAttribute('role') })),
  );
// The backups beside the mirror in the order they were made: [{path, text}], each as it is now.
const backups = (host) =>
  [...new Set(host.writes.map((write) => write.path))]
    .filter((path) => BACKUP.test(path) && host.files.has(path))
    .map((path) => ({ path, text: host.readFile(path) }));
const documentWrites = (app) => app.host.writes.filter((write) => write.path.startsWith(DOCUMENTS));

const a = suite.record('A', 'a', 'pw-A');
const b = suite.record('B', 'b', 'pw-B');
const c = suite.record('C', 'c', 'pw-C');
const x = suite.record('X', 'x', 'pw-X');

// Opens the page on a stored text, fingerprints and a mirror as an earlier run left them.
async function openAfter(t, { storedText, storedHistory, mirrorText, host = new FakeHost(), ready }) {
  if (mirrorText !== undefined) host.writeFile(MIRROR_PATH, mirrorText);
  const storage = storedHistory === undefined ? {} : { [DIGEST_KEY]: storedHistory };
  return suite.open(t, { host, accountsText: storedText ?? undefined, storage, ready });
}

// What local storage answers after the web view lost its latest writes: an earlier state.
const loseWritesTo = (app, list, storedHistory) =>
  app.page.evaluate(
    ([key, text, digestKey, digests]) => {
      if (text === null) localStorage.removeItem(key);
      else localStorage.setItem(key, text);
      if (digests === null) localStorage.removeItem(digestKey);
      else localStorage.setItem(digestKey, digests);
    },
    ['accounts', list === null ? null : JSON.stringify(list), DIGEST_KEY, storedHistory],
  );

test('beside the list stands the fingerprint of the passwords.json text last written from it, and each write expects what its check read', async (t) => {
  const host = new FakeHost();
  const app = await suite.open(t, { host });
  await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
  assert.equal(await storedDigests(app), digestOf(mirrorOf([a])));
  host.fail('plugin:fs|write_text_file', 'No space left on device (os error 28)', (args) => args.path === MIRROR_PATH, { times: 1 });
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  assert.equal(await storedDigests(app), digestOf(mirrorOf([a])), 'passwords.json still holds what was last written');
  await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
  assert.equal(await storedDigests(app), digestOf(mirrorOf([a, b, c])));
  assert.equal(app.mirror(), mirrorOf([a, b, c]));
  assert.equal(await app.toastText(), '保存しました');
  const expected = host.writes.filter((write) => write.path === MIRROR_PATH).map((write) => write.options.expectedSha256);
  assert.deepEqual(expected, [null, digestOf(mirrorOf([a])), digestOf(mirrorOf([a]))], 'missing at first, then what each check read');
});

// A start-up case where passwords.json wins: [name, stored list, fingerprints, list of passwords.json].
const mirrorWins = ([name, storedList, storedHistory, mirrorList]) => ({
  name,
  storedText: JSON.stringify(storedList),
  storedHistory,
  mirrorText: mirrorOf(mirrorList),
  stored: mirrorList,
});

test('at start-up the list and passwords.json are settled, and what was seen is said', async (t) => {
  const reindented = `${JSON.stringify([a, b].map(({ memo, pass, id, service }) => ({ memo, pass, id, service })), null, 4)}\n`;
  const cases = [
    // What was left; what the list, passwords.json and the backups hold afterwards; the notice.
    {
      name: 'the same records in another layout (4 spaces, a final newline, other member order)',
      storedText: JSON.stringify([a, b]),
      storedHistory: historyOf(mirrorOf([a])),
      mirrorText: reindented,
      stored: [a, b],
      backups: [],
      notice: null,
    },
    {
      name: 'no passwords.json yet',
      storedText: JSON.stringify([a]),
      storedHistory: '',
      stored: [a],
      mirror: undefined,
      backups: [],
      notice: null,
    },
    {
      name: 'passwords.json is the text last written, behind the list (a check failed, or a write)',
      storedText: JSON.stringify([a, c]),
      storedHistory: historyOf(mirrorOf([a, b])),
      mirrorText: mirrorOf([a, b]),
      stored: [a, c],
      mirror: mirrorOf([a, c]),
      backups: [],
      notice: null,
    },
    {
      name: 'passwords.json still what the list was built on (its last write failed)',
      storedText: JSON.stringify([a, b]),
      storedHistory: historyOf(mirrorOf([a])),
      mirrorText: mirrorOf([a]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [],
      notice: null,
    },
    {
      name: 'fingerprints an older release kept, passwords.json among them',
      storedText: JSON.stringify([a, b]),
      storedHistory: historyOf(mirrorOf([a, b]), mirrorOf([a])),
      mirrorText: mirrorOf([a]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [],
      notice: null,
    },
    {
      name: 'an empty list stored after reading that passwords.json (its write failed)',
      storedText: '[]',
      storedHistory: historyOf(mirrorOf([a])),
      mirrorText: mirrorOf([a]),
      stored: [],
      mirror: '[]',
      backups: [],
      notice: null,
    },
    ...[
      ['an empty passwords.json', ''],
      ['a passwords.json of white space', ' \n\t\n'],
    ].map(([name, mirrorText]) => ({
      name,
      storedText: JSON.stringify([a]),
      storedHistory: historyOf(mirrorOf([a])),
      mirrorText,
      stored: [a],
      mirror: mirrorOf([a]),
      backups: [],
      notice: null,
    })),
    ...[
      ['an unreadable passwords.json', '[{"service": broken'],
      ['a passwords.json that is no list of records', '{"service":"A"}'],
    ].map(([name, mirrorText]) => ({
      name,
      storedText: JSON.stringify([a]),
      storedHistory: '',
      mirrorText,
      stored: [a],
      mirror: mirrorOf([a]),
      backups: [mirrorText],
      notice: /^passwords\.json を読み取れなかったため書き直しました。読み取れなかった内容は \/home\/tester\/Documents\/passwords\.json\.\d{8}-\d{6}\.bak に残しています。$/,
    })),
    {
      name: 'the stored text is damaged',
      storedText: '[{"service":"A"',
      mirrorText: mirrorOf([a]),
      stored: [a],
      backups: ['[{"service":"A"'],
      notice: /^保存されていたアカウント一覧が壊れていたため、passwords\.json から復元しました。壊れていた内容は \S+\.bak に残しています。$/,
    },
    ...[
      ['no stored list (a new profile, or a damaged database deleted)', null, undefined],
      ['an empty list from a release before fingerprints', '[]', undefined],
      ['an empty list with a fingerprint of another passwords.json', '[]', historyOf(mirrorOf([x]))],
    ].map(([name, storedText, storedHistory]) => ({
      name,
      storedText,
      storedHistory,
      mirrorText: mirrorOf([a, b]),
      stored: [a, b],
      backups: [],
      notice: /^保存されているアカウント一覧が空だったため、passwords\.json から読み込みました。$/,
      role: 'status',
    })),
    {
      name: 'a list from before fingerprints beside another passwords.json',
      storedText: JSON.stringify([a, b]),
      mirrorText: mirrorOf([x]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [mirrorOf([x])],
      notice: /^passwords\.json が保存されているアカウント一覧と異なっていたため、一覧から書き直しました。以前の内容は \S+\.bak に残しています。$/,
    },
    {
      name: 'a list from before fingerprints beside a passwords.json it holds every entry of',
      storedText: JSON.stringify([a, b]),
      mirrorText: mirrorOf([b]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [],
      notice: null,
    },
    ...[
      ['an older copy put back', [a, b], historyOf(mirrorOf([a, b])), []],
      ['an entry changed on another computer', [a, b], historyOf(mirrorOf([a, b])), [a, x]],
      ['a run whose last edit local storage lost', [a, b], historyOf(mirrorOf([a, b])), [a, { ...b, memo: 'edited' }]],
    ].map((row) => ({
      ...mirrorWins(row),
      backups: [mirrorOf(row[1])],
      notice: /^passwords\.json に保存されている一覧と異なる一覧が入っていたため（別のコンピューターや手作業での変更、控えからの復元、または最後の変更がローカルストレージに残らなかった実行による書き込み）、一覧を passwords\.json から読み込みました。それまでの一覧は \S+\.bak に残しています。$/,
    })),
    // Nothing the list holds is missing from passwords.json: nothing to keep, nothing wrong.
    ...[
      ['another copy of passwords.json came in', [a, b], historyOf(mirrorOf([a])), [a, b, x]],
      ['a second computer that was behind', [a], historyOf(mirrorOf([a])), [x, a, b]],
      ['local storage lost its last writes as the run ended', [a], historyOf(mirrorOf([a])), [a, b]],
      ['an earlier release\'s mark of a written passwords.json, a drag lost', [a, b], '', [b, a]],
    ].map((row) => ({
      ...mirrorWins(row),
      backups: [],
      notice: /^passwords\.json に保存されている一覧と異なる一覧が入っていたため、一覧を passwords\.json から読み込みました。それまでの一覧の項目はすべて passwords\.json に含まれています。$/,
      role: 'status',
    })),
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const app = await openAfter(t, c);
      assert.deepEqual(await app.stored(), c.stored);
      assert.deepEqual(await app.cardServices(), c.stored.map((r) => r.service));
      assert.equal(app.mirror(), 'mirror' in c ? c.mirror : c.mirrorText);
      assert.deepEqual(backups(app.host).map((backup) => backup.text), c.backups);
      // passwords.json holding the list is the list's own from now on.
      const mirror = app.host.readFile(MIRROR_PATH);
      if (mirror !== undefined && JSON.stringify(JSON.parse(mirror)) === JSON.stringify(c.stored)) {
        assert.equal(await storedDigests(app), digestOf(mirror));
      }
      if (c.notice === null) {
        assert.deepEqual(await notices(app), []);
      } else {
        assert.deepEqual(await notices(app), [{ id: 'mirrorNotice', role: c.role ?? 'alert' }]);
        assert.match(await notice(app), c.notice);
        for (const backup of backups(app.host)) assert.ok((await notice(app)).includes(backup.path), 'the notice names the backup');
      }
    });
  }
});

test('a backup brought back over passwords.json while Norrivane is closed is the list at the next start', async (t) => {
  const host = new FakeHost();
  const app = await openAfter(t, { host, storedText: JSON.stringify([a, b]), storedHistory: historyOf(mirrorOf([a])), mirrorText: mirrorOf([a, x]) });
  assert.deepEqual(await app.stored(), [a, x]);
  const [kept] = backups(host);
  assert.equal(kept.text, mirrorOf([a, b]));

  host.writeFile(MIRROR_PATH, kept.text);
  await app.load('theme');
  assert.deepEqual(await app.stored(), [a, b]);
  assert.deepEqual(await app.cardServices(), ['A', 'B']);
  assert.equal(app.mirror(), mirrorOf([a, b]));
  assert.deepEqual(backups(host).map((backup) => backup.text), [mirrorOf([a, b]), mirrorOf([a, x])], 'no backup replaces another');
});

test('a change made during the start-up check waits for it and applies to the settled list', async (t) => {
  const host = new FakeHost();
  const read = host.hold('plugin:fs|read_text_file', (args) => args.path === MIRROR_PATH);
  const app = await openAfter(t, {
    host,
    storedText: JSON.stringify([a]),
    storedHistory: historyOf(mirrorOf([x])),
    mirrorText: mirrorOf([b]),
  });
  await read.arrived;
  await app.page.click('button:has-text("新規登録")');
  await app.fillEditor({ service: 'C', id: 'c', pass: 'pw-C' });
  await app.page.click('#modal button[type=submit]');
  await app.settle();
  assert.deepEqual(await app.stored(), [a], 'nothing is stored before the check');
  assert.equal(await app.isShown('#modal'), true);

  read.release();
  await app.settle();
  assert.deepEqual(await app.stored(), [b, c]);
  assert.equal(app.mirror(), mirrorOf([b, c]));
  assert.deepEqual(backups(host).map((backup) => backup.text), [mirrorOf([a])]);
  assert.deepEqual(await app.cardServices(), ['B', 'C']);
  assert.equal(await app.isShown('#modal'), false);
  assert.match(await notice(app), /異なる一覧が入っていたため（.*）、一覧を passwords\.json から読み込みました/);
});

test('a list local storage lost during the run is put back as the cards show it, in the next change\'s turn', async (t) => {
  // The web view's storage process died after the saves of A and B: local storage answers an
  // earlier state, its fingerprints rolled back with it, or not; before the change, or while it
  // waits for its read of passwords.json.
  const cases = [
    ['before the change, the last fingerprint lost too', [a], digestOf(mirrorOf([a])), false],
    ['before the change, the last fingerprint kept', [a], digestOf(mirrorOf([a, b])), false],
    ['before the change, nothing kept at all', null, null, false],
    ['while the change waits for passwords.json', [a], digestOf(mirrorOf([a])), true],
    ['while the change waits, nothing kept at all', null, null, true],
  ];
  for (const [name, left, leftHistory, whileWaiting] of cases) {
    await t.test(name, async (t) => {
      const app = await suite.open(t);
      await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
      await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
      const read = whileWaiting ? app.host.hold('plugin:fs|read_text_file', (args) => args.path === MIRROR_PATH) : null;
      if (!whileWaiting) await loseWritesTo(app, left, leftHistory);
      await app.page.click('button:has-text("新規登録")');
      await app.fillEditor({ service: 'C', id: 'c', pass: 'pw-C' });
      await app.page.click('#modal button[type=submit]');
      if (read) {
        await read.arrived;
        await loseWritesTo(app, left, leftHistory);
        read.release();
      }
      await app.settle();
      assert.deepEqual(await app.stored(), [a, b, c]);
      assert.equal(app.mirror(), mirrorOf([a, b, c]));
      assert.equal(await storedDigests(app), digestOf(mirrorOf([a, b, c])));
      assert.deepEqual(await app.cardServices(), ['A', 'B', 'C']);
      assert.equal(await app.toastText(), '保存しました');
      assert.deepEqual(await notices(app), [], 'nothing the user was told is saved is gone');
      assert.deepEqual(backups(app.host), []);
    });
  }
});

test('a passwords.json changed behind the page during the run is settled in the next change\'s turn', async (t) => {
  const cases = [
    // name, what the file holds then, the list afterwards, what a backup keeps, the notice
    ['the copy it held before the last change put back', () => mirrorOf([a]), [a, c], [mirrorOf([a, b])], /異なる一覧が入っていたため（/],
    ['a copy from elsewhere', () => mirrorOf([a, b, x]), [a, b, x, c], [], /項目はすべて passwords\.json に含まれています/],
    ['emptied to 0 bytes', () => '', [a, b, c], [], null],
  ];
  for (const [name, replacement, after, kept, said] of cases) {
    await t.test(name, async (t) => {
      const app = await suite.open(t);
      await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
      await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
      app.host.writeFile(MIRROR_PATH, replacement());
      await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
      assert.deepEqual(await app.stored(), after);
      assert.equal(app.mirror(), mirrorOf(after));
      assert.deepEqual(await app.cardServices(), after.map((r) => r.service));
      assert.deepEqual(backups(app.host).map((backup) => backup.text), kept);
      if (said) assert.match(await notice(app), said);
      else assert.equal(await notice(app), null);
    });
  }
});

test('a change kept while passwords.json could not be read stays through the next change and a restart', async (t) => {
  const s = suite.record('S', 's', 'pw-S');
  const tt = suite.record('T', 't', 'pw-T');
  const readStalled = `cannot read ${MIRROR_PATH}: the file system did not answer within 10 s`;
  const changes = [
    ['a save', [a, b, c], (app) => app.addEntry({ service: 'S', id: 's', pass: 'pw-S' }), [a, b, c, s]],
    ['a delete', [a, b, c], (app) => app.confirmDeleteOf(1), [a, c]],
    ['the last entry deleted', [a], (app) => app.confirmDeleteOf(0), []],
  ];
  const followUps = [
    ['a restart', (app) => app.load('theme'), (list) => list],
    ['another save', (app) => app.addEntry({ service: 'T', id: 't', pass: 'pw-T' }), (list) => [...list, tt]],
  ];
  for (const [changeName, before, change, after] of changes) {
    for (const [followName, followUp, expected] of followUps) {
      await t.test(`${changeName}, then ${followName}`, async (t) => {
        const host = new FakeHost();
        const app = await openAfter(t, { host, storedText: JSON.stringify(before), storedHistory: historyOf(mirrorOf(before)), mirrorText: mirrorOf(before) });
        host.fail('plugin:fs|read_text_file', readStalled, (args) => args.path === MIRROR_PATH, { times: 1 });
        await change(app);
        assert.deepEqual(await app.stored(), after);
        assert.equal(app.mirror(), mirrorOf(before), 'not written while it cannot be checked');
        assert.match(await banner(app, 'mirrorCheckProblem'), /^passwords\.json を読み取れないため、アカウント一覧と照合できません（cannot read .* 10 s）。/);

        await followUp(app);
        await app.settle();
        assert.deepEqual(await app.stored(), expected(after));
        assert.equal(app.mirror(), mirrorOf(expected(after)));
        assert.deepEqual(await app.cardServices(), expected(after).map((r) => r.service));
        assert.deepEqual(backups(host), []);
        assert.deepEqual(await notices(app), [], 'nothing to tell once the check succeeds');
      });
    }
  }
});

test('a write that finds passwords.json changed since its check makes the change again on what it holds now', async (t) => {
  const e = suite.record('E', 'e', 'pw-E');
  const s = suite.record('S', 's', 'pw-S');
  await t.test('another computer\'s entry and the user\'s both stand', async (t) => {
    const host = new FakeHost();
    const app = await openAfter(t, { host, storedText: JSON.stringify([a, b]), storedHistory: historyOf(mirrorOf([a, b])), mirrorText: mirrorOf([a, b]) });
    const write = host.hold('plugin:fs|write_text_file', (args) => args.path === MIRROR_PATH);
    await app.page.click('button:has-text("新規登録")');
    await app.fillEditor({ service: 'S', id: 's', pass: 'pw-S' });
    await app.page.click('#modal button[type=submit]');
    await write.arrived;
    host.writeFile(MIRROR_PATH, mirrorOf([a, b, e])); // a sync client renames its copy over it
    write.release();
    await app.settle();
    assert.deepEqual(await app.stored(), [a, b, e, s]);
    assert.equal(app.mirror(), mirrorOf([a, b, e, s]));
    assert.deepEqual(await app.cardServices(), ['A', 'B', 'E', 'S']);
    assert.deepEqual(backups(host), [], 'the list it replaced holds nothing passwords.json lacks');
    assert.equal(await app.toastText(), '保存しました');
    assert.deepEqual(await notices(app), [{ id: 'mirrorNotice', role: 'status' }]);
    assert.equal(await app.isShown('#modal'), false);
    assert.equal(host.writesTo(MIRROR_PATH).length, 2, 'the first write was refused');
    assert.equal(await storedDigests(app), digestOf(mirrorOf([a, b, e, s])));
  });

  await t.test('a file that keeps changing: the write counts as failed, the list is kept', async (t) => {
    const changed = `changed since read: ${MIRROR_PATH} no longer holds the text that was read`;
    const host = new FakeHost().fail('plugin:fs|write_text_file', changed, (args) => args.path === MIRROR_PATH);
    const app = await openAfter(t, { host, storedText: JSON.stringify([a]), storedHistory: historyOf(mirrorOf([a])), mirrorText: mirrorOf([a]) });
    await app.addEntry({ service: 'S', id: 's', pass: 'pw-S' });
    assert.deepEqual(await app.stored(), [a, s]);
    assert.equal(await app.toastText(), null);
    assert.equal(host.writesTo(MIRROR_PATH).length, 3);
    assert.match(await banner(app, 'mirrorProblem'), /^passwords\.json に書き込めませんでした（changed since read: /);
    assert.equal(await app.isShown('#modal'), false);
  });
});

test('without WebCrypto the check of passwords.json fails as a check and nothing overwrites it', async (t) => {
  const host = new FakeHost();
  host.writeFile(MIRROR_PATH, mirrorOf([x]));
  const app = await suite.open(t, { host, accounts: [a], storage: { [DIGEST_KEY]: historyOf(mirrorOf([a])) }, webCrypto: false });
  assert.match(await banner(app, 'mirrorCheckProblem'), /^passwords\.json を読み取れないため、アカウント一覧と照合できません（WebCrypto is not available/);
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  assert.deepEqual(await app.stored(), [a, b]);
  assert.equal(app.mirror(), mirrorOf([x]));
  assert.deepEqual(backups(host), []);
});

test('a change whose record passwords.json no longer holds changes nothing, says so and shows the list', async (t) => {
  const b2 = { ...b, memo: 'changed elsewhere' };
  const cases = [
    {
      name: 'an edit',
      act: async (app) => {
        await app.editButton(1).click();
        await app.fillEditor({ memo: 'mine' });
        return () => app.page.click('#modal button[type=submit]');
      },
      after: async (app) => {
        assert.equal(await app.isShown('#modal'), true, 'what was typed stays in the editor');
        assert.equal(await app.page.inputValue('#fMemo'), 'mine');
        assert.equal(await app.page.textContent('#modalTitle'), '新規登録', 'saved again, it is a new entry');
        assert.match(await banner(app, 'changeNotice'), /^編集していた項目は.*保存していません。入力した内容は編集画面に残しています。/);
      },
    },
    {
      name: 'a delete',
      act: async (app) => {
        await app.deleteButton(1).click();
        return () => app.page.click('#btnConfirmDelete');
      },
      after: async (app) => {
        assert.equal(await app.isShown('#delConfirm'), false);
        assert.match(await banner(app, 'changeNotice'), /^操作した項目は.*何も変更していません。一覧を表示し直しました。$/);
      },
    },
  ];
  for (const { name, act, after } of cases) {
    await t.test(name, async (t) => {
      const app = await suite.open(t, { accounts: [a, b, c] });
      await app.addEntry({ service: 'X', id: 'x', pass: 'pw-X' });
      const press = await act(app);
      app.host.writeFile(MIRROR_PATH, mirrorOf([a, b2, c, x]));
      await press();
      await app.settle();
      assert.deepEqual(await app.stored(), [a, b2, c, x], 'the list is taken from passwords.json and nothing more');
      assert.equal(app.mirror(), mirrorOf([a, b2, c, x]));
      assert.deepEqual(await app.cardServices(), ['A', 'B', 'C', 'X']);
      await after(app);
    });
  }
});

test('a check that cannot keep the losing side changes nothing, and says so', async (t) => {
  const backupWrite = (args) => BACKUP.test(args.path);
  await t.test('passwords.json wins: no change is made until a backup of the list can be written', async (t) => {
    const host = new FakeHost().fail('plugin:fs|write_text_file', 'No space left on device (os error 28)', backupWrite);
    const app = await openAfter(t, { host, storedText: JSON.stringify([a, x]), storedHistory: '', mirrorText: mirrorOf([a, b]) });
    assert.deepEqual(await app.stored(), [a, x], 'the list stays as it is');
    assert.match(await banner(app, 'mirrorCheckProblem'), /今の一覧を控えとして書き込めません（No space left on device \(os error 28\)）/);

    host.answerDialog('save', '/tmp/out.csv');
    await app.page.click('button[title="設定"]');
    await app.page.click('#settingsModal button:has-text("CSVエクスポート")');
    await app.settle();
    assert.deepEqual(host.alerts, ['エクスポート失敗: アカウント一覧を passwords.json と照合できないため、エクスポートしていません。']);
    assert.equal(host.readFile('/tmp/out.csv'), undefined, 'no file lacking the entries of passwords.json');
    await app.page.click('#settingsModal button:has-text("閉じる")');

    await app.page.click('button:has-text("新規登録")');
    await app.fillEditor({ service: 'C', id: 'c', pass: 'pw-C' });
    await app.submitEditor();
    assert.equal(await app.isShown('#modal'), true, 'the entry stays in the editor');
    assert.match(await banner(app, 'storeProblem'), /照合できないため、変更は保存されていません/);
    assert.deepEqual(await app.stored(), [a, x]);
    assert.equal(app.mirror(), mirrorOf([a, b]), 'passwords.json is not touched');

    host.failures = [];
    await app.submitEditor();
    assert.deepEqual(await app.stored(), [a, b, c]);
    assert.equal(app.mirror(), mirrorOf([a, b, c]));
    assert.equal(await banner(app, 'mirrorCheckProblem'), null, 'the notice goes once the check succeeds');
    assert.equal(await banner(app, 'storeProblem'), null);
  });

  await t.test('the list wins: changes go on, passwords.json is left alone until it can be kept', async (t) => {
    const host = new FakeHost().fail('plugin:fs|write_text_file', 'Read-only file system (os error 30)', backupWrite);
    const app = await openAfter(t, { host, storedText: JSON.stringify([a, b]), mirrorText: mirrorOf([x]) });
    assert.match(await banner(app, 'mirrorCheckProblem'), /passwords\.json はそのままにしています/);
    await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
    assert.deepEqual(await app.stored(), [a, b, c], 'saved in local storage');
    assert.equal(app.mirror(), mirrorOf([x]), 'the other passwords.json is not overwritten');
    assert.equal(await app.toastText(), null);

    host.failures = [];
    await app.addEntry({ service: 'X', id: 'x', pass: 'pw-X' });
    assert.equal(app.mirror(), mirrorOf([a, b, c, x]));
    assert.deepEqual(backups(host).map((backup) => backup.text), [mirrorOf([x])]);
    assert.equal(await banner(app, 'mirrorCheckProblem'), null);
  });
});

test('a mirror that cannot be written is said until the next write succeeds, and the notice can be closed', async (t) => {
  const host = new FakeHost().fail('plugin:fs|write_text_file', 'Read-only file system (os error 30)', (args) => args.path === MIRROR_PATH, { times: 1 });
  const app = await suite.open(t, { host });
  await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
  assert.deepEqual(await app.stored(), [a], 'the list itself is kept');
  assert.match(
    await banner(app, 'mirrorProblem'),
    /^passwords\.json に書き込めませんでした（Read-only file system \(os error 30\)）。アカウント一覧そのものは.*空き容量と書き込み権限を確認してください/,
  );
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  assert.equal(await banner(app, 'mirrorProblem'), null);
  assert.equal(app.mirror(), mirrorOf([a, b]));

  host.writeFile(MIRROR_PATH, mirrorOf([x]));
  await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
  assert.match(await notice(app), /異なる一覧が入っていたため（/);
  await app.page.click('#mirrorNotice button[aria-label="閉じる"]');
  assert.equal(await notice(app), null);
});

test('a save that reaches no disk is not called saved: one notice, the editor stays open and the list as it was', async (t) => {
  const cases = [
    // name, mirror write fails, local storage reaches its files, saved?, the notice
    ['the mirror is written', false, true, true, []],
    ['only local storage reaches the disk', true, true, true, ['mirrorProblem']],
    ['neither reaches the disk', true, false, false, ['storeProblem']],
  ];
  for (const [name, mirrorFails, storageOnDisk, saved, said] of cases) {
    await t.test(name, async (t) => {
      const host = new FakeHost();
      host.storageOnDisk = storageOnDisk;
      if (mirrorFails) host.fail('plugin:fs|write_text_file', 'No space left on device (os error 28)', (a) => a.path === MIRROR_PATH);
      const before = [suite.record('Old', 'o', 'o')];
      const app = await suite.open(t, { host, accounts: before });
      await app.page.click('button:has-text("新規登録")');
      await app.fillEditor({ service: 'New', id: 'n', pass: 'np' });
      await app.submitEditor();
      assert.equal(await app.toastText(), mirrorFails ? null : '保存しました');
      assert.deepEqual((await notices(app)).map((shown) => shown.id), said);
      assert.equal(await app.isShown('#modal'), !saved, saved ? 'the editor closes' : 'the editor stays open with the entry');
      if (saved) {
        assert.deepEqual(await app.stored(), [...before, suite.record('New', 'n', 'np')]);
        assert.deepEqual(await app.cardServices(), ['Old', 'New']);
      } else {
        assert.deepEqual(await app.stored(), before, 'the previous list is back');
        assert.deepEqual(await app.cardServices(), ['Old']);
        assert.equal(await app.page.inputValue('#fService'), 'New');
        assert.match(await banner(app, 'storeProblem'), /変更は保存されていません/);
        // Saving again once the disk takes it stores the entry once.
        host.failures = [];
        await app.submitEditor();
        assert.deepEqual(await app.stored(), [...before, suite.record('New', 'n', 'np')]);
        assert.deepEqual(await notices(app), []);
      }
    });
  }
});

test('an import that reaches no disk fails with its message alone and appends nothing', async (t) => {
  const host = new FakeHost();
  host.storageOnDisk = false;
  host.fail('plugin:fs|write_text_file', 'Read-only file system (os error 30)', (a) => a.path === MIRROR_PATH);
  host.writeFile('/tmp/in.csv', '"サービス名","ID","パスワード","メモ"\n"X","x","p",""');
  const before = [suite.record('Old', 'o', 'o')];
  const app = await suite.open(t, { host, accounts: before });
  host.answerDialog('open', '/tmp/in.csv');
  await app.openSettings();
  await app.page.click('#settingsModal button:has-text("CSVインポート")');
  await app.settle();
  assert.equal(host.alerts.length, 1);
  assert.match(host.alerts[0], /^インポート失敗: アカウント一覧をディスクに書き込めなかったため/);
  assert.deepEqual(await notices(app), []);
  assert.deepEqual(await app.stored(), before);
  assert.deepEqual(await app.cardServices(), ['Old']);
  assert.equal(await app.isShown('#settingsModal'), true);
  assert.deepEqual(documentWrites(app).map((write) => write.path), [MIRROR_PATH]);
});
