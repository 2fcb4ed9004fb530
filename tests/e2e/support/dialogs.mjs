// The program's native GTK windows besides its main window, answered the way a user answers them:
// the open and save file choosers (focus, Ctrl+L, type the path, Return) and the message box that
// `alert` raises (Return presses its OK button). WebDriver cannot see any of them.
import { setTimeout as sleep } from 'node:timers/promises';

// What X says about one window: its title, the window it belongs to, and its kind.
async function describe(desktop, window) {
  const text = await desktop.xprop('-id', window, 'WM_NAME', 'WM_TRANSIENT_FOR', '_NET_WM_WINDOW_TYPE');
  return {
    window,
    title: text.match(/WM_NAME\(\w+\) = "(.*)"/)?.[1] ?? '',
    transient: /WM_TRANSIENT_FOR\(WINDOW\)/.test(text),
    dialog: /_NET_WM_WINDOW_TYPE_DIALOG/.test(text),
  };
}

// The visible dialogs of the program: [{window, title, transient, dialog}].
export async function dialogsOf(desktop, pid) {
  const windows = await desktop.windowsOf(pid);
  const described = await Promise.all(windows.map((window) => describe(desktop, window)));
  return described.filter((info) => info.dialog || info.transient);
}

async function waitForDialog(desktop, pid, matches, what, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = (await dialogsOf(desktop, pid)).find(matches);
    if (found) return found;
    await sleep(100);
  }
  throw new Error(`no ${what} appeared within ${timeoutMs} ms`);
}

async function isShown(desktop, pid, window) {
  return (await desktop.windowsOf(pid)).includes(window);
}

async function waitUntilClosed(desktop, pid, window, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (!(await isShown(desktop, pid, window))) return true;
    await sleep(100);
  }
  return false;
}

// Gives the keyboard to a window and waits until X reports it focused.
async function focus(desktop, window) {
  for (let attempt = 0; attempt < 20; attempt++) {
    await desktop.xdotool('windowfocus', '--sync', window).catch(() => {});
    if ((await desktop.xdotool('getwindowfocus').catch(() => '')) === window) return;
    await sleep(100);
  }
  throw new Error(`window ${window} did not take the focus`);
}

// Presses a key in a dialog until the dialog goes away. GTK may take a moment to act on the
// first press (the location entry completes the typed path first); a press is repeated only
// while the dialog is still there, so no key ever reaches the page behind it. Answers the
// moment (on performance.timeOrigin's clock) of the press that closed it.
async function pressUntilClosed(desktop, pid, window, key) {
  let pressedAt = performance.timeOrigin + performance.now();
  for (let attempt = 0; attempt < 4; attempt++) {
    if (!(await isShown(desktop, pid, window))) return pressedAt;
    await focus(desktop, window);
    pressedAt = performance.timeOrigin + performance.now();
    await desktop.xdotool('key', '--clearmodifiers', key);
    if (await waitUntilClosed(desktop, pid, window, 3000)) return pressedAt;
  }
  throw new Error(`dialog ${window} did not close after ${key}`);
}

const CHOOSER_TITLES = { open: 'Open File', save: 'Save File' };

// Waits for the file chooser of `kind` ('open' or 'save') and answers it with `path`, as a user
// types a path: for open, Ctrl+L opens the location entry; for save, Ctrl+A selects the
// proposed name, which the typed path replaces. The answer carries `acceptedAt`, the moment of
// the Return that closed the chooser.
export async function answerFileChooser(desktop, pid, kind, path, { timeoutMs = 15000 } = {}) {
  const chooser = await waitForDialog(desktop, pid, (d) => d.title === CHOOSER_TITLES[kind],
    `${kind} file chooser`, timeoutMs);
  await focus(desktop, chooser.window);
  // The chooser builds its widgets after it maps; give the location shortcut a ready entry.
  await sleep(300);
  await desktop.xdotool('key', '--clearmodifiers', kind === 'open' ? 'ctrl+l' : 'ctrl+a');
  await desktop.xdotool('type', '--clearmodifiers', '--delay', '10', path);
  await sleep(200);
  const acceptedAt = await pressUntilClosed(desktop, pid, chooser.window, 'Return');
  return { ...chooser, acceptedAt };
}

// Waits for the file chooser of `kind` and accepts it as it stands with Return: for save, the
// proposed name in the folder the chooser shows.
export async function acceptFileChooser(desktop, pid, kind, { timeoutMs = 15000 } = {}) {
  const chooser = await waitForDialog(desktop, pid, (d) => d.title === CHOOSER_TITLES[kind],
    `${kind} file chooser`, timeoutMs);
  await focus(desktop, chooser.window);
  await sleep(300);  // as above: the chooser's widgets are built after it maps
  const acceptedAt = await pressUntilClosed(desktop, pid, chooser.window, 'Return');
  return { ...chooser, acceptedAt };
}

// Waits for the file chooser of `kind` and cancels it with Escape.
export async function cancelFileChooser(desktop, pid, kind, { timeoutMs = 15000 } = {}) {
  const chooser = await waitForDialog(desktop, pid, (d) => d.title === CHOOSER_TITLES[kind],
    `${kind} file chooser`, timeoutMs);
  await focus(desktop, chooser.window);
  await pressUntilClosed(desktop, pid, chooser.window, 'Escape');
}

// Waits for the message box that `alert` raises: a dialog of the program titled `title`, on its
// main window; with `standalone`, a box of a program that has no window of its own.
export function waitForMessageBox(desktop, pid,
  { title = 'Norrivane', timeoutMs = 15000, standalone = false } = {}) {
  return waitForDialog(desktop, pid,
    (d) => d.title === title && (standalone ? d.dialog && !d.transient : d.transient),
    `message box titled "${title}"`, timeoutMs);
}

// Closes a message box with Return, which presses its OK button.
export async function dismissMessageBox(desktop, pid, box) {
  await pressUntilClosed(desktop, pid, box.window, 'Return');
}
