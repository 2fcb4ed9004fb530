// End-to-end harness: the real program in a real window under Xvfb, driven through WebDriver.
//
//   import { test } from 'node:test';
//   import { Desktop } from './support/harness.mjs';
//
//   test('something a user does', async (t) => {
//     const desktop = await Desktop.create();      // {windowManager: true} adds openbox,
//                                                  // {documentsFolder: false} a HOME without one
//     t.after(() => desktop.stop());               // ends every process it started, removes HOME
//     const app = await desktop.launch();          // NORRIVANE_AUTOMATION_BINARY, page loaded
//     await app.invoke('get_app_version');         // {value: '1.2.0'} or {error: 'text'}
//     await app.session.execute('return document.title');
//     const button = await app.session.find('#btnGenerate');
//     await app.session.click(button);
//     await app.close();                           // normal close; waits for the program to end
//     const again = await desktop.launch();        // restart on the same HOME
//   });
//
// desktop.folders: {home, configHome, dataHome, stateHome, cacheHome, documents, runtimeDir}.
// desktop.env: the environment every process of the desktop gets (DISPLAY, bus, HOME, XDG_*).
// desktop.xdotool(...), desktop.xprop(...), desktop.screenshot(file), desktop.windowsOf(pid),
// desktop.spawn(binary, args) for the shipped program without WebDriver, desktop.run(cmd, ...args),
// desktop.startAttachable({cwd}) for the automation build started directly (from the folder cwd),
// with WebDriver sessions that attach to it (and attach again after its page process died):
// {program, attach}.
// app.pid, app.window(), app.closeWindow() (Alt+F4 through the window manager), app.session:
// execute, executeAsync, find, findAll, click, sendKeys, text, url, screenshot, setScriptTimeout.
// Run under node's own runner with --test-concurrency=1 (one desktop at a time).
export { Desktop, App } from './desktop.mjs';
export { Session, WebDriverError } from './webdriver.mjs';
export { endRun, processesOfRun, runCommand, startProcess } from './processes.mjs';
