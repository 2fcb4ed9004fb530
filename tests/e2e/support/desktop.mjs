// A private desktop for end-to-end tests: its own HOME with XDG folders and a Documents folder, an
// X server (Xvfb) on a free display, a session bus, optionally a window manager, and
// WebKitWebDriver on a free port, which starts our program for each session.
import { mkdtempSync, mkdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { randomUUID } from 'node:crypto';

import { RUN_VARIABLE, endRun, processesOfRun, runCommand, startProcess, waitUntilGone }
  from './processes.mjs';
import { Session } from './webdriver.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(what, probe, timeoutMs = 20000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

// Reads the first line a child writes on a stream.
function firstLine(stream, what, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no ${what} within ${timeoutMs} ms`)), timeoutMs);
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end).trim());
      }
    });
  });
}

// With `documentsFolder` false, user-dirs.dirs still names ~/Documents but the folder is not
// there, as on a new account.
function makeHome({ documentsFolder }) {
  const root = mkdtempSync(join(tmpdir(), 'norrivane-e2e-'));
  const home = join(root, 'home');
  const folders = {
    home,
    configHome: join(home, '.config'),
    dataHome: join(home, '.local', 'share'),
    stateHome: join(home, '.local', 'state'),
    cacheHome: join(home, '.cache'),
    documents: join(home, 'Documents'),
    runtimeDir: join(root, 'runtime'),
  };
  for (const [name, folder] of Object.entries(folders)) {
    if (name === 'documents' && !documentsFolder) continue;
    mkdirSync(folder, { recursive: true, mode: 0o700 });
  }
  writeFileSync(join(folders.configHome, 'user-dirs.dirs'),
    'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  return { root, ...folders };
}

export class Desktop {
  // Options: {windowManager: true} also starts openbox (needed to close a window the way a user
  // does, and for `xdotool windowactivate`); {documentsFolder: false} leaves HOME without its
  // Documents folder.
  static async create({ windowManager = false, documentsFolder = true } = {}) {
    const desktop = new Desktop({ documentsFolder });
    try {
      await desktop.#start(windowManager);
    } catch (error) {
      await desktop.stop();
      throw error;
    }
    return desktop;
  }

  constructor({ documentsFolder = true } = {}) {
    this.runId = randomUUID();
    this.folders = makeHome({ documentsFolder });
    this.driverPort = 0;
    this.display = '';
    this.env = {};
  }

  async #start(windowManager) {
    const f = this.folders;
    this.env = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: f.home,
      XDG_CONFIG_HOME: f.configHome,
      XDG_DATA_HOME: f.dataHome,
      XDG_STATE_HOME: f.stateHome,
      XDG_CACHE_HOME: f.cacheHome,
      XDG_RUNTIME_DIR: f.runtimeDir,
      NO_AT_BRIDGE: '1',
      [RUN_VARIABLE]: this.runId,
    };

    const xvfb = startProcess('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24',
      '-nolisten', 'tcp'], { env: this.env, stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    this.display = `:${await firstLine(xvfb.child.stdio[3], 'display number from Xvfb')}`;
    this.env.DISPLAY = this.display;

    // One session bus for everything on this desktop (the program, dialogs, helpers).
    const bus = startProcess('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
      { env: this.env });
    this.env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.child.stdout, 'bus address');

    if (windowManager) await this.#startWindowManager();

    this.driverPort = await freePort();
    this.driver = startProcess('WebKitWebDriver', [`--port=${this.driverPort}`], { env: this.env });
    await waitFor('WebKitWebDriver', async () =>
      (await fetch(`${this.driverBase}/status`, { signal: AbortSignal.timeout(1000) })).ok);
  }

  // openbox, once it has taken the screen (it then names its check window on the root). A start
  // that ends before that is made again; when none comes up, the error says what openbox said.
  async #startWindowManager() {
    const ends = [];
    for (let attempt = 1; attempt <= 3; attempt++) {
      const wm = startProcess('openbox', ['--sm-disable'], { env: this.env });
      let ended = null;
      wm.exited.then((result) => { ended = result; });
      const ready = await waitFor('the window manager', async () => ended
        || (await this.xprop('-root', '_NET_SUPPORTING_WM_CHECK')).includes('window id'), 60000)
        .catch((error) => error);
      if (ready === true) return;
      if (ended === null) throw new Error(`${ready.message} (openbox said: ${wm.output.stderr.trim() || 'nothing'})`);
      ends.push(`code ${ended.code}, signal ${ended.signal}: ${ended.stderr.trim() || 'nothing said'}`);
    }
    throw new Error(`openbox ended before it took the screen, three times (${ends.join('; ')})`);
  }

  get driverBase() {
    return `http://127.0.0.1:${this.driverPort}`;
  }

  // Starts the program through WebDriver and waits for its page. Call again after app.close()
  // to restart it on the same HOME.
  async launch({ binary = process.env.NORRIVANE_AUTOMATION_BINARY, args = [] } = {}) {
    if (!binary) throw new Error('NORRIVANE_AUTOMATION_BINARY is not set');
    const session = await Session.create(this.driverBase, { binary, args });
    const app = new App(this, session, realpathSync(binary));
    await app.waitForPage();
    return app;
  }

  // Starts the automation build directly, not through WebDriver, with its inspector server on a
  // free port: WebDriver sessions attach to the running program, and attach again after its page
  // process has died (which ends a session). Answers {program: {child, output, exited}, attach},
  // where attach() ends the session it made before and answers an App on a new one once the
  // page is there. The program's exit code is the test's to see. `cwd` is the folder it is
  // started from (the test's own by default).
  async startAttachable({ binary = process.env.NORRIVANE_AUTOMATION_BINARY, env = {}, cwd } = {}) {
    if (!binary) throw new Error('NORRIVANE_AUTOMATION_BINARY is not set');
    const port = await freePort();
    const program = this.spawn(binary, [], { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` },
      { cwd });
    let last = null;
    const attach = async () => {
      // The driver keeps one session at a time, a session its page's death has ended included.
      await last?.session.delete().catch(() => {});
      const session = await waitFor('the program to take a WebDriver session', () =>
        Session.create(this.driverBase, { targetAddress: `127.0.0.1:${port}` }, 10000));
      last = new App(this, session, realpathSync(binary));
      await last.waitForPage();
      return last;
    };
    return { program, attach };
  }

  // Starts a program directly on this desktop (no WebDriver): {child, output, exited}.
  spawn(binary, args = [], extraEnv = {}, { cwd } = {}) {
    return startProcess(binary, args, { env: { ...this.env, ...extraEnv }, cwd });
  }

  // Runs a command on this desktop to its end: {code, stdout, stderr}.
  run(command, ...args) {
    return runCommand(command, args, { env: this.env });
  }

  async xdotool(...args) {
    const result = await this.run('xdotool', ...args);
    if (result.code !== 0) throw new Error(`xdotool ${args.join(' ')}: ${result.stderr.trim()}`);
    return result.stdout.trim();
  }

  async xprop(...args) {
    return (await this.run('xprop', ...args)).stdout;
  }

  // The whole screen as a PNG file.
  async screenshot(file) {
    const result = await this.run('import', '-window', 'root', file);
    if (result.code !== 0) throw new Error(`screenshot failed: ${result.stderr}`);
    return file;
  }

  // The visible top-level windows of a process.
  async windowsOf(pid) {
    const result = await this.run('xdotool', 'search', '--onlyvisible', '--pid', String(pid));
    return result.stdout.split('\n').map((line) => line.trim()).filter(Boolean);
  }

  // Ends every process this desktop started and removes its HOME.
  async stop({ keepHome = false } = {}) {
    await endRun(this.runId);
    if (!keepHome) rmSync(this.folders.root, { recursive: true, force: true });
  }
}

// The program in one WebDriver session.
export class App {
  constructor(desktop, session, binary) {
    this.desktop = desktop;
    this.session = session;
    this.binary = binary;
    this.pid = 0;
  }

  async waitForPage() {
    this.pid = await waitFor('the program process', () =>
      processesOfRun(this.desktop.runId).find((p) => p.exe === this.binary)?.pid);
    await waitFor('the page', () => this.session.execute(
      'return document.readyState === "complete" && typeof hostBridge === "object"'));
  }

  // One call through the real bridge: {value} when it resolves, {error: text} when it rejects.
  invoke(cmd, args) {
    return this.session.executeAsync(`
      const done = arguments[arguments.length - 1];
      const call = arguments.length > 2 ? hostBridge.core.invoke(arguments[0], arguments[1])
                                        : hostBridge.core.invoke(arguments[0]);
      call.then((value) => done({ value }), (error) => done({ error: String(error) }));
    `, ...(args === undefined ? [cmd] : [cmd, args]));
  }

  // The program's one visible window (X id).
  async window() {
    return waitFor('the window', async () => (await this.desktop.windowsOf(this.pid))[0]);
  }

  // The program and its web processes have ended.
  async waitForExit(timeoutMs = 20000) {
    const ours = (p) => p.exe === this.binary || p.pid === this.pid || /^WebKit(WebPro|NetworkPr|GPUPro)/.test(p.name);
    if (!(await waitUntilGone(this.desktop.runId, ours, timeoutMs)))
      throw new Error('the program did not end after its window was closed');
  }

  // Ends the WebDriver session: the view's close runs the program's close procedure to its end
  // before the driver kills the program.
  async close() {
    // The driver may report the window gone while the program is still closing it.
    await this.session.delete().catch(() => {});
    await this.waitForExit();
  }

  // Closes the window as a user does (the window manager's close, Alt+F4). Needs
  // Desktop.create({windowManager: true}).
  async closeWindow() {
    const window = await this.window();
    await this.desktop.xdotool('windowactivate', '--sync', window);
    await this.desktop.xdotool('key', '--clearmodifiers', 'alt+F4');
    await this.waitForExit();
    await this.session.delete().catch(() => {});
  }
}
