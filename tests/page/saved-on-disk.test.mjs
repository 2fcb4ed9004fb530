// What makes a change count as saved, and the start-up check of the stored list against
// passwords.json: the side written last wins, the other is kept in passwords.json.bak.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';
import { DOCUMENTS } from './support/fake-host.mjs';

const suite = pageSuite();
const BACKUP_PATH = `${DOCUMENTS}/passwords.json.bak`;
const DIGEST_KEY = 'accountsMirrorDigest';
const mirrorOf = (list) => JSON.stringify(list, null, 2);
const digestOf = (text) => createHash('sha256').update(text, 'utf8').digest('hex');
const digest = (app) => app.page.evaluate((key) => localStorage.getItem(key), DIGEST_KEY);
const notice = (app) => app.page.$eval('#mirrorNotice', (banner) => (banner.classList.contains('hidden') ? null : banner.textContent)).catch(() => null);

// Opens the page on a stored text, a fingerprint and a mirror as an earlier run left them.
async function openAfter(t, { storedText, storedDigest, mirrorText }) {
  const host = new FakeHost();
  if (mirrorText !== undefined) host.writeFile(MIRROR_PATH, mirrorText);
  const storage = storedDigest === undefined ? {} : { [DIGEST_KEY]: storedDigest };
  return suite.open(t, { host, accountsText: storedText ?? undefined, storage });
}

const documentWrites = (app) => app.host.writes.filter((write) => write.path.startsWith(DOCUMENTS));

test('every mirror write leaves its fingerprint beside the list', async (t) => {
  const app = await suite.open(t);
  await app.addEntry({ service: 'A', id: 'a', pass: 'pw' });
  const expected = digestOf(app.mirror());
  await app.page.waitForFunction(([key, value]) => localStorage.getItem(key) === value, [DIGEST_KEY, expected], { polling: 50 });
  assert.equal(await app.toastText(), '保存しました');
});

test('at start-up the side written last wins and the other is kept beside the mirror', async (t) => {
  const a = suite.record('A', 'a', 'pw-A');
  const b = suite.record('B', 'b', 'pw-B');
  const cases = [
    {
      name: 'storage came up empty (a damaged database is deleted)',
      storedText: null,
      mirrorText: mirrorOf([a, b]),
      stored: [a, b],
      backup: undefined,
      notice: /passwords\.json から復元しました/,
    },
    {
      name: 'storage lost its last write',
      storedText: JSON.stringify([a]),
      storedDigest: digestOf(mirrorOf([a])),
      mirrorText: mirrorOf([a, b]),
      stored: [a, b],
      backup: mirrorOf([a]),
      notice: /passwords\.json から復元しました。それまでの一覧は \/home\/tester\/Documents\/passwords\.json\.bak に残しています/,
    },
    {
      name: 'storage lost its last write and its fingerprint with it',
      storedText: JSON.stringify([a]),
      mirrorText: mirrorOf([a, b]),
      stored: [a, b],
      backup: mirrorOf([a]),
      notice: /passwords\.json\.bak/,
    },
    {
      name: 'the mirror write failed',
      storedText: JSON.stringify([a, b]),
      storedDigest: digestOf(mirrorOf([a])),
      mirrorText: mirrorOf([a]),
      stored: [a, b],
      mirror: mirrorOf([a, b]),
      backup: mirrorOf([a]),
      notice: /passwords\.json が保存されている一覧より古かったため書き直しました/,
    },
    {
      name: 'the stored text is damaged',
      storedText: '[{"service":"A"',
      mirrorText: mirrorOf([a]),
      stored: [a],
      backup: '[{"service":"A"',
      notice: /壊れていた内容は \/home\/tester\/Documents\/passwords\.json\.bak/,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const app = await openAfter(t, c);
      assert.deepEqual(await app.stored(), c.stored);
      assert.deepEqual(await app.cardServices(), c.stored.map((r) => r.service));
      assert.equal(app.mirror(), c.mirror ?? c.mirrorText);
      assert.equal(app.host.readFile(BACKUP_PATH), c.backup);
      assert.match(await notice(app), c.notice);
      assert.equal(await digest(app), digestOf(app.mirror()), 'the fingerprint follows the mirror');
      assert.equal(await app.page.getByRole('alert').filter({ hasText: 'passwords.json' }).isVisible(), true);
    });
  }
});

test('at start-up a list and a mirror that agree are left alone', async (t) => {
  const list = [suite.record('A', 'a', 'pw-A')];
  for (const [name, storedDigest] of [['with its fingerprint', digestOf(mirrorOf(list))], ['from before fingerprints', undefined]]) {
    await t.test(name, async (t) => {
      const app = await openAfter(t, { storedText: JSON.stringify(list), storedDigest, mirrorText: mirrorOf(list) });
      assert.deepEqual(documentWrites(app), []);
      assert.equal(await notice(app), null);
      assert.equal(await digest(app), digestOf(mirrorOf(list)));
    });
  }
});

test('an unreadable mirror is kept before the next save rewrites it', async (t) => {
  const list = [suite.record('A', 'a', 'pw-A')];
  const app = await openAfter(t, { storedText: JSON.stringify(list), mirrorText: '[{"service": broken' });
  assert.equal(app.host.readFile(BACKUP_PATH), '[{"service": broken');
  assert.match(await notice(app), /passwords\.json を読み取れないため/);
  assert.deepEqual(await app.stored(), list, 'the list is untouched');
  await app.addEntry({ service: 'B', id: 'b', pass: 'pw-B' });
  assert.equal(app.mirror(), mirrorOf(await app.stored()));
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
        assert.match(await app.page.$eval('#storeProblem', (b) => b.textContent), /変更は保存されていません/);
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
