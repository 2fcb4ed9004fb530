// A recording stand-in for the host behind `hostBridge`. The page-side bridge (bridgeInitScript)
// forwards every core.invoke to FakeHost.handle through a Playwright binding, so the test owns
// every answer: an in-memory file system keyed by path, scripted dialog answers, injected
// failures and answers held back until the test releases them. Every call is logged.

import { createHash } from 'node:crypto';

import { withinStep } from './timeouts.mjs';

export const DOCUMENTS = '/home/tester/Documents';
export const APP_DATA = '/home/tester/.local/share/com.brennivox.norrivane';
export const MIRROR_PATH = `${DOCUMENTS}/passwords.json`;
export const CONFIG_PATH = `${APP_DATA}/config.json`;

const DIRECTORY_CODES = { 6: DOCUMENTS, 14: APP_DATA };

function parentOf(file) {
  return file.slice(0, file.lastIndexOf('/')) || '/';
}

export class FakeHost {
  constructor({ version = '1.2.0', appDataExists = true } = {}) {
    this.version = version;
    this.files = new Map();
    this.dirs = new Set(['/', '/home', '/home/tester', '/home/tester/.local', '/home/tester/.local/share', DOCUMENTS, '/tmp']);
    if (appDataExists) this.dirs.add(APP_DATA);
    this.calls = [];
    this.answers = { 'plugin:dialog|open': [], 'plugin:dialog|save': [] };
    this.failures = [];
    this.holds = [];
    this.gates = [];
    this.inFlight = 0;
    this.held = 0;
    this.idleWaiters = [];
    // What the host answers when the page asks whether its local storage reached the disk.
    this.storageOnDisk = true;
  }

  // --- what the test arranges -------------------------------------------------------------

  writeFile(file, text) {
    this.files.set(file, text);
    return this;
  }

  // The next open or save dialog answers `path` (null: the user cancelled).
  answerDialog(kind, path) {
    this.answers[`plugin:dialog|${kind}`].push(path);
    return this;
  }

  // Calls of `cmd` (for which `when(args)` holds) fail with the host error text `error`.
  fail(cmd, error, when = () => true, { times = Infinity } = {}) {
    this.failures.push({ cmd, error, when, times });
    return this;
  }

  // The next call of `cmd` (matching `when`) waits until the test calls release() on the gate.
  hold(cmd, when = () => true) {
    let release;
    let reached;
    const released = new Promise((resolve) => (release = resolve));
    const arrived = new Promise((resolve) => (reached = resolve));
    const gate = {
      cmd,
      when,
      released,
      reached,
      release,
      // The call reaching the gate; a call that never comes fails the step instead of hanging it.
      get arrived() {
        return withinStep(arrived, `a held call of ${cmd}`);
      },
    };
    this.holds.push(gate);
    this.gates.push(gate);
    return gate;
  }

  // Lets every held call go on, so nothing is left waiting when a test ends.
  releaseAll() {
    this.holds = [];
    this.gates.forEach((gate) => gate.release());
  }

  // --- what the test reads ----------------------------------------------------------------

