// CSV export and import through the host's dialogs and files.
import assert from 'node:assert/strict';

import { FakeHost, MIRROR_PATH, pageSuite, pageTest as test } from './support/harness.mjs';

const suite = pageSuite();
const HEADER = '"サービス名","ID","パスワード","メモ"';
const FILTERS = [{ name: 'CSV', extensions: ['csv'] }];
const CSV_FILE = '/tmp/accounts.csv';

async function exportTo(app, path) {
  app.host.answerDialog('save', path);
  if (!(await app.isShown('#settingsModal'))) await app.openSettings();
  await app.page.click('#settingsModal button:has-text("CSVエクスポート")');
  await app.settle();
}

async function importFrom(app, path) {
  app.host.answerDialog('open', path);
  if (!(await app.isShown('#settingsModal'))) await app.openSettings();
  await app.page.click('#settingsModal button:has-text("CSVインポート")');
  await app.settle();
}

test('exporting an empty list writes the header line and its LF', async (t) => {
  for (const [name, options] of [['no stored list', {}], ['empty list', { accounts: [] }]]) {
    await t.test(name, async (t) => {
      const app = await suite.open(t, options);
      await exportTo(app, CSV_FILE);
      assert.equal(app.host.readFile(CSV_FILE), `${HEADER}\n`);
      assert.deepEqual(app.host.callsOf('plugin:dialog|save').map((c) => c.args), [{ options: { filters: FILTERS, defaultPath: 'accounts.csv' } }]);
      assert.deepEqual(app.host.alerts, ['エクスポートが完了しました']);
      assert.equal(await app.isShown('#settingsModal'), false, 'the settings dialog closes');
      assert.equal(app.host.writesTo(MIRROR_PATH).length, 0, 'export writes no mirror');
      assert.equal(await app.toastText(), null);
    });
  }
});

test('export quotes every field, doubles quotes and keeps the scrambled passwords', async (t) => {
  const accounts = [
    suite.record('Mail', 'me@example.com', 'pw1', 'line one\nsays "hi", ok'),
    { service: 'Bank, "main"', id: '', pass: suite.scramble('x'), memo: '' },
    { service: 'Old', id: 'o', pass: 'plain' },
  ];
  const app = await suite.open(t, { accounts });
  await exportTo(app, CSV_FILE);
  assert.equal(
    app.host.readFile(CSV_FILE),
    [
      HEADER,
      `"Mail","me@example.com","${suite.scramble('pw1')}","line one`,
      'says ""hi"", ok"',
      `"Bank, ""main""","","${suite.scramble('x')}",""`,
      '"Old","o","plain",""',
    ].join('\n'),
  );
  assert.deepEqual(await app.stored(), accounts, 'the list is unchanged');
});

test('export then import appends copies that show the same clear passwords', async (t) => {
  const accounts = [suite.record('A', 'a', 'pässword', 'memo\nwith "quote"'), suite.record('日本', 'ユーザー', 'p,2', '')];
  const app = await suite.open(t, { accounts });
  await exportTo(app, CSV_FILE);
  await importFrom(app, CSV_FILE);
  assert.deepEqual(app.host.callsOf('plugin:dialog|open').map((c) => c.args), [{ options: { multiple: false, filters: FILTERS } }]);
  assert.deepEqual(app.host.callsOf('plugin:fs|read_text_file').map((c) => c.args.path), [CSV_FILE]);
  assert.deepEqual(await app.stored(), [...accounts, ...accounts]);
  assert.equal(app.mirror(), JSON.stringify([...accounts, ...accounts], null, 2));
  assert.deepEqual(app.host.alerts, ['エクスポートが完了しました', 'インポートが完了しました']);
  assert.equal(await app.toastText(), '保存しました');
  assert.equal(await app.isShown('#settingsModal'), false);
  assert.deepEqual(await app.cardServices(), ['A', '日本', 'A', '日本']);
  await app.reveal(2);
  await app.reveal(3);
  assert.equal(await app.passText(2), 'pässword');
  assert.equal(await app.passText(3), 'p,2');
});

