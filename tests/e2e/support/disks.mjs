// Small disks for the tests of full disks: a tmpfs mounted on a folder, and a file that fills one
// to its last byte. Mounting needs root; a test skips itself where canMount() says no.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function canMount() {
  const probe = mkdtempSync(join(tmpdir(), 'norrivane-mount-probe-'));
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', probe]).status === 0;
  if (mounted) spawnSync('umount', [probe]);
  rmSync(probe, { recursive: true, force: true });
  return mounted;
}

// A tmpfs of `size` (for its owner alone) on `folder`; the test unmounts it with unmount().
export function mountSmallDisk(folder, size = '4m') {
  assert.equal(spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tmpfs', folder]).status, 0);
}

export function unmount(folder) {
  spawnSync('umount', ['-l', folder]);
}

// Fills the disk under `folder` to its last byte with one file; answers the file.
export function fillDisk(folder) {
  const file = join(folder, 'filler');
  const fd = openSync(file, 'w');
  const block = Buffer.alloc(64 * 1024);
  try {
    for (;;) writeSync(fd, block);
  } catch (error) {
    assert.equal(error.code, 'ENOSPC');
  } finally {
    closeSync(fd);
  }
  return file;
}
