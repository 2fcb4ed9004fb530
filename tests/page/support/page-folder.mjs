// Finds the page folder the tests serve: the build's page-dist when it is there, otherwise a
// folder put together from the page sources and the two libraries, as the build would.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SOURCE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const DEFAULT_SCRAMBLE_KEY = 'KvRtMnPqLsWxYzB';

let assembled = null;

export function pageFolder() {
  const built = process.env.NORRIVANE_PAGE_DIST;
  if (built && fs.existsSync(path.join(built, 'index.html')) && fs.existsSync(path.join(built, 'main.js'))) {
    return built;
  }
  if (!assembled) assembled = assembleFromSources();
  return assembled;
}

function assembleFromSources() {
  const page = path.join(SOURCE_DIR, 'page');
  const modules = path.join(page, 'node_modules');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'norrivane-page-'));
  fs.copyFileSync(path.join(page, 'index.html'), path.join(folder, 'index.html'));
  const main = fs.readFileSync(path.join(page, 'main.js'), 'utf8');
  fs.writeFileSync(path.join(folder, 'main.js'), main.replaceAll('@NORRIVANE_SCRAMBLE_KEY@', DEFAULT_SCRAMBLE_KEY));
  fs.copyFileSync(path.join(modules, 'lucide/dist/umd/lucide.js'), path.join(folder, 'lucide-offline.js'));
  fs.copyFileSync(path.join(modules, '@tailwindcss/browser/dist/index.global.js'), path.join(folder, 'tailwind-offline.js'));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The key the served page scrambles with, read from its module script.
export function scrambleKey(folder = pageFolder()) {
  const main = fs.readFileSync(path.join(folder, 'main.js'), 'utf8');
  const found = main.match(/ENCRYPTION_KEY\s*=\s*["'`]([A-Za-z]{15})["'`]/);
  return found ? found[1] : DEFAULT_SCRAMBLE_KEY;
}
