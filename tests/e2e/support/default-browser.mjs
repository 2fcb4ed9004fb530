// A default web browser for a test desktop: an application registered in the desktop's own HOME
// through the XDG settings (a .desktop file under $XDG_DATA_HOME/applications and the defaults
// in $XDG_CONFIG_HOME/mimeapps.list) whose only job is to write each address it is given to a
// log file. Register it before the program starts.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const DESKTOP_FILE = 'norrivane-e2e-browser.desktop';
const SCHEMES = ['https', 'http'];

export function registerDefaultBrowser(desktop) {
  const { dataHome, configHome, root } = desktop.folders;
  const log = join(root, 'default-browser.log');
  const applications = join(dataHome, 'applications');
  mkdirSync(applications, { recursive: true });
  // %u is the address; the shell writes it as one line. "%%" is a literal "%" in Exec.
  writeFileSync(join(applications, DESKTOP_FILE), [
    '[Desktop Entry]',
    'Type=Application',
    'Name=Test Browser',
    `Exec=sh -c 'printf "%%s\\\\n" "$1" >> "${log}"' browser %u`,
    `MimeType=${SCHEMES.map((scheme) => `x-scheme-handler/${scheme};`).join('')}`,
    'NoDisplay=true',
    '',
  ].join('\n'));
  writeFileSync(join(configHome, 'mimeapps.list'), [
    '[Default Applications]',
    ...SCHEMES.map((scheme) => `x-scheme-handler/${scheme}=${DESKTOP_FILE}`),
    '',
  ].join('\n'));

  const opened = () => (existsSync(log)
    ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  return {
    log,
    opened,
    // Waits until the browser has been given `count` addresses; answers all it was given.
    async waitForOpened(count = 1, timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        if (opened().length >= count) return opened();
        await sleep(100);
      }
      throw new Error(`the default browser was given ${opened().length} addresses, not ${count}`);
    },
  };
}
