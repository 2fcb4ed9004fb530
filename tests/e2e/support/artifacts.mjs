// Test artifacts (screenshots of the real window) under <build>/test-artifacts/, outside the
// repository. NORRIVANE_ARTIFACTS_DIR overrides the place; by default it sits beside the build's
// src/ folder that holds the program.
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export function artifactsDir() {
  const dir = process.env.NORRIVANE_ARTIFACTS_DIR
    ?? resolve(dirname(process.env.NORRIVANE_AUTOMATION_BINARY ?? '.'), '..', 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

// Waits until the page has drawn two more frames, so what it changed last is on its way to the
// screen.
function nextFrames(app) {
  return app.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done(null)));
  `);
}

// One X window as the screen shows it, saved as <artifacts>/<name>.png; answers the file. The
// screen can lag behind the page by a few frames, so the window is captured until two captures
// in a row agree (animations that are still running keep it trying, up to a limit).
export async function saveWindowScreenshot(desktop, window, name, { app } = {}) {
  if (app) await nextFrames(app);
  const file = join(artifactsDir(), `${name}.png`);
  let previous = null;
  for (let attempt = 0; attempt < 10; attempt++) {
    const result = await desktop.run('import', '-window', window, file);
    if (result.code !== 0) throw new Error(`screenshot of window ${window} failed: ${result.stderr}`);
    const picture = readFileSync(file);
    if (previous && picture.equals(previous)) break;
    previous = picture;
    await sleep(250);
  }
  return file;
}
