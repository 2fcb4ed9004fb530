// The settings dialog, the theme switch and config.json in the application-data folder.
import assert from 'node:assert/strict';

import { CONFIG_PATH, FakeHost, pageSuite, pageTest as test } from './support/harness.mjs';
import { APP_DATA, DOCUMENTS } from './support/fake-host.mjs';

const suite = pageSuite();
const DEFAULT_CONFIG = '{\n  "theme": "dark"\n}';
const LIGHT_CONFIG = '{\n  "theme": "light"\n}';
const DARK_LOOK = ['translateX(24px)', 'rgb(0, 153, 138)'];
const LIGHT_LOOK = ['translateX(0px)', 'rgb(75, 85, 99)'];

const look = (page) =>
  page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    switch: [document.getElementById('toggleCircle').style.transform, document.getElementById('themeToggle').style.backgroundColor],
    background: getComputedStyle(document.body).backgroundColor,
  }));

async function toggle(app) {
  if (!(await app.isShown('#settingsModal'))) await app.openSettings();
  await app.page.click('#themeToggle');
  await app.settle();
}

// The calls of the configuration, without the version and the start-up check of passwords.json.
const inDocuments = (c) =>
  (c.cmd === 'plugin:path|resolve_directory' && c.args.directory === 6) ||
  (typeof c.args.path === 'string' && c.args.path.startsWith(DOCUMENTS)) ||
  (c.cmd === 'plugin:path|join' && c.args.paths[0] === DOCUMENTS);
const configCalls = (host) => host.calls.filter((c) => c.cmd !== 'get_app_version' && !inDocuments(c));

test('first start creates the folder and the default file and shows the dark theme', async (t) => {
  const host = new FakeHost({ appDataExists: false });
  const app = await suite.open(t, { host });
  assert.deepEqual(
    configCalls(host).map((c) => [c.cmd, c.args]),
    [
      ['plugin:path|resolve_directory', { directory: 14 }],
      ['plugin:path|join', { paths: [APP_DATA, 'config.json'] }],
      ['plugin:fs|exists', { path: APP_DATA, options: {} }],
      ['plugin:fs|mkdir', { path: APP_DATA, options: {} }],
      ['plugin:fs|exists', { path: CONFIG_PATH, options: {} }],
      ['plugin:fs|write_text_file', { path: CONFIG_PATH, data: DEFAULT_CONFIG, options: {} }],
    ],
  );
  assert.equal(host.readFile(CONFIG_PATH), DEFAULT_CONFIG);
  assert.deepEqual(await look(app.page), { theme: 'dark', switch: DARK_LOOK, background: 'rgb(1, 20, 17)' });
  assert.deepEqual(app.consoleOf('error'), []);
});

test('an existing folder is not created again', async (t) => {
  const app = await suite.open(t);
  assert.deepEqual(app.host.callsOf('plugin:fs|mkdir'), []);
  assert.equal(app.host.readFile(CONFIG_PATH), DEFAULT_CONFIG);
});

test('the stored theme decides the look, and a toggle rewrites the whole file', async (t) => {
  const cases = [
    // name, file content, look at start, "Config Init Error:" at start, file after one toggle
    ['light', '{"theme":"light"}', 'light', false, DEFAULT_CONFIG],
    ['Dark with a capital', '{"theme":"Dark"}', 'light', false, DEFAULT_CONFIG],
    ['another word', '{"theme":"blue"}', 'light', false, DEFAULT_CONFIG],
    ['dark', '{\n    "theme": "dark"\n}', 'dark', false, LIGHT_CONFIG],
    [
      'further members',
      '{"size":14,"theme":"dark","名前":"値","nested":{"a":[1,"x"],"b":null}}',
      'dark',
      false,
      '{\n  "size": 14,\n  "theme": "light",\n  "名前": "値",\n  "nested": {\n    "a": [\n      1,\n      "x"\n    ],\n    "b": null\n  }\n}',
    ],
    ['no theme member', '{"other":true}', 'light', false, '{\n  "other": true,\n  "theme": "dark"\n}'],
    ['byte-order mark', '\uFEFF{"theme":"light"}', 'light', false, DEFAULT_CONFIG],
    ['invalid JSON', '{theme: dark', 'dark', true, LIGHT_CONFIG],
    ['an array', '["dark"]', 'dark', true, LIGHT_CONFIG],
    ['null', 'null', 'dark', true, LIGHT_CONFIG],
    ['a number', '42', 'dark', true, LIGHT_CONFIG],
    ['a text', '"dark"', 'dark', true, LIGHT_CONFIG],
  ];
  for (const [name, content, startLook, initError, afterToggle] of cases) {
    await t.test(name, async (t) => {
      const host = new FakeHost().writeFile(CONFIG_PATH, content);
      const app = await suite.open(t, { host });
      const start = await look(app.page);
      assert.deepEqual(start.switch, startLook === 'dark' ? DARK_LOOK : LIGHT_LOOK);
      assert.equal(start.theme === 'dark', startLook === 'dark');
      assert.equal(app.consoleStarting('error', 'Config Init Error:').length, initError ? 1 : 0);
      assert.equal(host.readFile(CONFIG_PATH), content, 'the file is left as it is at start-up');
      assert.equal(host.writesTo(CONFIG_PATH).length, 0);

      await toggle(app);
      const flipped = await look(app.page);
      assert.equal(flipped.theme, startLook === 'dark' ? 'light' : 'dark');
      assert.deepEqual(flipped.switch, startLook === 'dark' ? LIGHT_LOOK : DARK_LOOK);
      assert.equal(host.readFile(CONFIG_PATH), afterToggle);
      assert.deepEqual(app.consoleStarting('error', 'Config Save Error:'), []);
    });
  }
});

