// The account keeper's own screens as a user works them: the editor, the cards, the settings,
// and what the page keeps (local storage) and shows (cards, toast).
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { click, textOf, typeInto, waitForPage, waitForShown, waitUntil } from './user.mjs';

export const PASSWORD_MASK = '••••••••';

export function storedAccounts(app) {
  return app.session.execute('return localStorage.getItem("accounts");');
}

// Service names of the cards, in grid order.
export function cardNames(app) {
  return app.session.execute(`
    return [...document.querySelectorAll('#list > .list-card')]
      .map((card) => card.querySelector('span.font-bold').textContent);
  `);
}

// The toast's text while it shows, else null.
export function toastText(app) {
  return app.session.execute(`
    const toast = document.getElementById('toast');
    return toast.classList.contains('hidden') ? null : toast.textContent;
  `);
}

// The notices the page shows under its header (role "alert": #mirrorProblem, #storeProblem, ...)
// as "id: text", [] while none shows.
export function shownNotices(app) {
  return app.session.execute(`
    return [...document.querySelectorAll('[role="alert"]')]
      .filter((notice) => !notice.classList.contains('hidden') && notice.getClientRects().length > 0)
      .map((notice) => notice.id + ': ' + notice.textContent);
  `);
}

// Types into the open editor; a line break in the memo is typed as the Enter key.
export async function fillEditor(app, { service, id, password, memo }) {
  await waitForShown(app, 'modal');
  if (service !== undefined) await typeInto(app, '#fService', service);
  if (id !== undefined) await typeInto(app, '#fId', id);
  if (password !== undefined) await typeInto(app, '#fPass', password);
  if (memo !== undefined) await typeInto(app, '#fMemo', memo.replaceAll('\n', '\uE007'));
}

export async function saveEditor(app) {
  await click(app, '#modal button[type="submit"]');
  await waitForShown(app, 'modal', false);
}

// "新規登録", the four fields, "保存".
export async function addEntry(app, entry) {
  await click(app, 'header button[onclick="openModal()"]');
  await fillEditor(app, entry);
  await saveEditor(app);
}

export async function openSettings(app) {
  await click(app, 'header button[onclick="openSettings()"]');
  await waitForShown(app, 'settingsModal');
}

// A click on the card's service name unfolds it; its detail fades in before it can be used.
export async function unfoldCard(app, index) {
  await click(app, `#card-${index} span.font-bold`);
  await waitForPage(app, `return getComputedStyle(document.getElementById('wrap-${index}')).opacity === '1'`,
    `card ${index} unfolded`);
}

export const revealButton = (index) => `#pass-text-${index} + div > button:first-child`;
export const passwordCopyButton = (index) => `#pass-text-${index} + div > button:last-child`;

// Unfolds a card and presses its eye button; answers the password it then shows.
export async function revealPassword(app, index) {
  await unfoldCard(app, index);
  await click(app, revealButton(index));
  await waitForPage(app, `return document.getElementById('pass-text-${index}').textContent !== '${PASSWORD_MASK}'`,
    `card ${index} password revealed`);
  return textOf(app, `pass-text-${index}`);
}

// The services of the records in passwords.json, in order ([] while there is none).
export function mirroredServices(desktop) {
  const file = join(desktop.folders.documents, 'passwords.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).map((record) => record.service) : [];
}

// Starts the program again and checks that every entry is in the list, in local storage and in
// passwords.json; answers the notice the page shows under its header, if any.
export async function restartAndFind(desktop, names) {
  const app = await desktop.launch();
  await waitUntil(async () => JSON.stringify(await cardNames(app)) === JSON.stringify(names), `the cards ${names.join(' ')}`, 20000);
  const stored = JSON.parse(await storedAccounts(app)).map((r) => r.service);
  assert.deepEqual(stored, names, 'in local storage');
  await waitUntil(() => JSON.stringify(mirroredServices(desktop)) === JSON.stringify(names), 'in passwords.json');
  const notice = await app.session.execute(`
    const banner = document.getElementById('mirrorNotice');
    return banner && !banner.classList.contains('hidden') ? banner.textContent : null;
  `);
  await app.close();
  return notice;
}

