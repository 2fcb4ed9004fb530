// Test artifacts (screenshots of the real window) under <build>/test-artifacts/, outside the
// repository. NORRIVANE_ARTIFACTS_DIR overrides the place; by default it sits beside the build's
// src/ folder that holds the program.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';

export function artifactsDir() {
  const dir = process.env.NORRIVANE_ARTIFACTS_DIR
    ?? resolve(dirname(process.env.NORRIVANE_AUTOMATION_BINARY ?? '.'), '..', 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// One X window as the screen shows it, saved as <artifacts>/<name>.png; answers the file.
export async function saveWindowScreenshot(desktop, window, name) {
  const file = join(artifactsDir(), `${name}.png`);
  const result = await desktop.run('import', '-window', window, file);
  if (result.code !== 0) throw new Error(`screenshot of window ${window} failed: ${result.stderr}`);
  return file;
}