test('two quick toggles end in the starting theme after two writes', async (t) => {
  const host = new FakeHost().writeFile(CONFIG_PATH, LIGHT_CONFIG);
  const app = await suite.open(t, { host });
  const firstWrite = host.hold('plugin:fs|write_text_file', (args) => args.path === CONFIG_PATH);
  await app.openSettings();
  await app.page.click('#themeToggle');
  await firstWrite.arrived;
  await app.page.click('#themeToggle');
  await app.settle();
  assert.deepEqual(host.writesTo(CONFIG_PATH), [DEFAULT_CONFIG, LIGHT_CONFIG], 'the second write does not wait for the first');
  firstWrite.release();
  await app.settle();
  assert.deepEqual((await look(app.page)).switch, LIGHT_LOOK);
  assert.equal((await look(app.page)).theme, 'light');
});

test('failures at start-up fall back to the dark theme', async (t) => {
  const cases = [
    // name, arrange, start-up console, does a later toggle try to write?
    ['folder lookup fails', (h) => h.fail('plugin:path|resolve_directory', 'no data dir', (a) => a.directory === 14), 'Config Init Error:', false],
    ['join fails', (h) => h.fail('plugin:path|join', 'join failed', (a) => a.paths.includes('config.json')), 'Config Init Error:', false],
    ['existence test refused', (h) => h.fail('plugin:fs|exists', `forbidden path: ${APP_DATA}`, (a) => a.path.startsWith(APP_DATA)), 'Config Init Error:', true],
    ['folder creation fails', (h) => { h.dirs.delete(APP_DATA); h.fail('plugin:fs|mkdir', 'permission denied'); }, 'Config Init Error:', true],
    ['file unreadable', (h) => h.writeFile(CONFIG_PATH, LIGHT_CONFIG).fail('plugin:fs|read_text_file', 'permission denied'), 'Config Init Error:', true],
    ['default write fails', (h) => h.fail('plugin:fs|write_text_file', 'disk full', (a) => a.path === CONFIG_PATH, { times: 1 }), 'Config Save Error:', true],
  ];
  for (const [name, arrange, startError, toggleWrites] of cases) {
    await t.test(name, async (t) => {
      const host = new FakeHost();
      arrange(host);
      const app = await suite.open(t, { host });
      assert.deepEqual(await look(app.page), { theme: 'dark', switch: DARK_LOOK, background: 'rgb(1, 20, 17)' });
      const errors = app.consoleOf('error');
      assert.equal(errors.length, 1, errors.join(' / '));
      assert.ok(errors[0].startsWith(startError), errors[0]);

      const writesBefore = host.writesTo(CONFIG_PATH).length;
      await toggle(app);
      assert.equal((await look(app.page)).theme, 'light', 'the screen changes whatever the file does');
      assert.equal(host.writesTo(CONFIG_PATH).length - writesBefore, toggleWrites ? 1 : 0);
    });
  }
});

test('a failed toggle write keeps the new theme on screen and the old file', async (t) => {
  const host = new FakeHost().writeFile(CONFIG_PATH, LIGHT_CONFIG);
  const app = await suite.open(t, { host });
  host.fail('plugin:fs|write_text_file', 'disk full', (a) => a.path === CONFIG_PATH);
  await toggle(app);
  assert.equal((await look(app.page)).theme, 'dark');
  assert.equal(host.readFile(CONFIG_PATH), LIGHT_CONFIG);
  const errors = app.consoleStarting('error', 'Config Save Error:');
  assert.equal(errors.length, 1);
  assert.match(errors[0], /disk full/);
  assert.deepEqual(host.alerts, []);
  assert.equal(await app.toastText(), null);
});

test('without hostBridge the page stays light and toggles change only the screen', async (t) => {
  const app = await suite.open(t, { bridge: false });
  await app.settle();
  assert.equal((await look(app.page)).theme, null);
  // The configuration in memory starts as dark, so the first flip gives light.
  await app.openSettings();
  await app.page.click('#themeToggle');
  assert.deepEqual(await look(app.page), { theme: 'light', switch: LIGHT_LOOK, background: 'rgb(254, 254, 254)' });
  await app.page.click('#themeToggle');
  assert.deepEqual(await look(app.page), { theme: 'dark', switch: DARK_LOOK, background: 'rgb(1, 20, 17)' });
  assert.deepEqual(app.consoleOf('error'), []);
});

test('the settings dialog opens with its icons and shows the theme last applied', async (t) => {
  const app = await suite.open(t);
  const { page } = app;
  assert.equal(await app.isShown('#settingsModal'), false);
  await app.openSettings();
  assert.equal(await app.isShown('#settingsModal'), true);
  const icons = await page.$$eval('#settingsModal [data-lucide]', (icons) => icons.map((i) => `${i.tagName.toLowerCase()}:${i.getAttribute('data-lucide')}`));
  for (const name of ['download', 'upload', 'info', 'chevron-right']) assert.ok(icons.includes(`svg:${name}`), name);
  assert.deepEqual((await look(page)).switch, DARK_LOOK);
  await page.click('#themeToggle');
  await page.click('#settingsModal button:has-text("閉じる")');
  assert.equal(await app.isShown('#settingsModal'), false);
  await app.openSettings();
  assert.deepEqual((await look(page)).switch, LIGHT_LOOK);
  await page.mouse.click(5, 5);
  assert.equal(await app.isShown('#settingsModal'), false, 'the backdrop closes it');
  await app.openSettings();
  await page.keyboard.press('Escape');
  assert.equal(await app.isShown('#settingsModal'), false, 'Escape closes it');
  assert.equal((await look(page)).theme, 'light');
});
