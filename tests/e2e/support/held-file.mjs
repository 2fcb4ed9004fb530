// A file whose reads the test answers itself: a one-file FUSE file system, spoken over /dev/fuse
// from this process and mounted on the file's path, so that a program's read of the file can be
// seen and held until the test lets it go. (The host reads regular files only, so a FIFO cannot do
// this.) Mounting needs root and /dev/fuse; a test skips itself where canServeFiles() says no.
//
//   const served = await serveFile(path, text, { hold: true });  // or hold later: holdReads()
//   await served.heldRead();   // a program opened the file and waits for its bytes
//   await served.release();    // the path shows the real file again, then the read is answered
//                              // ({beforeAnswer}: a step in between, as another writer)
//   served.answered;           // the reads answered so far: [{offset, size, at}]
//   await served.stop();       // in t.after, before the folder is removed: unmounted
//
// The real file under the mount holds the same text, so a program that opens the path after the
// release reads what it read before. A rename onto the path fails while it is mounted. The answers
// come from this process's event loop: the test itself must not read the path while it is mounted.
import { spawnSync } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, openSync, read, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { runCommand } from './processes.mjs';

const OPCODE = {
  LOOKUP: 1, FORGET: 2, GETATTR: 3, OPEN: 14, READ: 15, RELEASE: 18, FLUSH: 25, INIT: 26,
  INTERRUPT: 36, DESTROY: 38, BATCH_FORGET: 42,
};
const NO_REPLY = new Set([OPCODE.FORGET, OPCODE.BATCH_FORGET, OPCODE.INTERRUPT]);
const ENOSYS = 38;
const ENOENT = 2;
const IN_HEADER = 40;
const OUT_HEADER = 16;
const MAX_WRITE = 128 * 1024;
const FOPEN_DIRECT_IO = 1;
const ROOT_MODE = 0o100600;

// The file system's end of /dev/fuse is the mount command's fd 3.
function mountArgs(path) {
  const options = `fd=3,rootmode=${ROOT_MODE.toString(8)},user_id=${process.getuid()},group_id=${process.getgid()}`;
  // -i: no mount.fuse helper, the kernel's own fuse file system.
  return ['-i', '-t', 'fuse', '-o', options, 'norrivane-e2e', path];
}

export function canServeFiles() {
  if (!existsSync('/dev/fuse') || process.getuid() !== 0) return false;
  const folder = mkdtempSync(join(tmpdir(), 'norrivane-fuse-probe-'));
  const file = join(folder, 'probe');
  writeFileSync(file, '');
  const fd = openSync('/dev/fuse', 'r+');
  try {
    // The kernel waits for no answer to mount; the connection ends with the unmount.
    const mounted = spawnSync('mount', mountArgs(file), { stdio: ['ignore', 'ignore', 'ignore', fd] }).status === 0;
    if (mounted) spawnSync('umount', ['-l', file]);
    return mounted;
  } finally {
    closeSync(fd);
    rmSync(folder, { recursive: true, force: true });
  }
}

function attrOut(size) {
  const body = Buffer.alloc(104);
  const now = BigInt(Math.floor(Date.now() / 1000));
  body.writeBigUInt64LE(0n, 0); // attr_valid: ask again every time
  const attr = 16;
  body.writeBigUInt64LE(1n, attr); // ino
  body.writeBigUInt64LE(BigInt(size), attr + 8);
  body.writeBigUInt64LE(BigInt(Math.ceil(size / 512)), attr + 16);
  for (const at of [24, 32, 40]) body.writeBigUInt64LE(now, attr + at);
  body.writeUInt32LE(ROOT_MODE, attr + 60);
  body.writeUInt32LE(1, attr + 64); // nlink
  body.writeUInt32LE(process.getuid(), attr + 68);
  body.writeUInt32LE(process.getgid(), attr + 72);
  body.writeUInt32LE(4096, attr + 80); // blksize
  return body;
}

function initOut(request) {
  const body = Buffer.alloc(64);
  body.writeUInt32LE(7, 0);
  body.writeUInt32LE(31, 4);
  body.writeUInt32LE(request.readUInt32LE(IN_HEADER + 8), 8); // max_readahead as offered
  body.writeUInt32LE(MAX_WRITE, 20);
  body.writeUInt32LE(1, 24); // time_gran
  return body;
}