  callsOf(cmd) {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  get alerts() {
    return this.callsOf('plugin:dialog|message').map((call) => call.args.message);
  }

  get writes() {
    return this.callsOf('plugin:fs|write_text_file').map((call) => call.args);
  }

  writesTo(file) {
    return this.writes.filter((write) => write.path === file).map((write) => write.data);
  }

  readFile(file) {
    return this.files.get(file);
  }

  // Resolves once no call is being answered (held calls aside).
  idle() {
    if (this.inFlight === 0) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  // --- the host ---------------------------------------------------------------------------

  async handle(cmd, rawArgs) {
    // As the host sees it: JSON, so members holding undefined are not there.
    const args = JSON.parse(JSON.stringify(rawArgs ?? {}));
    const call = { cmd, args };
    this.calls.push(call);
    this.inFlight++;
    try {
      const gateIndex = this.holds.findIndex((gate) => gate.cmd === cmd && gate.when(args));
      if (gateIndex >= 0) {
        const [gate] = this.holds.splice(gateIndex, 1);
        gate.reached(call);
        // A held call does not count as busy: the test decides when it goes on.
        this.held++;
        this.leave();
        try {
          await gate.released;
        } finally {
          this.held--;
          this.inFlight++;
        }
      }
      const failure = this.failures.find((f) => f.cmd === cmd && f.times > 0 && f.when(args));
      if (failure) {
        failure.times--;
        return { ok: false, error: failure.error };
      }
      return this.answer(cmd, args);
    } catch (error) {
      return { ok: false, error: String(error.message ?? error) };
    } finally {
      this.leave();
    }
  }

  leave() {
    this.inFlight--;
    if (this.inFlight === 0) this.idleWaiters.splice(0).forEach((resolve) => resolve());
  }

  // As the host checks `options.expectedSha256` right before it replaces a file: null, the file
  // must be missing; a digest, its text as read must have that SHA-256.
  expectationRefused({ path, options = {} }) {
    if (!('expectedSha256' in options)) return null;
    const text = this.files.get(path);
    const changed = `changed since read: ${path}`;
    if (options.expectedSha256 === null) return text === undefined ? null : `${changed} was made after it was read`;
    if (text === undefined) return `${changed} was removed after it was read`;
    const digest = createHash('sha256').update(text.replace(/^\uFEFF/, ''), 'utf8').digest('hex');
    return digest === options.expectedSha256 ? null : `${changed} no longer holds the text that was read`;
  }

  answer(cmd, args) {
    const ok = (value = null) => ({ ok: true, value });
    const error = (text) => ({ ok: false, error: text });
    switch (cmd) {
      case 'get_app_version':
        return ok(this.version);
      case 'plugin:path|resolve_directory':
        return DIRECTORY_CODES[args.directory] ? ok(DIRECTORY_CODES[args.directory]) : error('unknown path');
      case 'plugin:path|join':
        return ok(args.paths.join('/').replace(/\/+/g, '/'));
      case 'plugin:fs|exists':
        return ok(this.files.has(args.path) || this.dirs.has(args.path));
      case 'plugin:fs|mkdir':
        if (this.dirs.has(args.path) || this.files.has(args.path)) return error(`failed to create directory: File exists (os error 17): ${args.path}`);
        if (!this.dirs.has(parentOf(args.path))) return error(`failed to create directory: No such file or directory (os error 2): ${args.path}`);
        this.dirs.add(args.path);
        return ok();
      case 'plugin:fs|read_text_file': {
        if (!this.files.has(args.path)) return error(`failed to open file at path: ${args.path} with error: No such file or directory (os error 2)`);
        // The host decodes UTF-8 and drops a leading byte-order mark.
        return ok(this.files.get(args.path).replace(/^\uFEFF/, ''));
      }
      case 'plugin:fs|write_text_file': {
        if (!this.dirs.has(parentOf(args.path))) return error(`failed to open file at path: ${args.path} with error: No such file or directory (os error 2)`);
        const refused = this.expectationRefused(args);
        if (refused) return error(refused);
        this.files.set(args.path, args.data);
        return ok();
      }
      case 'plugin:dialog|open':
      case 'plugin:dialog|save': {
        const queue = this.answers[cmd];
        return ok(queue.length ? queue.shift() : null);
      }
      case 'plugin:dialog|message':
        return ok();
      case 'plugin:shell|open':
        return ok();
      case 'storage.settle':
        return ok(this.storageOnDisk);
      case 'plugin:dialog|confirm':
      case 'plugin:opener|open_url':
        return error(`Command ${cmd} not allowed by ACL`);
      default:
        return error(cmd.startsWith('plugin:') ? `Command ${cmd} not allowed by ACL` : `Command ${cmd} not found`);
    }
  }
}

// Runs in the page before its own scripts. Builds `hostBridge` on the binding `__fakeHost` the way
// the program's own bridge scripts build it (same commands, same argument objects, a rejection
// carrying the host's error text), and routes alert to the message box without waiting for it.
// `window.__pending` counts the host calls, clipboard writes and digests the page has started and
// not yet had answered; the page goes on from an answer in the same task, so once it is back at
// the held calls alone, the page has done all it will do without the test.
export function bridgeInitScript(options) {
  window.__pending = 0;
  const tracked = (promise) => {
    window.__pending++;
    return promise.finally(() => window.__pending--);
  };
  window.__opened = [];
  window.open = (...args) => {
    window.__opened.push(args);
    return null;
  };
  if (options.clipboard === 'refuse') {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
  }
  if (navigator.clipboard) {
    const writeText = navigator.clipboard.writeText.bind(navigator.clipboard);
    navigator.clipboard.writeText = (text) => tracked(writeText(text));
  }
  if (options.webCrypto === false) Object.defineProperty(globalThis.crypto, 'subtle', { value: undefined });
  // The page fingerprints what it mirrors between its host calls.
  if (globalThis.crypto?.subtle) {
    const digest = crypto.subtle.digest.bind(crypto.subtle);
    crypto.subtle.digest = (...args) => tracked(digest(...args));
  }
  if (!options.bridge) return;

  const invoke = async (cmd, args = {}) => {
    const reply = await tracked(window.__fakeHost(cmd, args));
    if (reply.ok) return reply.value;
    throw options.errorsAs === 'error' ? new Error(reply.error) : reply.error;
  };
  const messageArgs = (message, opts = {}) => ({ message: String(message), title: opts.title, kind: opts.kind });
  const bridge = {
    core: { invoke },
    path: {
      documentDir: () => invoke('plugin:path|resolve_directory', { directory: 6 }),
      appDataDir: () => invoke('plugin:path|resolve_directory', { directory: 14 }),
      join: (...paths) => invoke('plugin:path|join', { paths }),
    },
    fs: {
      readTextFile: (path, options = {}) => invoke('plugin:fs|read_text_file', { path, options }),
      writeTextFile: (path, data, options = {}) => invoke('plugin:fs|write_text_file', { path, data, options }),
      exists: (path, options = {}) => invoke('plugin:fs|exists', { path, options }),
      mkdir: (path, options = {}) => invoke('plugin:fs|mkdir', { path, options }),
    },
    dialog: {
      open: (options = {}) => invoke('plugin:dialog|open', { options }),
      save: (options = {}) => invoke('plugin:dialog|save', { options }),
      message: (message, opts) => invoke('plugin:dialog|message', messageArgs(message, opts)),
      confirm: (message, opts) => invoke('plugin:dialog|confirm', messageArgs(message, opts)),
    },
    shell: {
      open: (path, openWith) => invoke('plugin:shell|open', openWith === undefined ? { path } : { path, with: openWith }),
    },
    // The host's own check that local storage has reached its files, outside the service calls.
    storage: {
      settle: () => invoke('storage.settle'),
    },
  };
  Object.defineProperty(window, 'hostBridge', { value: bridge, configurable: false, writable: false });
  window.alert = (message) => {
    bridge.dialog.message(message === undefined ? '' : message).catch((error) => console.error(error));
  };
  window.confirm = (message) => bridge.dialog.confirm(message === undefined ? '' : message);
}