test('the import parser splits rows and fields', async (t) => {
  const rec = (service, id, pass, memo = '') => ({ service, id, pass, memo });
  const cases = [
    ['LF', 'h\n"a","b","c","d"\n"e","f","g","h"', [rec('a', 'b', 'c', 'd'), rec('e', 'f', 'g', 'h')]],
    ['CR LF', 'h\r\n"a","b","c","d"\r\n"e","f","g","h"\r\n', [rec('a', 'b', 'c', 'd'), rec('e', 'f', 'g', 'h')]],
    ['a lone CR stays in an unquoted field', 'h\na\rb,c,d,e', [rec('a\rb', 'c', 'd', 'e')]],
    ['the first line is always the header', 'a,b,c,d\ne,f,g,h', [rec('e', 'f', 'g', 'h')]],
    ['no line break at all', 'a,b,c,d', []],
    ['only the header', `${HEADER}\n`, []],
    ['rows of two, three and five fields', 'h\na,b\nc,d,e\nf,g,h,i,j', [rec('c', 'd', 'e'), rec('f', 'g', 'h', 'i')]],
    ['a quoted stretch mid-field', 'h\nab"c,d"ef,x,y', [rec('abc,def', 'x', 'y')]],
    ['doubled quotes', 'h\n"say ""hi""",x,y', [rec('say "hi"', 'x', 'y')]],
    ['line breaks inside quotes', 'h\n"multi\nline\r\nmemo",x,y', [rec('multi\nline\r\nmemo', 'x', 'y')]],
    ['empty lines are skipped', 'h\n\na,b,c\n\n', [rec('a', 'b', 'c')]],
    ['an unclosed quote takes the rest', 'h\na,b,"c\nd,e', [rec('a', 'b', 'c\nd,e')]],
    ['three empty fields', 'h\n,,', [rec('', '', '')]],
    ['nothing is trimmed', 'h\n  a , b ,c  ,  d', [rec('  a ', ' b ', 'c  ', '  d')]],
  ];
  for (const [name, text, appended] of cases) {
    await t.test(name, async (t) => {
      const existing = [suite.record('Kept', 'k', 'k')];
      const host = new FakeHost().writeFile(CSV_FILE, text);
      const app = await suite.open(t, { host, accounts: existing });
      await importFrom(app, CSV_FILE);
      assert.deepEqual(await app.stored(), [...existing, ...appended]);
      assert.equal(app.mirror(), JSON.stringify([...existing, ...appended], null, 2), 'mirrored, also when nothing was appended');
      assert.deepEqual(host.alerts, ['インポートが完了しました']);
      assert.equal(await app.isShown('#settingsModal'), false);
      assert.equal((await app.cardServices()).length, 1 + appended.length);
    });
  }
});

test('imported passwords are stored as the file holds them', async (t) => {
  const text = 'h\nplain,i,not base64!\nfour,i,abcd\nmarkup <b>&amp;</b>,<i>id</i>,x!,"<script>window.hacked=1</script>"';
  const host = new FakeHost().writeFile(CSV_FILE, text);
  const app = await suite.open(t, { host });
  await importFrom(app, CSV_FILE);
  const stored = await app.stored();
  assert.deepEqual(stored.map((r) => r.pass), ['not base64!', 'abcd', 'x!']);
  await app.reveal(0);
  await app.reveal(1);
  assert.equal(await app.passText(0), 'not base64!');
  assert.equal(await app.passText(1), suite.unscramble('abcd'));
  assert.equal((await app.passText(1)).length, 3);
  assert.equal(await app.serviceName(2).textContent(), 'markup <b>&amp;</b>');
  assert.equal(await app.page.$$eval('#list b, #list script', (e) => e.length), 0);
  assert.equal(await app.page.evaluate(() => window.hacked), undefined);
});

test('cancelling either dialog changes nothing and leaves the settings open', async (t) => {
  for (const action of ['CSVエクスポート', 'CSVインポート']) {
    await t.test(action, async (t) => {
      const accounts = [suite.record('A', 'a', 'a')];
      const app = await suite.open(t, { accounts });
      await app.openSettings();
      await app.page.click(`#settingsModal button:has-text("${action}")`);
      await app.settle();
      assert.equal(await app.isShown('#settingsModal'), true);
      assert.deepEqual(app.host.alerts, []);
      assert.deepEqual(await app.stored(), accounts);
      assert.equal(app.host.writes.filter((w) => w.path !== '/home/tester/.local/share/com.brennivox.norrivane/config.json').length, 0);
      assert.equal(app.host.callsOf('plugin:fs|read_text_file').length, 0);
    });
  }
});

test('failures are reported with the host error text and leave the settings open', async (t) => {
  const refused = `forbidden path: ${CSV_FILE}`;
  const cases = [
    ['export write refused', 'plugin:fs|write_text_file', 'CSVエクスポート', 'save', `エクスポート失敗: ${refused}`],
    ['export dialog fails', 'plugin:dialog|save', 'CSVエクスポート', 'save', `エクスポート失敗: ${refused}`],
    ['import read refused', 'plugin:fs|read_text_file', 'CSVインポート', 'open', `インポート失敗: ${refused}`],
    ['import dialog fails', 'plugin:dialog|open', 'CSVインポート', 'open', `インポート失敗: ${refused}`],
  ];
  for (const errorsAs of ['error', 'string']) {
    for (const [name, cmd, action, dialog, alert] of cases) {
      await t.test(`${name} (${errorsAs})`, async (t) => {
        const accounts = [suite.record('A', 'a', 'a')];
        const host = new FakeHost().writeFile(CSV_FILE, 'h\nx,y,z').fail(cmd, refused, (a) => a.path === undefined || a.path === CSV_FILE);
        const app = await suite.open(t, { host, accounts, errorsAs });
        host.answerDialog(dialog, CSV_FILE);
        await app.openSettings();
        await app.page.click(`#settingsModal button:has-text("${action}")`);
        await app.settle();
        assert.deepEqual(host.alerts, [alert]);
        assert.equal(await app.isShown('#settingsModal'), true);
        assert.deepEqual(await app.stored(), accounts);
        assert.equal(app.consoleOf('error').filter((e) => e.includes(refused)).length, 1);
      });
    }
  }
});

