// One running program per user: a second start hands over to the running program, which raises
// its window, and ends with 0; a start that cannot reach it over the session bus finds its data
// folder locked, says Norrivane is already running, writes nothing and ends with 75.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop, processesOfRun } from './support/harness.mjs';
import { addEntry, cardNames, toastText } from './support/account-page.mjs';
import { saveWindowScreenshot } from './support/artifacts.mjs';
import { dismissMessageBox, waitForMessageBox } from './support/dialogs.mjs';
import { waitForPage, waitUntil } from './support/user.mjs';

const shipped = process.env.NORRIVANE_BINARY;
const NO_BUS = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/norrivane-no-bus' };

// Every file and folder under a folder, with its size and time: what a start may have written.
function snapshot(root) {
  const found = {};
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      const facts = statSync(path, { throwIfNoEntry: false });
      if (!facts) continue;
      found[path] = `${facts.size} ${facts.mtimeMs}`;
      if (entry.isDirectory()) walk(path);
    }
  };
  walk(root);
  return found;
}

// A snapshot once the running program has stopped writing (its page and web view start up after
// the window shows).
async function quietSnapshot(root) {
  let last = snapshot(root);
  return waitUntil(async () => {
    await new Promise((resolve) => setTimeout(resolve, 700));
    const now = snapshot(root);
    const same = JSON.stringify(now) === JSON.stringify(last);
    last = now;
    return same && now;
  }, 'the running program to stop writing', 30000, 0);
}

async function visibleWindow(desktop, pid) {
  return waitUntil(async () => (await desktop.windowsOf(pid))[0], `a window of process ${pid}`, 20000);
}

test('a second start raises the running window and ends with 0; the saved entry stays',
  async (t) => {
    if (!shipped) return t.skip('NORRIVANE_BINARY is not set');
    const desktop = await Desktop.create({ windowManager: true });
    t.after(() => desktop.stop());
    let app = await desktop.launch();
    const entry = { service: '郵便局', id: 'jiro', password: 'stamp-84' };
    await addEntry(app, entry);
    await waitUntil(async () => (await toastText(app)) === '保存しました', 'the toast');

    // Put away, as a user does before starting the program from a menu again.
    const window = await app.window();
    await desktop.xdotool('windowminimize', '--sync', window);
    await waitUntil(async () => (await desktop.windowsOf(app.pid)).length === 0, 'the window put away');

    const second = desktop.spawn(shipped);
    const ended = await second.exited;
    assert.equal(ended.code, 0, ended.stderr);
    assert.deepEqual(ended.stderr.split('\n').filter((line) => /WARNING|CRITICAL|Gtk-|GLib-/.test(line)),
      [], 'the handed-over start ends without GLib or GTK warnings');
    await waitUntil(async () => (await desktop.windowsOf(app.pid)).includes(window),
      'the first window shown again');
    await waitUntil(async () => (await desktop.xdotool('getactivewindow')) === window,
      'the first window active');
    const programs = processesOfRun(desktop.runId).filter((p) => /^norrivane/.test(p.name));
    assert.deepEqual(programs.map((p) => p.pid), [app.pid], 'one program runs');
    assert.deepEqual(await cardNames(app), [entry.service]);

    await app.closeWindow();
    app = await desktop.launch();
    await waitForPage(app, 'return document.querySelectorAll("#list > .list-card").length === 1',
      'the card after a restart');
    assert.deepEqual(await cardNames(app), [entry.service]);
    await app.close();
  });

// The running program with or without a bus; the second start without one, so the bus cannot
// tell the two apart.
for (const { name, firstEnv } of [
  { name: 'neither start has a session bus', firstEnv: NO_BUS },
  { name: 'only the running program has one', firstEnv: {} },
]) {
  test(`a start that cannot reach the running program is refused (${name})`, async (t) => {
    if (!shipped) return t.skip('NORRIVANE_BINARY is not set');
    const desktop = await Desktop.create({ windowManager: true });
    t.after(() => desktop.stop());
    const first = desktop.spawn(shipped, [], firstEnv);
    const window = await visibleWindow(desktop, first.child.pid);
    // The running program's page writes config.json at its first start, which a loaded machine
    // can put off until after a quiet spell.
    const config = join(desktop.folders.dataHome, 'com.brennivox.norrivane', 'config.json');
    await waitUntil(() => existsSync(config), 'the running program\'s config.json', 30000);
    const before = await quietSnapshot(desktop.folders.home);

    const second = desktop.spawn(shipped, [], NO_BUS);
    const box = await waitForMessageBox(desktop, second.child.pid, { standalone: true });
    await saveWindowScreenshot(desktop, box.window, 'already-running');
    assert.equal(second.child.exitCode, null, 'the start waits until its box is answered');
    await dismissMessageBox(desktop, second.child.pid, box);
    const ended = await second.exited;
    assert.equal(ended.code, 75, ended.stderr);
    assert.match(ended.stderr, /Norrivane is already running for this user: its data folder \S+ is locked/);
    assert.deepEqual(snapshot(desktop.folders.home), before, 'the refused start wrote nothing');

    assert.equal(first.child.exitCode, null, 'the running program goes on');
    await desktop.xdotool('windowactivate', '--sync', window);
    await desktop.xdotool('key', '--clearmodifiers', 'alt+F4');
    assert.equal((await first.exited).code, 0);
  });
}
