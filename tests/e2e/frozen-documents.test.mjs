// A Documents folder that stops answering (a frozen mount: every write waits in the kernel) keeps
// a closed program from ending: its writing threads cannot return. Until it has ended it still
// holds the data folder, so a start while it closes or while it cannot end must neither open a
// second window beside it nor be handed to it and show nothing: it says Norrivane is still
// running and ends with 75. Once the folder answers again, the old program ends and the next
// start opens its window with every entry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Desktop } from './support/harness.mjs';
import { addEntry, fillEditor, restartAndFind, toastText } from './support/account-page.mjs';
import { saveWindowScreenshot } from './support/artifacts.mjs';
import { dialogsOf, dismissMessageBox } from './support/dialogs.mjs';
import { click, isShown, waitUntil } from './support/user.mjs';

const shipped = process.env.NORRIVANE_BINARY;

const run = (command, ...args) => spawnSync(command, args, { encoding: 'utf8', timeout: 30000 });

// An ext4 image of its own, loop-mounted on `folder`: {ok, error}.
function mountImage(image, folder) {
  for (const [command, ...args] of [
    ['truncate', '-s', '32M', image],
    ['mkfs.ext4', '-q', '-F', image],
    ['mount', '-o', 'loop', image, folder],
  ]) {
    const done = run(command, ...args);
    if (done.status !== 0) return { ok: false, error: `${command}: ${done.stderr || done.error}` };
  }
  return { ok: true };
}

// Thaws and unmounts; safe to call whatever state the mount is in.
function releaseMount(folder) {
  run('fsfreeze', '-u', folder);
  run('umount', '-l', folder);
}

// Whether this machine lets us mount an image and freeze it (root, loop devices, fsfreeze).
function canFreeze() {
  const probe = mkdtempSync(join(tmpdir(), 'norrivane-freeze-probe-'));
  const folder = join(probe, 'mnt');
  try {
    mkdirSync(folder);
    if (!mountImage(join(probe, 'image'), folder).ok) return false;
    const frozen = run('fsfreeze', '-f', folder).status === 0;
    return frozen && run('fsfreeze', '-u', folder).status === 0;
  } finally {
    releaseMount(folder);
    rmSync(probe, { recursive: true, force: true });
  }
}

// The state letter of a process's thread ('R', 'S', 'D' waiting in the kernel, 'Z' ended).
function threadState(pid, thread = pid) {
  const stat = readFileSync(`/proc/${pid}/task/${thread}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
}

// Threads of a process that wait in the kernel (state D), as a write to a frozen mount leaves them.
function stuckThreads(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).filter((thread) => threadState(pid, thread) === 'D').length;
  } catch {
    return 0;
  }
}

// The program's main thread has ended (it closed and called exit) while stuck threads keep the
// process as a whole from ending.
function onlyStuckThreadsLeft(pid) {
  try {
    return threadState(pid) === 'Z' && stuckThreads(pid) > 0;
  } catch {
    return false;
  }
}

// Starts the shipped program while `old` has not ended: it shows the refusal box and no window of
// its own, and ends with 75 once the box is answered.
async function startIsRefused(desktop, old, screenshot) {
  const start = desktop.spawn(shipped);
  const pid = start.child.pid;
  const shown = await waitUntil(async () => (start.child.exitCode !== null && 'ended')
    || (await desktop.windowsOf(pid))[0], 'the new start to show a window or end', 30000);
  assert.notEqual(shown, 'ended', `the new start ended with ${start.child.exitCode} and showed nothing`);
  const box = (await dialogsOf(desktop, pid))
    .find((d) => d.window === shown && d.title === 'Norrivane' && d.dialog && !d.transient);
  assert.ok(box, 'the new start shows its refusal, not a window of its own');
  await saveWindowScreenshot(desktop, box.window, screenshot);
  assert.deepEqual(await desktop.windowsOf(old.child.pid), [], 'the old window stays closed');
  await dismissMessageBox(desktop, pid, box);
  const refused = await start.exited;
  assert.equal(refused.code, 75, refused.stderr);
  assert.match(refused.stderr, /Norrivane is already running for this user: its data folder \S+ is locked/);
  assert.equal(old.child.exitCode, null, 'the old program has still not ended');
}

test('a start while a closed program cannot end is refused; once it ends, the next start opens',
  { skip: (!shipped && 'NORRIVANE_BINARY is not set') ||
      (!canFreeze() && 'freezing a loop-mounted file system needs root, loop devices and fsfreeze') },
  async (t) => {
    const desktop = await Desktop.create({ windowManager: true });
    const documents = desktop.folders.documents;
    t.after(async () => {
      // Before anything else: a frozen mount left behind hangs every process that writes to it.
      releaseMount(documents);
      await desktop.stop();
    });
    const mounted = mountImage(join(desktop.folders.root, 'documents.img'), documents);
    assert.ok(mounted.ok, mounted.error);

    const { program, attach } = await desktop.startAttachable();
    const app = await attach();
    await addEntry(app, { service: 'A', id: 'A-id', password: 'A-pw' });
    await waitUntil(async () => (await toastText(app)) === '保存しました', '"保存しました" for A');

    // The mirror write of this save waits in the kernel; the program gives it up and the page
    // falls back to its own storage, which lies elsewhere.
    assert.equal(run('fsfreeze', '-f', documents).status, 0);
    await click(app, 'header button[onclick="openModal()"]');
    await fillEditor(app, { service: 'B', id: 'B-id', password: 'B-pw' });
    await click(app, '#modal button[type="submit"]');
    await waitUntil(async () => !(await isShown(app, 'modal')), 'the editor closed after B', 60000);

    // A write still waiting on the folder when the window closes holds the close (for up to the
    // 10 s after which the program gives a file call up): a start in that time comes while the
    // old program is closing.
    await app.session.execute(`hostBridge.fs.writeTextFile(arguments[0], 'held'); return null;`,
      join(documents, 'held.txt'));
    await waitUntil(() => stuckThreads(program.child.pid) >= 2, 'the second write stuck', 20000);
    const window = await app.window();
    await desktop.xdotool('windowactivate', '--sync', window);
    await desktop.xdotool('key', '--clearmodifiers', 'alt+F4');
    await waitUntil(async () => (await desktop.windowsOf(program.child.pid)).length === 0,
      'the window closed');
    await startIsRefused(desktop, program, 'already-running-while-closing');

    // Closed, but the process stays while its writing threads are stuck.
    await waitUntil(() => onlyStuckThreadsLeft(program.child.pid),
      'the closed program to be left with its stuck threads alone', 60000);
    await startIsRefused(desktop, program, 'already-running-while-ending');

    // The folder answers again: the old program ends, and a start finds both entries.
    assert.equal(run('fsfreeze', '-u', documents).status, 0);
    await waitUntil(() => program.child.exitCode !== null || program.child.signalCode !== null,
      'the old program to end once the folder answers', 30000);
    const ended = await program.exited;
    assert.equal(ended.code, 0, ended.stderr);
    await app.session.delete().catch(() => {});
    await restartAndFind(desktop, ['A', 'B']);
  });
