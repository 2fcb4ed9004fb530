// hostBridge.storage.settle(): true once what the page stored is in the local-storage files (so
// that killing every process of the program right after it loses nothing), false while the
// folder cannot take writes (a full or read-only file system), an error for a request it does
// not know.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop, processesOfRun, runCommand } from './support/harness.mjs';
import { bridgeCall } from './support/user.mjs';

const ourProcess = (p) => /^norrivane/.test(p.name) || /^WebKit(WebPro|NetworkPr|GPUPro)/.test(p.name);

// The web view's local-storage folder, wherever the program keeps its data folder.
function localStorageFolder(home) {
  const search = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      if (!entry.isDirectory()) continue;
      const path = join(folder, entry.name);
      if (path.endsWith('/com.brennivox.norrivane/webview/localstorage')) return path;
      const found = search(path);
      if (found) return found;
    }
    return null;
  };
  return search(home);
}

async function mount(...args) {
  const result = await runCommand('mount', args);
  return result.code === 0 ? null : result.stderr.trim() || `mount exited with ${result.code}`;
}

// Fills a file system to its last block.
function fill(folder) {
  const chunk = Buffer.alloc(64 * 1024, 1);
  for (let i = 0; ; i++) {
    try {
      writeFileSync(join(folder, `filler-${i}`), chunk);
    } catch (error) {
      if (error.code === 'ENOSPC') return;
      throw error;
    }
  }
}

function store(app, key, length) {
  return app.session.execute(
    'localStorage.setItem(arguments[0], "v".repeat(arguments[1])); return null;', key, length);
}

test('after settle answers true, killing every process of the program loses nothing', async (t) => {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  const app = await desktop.launch();
  await store(app, 'large', 4 * 1024 * 1024);
  await store(app, 'small', 7);
  assert.deepEqual(await bridgeCall(app, 'storage.settle'), { value: true });
  for (const { pid } of processesOfRun(desktop.runId).filter(ourProcess)) process.kill(pid, 'SIGKILL');
  await app.waitForExit();
  await app.session.delete().catch(() => {});

  const again = await desktop.launch();
  assert.deepEqual(await again.session.execute(`
    return { large: localStorage.getItem('large')?.length, small: localStorage.getItem('small') };
  `), { large: 4 * 1024 * 1024, small: 'vvvvvvv' });

  const raw = await again.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.norrivaneStorage.postMessage('flush')
      .then((value) => done({ value }), (error) => done({ error: String(error && error.message) }));
  `);
  assert.match(raw.error, /invalid storage request/);
  await again.close();
});

test('settle answers false while the local-storage folder cannot take writes', async (t) => {
  const desktop = await Desktop.create();
  t.after(() => desktop.stop());
  let app = await desktop.launch();
  await store(app, 'first', 10);
  assert.deepEqual(await bridgeCall(app, 'storage.settle'), { value: true });
  await app.close();
  const folder = localStorageFolder(desktop.folders.home);
  assert.ok(folder, 'the local-storage folder after the first store');

  // A file system of its own over the folder, set up while the program is not running.
  const cases = [
    { disk: 'a small file system with room', options: 'size=4m', full: false, settled: true },
    { disk: 'a full file system', options: 'size=4m', full: true, settled: false },
    { disk: 'a read-only file system', options: 'size=4m,ro', full: false, settled: false },
  ];
  const refused = await mount('-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', folder);
  if (refused) return t.skip(`cannot mount a file system here: ${refused}`);
  await runCommand('umount', [folder]);

  for (const { disk, options, full, settled } of cases) {
    assert.equal(await mount('-t', 'tmpfs', '-o', options, 'tmpfs', folder), null, disk);
    try {
      app = await desktop.launch();
      if (full) fill(folder);
      await store(app, 'probe', 200 * 1024);
      assert.deepEqual(await bridgeCall(app, 'storage.settle'), { value: settled }, disk);
      await app.close();
    } finally {
      if (full) for (const name of readdirSync(folder)) rmSync(join(folder, name), { force: true });
      await runCommand('umount', ['-l', folder]);
    }
  }
});