// Serves `text` at `path` (written there first, as the real file under the mount). With `hold`,
// every read of the file's bytes waits until release().
export async function serveFile(path, text, { hold = false } = {}) {
  const bytes = Buffer.from(text);
  writeFileSync(path, bytes, { mode: 0o600 });
  const fd = openSync('/dev/fuse', 'r+');
  const mounted = await runCommand('mount', mountArgs(path), { stdio: ['ignore', 'pipe', 'pipe', fd] });
  if (mounted.code !== 0) {
    closeSync(fd);
    throw new Error(`cannot mount a file system on ${path}: ${mounted.stderr.trim()}`);
  }

  let holding = hold;
  let mountedNow = true;
  let held = [];
  let heldWaiters = [];
  const answered = []; // the reads answered: {offset, size, at}

  const reply = (unique, error, body = Buffer.alloc(0)) => {
    const header = Buffer.alloc(OUT_HEADER);
    header.writeUInt32LE(OUT_HEADER + body.length, 0);
    header.writeInt32LE(-error, 4);
    header.writeBigUInt64LE(unique, 8);
    try {
      writeSync(fd, Buffer.concat([header, body]));
    } catch {} // the request was interrupted or the connection has ended
  };
  const answerRead = ({ unique, offset, size }) => {
    answered.push({ offset, size, at: Date.now() });
    reply(unique, 0, bytes.subarray(Math.min(offset, bytes.length), Math.min(offset + size, bytes.length)));
  };

  const handle = (request) => {
    const opcode = request.readUInt32LE(4);
    const unique = request.readBigUInt64LE(8);
    switch (opcode) {
      case OPCODE.INIT: return reply(unique, 0, initOut(request));
      case OPCODE.GETATTR: return reply(unique, 0, attrOut(bytes.length));
      case OPCODE.LOOKUP: return reply(unique, ENOENT);
      case OPCODE.OPEN: {
        const body = Buffer.alloc(16);
        body.writeBigUInt64LE(1n, 0);
        body.writeUInt32LE(FOPEN_DIRECT_IO, 8);
        return reply(unique, 0, body);
      }
      case OPCODE.READ: {
        const offset = Number(request.readBigUInt64LE(IN_HEADER + 8));
        const size = request.readUInt32LE(IN_HEADER + 16);
        const read = { unique, offset, size, arrived: Date.now() };
        if (!holding || offset > 0) return answerRead(read);
        held.push(read);
        for (const waiter of heldWaiters) waiter(read);
        heldWaiters = [];
        return undefined;
      }
      case OPCODE.RELEASE:
      case OPCODE.FLUSH: return reply(unique, 0);
      default: return NO_REPLY.has(opcode) ? undefined : reply(unique, ENOSYS);
    }
  };

  // Requests are read one at a time in the thread pool; the read fails once the connection ends.
  const buffer = Buffer.alloc(MAX_WRITE + 64 * 1024);
  const ended = new Promise((resolve) => {
    const next = () => read(fd, buffer, 0, buffer.length, null, (error, length) => {
      if (error?.code === 'EINTR' || error?.code === 'EAGAIN') {
        next();
        return;
      }
      if (error) {
        resolve(error.code);
        return;
      }
      handle(Buffer.from(buffer.subarray(0, length)));
      next();
    });
    next();
  });

  const unmount = async () => {
    if (!mountedNow) return;
    mountedNow = false;
    await runCommand('umount', ['-l', path]);
  };

  return {
    answered,
    // Resolves once a read of the file's first bytes is held; rejects after `timeoutMs`.
    heldRead(timeoutMs = 20000) {
      if (held.length > 0) return Promise.resolve(held[0]);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no read of ${path} within ${timeoutMs} ms`)), timeoutMs);
        heldWaiters.push((read) => {
          clearTimeout(timer);
          resolve(read);
        });
      });
    },
    // From now on, reads of the file's first bytes wait for release().
    holdReads() {
      holding = true;
    },
    // The path shows the real file again; then the held reads get their bytes. `beforeAnswer`
    // runs in between: what it does to the path (a rename onto it) lands after the reads, as the
    // reader sees it. Answers how long the first of them was held (ms).
    async release({ beforeAnswer } = {}) {
      holding = false;
      await unmount();
      beforeAnswer?.();
      const heldFor = held.length > 0 ? Date.now() - held[0].arrived : 0;
      for (const read of held) answerRead(read);
      held = [];
      return heldFor;
    },
    async stop() {
      holding = false;
      await unmount();
      for (const read of held) answerRead(read);
      held = [];
      // The connection ends once no process has the file open any more.
      ended.then(() => closeSync(fd));
    },
  };
}