test('a failed mirror write during import is no failure of the import', async (t) => {
  const host = new FakeHost().writeFile(CSV_FILE, 'h\na,b,c').fail('plugin:fs|write_text_file', `forbidden path: ${MIRROR_PATH}`, (a) => a.path === MIRROR_PATH);
  const app = await suite.open(t, { host });
  await importFrom(app, CSV_FILE);
  assert.deepEqual(await app.stored(), [{ service: 'a', id: 'b', pass: 'c', memo: '' }]);
  assert.deepEqual(host.alerts, ['インポートが完了しました']);
  assert.equal(await app.toastText(), null);
  assert.equal(app.consoleStarting('error', 'Save to Documents failed:').length, 1);
  assert.equal(await app.isShown('#settingsModal'), false);
});

test('an unreadable stored list fails export and import with their alerts and is kept', async (t) => {
  for (const action of ['CSVエクスポート', 'CSVインポート']) {
    await t.test(action, async (t) => {
      const host = new FakeHost().writeFile(CSV_FILE, 'h\na,b,c');
      const app = await suite.open(t, { host, accountsText: '{"not":"a list"}' });
      host.answerDialog('save', '/tmp/out.csv').answerDialog('open', CSV_FILE);
      await app.openSettings();
      await app.page.click(`#settingsModal button:has-text("${action}")`);
      await app.settle();
      assert.equal(host.alerts.length, 1);
      assert.ok(host.alerts[0].startsWith(action === 'CSVエクスポート' ? 'エクスポート失敗: ' : 'インポート失敗: '), host.alerts[0]);
      assert.equal(host.readFile('/tmp/out.csv'), undefined);
      assert.equal(await app.storedText(), '{"not":"a list"}');
      assert.equal(await app.isShown('#settingsModal'), true);
    });
  }
});

test('without hostBridge export and import do nothing', async (t) => {
  const app = await suite.open(t, { bridge: false, accounts: [suite.record('A', 'a', 'a')] });
  await app.openSettings();
  await app.page.click('#settingsModal button:has-text("CSVエクスポート")');
  await app.page.click('#settingsModal button:has-text("CSVインポート")');
  await app.settle();
  assert.equal(await app.isShown('#settingsModal'), true);
  assert.deepEqual(app.consoleOf('error'), []);
  assert.deepEqual(await app.stored(), [suite.record('A', 'a', 'a')]);
});

test('cells a spreadsheet would run as formulas are exported behind a quote and imported back unchanged', async (t) => {
  const risky = ['=SUM(A1:A9)', '+81 3', '-5', '@cmd', '\tindent', '\rreturn', "'=quoted", "''+twice"];
  const accounts = risky.map((value, i) => ({ service: value, id: `id ${value}`.slice(3), pass: i === 1 ? '+AbC=' : suite.scramble('p'), memo: value }));
  const app = await suite.open(t, { accounts });
  await exportTo(app, CSV_FILE);
  const lines = app.host.readFile(CSV_FILE).split('\n');
  assert.equal(lines[1], `"'=SUM(A1:A9)","'=SUM(A1:A9)","${suite.scramble('p')}","'=SUM(A1:A9)"`);
  assert.ok(lines[2].startsWith(`"'+81 3","'+81 3","+AbC=","'+81 3"`), `the scrambled password leaves as stored: ${lines[2]}`);
  assert.equal(lines[7].split(',')[0], `"''=quoted"`);

  await importFrom(app, CSV_FILE);
  assert.deepEqual(await app.stored(), [...accounts, ...accounts], 'export then import gives back the same records');
});

test('a file of another program imports its cells as they stand, quotes before formulas taken away, a quoted scrambled password as stored', async (t) => {
  const host = new FakeHost().writeFile(
    CSV_FILE,
    [HEADER, '"=1+1","+id","-pw","@memo"', `"'=guarded","'plain","x","'@m"`, `"''=two","it's","p",""`, `"older export","o","'+AbCdQ==",""`].join('\n'),
  );
  const app = await suite.open(t, { host });
  await importFrom(app, CSV_FILE);
  assert.deepEqual(await app.stored(), [
    { service: '=1+1', id: '+id', pass: '-pw', memo: '@memo' },
    { service: '=guarded', id: "'plain", pass: 'x', memo: '@m' },
    { service: "'=two", id: "it's", pass: 'p', memo: '' },
    { service: 'older export', id: 'o', pass: '+AbCdQ==', memo: '' },
  ]);
});
