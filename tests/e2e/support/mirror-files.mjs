// passwords.json in Documents and the backups beside it, and what the page says about them: its
// notices under the header and its toast. For the tests of how changes and the start-up check
// settle the stored list with passwords.json.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { processesOfRun } from './processes.mjs';
import { addEntry, toastText } from './account-page.mjs';
import { waitUntil } from './user.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const BACKUP_NAME = /^passwords\.json\.\d{8}-\d{6}(-\d+)?\.bak$/;

export const mirrorFile = (desktop) => join(desktop.folders.documents, 'passwords.json');
export const readMirror = (desktop) => readFileSync(mirrorFile(desktop), 'utf8');
// The program's own layout of passwords.json.
export const mirrorTextOf = (records) => JSON.stringify(records, null, 2);
export const modeOf = (file) => statSync(file).mode & 0o777;

// The backup files beside passwords.json, oldest name first: [{name, path, bytes, text, mode}].
export function backups(desktop) {
  const folder = desktop.folders.documents;
  return readdirSync(folder).filter((name) => BACKUP_NAME.test(name)).sort().map((name) => {
    const path = join(folder, name);
    const bytes = readFileSync(path);
    return { name, path, bytes, text: bytes.toString('utf8'), mode: modeOf(path) };
  });
}

// Adds an entry through the editor and waits until the page says it reached passwords.json: the
// toast of an earlier save is put away first.
export async function saveEntry(app, service) {
  await app.session.execute('document.getElementById("toast").classList.add("hidden"); return null;');
  await addEntry(app, { service, id: `${service}-id`, password: `${service}-pw` });
  await waitUntil(async () => (await toastText(app)) === '保存しました', `"保存しました" for ${service}`, 20000);
}

// The text of a notice while it shows, else null.
export function bannerText(app, id) {
  return app.session.execute(`
    const banner = document.getElementById(arguments[0]);
    return banner && !banner.classList.contains('hidden') && banner.getClientRects().length > 0
      ? banner.textContent : null;
  `, id);
}

// Every notice the page shows under its header (role alert or status, the toast aside):
// [{id, role, text}].
export function shownNotices(app) {
  return app.session.execute(`
    return [...document.querySelectorAll('#app [role="alert"], #app [role="status"]')]
      .filter((notice) => notice.id !== 'toast' && !notice.closest('#toast-container'))
      .filter((notice) => !notice.closest('.hidden') && notice.getClientRects().length > 0)
      .map((notice) => ({ id: notice.id, role: notice.getAttribute('role'), text: notice.textContent }));
  `);
}

// Waits for the notice `id` and answers its text.
export function waitForNotice(app, id, timeoutMs = 20000) {
  return waitUntil(() => bannerText(app, id), `#${id}`, timeoutMs);
}

// The WebDriver element of a control inside the card whose service name is `service`, found by
// name wherever the card stands now; null when no card has that name.
export async function cardControl(app, service, css) {
  const element = await app.session.execute(`
    const card = [...document.querySelectorAll('#list > .list-card')]
      .find((candidate) => candidate.querySelector('span.font-bold')?.textContent === arguments[0]);
    return card ? card.querySelector(arguments[1]) : null;
  `, service, css);
  return element ? element[ELEMENT] : null;
}

// Presses and lets go of one key, through WebDriver's own keyboard (the page listens on window).
export async function pressKey(app, key) {
  await app.session.command('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
}

export const ESCAPE = '\uE00C';

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

// The web view's network process, which holds its local storage: the program's one child of
// that name.
export function storageProcessOf(desktop, programPid) {
  const found = processesOfRun(desktop.runId)
    .filter((p) => p.name.startsWith('WebKitNetworkPr') && parentOf(p.pid) === programPid);
  if (found.length !== 1) throw new Error(`${found.length} network processes of the program, not one`);
  return found[0];
}
