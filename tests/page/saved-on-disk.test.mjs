// What makes a change count as saved, and how the stored list is settled with passwords.json: at
// start-up, before every change, and when either side changed behind the page. The side that loses
// is kept in a backup file of its own.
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
const history = (app) => app.page.evaluate((key) => localStorage.getItem(key), DIGEST_KEY);
const banner = (app, id) =>
  app.page.$eval(`#${id}`, (element) => (element.classList.contains('hidden') ? null : element.textContent)).catch(() => null);
const notice = (app) => banner(app, 'mirrorNotice');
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
async function openAfter(t, { storedText, storedHistory, mirrorText, host = new FakeHost() }) {
  if (mirrorText !== undefined) host.writeFile(MIRROR_PATH, mirrorText);
  const storage = storedHistory === undefined ? {} : { [DIGEST_KEY]: storedHistory };
  return suite.open(t, { host, accountsText: storedText ?? undefined, storage });
}

// What local storage answers after the web view lost its latest writes: an earlier state.
const loseWritesTo = (app, list, storedHistory) =>
  app.page.evaluate(
    ([key, text, digestKey, digests]) => {
      localStorage.setItem(key, text);
      if (digests !== null) localStorage.setItem(digestKey, digests);
    },
    ['accounts', JSON.stringify(list), DIGEST_KEY, storedHistory],
  );

test('every mirror write leaves its fingerprint first in the history beside the list', async (t) => {
  const app = await suite.open(t);
  await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  assert.equal(await history(app), historyOf(mirrorOf([a, b]), mirrorOf([a])));
  assert.equal(await app.toastText(), '保存しました');
});

