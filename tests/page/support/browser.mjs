// Debian's Chromium, headless, driven by playwright-core from the page's node_modules.
import path from 'node:path';
import { createRequire } from 'node:module';

import { SOURCE_DIR } from './page-folder.mjs';

const require = createRequire(path.join(SOURCE_DIR, 'page/node_modules/'));
const { chromium } = require('playwright-core');

export const CHROMIUM = process.env.NORRIVANE_CHROMIUM ?? '/usr/bin/chromium';
export const LAUNCH_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchBrowser() {
  // launch() gives the browser a fresh user-data folder of its own and removes it on close.
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: LAUNCH_FLAGS });
  return { browser, close: () => browser.close() };
}

