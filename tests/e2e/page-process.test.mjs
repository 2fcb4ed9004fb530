// A page process that dies is not the end: the window says so and loads the page again, with the
// stored list; when it dies again within a minute, a message box says where the list is kept, and
// answering it closes the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { Desktop, processesOfRun } from './support/harness.mjs';
import { addEntry, cardNames, toastText } from './support/account-page.mjs';
import { saveWindowScreenshot } from './support/artifacts.mjs';
import { dialogsOf, dismissMessageBox, waitForMessageBox } from './support/dialogs.mjs';
import { waitForPage, waitUntil } from './support/user.mjs';

// The page's process of this desktop's program ("WebKitWebProcess", cut to 15 letters).
async function pageProcess(desktop, other = 0) {
  return waitUntil(() => processesOfRun(desktop.runId)
    .find((p) => p.name === 'WebKitWebProces' && p.pid !== other), 'the page process');
}

async function killPageProcess(desktop) {
  const victim = await pageProcess(desktop);
  process.kill(victim.pid, 'SIGKILL');
  return victim.pid;
}

test('a page process killed once comes back with the list; killed again, the program closes',
  async (t) => {
    const desktop = await Desktop.create();
    t.after(() => desktop.stop());
    const { program, attach } = await desktop.startAttachable();
    let app = await attach();
    const entry = { service: '図書館', id: 'hanako', password: 'shelf-42' };
    await addEntry(app, entry);
    await waitUntil(async () => (await toastText(app)) === '保存しました', 'the toast');

    // The first death: a box on the window, and the page again, drawn from local storage.
    const first = await killPageProcess(desktop);
    const told = await waitForMessageBox(desktop, app.pid);
    await saveWindowScreenshot(desktop, told.window, 'page-process-reloaded');
    app = await attach();  // the page's death ended the WebDriver session
    assert.notEqual((await pageProcess(desktop)).pid, first);
    await waitForPage(app, 'return document.querySelectorAll("#list > .list-card").length === 1',
      'the card drawn again');
    assert.deepEqual(await cardNames(app), [entry.service]);
    assert.match(program.output.stderr, /page's process ended .*loading the page again/);
    await dismissMessageBox(desktop, app.pid, told);
    assert.equal(program.child.exitCode, null, 'the program runs on after the first death');

    // The second death within a minute: a box that says where the list is; the program waits for
    // the user, then closes.
    await killPageProcess(desktop);
    const final = await waitForMessageBox(desktop, app.pid);
    await saveWindowScreenshot(desktop, final.window, 'page-process-gave-up');
    assert.equal(program.child.exitCode, null, 'the program waits until the box is answered');
    const dataFolder = program.output.stderr.match(/kept in (\S+) and mirrored in (\S+);/);
    assert.ok(dataFolder, program.output.stderr);
    assert.match(dataFolder[1], /com\.brennivox\.norrivane\/webview$/);
    assert.equal(dataFolder[2], join(desktop.folders.documents, 'passwords.json'));
    assert.equal((await dialogsOf(desktop, app.pid)).length, 1, 'one box, not a box per death');
    await dismissMessageBox(desktop, app.pid, final);
    const ended = await program.exited;
    assert.equal(ended.code, 70, ended.stderr);
    await app.waitForExit();
    await app.session.delete().catch(() => {});

    // Nothing the user saved was lost on the way.
    assert.match(readFileSync(join(desktop.folders.documents, 'passwords.json'), 'utf8'), /図書館/);
    const again = await desktop.launch();
    await waitForPage(again, 'return document.querySelectorAll("#list > .list-card").length === 1',
      'the card after a restart');
    assert.deepEqual(await cardNames(again), [entry.service]);
    await again.close();
  });

// A list never saved has no passwords.json: the last box names only the folder the list is kept
// in. The box itself is out of WebDriver's reach; the program's report on standard error comes
// from the same finding, and the screenshot shows the box.
test('killed twice before anything was saved, the last box names no copy of the list',
  async (t) => {
    const desktop = await Desktop.create();
    t.after(() => desktop.stop());
    const { program, attach } = await desktop.startAttachable();
    let app = await attach();
    await killPageProcess(desktop);
    const told = await waitForMessageBox(desktop, app.pid);
    app = await attach();
    await dismissMessageBox(desktop, app.pid, told);

    await killPageProcess(desktop);
    const final = await waitForMessageBox(desktop, app.pid);
    await saveWindowScreenshot(desktop, final.window, 'page-process-gave-up-never-saved');
    assert.match(program.output.stderr, /the saved list is kept in \S+\/webview; closing once/);
    assert.doesNotMatch(program.output.stderr, /mirrored in/);
    assert.equal(existsSync(join(desktop.folders.documents, 'passwords.json')), false);
    await dismissMessageBox(desktop, app.pid, final);
    assert.equal((await program.exited).code, 70);
    await app.waitForExit();
    await app.session.delete().catch(() => {});
  });