test('at start-up the side written last wins and the other is kept in a backup', async (t) => {
  const cases = [
    {
      name: 'storage came up empty (a damaged database is deleted)',
      storedText: null,
      mirrorText: mirrorOf([a, b]),
      stored: [a, b],
      backups: [],
      notice: /^保存されていたアカウント一覧が失われていたため、passwords\.json から復元しました。$/,
    },
    {
      name: 'storage lost its last write',
      storedText: JSON.stringify([a]),
      storedHistory: historyOf(mirrorOf([a])),
      mirrorText: mirrorOf([a, b]),
      stored: [a, b],
      backups: [mirrorOf([a])],
      notice: /^アカウント一覧の最後の変更が失われていたため、passwords\.json から復元しました。それまでの一覧は \/home\/tester\/Documents\/passwords\.json\.\d{8}-\d{6}\.bak に残しています。$/,
    },
    {
      name: 'a newer passwords.json came in from elsewhere',
      storedText: JSON.stringify([a, b]),
      storedHistory: historyOf(mirrorOf([a, b]), mirrorOf([a])),
      mirrorText: mirrorOf([a, b, x]),
      stored: [a, b, x],
      backups: [mirrorOf([a, b])],
      notice: /passwords\.json から復元しました/,
    },
    {
      name: 'the last mirror write failed',
      storedText: JSON.stringify([a, b]),
      storedHistory: historyOf(mirrorOf([a])),
      mirrorText: mirrorOf([a]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [mirrorOf([a])],
      notice: /^passwords\.json が保存されている一覧より古かったため書き直しました。以前の内容は \/home\/tester\/Documents\/passwords\.json\.\d{8}-\d{6}\.bak に残しています。$/,
    },
    {
      name: 'an older passwords.json was put back',
      storedText: JSON.stringify([a, b]),
      storedHistory: historyOf(mirrorOf([a, b]), mirrorOf([a])),
      mirrorText: mirrorOf([a]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [mirrorOf([a])],
      notice: /より古かったため書き直しました/,
    },
    {
      name: 'a list from before fingerprints beside an older passwords.json',
      storedText: JSON.stringify([a, b]),
      mirrorText: mirrorOf([a]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backups: [mirrorOf([a])],
      notice: /より古かったため書き直しました/,
    },
    {
      name: 'the stored text is damaged',
      storedText: '[{"service":"A"',
      mirrorText: mirrorOf([a]),
      stored: [a],
      backups: ['[{"service":"A"'],
      notice: /^保存されていたアカウント一覧が壊れていたため、passwords\.json から復元しました。壊れていた内容は \S+\.bak に残しています。$/,
    },
    {
      name: 'passwords.json is unreadable',
      storedText: JSON.stringify([a]),
      mirrorText: '[{"service": broken',
      stored: [a],
      mirror: mirrorOf([a]),
      backups: ['[{"service": broken'],
      notice: /^passwords\.json を読み取れなかったため書き直しました。読み取れなかった内容は \S+\.bak に残しています。$/,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const app = await openAfter(t, c);
      assert.deepEqual(await app.stored(), c.stored);
      assert.deepEqual(await app.cardServices(), c.stored.map((r) => r.service));
      assert.equal(app.mirror(), c.mirror ?? c.mirrorText);
      assert.deepEqual(backups(app.host).map((backup) => backup.text), c.backups);
      assert.match(await notice(app), c.notice);
      assert.equal((await history(app)).split(' ')[0], digestOf(app.mirror()), 'the fingerprint follows the mirror');
    });
  }
});

test('at start-up a list and a mirror that agree are left alone', async (t) => {
  const list = [a];
  for (const [name, storedHistory] of [['with its fingerprint', historyOf(mirrorOf(list))], ['from before fingerprints', undefined]]) {
    await t.test(name, async (t) => {
      const app = await openAfter(t, { storedText: JSON.stringify(list), storedHistory, mirrorText: mirrorOf(list) });
      assert.deepEqual(documentWrites(app), []);
      assert.equal(await notice(app), null);
      assert.equal(await history(app), historyOf(mirrorOf(list)));
    });
  }
});

test('a backup never replaces another: an older copy put back, then an unreadable one, over two starts', async (t) => {
  const host = new FakeHost();
  const app = await openAfter(t, {
    host,
    storedText: JSON.stringify([a, b]),
    storedHistory: historyOf(mirrorOf([a, b]), mirrorOf([a])),
    mirrorText: mirrorOf([a]),
  });
  assert.equal(app.mirror(), mirrorOf([a, b]));
  host.writeFile(MIRROR_PATH, 'not a list');
  await app.page.reload();
  await app.page.waitForFunction(() => document.documentElement.hasAttribute('data-theme'), null, { polling: 50 });
  await app.settle();
  assert.deepEqual(await app.stored(), [a, b]);
  assert.equal(app.mirror(), mirrorOf([a, b]));
  assert.deepEqual(backups(host).map((backup) => backup.text), [mirrorOf([a]), 'not a list']);
  assert.match(await notice(app), new RegExp(`読み取れなかった内容は ${backups(host)[1].path.replaceAll('.', '\\.')} に残しています`));
});

test('a change made during the start-up check waits for it and applies to the settled list', async (t) => {
  const host = new FakeHost();
  const read = host.hold('plugin:fs|read_text_file', (args) => args.path === MIRROR_PATH);
  const app = await openAfter(t, {
    host,
    storedText: JSON.stringify([a]),
    storedHistory: historyOf(mirrorOf([a])),
    mirrorText: mirrorOf([a, b]),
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
  assert.deepEqual(await app.stored(), [a, b, c]);
  assert.equal(app.mirror(), mirrorOf([a, b, c]));
  assert.deepEqual(backups(host).map((backup) => backup.text), [mirrorOf([a])]);
  assert.deepEqual(await app.cardServices(), ['A', 'B', 'C']);
  assert.equal(await app.isShown('#modal'), false);
  assert.match(await notice(app), /passwords\.json から復元しました/);
});

test('a list that lost writes during the run is restored from passwords.json before the next change', async (t) => {
  // The web view's storage process died after the saves of A and B: local storage answers [A],
  // its fingerprints rolled back with it, or not.
  for (const [name, storedHistory] of [
    ['fingerprints lost too', historyOf(mirrorOf([a]))],
    ['fingerprints kept', null],
    ['nothing kept at all', ''],
  ]) {
    await t.test(name, async (t) => {
      const app = await suite.open(t);
      await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
      await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
      await loseWritesTo(app, [a], storedHistory);

      await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
      assert.deepEqual(await app.stored(), [a, b, c]);
      assert.equal(app.mirror(), mirrorOf([a, b, c]));
      assert.deepEqual(await app.cardServices(), ['A', 'B', 'C']);
      assert.equal(await app.toastText(), '保存しました');
      assert.match(await notice(app), /最後の変更が失われていたため、passwords\.json から復元しました/);
      assert.equal(await banner(app, 'lostChangeNotice'), null, 'nothing the user was told is saved is gone');
    });
  }
});

test('a card control on a list that lost writes does nothing until the list is settled', async (t) => {
  const app = await suite.open(t);
  await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  await loseWritesTo(app, [a], historyOf(mirrorOf([a])));
  await app.editButton(1).click();
  await app.settle();
  assert.equal(await app.isShown('#modal'), false, 'the editor does not open on a record that is gone');
  assert.deepEqual(await app.stored(), [a, b], 'restored from passwords.json');
  await app.editButton(1).click();
  assert.equal(await app.page.inputValue('#fService'), 'B');
});

test('a passwords.json replaced behind the page is settled before the next write', async (t) => {
  const cases = [
    // name, what the file holds, list afterwards, what the backup keeps
    ['an older copy put back', () => mirrorOf([a]), [a, b, c], () => mirrorOf([a])],
    ['a newer copy from elsewhere', () => mirrorOf([a, b, x]), [a, b, x, c], () => mirrorOf([a, b])],
  ];
  for (const [name, replacement, after, kept] of cases) {
    await t.test(name, async (t) => {
      const app = await suite.open(t);
      await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
      await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
      app.host.writeFile(MIRROR_PATH, replacement());
      await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
      assert.deepEqual(await app.stored(), after);
      assert.equal(app.mirror(), mirrorOf(after));
      assert.deepEqual(backups(app.host).map((backup) => backup.text), [kept()]);
    });
  }
});

test('a check that cannot keep the losing side changes nothing, and says so', async (t) => {
  const backupWrite = (args) => BACKUP.test(args.path);
  await t.test('the mirror is newer: no change is made on the stale list until a backup can be written', async (t) => {
    const host = new FakeHost().fail('plugin:fs|write_text_file', 'No space left on device (os error 28)', backupWrite);
    const app = await openAfter(t, { host, storedText: JSON.stringify([a]), storedHistory: historyOf(mirrorOf([a])), mirrorText: mirrorOf([a, b]) });
    assert.deepEqual(await app.stored(), [a], 'the list stays as it is');
    assert.match(await banner(app, 'mirrorCheckProblem'), /今の一覧を控えとして書き込めません（No space left on device \(os error 28\)）/);

    await app.page.click('button:has-text("新規登録")');
    await app.fillEditor({ service: 'C', id: 'c', pass: 'pw-C' });
    await app.submitEditor();
    assert.equal(await app.isShown('#modal'), true, 'the entry stays in the editor');
    assert.match(await banner(app, 'storeProblem'), /照合できないため、変更は保存されていません/);
    assert.deepEqual(await app.stored(), [a]);
    assert.equal(app.mirror(), mirrorOf([a, b]), 'passwords.json is not touched');

    host.failures = [];
    await app.submitEditor();
    assert.deepEqual(await app.stored(), [a, b, c]);
    assert.equal(app.mirror(), mirrorOf([a, b, c]));
    assert.equal(await banner(app, 'mirrorCheckProblem'), null, 'the notice goes once the check succeeds');
    assert.equal(await banner(app, 'storeProblem'), null);
  });

  await t.test('the list is newer: changes go on, passwords.json is left alone until it can be kept', async (t) => {
    const host = new FakeHost().fail('plugin:fs|write_text_file', 'Read-only file system (os error 30)', backupWrite);
    const app = await openAfter(t, { host, storedText: JSON.stringify([a, b]), storedHistory: historyOf(mirrorOf([a, b]), mirrorOf([a])), mirrorText: mirrorOf([a]) });
    assert.match(await banner(app, 'mirrorCheckProblem'), /passwords\.json はそのままにしています/);
    await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
    assert.deepEqual(await app.stored(), [a, b, c], 'saved in local storage');
    assert.equal(app.mirror(), mirrorOf([a]), 'the older passwords.json is not overwritten');
    assert.equal(await app.toastText(), null);

    host.failures = [];
    await app.addEntry({ service: 'X', id: 'x', pass: 'pw-X' });
    assert.equal(app.mirror(), mirrorOf([a, b, c, x]));
    assert.deepEqual(backups(host).map((backup) => backup.text), [mirrorOf([a])]);
    assert.equal(await banner(app, 'mirrorCheckProblem'), null);
  });
});

test('a mirror that cannot be written is said until the next write succeeds, and the notice can be closed', async (t) => {
  const host = new FakeHost().fail('plugin:fs|write_text_file', 'Read-only file system (os error 30)', (args) => args.path === MIRROR_PATH, { times: 1 });
  const app = await suite.open(t, { host });
  await app.addEntry({ service: 'A', id: 'a', pass: 'pw-A' });
  assert.deepEqual(await app.stored(), [a], 'the list itself is kept');
  assert.match(await banner(app, 'mirrorProblem'), /^passwords\.json に書き込めませんでした（Read-only file system \(os error 30\)）。アカウント一覧そのものは/);
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  assert.equal(await banner(app, 'mirrorProblem'), null);
  assert.equal(app.mirror(), mirrorOf([a, b]));

  host.writeFile(MIRROR_PATH, mirrorOf([a]));
  await app.addEntry({ service: 'C', id: 'c', pass: 'pw-C' });
  assert.match(await notice(app), /より古かったため書き直しました/);
  await app.page.click('#mirrorNotice button[aria-label="閉じる"]');
  assert.equal(await notice(app), null);
});

test('a save that reaches no disk is not called saved: the editor stays open and the list as it was', async (t) => {
  const cases = [
    // name, mirror write fails, local storage reaches its files, saved?
    ['the mirror is written', false, true, true],
    ['only local storage reaches the disk', true, true, true],
    ['neither reaches the disk', true, false, false],
  ];
  for (const [name, mirrorFails, storageOnDisk, saved] of cases) {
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
        assert.equal(await app.isShown('#storeProblem'), false);
      }
    });
  }
});

test('an import that reaches no disk fails with its message and appends nothing', async (t) => {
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
  assert.deepEqual(await app.stored(), before);
  assert.deepEqual(await app.cardServices(), ['Old']);
  assert.equal(await app.isShown('#settingsModal'), true);
});
