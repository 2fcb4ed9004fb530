// The desktop's clipboard as another program reads it (xclip). The program that copied must
// still be running, since it owns the selection.
import { setTimeout as sleep } from 'node:timers/promises';

export async function readClipboard(desktop) {
  const result = await desktop.run('xclip', '-o', '-selection', 'clipboard');
  return result.code === 0 ? result.stdout : null;
}

// Waits until the clipboard holds `expected`; answers what it last held.
export async function waitForClipboard(desktop, expected, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  let held = null;
  while (Date.now() < deadline) {
    held = await readClipboard(desktop);
    if (held === expected) return held;
    await sleep(100);
  }
  return held;
}
