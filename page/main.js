// Norrivane's page: the account list, its cards, the editor, drag reordering, the settings with
// the theme, CSV export and import, and the information views.
//
// The list lives in local storage and every change also writes it whole to passwords.json in
// Documents. Local storage reaches the disk late and can lose writes behind the page, so the page
// keeps the text it stored last and builds every change on that, one change at a time, each after
// settling the list with passwords.json (see "Changes"). The host is reached through
// window.hostBridge, looked up when each operation runs, so the page also works in a plain browser.

// The build writes its scramble key setting here. It is obfuscation, not encryption.
const ENCRYPTION_KEY = "@NORRIVANE_SCRAMBLE_KEY@";

const STORAGE_KEY = 'accounts';
// Beside the list: the fingerprint of the passwords.json text the list was built on, while that
// file is behind the list.
const MIRROR_DIGEST_KEY = 'accountsMirrorDigest';
const MIRROR_FILE_NAME = 'passwords.json';
const CONFIG_FILE_NAME = 'config.json';
const PASSWORD_MASK = '••••••••';
const TOAST_DURATION_MS = 2000;
const CSV_FILTERS = [{ name: 'CSV', extensions: ['csv'] }];
const CSV_HEADER = '"サービス名","ID","パスワード","メモ"';
const RECORD_MEMBERS = ['service', 'id', 'pass', 'memo'];
const CARD_CLASSES = 'fade-in block w-full p-2 rounded-2xl transition-all duration-300 shadow-sm list-card';
const CARD_ID_PREFIXES = ['wrap-', 'body-', 'arrow-', 'pass-text-', 'pass-icon-'];

const lowercase = 'abcdefghijklmnopqrstuvwxyz';
const numbers = '0123456789';
const uppercase = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const symbols = '!@#$%^&*()_+-=[]{}|;:,.<>?';
const minLength = 8;
const maxLength = 12;

// Page state. Nothing here is stored.
const visiblePasswords = new Set(); // the records whose password is shown, by lineage (see the cards)
// What the cards show, in order: the stored list with the changes still waiting applied. Card
// controls act on these records; a change carries the one it was made on.
let shownRecords = [];
let editingIndex = null;
let editingTarget = null; // the record open in the editor: {index, record, shown}
let editorSaving = false;
let deletingIndex = null;
let deletingTarget = null; // the record the confirmation names: {index, record, shown, running}
let isDragging = false;
let drag = null;
let appConfig = { theme: 'dark' };
let CONFIG_FILE_PATH = '';

// ---------------------------------------------------------------------------------------------
// Small DOM helpers

function makeElement(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function makeIcon(name, style, className) {
  const icon = makeElement('i', className);
  icon.setAttribute('data-lucide', name);
  if (style) icon.setAttribute('style', style);
  return icon;
}

// Draws the icons inside `root` only: an icon outside it, drawn before, stays as it is.
function drawIcons(root = document) {
  if (window.lucide) window.lucide.createIcons({ root });
}

function byId(id) {
  return document.getElementById(id);
}

function showToast(message) {
  const toast = byId('toast');
  if (!toast) return;
  toast.textContent = message;
  toast.classList.remove('hidden');
  if (window.toastTimer) clearTimeout(window.toastTimer);
  window.toastTimer = setTimeout(() => {
    toast.classList.add('hidden');
    window.toastTimer = null;
  }, TOAST_DURATION_MS);
}

// A notice under the header, one element per kind of notice; the user can close it. Problems are
// red and announced at once; information is blue and announced politely.
function showBanner(id, text, { tone = 'problem' } = {}) {
  let banner = byId(id);
  if (!banner) {
    banner = makeElement('div', 'flex-none flex items-start gap-3 px-6 py-3 text-sm font-semibold');
    banner.id = id;
    banner.style.color = '#fff';
    const close = makeElement('button', 'flex-none p-1 rounded opacity-80 hover:opacity-100');
    close.type = 'button';
    close.title = '閉じる';
    close.setAttribute('aria-label', '閉じる');
    close.append(makeIcon('x', 'width: 16px; height: 16px;'));
    close.addEventListener('click', () => hideBanner(id));
    banner.append(makeElement('p', 'flex-1 min-w-0'), close);
    const header = document.querySelector('#app > header');
    if (header) header.after(banner);
    else document.body.prepend(banner);
    drawIcons(close);
  }
  banner.setAttribute('role', tone === 'problem' ? 'alert' : 'status');
  banner.style.background = tone === 'problem' ? 'var(--theme-danger)' : 'var(--theme-info)';
  banner.firstElementChild.textContent = text;
  banner.classList.remove('hidden');
}

function hideBanner(id) {
  byId(id)?.classList.add('hidden');
}

// The text an alert shows for a failure: host errors arrive as their own text (a string, or a
// plain Error carrying it); errors of the page show their kind and message.
function errorText(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error && error.name === 'Error') return error.message;
  return String(error);
}

// ---------------------------------------------------------------------------------------------
// Account store
//
// The page keeps the text it stored under `accounts` last (or found there at load), and the
// fingerprint stored beside it: local storage can lose its latest writes behind the page (see
// "Changes"), so what it answers later is only compared with this, never built on.

let storedText = null;
// The SHA-256 of the passwords.json text that is the list's own: the one the page last wrote from
// the list, or found holding the list, or kept in a backup before replacing it. A passwords.json
// holding it is the same as the list or behind it. Read from what an earlier release left:
//   null (no key, a release before fingerprints): none known, the list stands;
//   [] (an empty text): passwords.json was written from the list, fingerprint unknown;
//   several: the texts the list was built on, each the list's own.
let storedMirrorDigests = null;

class StoredListError extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = 'StoredListError';
  }
}

function isAccountRecord(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return false;
  return RECORD_MEMBERS.every((member) => value[member] === undefined || typeof value[member] === 'string');
}

function isAccountList(value) {
  return Array.isArray(value) && value.every(isAccountRecord);
}

function memberText(record, member) {
  return record[member] ?? '';
}

// A record as the page makes them: the four members, in order.
function normalRecord(record) {
  return Object.fromEntries(RECORD_MEMBERS.map((member) => [member, memberText(record, member)]));
}

function sameRecord(a, b) {
  return RECORD_MEMBERS.every((member) => memberText(a, member) === memberText(b, member));
}

// Two lists hold the same records in the same order, whatever their texts look like.
function sameList(a, b) {
  return a === b || (a.length === b.length && a.every((record, index) => sameRecord(record, b[index])));
}

// The list a stored text holds, or null when it holds none.
function parseAccountList(text) {
  try {
    const list = JSON.parse(text || '[]');
    return isAccountList(list) ? list : null;
  } catch {
    return null;
  }
}

function loadStoredList() {
  storedText = localStorage.getItem(STORAGE_KEY);
  const digests = localStorage.getItem(MIRROR_DIGEST_KEY);
  storedMirrorDigests = digests === null ? null : parseDigests(digests);
}

function digestsText(digests) {
  return digests === null ? null : digests.join(' ');
}

function parseDigests(text) {
  return text.split(/\s+/).filter((digest) => /^[0-9a-f]{64}$/.test(digest));
}

// The list the page stored last. A value that is not a list of records is never repaired here:
// the read fails, so no operation can overwrite it, and the user is told.
// The stored text parsed, once for each text: a change, its check and the redraw after it all read
// it. Frozen, since every reader shares it: a change builds a new list.
let parsedStored = { text: undefined, list: null };

function parseStoredList() {
  if (parsedStored.text !== storedText) {
    const list = parseAccountList(storedText);
    parsedStored = { text: storedText, list: list && Object.freeze(list) };
  }
  return parsedStored.list;
}

function readList() {
  const list = parseStoredList();
  if (!list) {
    const error = new StoredListError('stored account list is not a list of account records');
    console.error('保存されたアカウント一覧を読み込めません。データは変更せずに残しています:', error);
    showBanner(
      'storedListProblem',
      '保存されているアカウント一覧の形式が正しくないため、読み込めません。データは書き換えずにそのまま残しています。',
    );
    throw error;
  }
  hideBanner('storedListProblem');
  return list;
}

// Stores the list. Throws when the web view refuses (its storage full).
function storeList(records) {
  const text = JSON.stringify(records);
  localStorage.setItem(STORAGE_KEY, text);
  storedText = text;
  parsedStored = { text, list: Object.freeze(records) };
}

// Stores the fingerprint of the passwords.json text that is now the list's own. Always after the
// list it belongs to: local storage loses its latest writes, never earlier ones, so a fingerprint
// on disk never stands beside an older list, which it would let replace passwords.json.
function storeMirrorDigest(digest) {
  if (storedMirrorDigests?.length === 1 && storedMirrorDigests[0] === digest) return;
  try {
    localStorage.setItem(MIRROR_DIGEST_KEY, digest);
    storedMirrorDigests = [digest];
  } catch (error) {
    console.warn('passwords.json の記録を保存できません:', error);
  }
}

// What is stored now, to put back should a change not reach the disk.
function storedState() {
  return { text: storedText, list: parsedStored.text === storedText ? parsedStored.list : null, mirrorDigests: storedMirrorDigests };
}

// Puts back a stored state: the list first, then its fingerprint.
function restoreStoredList({ text, list = null, mirrorDigests }) {
  try {
    if (text === null) localStorage.removeItem(STORAGE_KEY);
    else localStorage.setItem(STORAGE_KEY, text);
    if (mirrorDigests === null) localStorage.removeItem(MIRROR_DIGEST_KEY);
    else localStorage.setItem(MIRROR_DIGEST_KEY, digestsText(mirrorDigests));
  } catch (error) {
    console.error('アカウント一覧を元に戻せません:', error);
  }
  storedText = text;
  storedMirrorDigests = mirrorDigests;
  // The same records as before, not copies: what follows them (a revealed password) stays on them.
  if (list) parsedStored = { text, list };
}

// Local storage no longer holds what the page stored: the web view lost writes. What the page
// stored is put back, since it is what the user was shown and told.
function putBackLostWrites() {
  const listKept = localStorage.getItem(STORAGE_KEY) === storedText;
  if (listKept && localStorage.getItem(MIRROR_DIGEST_KEY) === digestsText(storedMirrorDigests)) return;
  console.warn('ローカルストレージが直前の書き込みを失っていたため、表示中の一覧を書き戻します。');
  restoreStoredList(storedState());
}

// ---------------------------------------------------------------------------------------------
// Password scrambling: XOR with the key by position, then Base64. Only U+0000 to U+00FF fit.

function encryptPassword(password) {
  const bytes = [];
  for (let i = 0; i < password.length; i++) {
    const unit = password.charCodeAt(i);
    if (unit > 0xff) {
      throw new RangeError(`password character U+${unit.toString(16).toUpperCase().padStart(4, '0')} cannot be scrambled`);
    }
    bytes.push(String.fromCharCode(unit ^ ENCRYPTION_KEY.charCodeAt(i % ENCRYPTION_KEY.length)));
  }
  return btoa(bytes.join(''));
}

// atob is the forgiving Base64 decoding; a text it refuses is handed back as it stands.
function decryptPassword(encrypted) {
  let bytes;
  try {
    bytes = atob(encrypted);
  } catch {
    return encrypted;
  }
  const units = [];
  for (let i = 0; i < bytes.length; i++) {
    units.push(String.fromCharCode(bytes.charCodeAt(i) ^ ENCRYPTION_KEY.charCodeAt(i % ENCRYPTION_KEY.length)));
  }
  return units.join('');
}

// ---------------------------------------------------------------------------------------------
// Changes, and the list settled with passwords.json
//
// Local storage reaches the disk late and can lose writes (a full disk, a damaged database, the
// program ended at once, the web view's storage process dying while the page runs), while
// passwords.json is written and flushed by the host before "保存しました" shows. So every change
// (editor save, delete, drag release, import) takes its turn in one queue, the start-up check
// first, and in its turn:
//   1. reads passwords.json and works out how the list is settled with it (below), keeping a
//      losing side in a backup file first;
//   2. then, in one task with no wait: puts back what local storage lost, takes the settled list,
//      builds the change on it and stores it;
//   3. writes passwords.json, only while it still holds what step 1 read (else the change is
//      undone and takes its turn again from step 1, on what the file holds now), or else waits
//      until local storage is on disk (or undoes the change);
//   4. tells the user what came of it, in one place.
// A change carries the record(s) the user acted on and the list the cards showed then. While the
// list is still that one, positions hold; otherwise the change finds its records in the list as
// it is, and when they are gone it changes nothing and says so. While changes wait their turn,
// the cards show the list as they will leave it.
//
// Settling: the list wins, or passwords.json does and the list is taken from it.
//   - both hold the same records, whatever the file's layout: nothing to do;
//   - passwords.json missing, or empty (white space only): the list (the change writes it);
//   - passwords.json holds the list's own text (see storedMirrorDigests), which is the list or
//     behind it (a write failed, or could not be checked): the list, and passwords.json is
//     brought up to date;
//   - passwords.json unreadable (not a list of records): the list;
//   - the stored list unreadable: passwords.json;
//   - the stored list empty: passwords.json;
//   - no fingerprint beside the list (a release that kept none): the list;
//   - otherwise passwords.json holds another list (changed on another computer or by hand, a
//     backup put back, or written by a run whose last changes local storage lost): passwords.json.
// A losing side that holds a record the winner lacks is first kept in a new backup file beside
// passwords.json, and the notice names it. When it cannot be kept nothing is replaced:
// passwords.json is not written, and while passwords.json is the winner no change is made.

const CHECK_PROBLEM = 'mirrorCheckProblem';
const NOT_ON_DISK_TEXT =
  'アカウント一覧をディスクに書き込めなかったため、変更は保存されていません。保存先の空き容量と書き込み権限を確認してください。';
const STORAGE_FULL_TEXT = '保存領域がいっぱいのため、変更は保存されていません。';
const NOT_SETTLED_TEXT = 'アカウント一覧を passwords.json と照合できないため、変更は保存されていません。';
// A change whose write of passwords.json finds it changed since its check takes its turn again, so
// many times at most; then the write counts as failed.
const MIRROR_WRITE_TRIES = 3;
const RECORD_GONE_TEXT =
  '操作した項目は passwords.json から読み込んだ一覧で変更または削除されていたため、何も変更していません。一覧を表示し直しました。';

// A change that was not made, or undone: its message says why. (Its name stays 'Error', so an
// alert shows the message alone.)
class UnsavedChangeError extends Error {}

// The first turn waits for the start-up check to open the queue.
let openChanges;
let changeQueue = new Promise((resolve) => (openChanges = resolve));
// Changes queued and not yet stored, in order: the cards show the list with them applied.
const waitingChanges = [];

// Queues a change, an object with
//   apply(records)  the new list built on `records`, or null when its records are gone (a change
//                   without it only settles the list: the start-up check, an export);
//   redraws         its caller draws the cards once it is done;
//   reportsItself   its caller tells of a failure (in an alert) instead of a notice.
// Resolves with {records, refused} once done; rejects, after telling why, when nothing changed.
function queueChange(change) {
  if (change.apply) waitingChanges.push(change);
  const turn = changeQueue.then(() => runChange(change));
  changeQueue = turn.catch(() => {});
  // The host's window waits for tracked work before it closes: a change waiting for its turn is
  // not cut off by a close.
  window.hostBridge?.core?.track?.(changeQueue);
  return turn;
}

function leaveWaiting(change) {
  const at = waitingChanges.indexOf(change);
  if (at >= 0) waitingChanges.splice(at, 1);
}

// The stored list with the waiting changes applied: what the cards show.
function projectedList() {
  return waitingChanges.reduce((records, change) => change.apply(records) ?? records, readList());
}

async function runChange(change) {
  const bridge = window.hostBridge;
  const outcome = { change, checks: [] };
  try {
    for (let tries = 1; ; tries++) {
      // The waits before the change: passwords.json read, a losing side kept.
      const check = bridge ? await checkWithMirror(bridge) : null;
      if (check) outcome.checks.push(check);
      // One task from here to the store.
      putBackLostWrites();
      const settled = takeSettledList(check);
      if (check?.digest) storeMirrorDigest(check.digest);
      const built = change.apply ? change.apply(settled) : settled;
      leaveWaiting(change);
      outcome.refused = built === null;
      outcome.stored = false;
      if (change.apply && built) {
        outcome.previous = storedState();
        storeList(built);
        outcome.stored = true;
      }
      const records = built ?? settled;
      // The waits after: passwords.json written, or else local storage on disk.
      outcome.mirror = undefined;
      if (bridge && check.mirrorWritable && (outcome.stored || check.rewrite)) {
        const expected = check.mirror.missing ? null : check.mirror.digest;
        outcome.mirror = outcome.stored ? await saveToDocuments(records, expected) : await writeMirror(bridge, mirrorText(records), expected);
        if (outcome.mirror.changed && tries < MIRROR_WRITE_TRIES) {
          // Another writer came between the check and the write: nothing was written. The change
          // is made again on what passwords.json holds now, once that is settled with the list.
          if (outcome.stored) {
            restoreStoredList(outcome.previous);
            waitingChanges.unshift(change);
          }
          continue;
        }
        const written = outcome.mirror.path ? await outcome.mirror.digest : null;
        if (written) storeMirrorDigest(written);
      }
      if (outcome.stored && !outcome.mirror?.path && !(await storedListIsOnDisk())) {
        restoreStoredList(outcome.previous);
        throw new UnsavedChangeError(NOT_ON_DISK_TEXT);
      }
      return { records, refused: outcome.refused };
    }
  } catch (error) {
    outcome.error = error;
    throw error;
  } finally {
    leaveWaiting(change);
    // Writes lost while the turn waited for the host are put back at once, not at the next turn.
    putBackLostWrites();
    tell(outcome);
  }
}

// passwords.json as it is now: {missing}, {error}, or {text, digest, records}, records null when
// the text holds no list of records.
async function readMirror(bridge) {
  try {
    const filePath = await mirrorFilePath(bridge);
    if (!(await bridge.fs.exists(filePath))) return { missing: true };
    const text = await bridge.fs.readTextFile(filePath);
    const records = text.trim() === '' ? null : parseAccountList(text);
    // Without its fingerprint the text cannot be told from the list's own: the check fails.
    return { text, digest: await sha256Hex(text), records: records && records.map(normalRecord) };
  } catch (error) {
    console.error('passwords.json と照合できません:', error);
    return { error };
  }
}

// Reads passwords.json and works out which side stands; a side that loses is kept in a backup
// first. Only waits: changes nothing of the list.
async function checkWithMirror(bridge) {
  const mirror = await readMirror(bridge);
  const check = { mirror, ...settlement(parseStoredList(), mirror) };
  if (check.keep !== undefined) check.backup = await keepBackup(bridge, check.keep);
  check.kept = check.backup === undefined || Boolean(check.backup.path);
  check.mirrorWritable = !mirror.error && check.winner !== null && check.kept;
  // passwords.json's text becomes the list's own when it holds the list (the same, or taken from
  // it), or once it is in a backup: a later change may replace it without keeping it again.
  if (check.kept && (check.same || check.winner === 'mirror' || check.backup?.path)) check.digest = mirror.digest;
  return check;
}

// Which side stands, `own` being the stored list (null when unreadable): {winner: 'list' |
// 'mirror' | null, same, rewrite, keep: the text to back up, notice}.
function settlement(own, mirror) {
  if (mirror.error) return { winner: own ? 'list' : null };
  if (mirror.missing) return { winner: 'list' };
  const blank = mirror.text.trim() === '';
  if (!own && (blank || !mirror.records)) return { winner: null, notice: 'neitherReadable' };
  if (blank) return { winner: 'list', rewrite: true };
  if (own && mirror.records && sameList(own, mirror.records)) return { winner: 'list', same: true };
  if (own && storedMirrorDigests?.includes(mirror.digest)) return { winner: 'list', rewrite: true };
  if (!mirror.records) return { winner: 'list', rewrite: true, keep: mirror.text, notice: 'mirrorUnreadable' };
  if (!own) return { winner: 'mirror', keep: storedText, notice: 'listDamaged' };
  if (own.length === 0) return { winner: 'mirror', notice: 'listEmpty' };
  // A side whose records all stand in the winner holds nothing new: it is not kept.
  if (storedMirrorDigests === null) {
    if (holdsAll(own, mirror.records)) return { winner: 'list', rewrite: true };
    return { winner: 'list', rewrite: true, keep: mirror.text, notice: 'mirrorDiffers' };
  }
  if (holdsAll(mirror.records, own)) return { winner: 'mirror', notice: 'mirrorHoldsList' };
  return { winner: 'mirror', keep: mirrorText(own), notice: 'listNotMirrored' };
}

// Every record of `part` stands in `whole`, each equal record matched once, in any order.
function holdsAll(whole, part) {
  const counts = new Map();
  for (const record of whole) counts.set(recordKey(record), (counts.get(recordKey(record)) ?? 0) + 1);
  return part.every((record) => {
    const left = counts.get(recordKey(record)) ?? 0;
    counts.set(recordKey(record), left - 1);
    return left > 0;
  });
}

// The list a change is made on, as its check settled it; passwords.json's list is stored here when
// it won. Throws when the list cannot be used.
function takeSettledList(check) {
  if (!check || check.winner === 'list') return readList();
  if (check.winner === null || !check.kept) throw new UnsavedChangeError(NOT_SETTLED_TEXT);
  continueLineages(check.mirror.records, parseStoredList());
  try {
    storeList(check.mirror.records);
  } catch (error) {
    console.error('passwords.json から復元できません:', error);
    check.storeError = error;
    throw new UnsavedChangeError(NOT_SETTLED_TEXT);
  }
  return check.mirror.records;
}

// ---------------------------------------------------------------------------------------------
// What the user is told of a turn, once everything is known: one notice for what the check did
// (or could not do), one for what came of the change.

function tell({ change, checks, refused, stored, mirror, error }) {
  for (const check of checks) tellCheck(check, mirror);
  if (change.apply) tellChange(change, { refused, stored, mirror, error, check: checks.at(-1) });
  // The cards show the list as it stands now, unless the caller draws them anyway.
  const done = stored && change.redraws;
  if (!done && !sameShown()) showStoredList();
}

function sameShown() {
  try {
    return sameList(shownRecords, projectedList());
  } catch {
    return true; // an unreadable list is reported, and its cards are left as they are
  }
}

function tellCheck(check, mirror) {
  if (check.mirror.error) {
    showBanner(
      CHECK_PROBLEM,
      `passwords.json を読み取れないため、アカウント一覧と照合できません（${errorText(check.mirror.error)}）。照合できるまで passwords.json には書き込みません。`,
    );
    return;
  }
  const problem = checkProblemText(check);
  if (problem) {
    showBanner(CHECK_PROBLEM, problem);
    return;
  }
  hideBanner(CHECK_PROBLEM);
  if (check.notice) {
    const information = check.notice === 'listEmpty' || check.notice === 'mirrorHoldsList';
    showBanner('mirrorNotice', checkNoticeText(check, Boolean(mirror?.path)), { tone: information ? 'information' : 'problem' });
  }
}

function checkProblemText({ winner, notice, backup, storeError }) {
  if (winner === null) {
    return 'passwords.json も保存されているアカウント一覧も読み取れないため、照合できません。どちらも書き換えずに残しています。';
  }
  if (backup?.error && winner === 'list') {
    const what = notice === 'mirrorUnreadable' ? 'passwords.json を読み取れなかった' : 'passwords.json が保存されているアカウント一覧と異なっていた';
    return `${what}ため書き直すところですが、今の内容を控えとして書き込めません（${backup.error}）。passwords.json はそのままにしています。`;
  }
  if (backup?.error) {
    return `passwords.json から一覧を読み込むところですが、今の一覧を控えとして書き込めません（${backup.error}）。一覧はそのままにしています。Documents フォルダの空き容量と書き込み権限を確認してください。それまで変更は保存できません。`;
  }
  if (storeError) {
    return `passwords.json から一覧を読み込めません（${errorText(storeError)}）。一覧はそのままにしています。それまで変更は保存できません。`;
  }
  return null;
}

function checkNoticeText({ notice, backup }, rewritten) {
  const at = backup?.path;
  switch (notice) {
    case 'mirrorUnreadable':
      return rewritten
        ? `passwords.json を読み取れなかったため書き直しました。読み取れなかった内容は ${at} に残しています。`
        : `passwords.json を読み取れなかったため、読み取れなかった内容を ${at} に残しました。passwords.json は次に書き込めたときに書き直します。`;
    case 'mirrorDiffers':
      return rewritten
        ? `passwords.json が保存されているアカウント一覧と異なっていたため、一覧から書き直しました。以前の内容は ${at} に残しています。`
        : `passwords.json が保存されているアカウント一覧と異なっていたため、以前の内容を ${at} に残しました。passwords.json は次に書き込めたときに一覧から書き直します。`;
    case 'listDamaged':
      return `保存されていたアカウント一覧が壊れていたため、passwords.json から復元しました。壊れていた内容は ${at} に残しています。`;
    case 'listEmpty':
      return '保存されているアカウント一覧が空だったため、passwords.json から読み込みました。';
    case 'mirrorHoldsList':
      return 'passwords.json に保存されている一覧と異なる一覧が入っていたため、一覧を passwords.json から読み込みました。それまでの一覧の項目はすべて passwords.json に含まれています。';
    default:
      return `passwords.json に保存されている一覧と異なる一覧が入っていたため（別のコンピューターや手作業での変更、控えからの復元、または最後の変更がローカルストレージに残らなかった実行による書き込み）、一覧を passwords.json から読み込みました。それまでの一覧は ${at} に残しています。`;
  }
}

function tellChange(change, { refused, stored, mirror, error, check }) {
  if (error) {
    if (error instanceof StoredListError) return; // its read has told already
    console.error('アカウント一覧を保存できません:', error);
    hideBanner('mirrorProblem');
    if (!change.reportsItself) showBanner('storeProblem', error instanceof UnsavedChangeError ? error.message : STORAGE_FULL_TEXT);
    return;
  }
  if (refused) {
    showBanner('changeNotice', change.refusedText ?? RECORD_GONE_TEXT);
    return;
  }
  if (!stored) return;
  hideBanner('storeProblem');
  if (mirror?.path) {
    hideBanner('mirrorProblem');
  } else if (mirror?.error) {
    showBanner(
      'mirrorProblem',
      `passwords.json に書き込めませんでした（${errorText(mirror.error)}）。アカウント一覧そのものは Norrivane の中に保存されています。Documents フォルダの空き容量と書き込み権限を確認してください。passwords.json は次に書き込めたときに最新になります。`,
    );
  } else if (check && !check.mirrorWritable) {
    // Not written, since it could not be checked: the check's notice says why.
    const reason = check.mirror.error ? errorText(check.mirror.error) : (check.backup?.error ?? 'passwords.json could not be settled with the list');
    console.error('Save to Documents failed:', reason);
  }
}

// ---------------------------------------------------------------------------------------------
// passwords.json and its backups

function mirrorText(records) {
  return JSON.stringify(records, null, 2);
}

async function mirrorFilePath(bridge) {
  const folder = await bridge.path.documentDir();
  return bridge.path.join(folder, MIRROR_FILE_NAME);
}

// What the host answers when a write found passwords.json changed since it was read.
const CHANGED_SINCE_READ = 'changed since read: ';

// Writes passwords.json while it still holds the text of SHA-256 `expected` (null: while it is
// missing): {path, digest: a promise of the written text's SHA-256} once written, else {error}
// and `changed` when it no longer did.
async function writeMirror(bridge, text, expected) {
  try {
    const filePath = await mirrorFilePath(bridge);
    const digest = sha256Hex(text).catch((error) => {
      console.error('passwords.json の記録を作れません:', error);
      return null;
    });
    await bridge.fs.writeTextFile(filePath, text, { expectedSha256: expected });
    return { path: filePath, digest };
  } catch (error) {
    const changed = errorText(error).startsWith(CHANGED_SINCE_READ);
    console.error(changed ? 'passwords.json changed since it was read:' : 'Save to Documents failed:', error);
    return { error, changed };
  }
}

// Writes passwords.json for a change and says so. Never fails to its caller.
async function saveToDocuments(data, expected) {
  const bridge = window.hostBridge;
  if (!bridge) return {};
  const written = await writeMirror(bridge, mirrorText(data), expected);
  if (written.path) {
    showToast('保存しました');
    console.log('Documents saved:', written.path);
  }
  return written;
}

// Keeps a text that is about to lose in a file of its own beside passwords.json, named by the
// time it was made, so that no backup ever replaces another. Answers {path} or {error}.
async function keepBackup(bridge, text) {
  try {
    const folder = await bridge.path.documentDir();
    const stamp = backupStamp(new Date());
    for (let copy = 1; copy <= 100; copy++) {
      const filePath = await bridge.path.join(folder, `${MIRROR_FILE_NAME}.${stamp}${copy > 1 ? `-${copy}` : ''}.bak`);
      if (await bridge.fs.exists(filePath)) continue;
      await bridge.fs.writeTextFile(filePath, text);
      return { path: filePath };
    }
    throw new Error(`no free backup name for ${stamp}`);
  } catch (error) {
    console.error('passwords.json の控えを書き込めません:', error);
    return { error: errorText(error) };
  }
}

function backupStamp(date) {
  const two = (value) => String(value).padStart(2, '0');
  return `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}

async function sha256Hex(text) {
  if (!globalThis.crypto?.subtle) throw new Error('WebCrypto is not available to fingerprint passwords.json');
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Local storage is written to disk by the web view later, in another process: only the host can
// tell when it is there. Without a host there is nothing more to wait for.
async function storedListIsOnDisk() {
  const storage = window.hostBridge?.storage;
  if (!storage?.settle) return true;
  try {
    return (await storage.settle()) === true;
  } catch (error) {
    console.error('ローカルストレージの書き込みを確認できません:', error);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The changes the user makes, each carrying what it was made on

// The record a card shows, as a change made on it carries it.
function cardTarget(index) {
  return { index, record: shownRecords[index], shown: shownRecords };
}

// Where the record of `target` stands in `records`: at its position while the list is the one its
// card was drawn from, else the equal record that continues it (a list taken from passwords.json),
// else the equal record nearest to it; -1 when there is none.
function locate(records, { index, record, shown }) {
  if (sameList(records, shown)) return index;
  const equal = [];
  records.forEach((candidate, at) => sameRecord(candidate, record) && equal.push(at));
  const continuing = equal.find((at) => sameLineage(records[at], record));
  if (continuing !== undefined) return continuing;
  return equal.reduce((found, at) => (found < 0 || Math.abs(at - index) < Math.abs(found - index) ? at : found), -1);
}

function saveChange(record, target) {
  return {
    apply(records) {
      if (!target) return [...records, record];
      const at = locate(records, target);
      if (at < 0) return null;
      continueLineage(record, records[at]);
      return records.with(at, record);
    },
    redraws: true,
  };
}

function deleteChange(target) {
  return {
    apply(records) {
      const at = locate(records, target);
      return at < 0 ? null : records.toSpliced(at, 1);
    },
    redraws: true,
  };
}

// `order` lists, for each new position, the position the record had in `shown`.
function dragChange(shown, order) {
  return {
    apply(records) {
      if (sameList(records, shown)) return order.map((position) => records[position]);
      // The list changed meanwhile: the dragged records are found in it and take the places they
      // hold there, in the dragged order; records since added stay where they are.
      const places = findRecords(records, shown);
      if (!places) return null;
      const slots = [...places].sort((a, b) => a - b);
      const reordered = [...records];
      order.forEach((position, slot) => (reordered[slots[slot]] = records[places[position]]));
      return reordered;
    },
  };
}

// For each record of `wanted`, the position of an equal record of `records`, each used once and
// equal records in their order; null when one is missing.
function findRecords(records, wanted) {
  const positions = new Map();
  records.forEach((record, at) => {
    const key = recordKey(record);
    if (!positions.has(key)) positions.set(key, []);
    positions.get(key).push(at);
  });
  const places = [];
  for (const record of wanted) {
    const at = positions.get(recordKey(record))?.shift();
    if (at === undefined) return null;
    places.push(at);
  }
  return places;
}

function recordKey(record) {
  return JSON.stringify(RECORD_MEMBERS.map((member) => memberText(record, member)));
}

function importChange(imported) {
  return { apply: (records) => records.concat(imported), redraws: true, reportsItself: true };
}

// ---------------------------------------------------------------------------------------------
// A long list's effects stay on screen
//
// The web view keeps its running animations and transitions in document order, at a cost that
// grows with the square of their number: every card of a 20,000-card list fading in, or changing
// colour with a new theme, froze the window for minutes. Past LONG_LIST_CARDS cards, a redraw's
// fade-in and a theme's colour change run on the cards in view and a margin around them; the
// others, out of sight, simply show their end state. The rule lives in a style sheet of its own,
// outside the document's markup.

const LONG_LIST_CARDS = 2000;
// Cards before and after those in view that still play their effects (several rows of the grid,
// for a scroll under way while they play).
const IN_VIEW_MARGIN_CARDS = 48;
// A list not laid out yet (the first draw) shows at most this many cards at once.
const FIRST_SCREEN_CARDS = 240;

let longListSheet = null;
let longListRule = '';

// The cards the user can see, as 1-based positions [first, last] in the list.
function cardsInView(list) {
  const cards = list.children;
  const view = list.getBoundingClientRect();
  if (cards.length === 0 || view.height === 0) return [1, FIRST_SCREEN_CARDS];
  // Cards go down the grid row by row, so the first one reaching into view is found by halving.
  let low = 0;
  let high = cards.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (cards[middle].getBoundingClientRect().bottom > view.top) high = middle;
    else low = middle + 1;
  }
  const first = low;
  let last = first;
  while (last + 1 < cards.length && cards[last + 1].getBoundingClientRect().top < view.bottom) last++;
  return [first + 1, last + 1];
}

// The cards from `first` to `last` (1-based) and a margin on both sides; the rest are out of view.
function outOfViewCards([first, last]) {
  const from = Math.max(1, first - IN_VIEW_MARGIN_CARDS);
  const to = last + IN_VIEW_MARGIN_CARDS;
  return `#list > .list-card:not(:nth-child(n+${from}):nth-child(-n+${to}))`;
}

function longListStyleSheet() {
  if (!longListSheet && typeof CSSStyleSheet === 'function' && 'adoptedStyleSheets' in document) {
    longListSheet = new CSSStyleSheet();
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, longListSheet];
  }
  return longListSheet;
}

// Sets the fade-in rule for a list of `count` cards, from where the list stands in view now. The
// rule names the cards alone, not what is inside them: a card moved in a drag then restyles the
// cards it passes, not their contents.
function keepEffectsInView(list, count) {
  const rule = count > LONG_LIST_CARDS ? `${outOfViewCards(cardsInView(list))} { animation-name: none !important; }` : '';
  if (rule === longListRule) return;
  const sheet = longListStyleSheet();
  if (!sheet) return;
  longListRule = rule;
  sheet.replaceSync(rule);
}

// Runs `change` (a new theme) so that cards out of view take their new colours at once: for one
// style pass they and everything in them have no transitions.
function changeColoursOfLongList(change) {
  const list = byId('list');
  const sheet = list && list.children.length > LONG_LIST_CARDS ? longListStyleSheet() : null;
  if (!sheet) {
    change();
    return;
  }
  const cards = outOfViewCards(cardsInView(list));
  const position = sheet.insertRule(`${cards}, ${cards} * { transition: none !important; }`, sheet.cssRules.length);
  change();
  void getComputedStyle(list.lastElementChild).backgroundColor;
  sheet.deleteRule(position);
}

// ---------------------------------------------------------------------------------------------
// Card list
//
// renderList draws the stored list, with the changes still waiting applied. A card is built once
// and kept for as long as it shows its record unchanged: a redraw reuses it, renumbered in place
// and playing its fade-in again, and builds only the cards whose record is new or changed, or that
// the user has unfolded, revealed or dragged since they were drawn (a redraw shows every card
// fresh: folded and undisturbed).

const cardContents = new WeakMap(); // card -> what it shows: its record's texts and the reveal
const changedCards = new WeakSet(); // cards the user has changed since they were drawn
let cardTemplates = null; // a masked and a revealed card, icons drawn, for cloning

function renderList() {
  drawCards({ replay: true });
}

// Brings the cards in step with the list without replaying anything: a deletion does this as
// soon as it is confirmed, so that while it waits its turn no card shows the record it removes.
function showStoredList() {
  drawCards({ replay: false });
}

function drawCards({ replay }) {
  const list = byId('list');
  const empty = byId('empty');
  // The cards under the pointer stay put until the release; the drag's turn draws them then.
  if (!list || isDragging) return;
  let records;
  try {
    records = projectedList();
  } catch (error) {
    if (!(error instanceof StoredListError)) console.error(error);
    return;
  }
  shownRecords = records;

  if (replay || !longListRule) keepEffectsInView(list, records.length);
  const contents = records.map((record) => cardContentOf(record, isRevealed(record)));
  const reusable = new Map();
  for (const card of list.children) {
    const content = cardContents.get(card);
    if (content === undefined || changedCards.has(card)) continue;
    if (!reusable.has(content)) reusable.set(content, []);
    reusable.get(content).push(card);
  }
  const cards = contents.map((content) => reusable.get(content)?.shift() ?? null);
  const kept = new Set(cards);
  for (const card of [...list.children]) {
    if (!kept.has(card)) card.remove();
  }

  if (records.length === 0) {
    if (empty) empty.classList.remove('hidden');
    return;
  }
  if (empty) empty.classList.add('hidden');

  // New cards go in by runs, kept ones stay where they are unless the order changed.
  let run = document.createDocumentFragment();
  let next = list.firstElementChild;
  cards.forEach((card, index) => {
    if (card === null) {
      run.append(newCard(records[index], index, isRevealed(records[index]), contents[index]));
      return;
    }
    list.insertBefore(run, next);
    numberCard(card, index);
    if (card === next) next = card.nextElementSibling;
    else list.insertBefore(card, next);
  });
  list.insertBefore(run, next);
  if (replay) playFadesAgain(list);
}

function cardContentOf(record, revealed) {
  return JSON.stringify([...RECORD_MEMBERS.map((member) => memberText(record, member)), revealed]);
}

// Every card fades in again, as a card drawn anew does: for one style pass the cards have no
// animation (a rule of the page's style sheet), then theirs starts over.
function playFadesAgain(list) {
  if (!list.firstElementChild) return;
  list.setAttribute('data-replaying', '');
  void getComputedStyle(list.firstElementChild).animationName;
  list.removeAttribute('data-replaying');
}

// The card's controls in document order, each with its event and what it does with the index.
const CARD_CONTROLS = [
  ['mousedown', (event, index) => window.startPhysicalDrag(event, index)],
  ['click', (event, index) => window.toggleCard(index)],
  ['click', (event, index) => window.editItem(index)],
  ['click', (event, index) => window.deleteItem(index)],
  ['click', (event, index) => copyUserId(index)],
  ['click', (event, index) => window.togglePass(event, index)],
  ['click', (event, index) => copyPassword(index)],
].map(([eventName, use]) => [eventName, (event) => use(event, Number(event.currentTarget.dataset.index))]);

// A card for the record: a copy of the template with its index, texts and controls.
function newCard(record, index, revealed, content) {
  const card = cardTemplate(revealed).cloneNode(true);
  const parts = cardParts(card);
  parts.name.textContent = memberText(record, 'service');
  parts.id.textContent = memberText(record, 'id');
  parts.password.textContent = revealed ? decryptPassword(memberText(record, 'pass')) : PASSWORD_MASK;
  const memo = memberText(record, 'memo').trim();
  if (memo) parts.memo.textContent = memo;
  card.querySelectorAll('[data-index]').forEach((control, position) => {
    control.addEventListener(...CARD_CONTROLS[position]);
  });
  numberCard(card, index);
  cardContents.set(card, content);
  return card;
}

function cardParts(card) {
  const boxes = card.getElementsByClassName('card-text-box');
  return { name: card.querySelector('span.font-bold'), id: boxes[0].firstElementChild, password: boxes[1].firstElementChild, memo: boxes[2] };
}

function cardTemplate(revealed) {
  if (!cardTemplates) {
    const blank = { service: '', id: '', pass: '', memo: '' };
    cardTemplates = [false, true].map((shown) => {
      const card = buildCard(blank, 0, shown);
      drawIcons(card);
      return card;
    });
  }
  return cardTemplates[revealed ? 1 : 0];
}

// Gives a card, its looked-up parts and its controls the position it now stands at.
function numberCard(card, index) {
  if (card.id === `card-${index}`) return;
  card.id = `card-${index}`;
  for (const prefix of CARD_ID_PREFIXES) {
    const part = card.querySelector(`[id^="${prefix}"]`);
    if (part) part.id = prefix + index;
  }
  for (const control of card.querySelectorAll('[data-index]')) control.dataset.index = String(index);
}

// A control of a card carries only its list index; its listener is added to each copy.
function makeCardControl(tag, className, index) {
  const control = makeElement(tag, className);
  if (tag === 'button') control.type = 'button';
  control.dataset.index = String(index);
  return control;
}

function buildCard(record, index, revealed) {
  const card = makeElement('div', CARD_CLASSES);
  card.id = `card-${index}`;
  card.append(buildCardTitleRow(record, index), buildCardDetail(record, index, revealed));
  return card;
}

function buildCardTitleRow(record, index) {
  const row = makeElement('div', 'flex items-center justify-between card-detail');

  const left = makeElement('div', 'flex items-center gap-3 flex-1 min-w-0');
  const handle = makeCardControl('div', 'p-1 opacity-20 hover:opacity-100 cursor-grab active:cursor-grabbing', index);
  handle.append(makeIcon('grip-vertical', 'width: 20px; height: 20px;'));

  const nameGroup = makeElement('div', 'flex items-center gap-2 flex-1 min-w-0');
  const arrow = makeIcon('chevron-down', 'width: 18px;', 'transition-transform opacity-30');
  arrow.id = `arrow-${index}`;
  const name = makeCardControl(
    'span',
    'font-bold text-lg truncate cursor-pointer hover:text-[#00998a] transition-colors select-none',
    index,
  );
  name.setAttribute('style', 'display: inline-block; font-size: 14px;');
  name.textContent = memberText(record, 'service');
  nameGroup.append(arrow, name);
  left.append(handle, nameGroup);

  const right = makeElement('div', 'flex gap-1 pointer-events-auto');
  const edit = makeCardControl('button', 'p-2 icon-hover icon-edit rounded-lg cursor-pointer', index);
  edit.append(makeIcon('pencil', 'width: 16px;'));
  const remove = makeCardControl('button', 'p-2 icon-hover icon-delete rounded-lg cursor-pointer', index);
  remove.append(makeIcon('trash-2', 'width: 16px;'));
  right.append(edit, remove);

  row.append(left, right);
  return row;
}

function buildCardDetail(record, index, revealed) {
  const wrap = makeElement('div', 'transition-all duration-300 ease-in-out');
  wrap.id = `wrap-${index}`;
  wrap.setAttribute('style', 'display: grid; grid-template-rows: 0fr; opacity: 0;');
  // Folded, the detail is out of sight: its controls take no focus, are not announced, and are not
  // rendered.
  wrap.inert = true;
  const clip = makeElement('div', 'overflow-hidden w-full');
  const body = makeElement('div', 'mt-2 space-y-4 pt-4 border-t card-detail pb-2');
  body.id = `body-${index}`;
  body.style.borderColor = 'var(--border)';

  const idBox = makeElement('div', 'flex items-center justify-between text-sm mono p-2 rounded-lg card-text-box');
  idBox.append(makeElement('span', 'truncate', memberText(record, 'id')), makeCopyButton(index));

  const passBox = makeElement('div', 'flex items-center justify-between text-sm mono p-2 rounded-lg card-text-box');
  const passText = makeElement('span', 'truncate', revealed ? decryptPassword(memberText(record, 'pass')) : PASSWORD_MASK);
  passText.id = `pass-text-${index}`;
  const passButtons = makeElement('div', 'flex gap-2');
  const toggle = makeCardControl('button', 'opacity-50 hover:opacity-100', index);
  const passIcon = makeIcon(revealed ? 'eye-off' : 'eye', 'width: 14px;');
  passIcon.id = `pass-icon-${index}`;
  toggle.append(passIcon);
  passButtons.append(toggle, makeCopyButton(index));
  passBox.append(passText, passButtons);

  const memoBox = makeElement('div', 'text-xs p-3 rounded-lg leading-relaxed card-text-box select-text');
  memoBox.setAttribute('style', 'white-space: pre-wrap !important; word-break: break-all; display: block;');
  const memo = memberText(record, 'memo').trim();
  if (memo) memoBox.textContent = memo;
  else memoBox.append(makeElement('span', 'opacity-20 italic', 'No description'));

  body.append(buildDetailBlock('User ID', idBox), buildDetailBlock('Password', passBox), buildDetailBlock('Memo', memoBox));
  clip.append(body);
  wrap.append(clip);
  return wrap;
}

function buildDetailBlock(caption, box) {
  const block = makeElement('div', 'flex flex-col');
  block.append(makeElement('span', 'text-[10px] uppercase tracking-wider mb-1', caption), box);
  return block;
}

function makeCopyButton(index) {
  const button = makeCardControl('button', 'opacity-50 hover:opacity-100', index);
  button.append(makeIcon('copy', 'width: 14px;'));
  return button;
}

// A revealed password belongs to its record wherever the record goes. Every change keeps the
// records it leaves alone as they are, so a reveal follows a deleted or moved record by itself.
// A record that takes another's place continues that record's lineage, and so its reveal: an
// edited record the one it replaced, and a list taken from passwords.json the records of the list
// before that it equals. `visiblePasswords` holds lineages: the first record of each.
const lineages = new WeakMap(); // record -> the first record of its lineage, when not itself

function lineageOf(record) {
  return lineages.get(record) ?? record;
}

function sameLineage(a, b) {
  return lineageOf(a) === lineageOf(b);
}

function continueLineage(record, replaced) {
  lineages.set(record, lineageOf(replaced));
}

// Each record of `records` continues an equal record of `before` (null when unreadable), equal
// records in their order and each once; a record with no equal one starts a lineage of its own.
function continueLineages(records, before) {
  const equals = new Map();
  for (const record of before ?? []) {
    const key = recordKey(record);
    if (!equals.has(key)) equals.set(key, []);
    equals.get(key).push(record);
  }
  for (const record of records) {
    const earlier = equals.get(recordKey(record))?.shift();
    if (earlier) continueLineage(record, earlier);
  }
}

function isRevealed(record) {
  return visiblePasswords.has(lineageOf(record));
}

// The record the card at `index` shows.
function recordAt(index) {
  const record = shownRecords[index];
  if (!record) {
    console.error(`No account record at position ${index}; redrawing the list.`);
    renderList();
    return null;
  }
  return record;
}

function copyUserId(index) {
  const record = recordAt(index);
  if (record) window.copyText(memberText(record, 'id'));
}

function copyPassword(index) {
  const record = recordAt(index);
  if (record) window.copyText(decryptPassword(memberText(record, 'pass')));
}

function toggleCard(index) {
  const wrap = byId(`wrap-${index}`);
  const arrow = byId(`arrow-${index}`);
  if (!wrap || !arrow) return;
  changedCards.add(wrap.closest('.list-card'));
  if (wrap.classList.contains('is-open')) {
    wrap.classList.remove('is-open');
    wrap.style.gridTemplateRows = '0fr';
    wrap.style.opacity = '0';
    arrow.style.transform = 'rotate(0deg)';
    makeInertOnceShrunk(wrap);
  } else {
    wrap.classList.add('is-open');
    wrap.style.gridTemplateRows = '1fr';
    wrap.style.opacity = '1';
    wrap.inert = false;
    arrow.style.transform = 'rotate(180deg)';
  }
}

// A folded detail takes no focus and is not announced, once it has shrunk out of sight: until
// then it is still drawn as it folds away.
function makeInertOnceShrunk(wrap) {
  const shrinking = wrap.getAnimations?.().filter((animation) => globalThis.CSSTransition && animation instanceof CSSTransition) ?? [];
  if (shrinking.length === 0) {
    wrap.inert = true;
    return;
  }
  Promise.all(shrinking.map((transition) => transition.finished)).then(
    () => {
      if (!wrap.classList.contains('is-open')) wrap.inert = true;
    },
    () => {}, // unfolded again before it had shrunk
  );
}

function togglePass(event, index) {
  const text = byId(`pass-text-${index}`);
  const icon = byId(`pass-icon-${index}`);
  if (!text || !icon) return;
  const record = shownRecords[index];
  if (!record) {
    console.error('対象のデータが見つかりません。再描画します。');
    renderList();
    return;
  }
  changedCards.add(text.closest('.list-card'));
  const password = decryptPassword(memberText(record, 'pass'));
  if (isRevealed(record)) {
    visiblePasswords.delete(lineageOf(record));
    text.textContent = PASSWORD_MASK;
    icon.setAttribute('data-lucide', 'eye');
  } else {
    visiblePasswords.add(lineageOf(record));
    text.textContent = password;
    icon.setAttribute('data-lucide', 'eye-off');
  }
  drawIcons(icon.parentElement);
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    console.error('クリップボードへのコピーに失敗しました:', error);
    return;
  }
  showToast('コピーしました');
}

// ---------------------------------------------------------------------------------------------
// Editor, password generator and delete confirmation

function editorForm() {
  return document.querySelector('#modal form');
}

function openModal() {
  byId('modal')?.classList.remove('hidden');
}

// A dialog whose change is under way takes no input, and shows it.
function setInactive(element, inactive) {
  if (!element) return;
  element.inert = inactive;
  element.style.opacity = inactive ? '0.6' : '';
  if (inactive) element.setAttribute('aria-busy', 'true');
  else element.removeAttribute('aria-busy');
}

// While its save runs the editor takes no input: what is typed, pasted, dropped or ticked is
// refused as it comes, its buttons do nothing, and once the save has taken more than a moment the
// whole form shows it. Nothing of the editor changes on a quick save: made read-only or shown
// inactive at once, it would cost every save a repaint of the window before "保存しました".
const SAVING_SHOWN_AFTER_MS = 150;
let savingShownTimer = null;
let savingValues = null; // field -> the value being saved, while the save runs

function setEditorSaving(saving) {
  editorSaving = saving;
  const form = editorForm();
  if (!form) return;
  clearTimeout(savingShownTimer);
  if (saving) {
    savingValues = new Map([...form.elements].map((field) => [field, field.value]));
    savingShownTimer = setTimeout(() => setInactive(form, true), SAVING_SHOWN_AFTER_MS);
  } else {
    savingValues = null;
    setInactive(form, false);
  }
}

function refuseWhileSaving(event) {
  if (editorSaving) event.preventDefault();
}

// Text an input method composes cannot be refused before it lands: it is taken back.
function putBackWhileSaving(event) {
  const value = savingValues?.get(event.target);
  if (value !== undefined && event.target.value !== value) event.target.value = value;
}

// While its save runs the editor stays as it is: the entry it holds is not yet saved.
function closeModal() {
  if (editorSaving) return;
  byId('modal')?.classList.add('hidden');
  editingIndex = null;
  editingTarget = null;
  editorForm()?.reset();
  clearPasswordProblem();
  const title = byId('modalTitle');
  if (title) title.textContent = '新規登録';
}

function editItem(index) {
  const record = recordAt(index);
  if (!record) return;
  editingIndex = index;
  editingTarget = cardTarget(index);
  byId('modalTitle').textContent = '情報を編集';
  byId('fService').value = memberText(record, 'service');
  byId('fId').value = memberText(record, 'id');
  byId('fPass').value = decryptPassword(memberText(record, 'pass'));
  byId('fMemo').value = memberText(record, 'memo');
  clearPasswordProblem();
  openModal();
}

// A password the scrambling cannot hold is shown on its field, like the browser's own notices.
function reportPasswordProblem() {
  const field = byId('fPass');
  field.setCustomValidity('パスワードに使用できるのは半角英数字・記号とラテン文字（U+0000〜U+00FF）のみです');
  field.reportValidity();
}

function clearPasswordProblem() {
  byId('fPass')?.setCustomValidity('');
}

async function handleSubmit(event) {
  event.preventDefault();
  if (editorSaving) return;
  const service = byId('fService').value;
  const id = byId('fId').value;
  const password = byId('fPass').value;
  const memo = byId('fMemo').value;

  let pass;
  try {
    pass = encryptPassword(password);
  } catch (error) {
    console.error('パスワードを保存できません:', error);
    reportPasswordProblem();
    return;
  }

  const change = saveChange({ service, id, pass, memo }, editingTarget);
  change.refusedText =
    '編集していた項目は passwords.json から読み込んだ一覧で変更または削除されていたため、保存していません。入力した内容は編集画面に残しています。保存すると新しい項目として追加されます。';
  setEditorSaving(true);
  let outcome;
  try {
    outcome = await queueChange(change);
  } catch {
    return; // told already; the entry stays in the editor
  } finally {
    setEditorSaving(false);
  }
  if (outcome.refused) {
    // The record it edited is gone: what was typed stays, and is saved as a new entry next time.
    editingIndex = null;
    editingTarget = null;
    byId('modalTitle').textContent = '新規登録';
    return;
  }
  closeModal();
  renderList();
}

function randomUnit() {
  // 53 random bits from the system's secure source: an even draw from [0, 1).
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  return (words[0] * 2 ** 21 + (words[1] >>> 11)) / 2 ** 53;
}

function generatePassword() {
  if (editorSaving) return;
  const length = Math.floor(randomUnit() * (maxLength - minLength + 1)) + minLength;
  const withCase = byId('optCase')?.checked ?? false;
  const withSymbols = byId('optSymbol')?.checked ?? false;
  let charPool = lowercase + numbers;
  if (withCase) charPool += uppercase;
  if (withSymbols) charPool += symbols;

  let password = '';
  for (let i = 0; i < length; i++) password += charPool[Math.floor(randomUnit() * charPool.length)];
  const field = byId('fPass');
  field.value = password;
  clearPasswordProblem();
}

function deleteButtons() {
  return byId('btnConfirmDelete')?.parentElement;
}

function deleteItem(index) {
  const record = recordAt(index);
  if (!record) return;
  deletingIndex = index;
  deletingTarget = cardTarget(index);
  setInactive(deleteButtons(), false);
  byId('delName').textContent = memberText(record, 'service');
  byId('delConfirm').classList.remove('hidden');
}

// Closing while the deletion waits its turn leaves it to run: nothing typed is lost.
function closeDelete() {
  byId('delConfirm')?.classList.add('hidden');
  setInactive(deleteButtons(), false);
  deletingIndex = null;
  deletingTarget = null;
}

async function confirmDelete() {
  const target = deletingTarget;
  if (deletingIndex === null || !target || target.running) return;
  target.running = true;
  setInactive(deleteButtons(), true);
  const removed = queueChange(deleteChange(target));
  // The cards show the list without it at once.
  showStoredList();
  let outcome;
  try {
    outcome = await removed;
  } catch {
    // Told already, and the cards show the record again: the confirmation stays for another try.
    target.running = false;
    if (deletingTarget === target) setInactive(deleteButtons(), false);
    return;
  }
  if (deletingTarget === target) closeDelete();
  if (!outcome.refused) renderList();
}

function closeAllModals() {
  closeModal();
  closeSettings();
  closeDelete();
}


// A backdrop click closes its dialog; a press that began inside the panel (selecting text and
// letting go outside it) does not, so typed entries are not thrown away.
let pressStartedInPanel = false;

function onWindowMouseDown(event) {
  const overlay = event.target instanceof Element ? event.target.closest('#modal, #settingsModal, #delConfirm') : null;
  pressStartedInPanel = overlay !== null && overlay !== event.target;
}

function onWindowClick(event) {
  const startedInPanel = pressStartedInPanel;
  pressStartedInPanel = false;
  if (startedInPanel) return;
  if (event.target === byId('modal')) closeModal();
  else if (event.target === byId('settingsModal')) closeSettings();
  else if (event.target === byId('delConfirm')) closeDelete();
}

function onWindowKeyDown(event) {
  if (event.key === 'Escape') closeAllModals();
}

// ---------------------------------------------------------------------------------------------
// The dialog on top holds the keyboard
//
// While an overlay is shown, the keyboard reaches only the topmost dialog (the information view
// lies above the settings): Tab and Shift+Tab go round its controls, the last to the first and
// back, alike in every web view, and a key meant for a control behind it, one that kept the focus
// as the dialog was shown, does nothing there. Showing a dialog moves no focus. (Making the page
// behind inert would restyle every card each time a dialog opens or closes: about a second at
// 1,000 cards.) The mouse cannot reach behind an overlay, so it works as ever.

const OVERLAY_IDS = ['delConfirm', 'modal', 'settingsModal', 'infoModal']; // from the bottom up

function topmostDialog() {
  return OVERLAY_IDS.map(byId).findLast((overlay) => overlay && !overlay.classList.contains('hidden')) ?? null;
}

function tabStops(dialog) {
  return [...dialog.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')].filter(
    (element) => element.tabIndex >= 0 && !element.disabled && !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

// WebKitGTK names Shift+Tab "Unidentified" (the key it reads is ISO_Left_Tab); its code says Tab.
function isTab(event) {
  return (event.key === 'Tab' || event.code === 'Tab') && !event.altKey && !event.ctrlKey && !event.metaKey;
}

// Listens before everything else; Escape still closes (onWindowKeyDown).
function onDialogKeyDown(event) {
  const dialog = topmostDialog();
  if (!dialog) return;
  if (isTab(event)) {
    event.preventDefault();
    const stops = tabStops(dialog);
    if (stops.length === 0) return;
    const at = stops.indexOf(document.activeElement);
    const step = event.shiftKey ? -1 : 1;
    const next = at < 0 ? (event.shiftKey ? stops.length - 1 : 0) : (at + step + stops.length) % stops.length;
    stops[next].focus();
    return;
  }
  // A key with nothing focused (the body) stays the page's own: copying text of the dialog, say.
  const target = event.target;
  const behind = target instanceof Element && target !== document.body && !dialog.contains(target);
  if (behind && event.key !== 'Escape') event.preventDefault();
}

// ---------------------------------------------------------------------------------------------
// Drag reordering: followed with mouse events, the cards move live, the order is stored on release.

function startPhysicalDrag(event, index) {
  event.preventDefault();
  if (isDragging) return;
  const list = byId('list');
  const card = byId(`card-${index}`);
  if (!list || !card) return;
  isDragging = true;
  drag = { list, card, position: index };
  changedCards.add(card);
  card.style.opacity = '0.5';
  card.style.zIndex = '100';
  window.addEventListener('mousemove', onDragMove);
  window.addEventListener('mouseup', onDragEnd);
}

// The pointer has reached the target's middle in the direction the card travels: across the row
// when both stand in one row, down or up otherwise. Without this, a card moved past a taller one
// would find the pointer still over it and move straight back. A pointer on the middle pixel
// counts: a move shifts the target by a whole card, far past any rounding.
function pointerPassedMiddle(event, targetBox, draggedBox, forward) {
  const sameRow = Math.abs(targetBox.top - draggedBox.top) < 1;
  const pointer = sameRow ? event.clientX : event.clientY;
  const middle = sameRow ? targetBox.left + targetBox.width / 2 : targetBox.top + targetBox.height / 2;
  return forward ? pointer >= middle - 1 : pointer <= middle + 1;
}

function onDragMove(event) {
  if (!isDragging || !drag) return;
  const hit = document.elementFromPoint(event.clientX, event.clientY);
  const target = hit ? hit.closest('.list-card') : null;
  if (!target || target === drag.card || target.parentElement !== drag.list) return;

  const targetPosition = Array.prototype.indexOf.call(drag.list.children, target);
  const forward = drag.position < targetPosition;
  const targetBox = target.getBoundingClientRect();
  if (!pointerPassedMiddle(event, targetBox, drag.card.getBoundingClientRect(), forward)) return;

  const topBefore = targetBox.top;
  if (forward) target.after(drag.card);
  else target.before(drag.card);
  // Moving an element starts its fade-in again; the dragged card stays at half opacity instead.
  for (const animation of drag.card.getAnimations?.() ?? []) {
    if (animation.animationName === 'fadeIn') animation.finish();
  }
  const shift = topBefore - target.getBoundingClientRect().top;

  // Draw the target where it stood, then let it slide to its new place.
  changedCards.add(target);
  target.style.transition = 'none';
  target.style.transform = `translateY(${shift}px)`;
  void target.offsetHeight; // commit the starting point before the slide begins
  requestAnimationFrame(() => {
    target.style.transition = 'transform 0.4s cubic-bezier(0.2, 1, 0.2, 1)';
    target.style.transform = 'translateY(0)';
  });
  drag.position = targetPosition;
}

async function onDragEnd() {
  if (!isDragging || !drag) return;
  isDragging = false;
  window.removeEventListener('mousemove', onDragMove);
  window.removeEventListener('mouseup', onDragEnd);
  const { list, card } = drag;
  drag = null;
  card.style.opacity = '1';
  card.style.removeProperty('z-index');

  // During the drag the card ids still hold the positions the cards were drawn with.
  const cards = Array.from(list.children);
  const order = cards.map((element) => Number(element.id.slice('card-'.length)));
  const shown = shownRecords;
  const inStep =
    cards.length === shown.length &&
    order.every((index) => Number.isInteger(index) && shown[index] !== undefined) &&
    new Set(order).size === shown.length;
  if (!inStep) {
    console.error('The cards no longer match the stored list; redrawing it without storing.');
    renderList();
    return;
  }
  // The cards take their new positions now, their records with them; the order is stored in its
  // turn, found again in the list as it is then.
  cards.forEach((element, position) => numberCard(element, position));
  shownRecords = order.map((index) => shown[index]);
  let outcome;
  try {
    outcome = await queueChange(dragChange(shown, order));
  } catch {
    return; // told already, and the cards show the list as stored
  }
  if (!outcome.refused) console.log('同期完了。すべて正常です。');
}

// ---------------------------------------------------------------------------------------------
// Settings, theme and config.json

function openSettings() {
  const settings = byId('settingsModal');
  if (!settings) return;
  settings.classList.remove('hidden');
  drawIcons(settings);
}

function closeSettings() {
  byId('settingsModal')?.classList.add('hidden');
}

function applyTheme(theme) {
  changeColoursOfLongList(() => document.documentElement.setAttribute('data-theme', theme));
  const dark = theme === 'dark';
  const circle = byId('toggleCircle');
  const toggle = byId('themeToggle');
  if (circle) circle.style.transform = dark ? 'translateX(24px)' : 'translateX(0px)';
  if (toggle) toggle.style.backgroundColor = dark ? '#00998a' : '#4b5563';
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

async function initConfig() {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    const folder = await bridge.path.appDataDir();
    CONFIG_FILE_PATH = await bridge.path.join(folder, CONFIG_FILE_NAME);
    if (!(await bridge.fs.exists(folder))) await bridge.fs.mkdir(folder);
    if (await bridge.fs.exists(CONFIG_FILE_PATH)) {
      const parsed = JSON.parse(await bridge.fs.readTextFile(CONFIG_FILE_PATH));
      // Anything but an object is damaged content: it stays on disk until the next toggle.
      if (!isPlainObject(parsed)) throw new TypeError(`${CONFIG_FILE_NAME} does not hold a JSON object`);
      appConfig = parsed;
    } else {
      await saveConfig();
    }
    applyTheme(appConfig.theme);
  } catch (error) {
    console.error('Config Init Error:', error);
    applyTheme('dark');
  }
}

async function saveConfig() {
  const bridge = window.hostBridge;
  if (!bridge || !CONFIG_FILE_PATH) return;
  try {
    await bridge.fs.writeTextFile(CONFIG_FILE_PATH, JSON.stringify(appConfig, null, 2));
  } catch (error) {
    console.error('Config Save Error:', error);
  }
}

async function toggleTheme() {
  appConfig.theme = appConfig.theme === 'dark' ? 'light' : 'dark';
  applyTheme(appConfig.theme);
  await saveConfig();
}

// ---------------------------------------------------------------------------------------------
// CSV export and import

// A cell a spreadsheet would run as a formula begins with one of these, possibly behind the
// quotes that guard it. Exported, such a value gets one more quote in front; imported, one quote
// before them is taken away, so a file goes out and comes back unchanged. The password column is
// left as stored: its scrambled Base64 text is no formula, and a reader must get it as it is.
const FORMULA_START = /^'*[=+\-@\t\r]/;
const GUARDED_FORMULA_START = /^''*[=+\-@\t\r]/;
// A scrambled password beginning with "+", as an earlier release exported it behind a quote.
const GUARDED_SCRAMBLED_PASSWORD = /^'\+[A-Za-z0-9+/]*={0,2}$/;

function guardCell(value) {
  return FORMULA_START.test(value) ? `'${value}` : value;
}

function unguardCell(value) {
  return GUARDED_FORMULA_START.test(value) ? value.slice(1) : value;
}

function unguardPassword(value) {
  return GUARDED_SCRAMBLED_PASSWORD.test(value) && (value.length - 1) % 4 === 0 ? value.slice(1) : value;
}

function csvField(value) {
  return `"${value.replaceAll('"', '""')}"`;
}

function csvLine(record) {
  return RECORD_MEMBERS.map((member) => {
    const value = memberText(record, member);
    return csvField(member === 'pass' ? value : guardCell(value));
  }).join(',');
}

function buildCsv(records) {
  return `${CSV_HEADER}\n${records.map(csvLine).join('\n')}`;
}

// Splits CSV text into rows of fields. Quotes may open anywhere in a field; inside them commas
// and line breaks are data, and a doubled quote is one quote.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let inQuotes = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (inQuotes) {
      if (ch === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (ch === '"') {
        inQuotes = false;
      } else {
        field += ch;
      }
    } else if (ch === '"') {
      inQuotes = true;
    } else if (ch === ',') {
      row.push(field);
      field = '';
    } else if (ch === '\n' || (ch === '\r' && text[i + 1] === '\n')) {
      if (ch === '\r') i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else {
      field += ch;
    }
  }
  if (row.length > 0 || field !== '') {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

function recordsFromCsv(text) {
  return parseCsv(text)
    .slice(1)
    .filter((fields) => fields.length >= 3)
    .map(([service, id, pass, memo = '']) => ({
      service: unguardCell(service),
      id: unguardCell(id),
      pass: unguardPassword(pass),
      memo: unguardCell(memo),
    }));
}

async function exportData() {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    // The list as it stands once every change before has run, settled with passwords.json.
    let records;
    try {
      ({ records } = await queueChange({ reportsItself: true }));
    } catch (error) {
      if (error instanceof UnsavedChangeError) throw new UnsavedChangeError('アカウント一覧を passwords.json と照合できないため、エクスポートしていません。');
      throw error;
    }
    const csv = buildCsv(records);
    const filePath = await bridge.dialog.save({ filters: CSV_FILTERS, defaultPath: 'accounts.csv' });
    if (!filePath) return;
    await bridge.fs.writeTextFile(filePath, csv);
    closeSettings();
    alert('エクスポートが完了しました');
  } catch (error) {
    console.error(error);
    alert('エクスポート失敗: ' + errorText(error));
  }
}

async function importData() {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    const filePath = await bridge.dialog.open({ multiple: false, filters: CSV_FILTERS });
    if (!filePath) return;
    const imported = recordsFromCsv(await bridge.fs.readTextFile(filePath));
    await queueChange(importChange(imported));
    renderList();
    closeSettings();
    alert('インポートが完了しました');
  } catch (error) {
    console.error(error);
    alert('インポート失敗: ' + errorText(error));
  }
}

// ---------------------------------------------------------------------------------------------
// Information views and the external link

const TERMS_SECTIONS = [
  ['第1条（免責事項）', ''],
  [
    '第2条（データの管理）',
    '入力されたデータはローカル環境に暗号化して保存されますが、その完全性や永続性を保証するものではありません。ユーザーはエクスポート機能を用い、自己の責任で定期的なバックアップを行う義務を負います。',
  ],
  ['第3条（禁止事項）', '本アプリの逆コンパイル、不正な改造を禁じます。'],
];

const PRIVACY_SECTIONS = [
  ['1. 情報の収集と利用', '入力されたパスワード等の情報は、暗号化され端末内にのみ保存されます。外部への送信は一切行いません。'],
  ['2. オフライン動作', '本アプリは許可なくネットワーク通信を行うことはありません。'],
  [
    '3. 外部サイトへのリンクについて',
    '本アプリに含まれる外部サイトへのリンク（寄付サイト等）を利用する場合、遷移先のサイトにおける個人情報の取り扱いについては、当該サイトのポリシーが適用されます。開発者は遷移先サイトでのトラブルについて責任を負いかねます。',
  ],
];

function buildSectionsView(sections) {
  const view = makeElement('div', 'space-y-6 text-[13px]');
  for (const [heading, paragraph] of sections) {
    const section = makeElement('section');
    section.append(makeElement('h4', 'font-bold border-b border-white/10 pb-1 mb-2', heading), makeElement('p', '', paragraph));
    view.append(section);
  }
  return view;
}

function buildLicenseView() {
  const view = makeElement('div', 'space-y-5 text-[13px]');

  const identity = makeElement('div', 'text-center py-4');
  identity.append(
    makeElement('p', 'text-xl font-bold tracking-tight', 'Norrivane'),
    makeElement('p', 'opacity-50', 'Version 1.2.0 (Stable)'),
  );

  const copyright = makeElement('div', 'pt-4 border-t border-white/10');
  copyright.append(
    makeElement('p', 'font-semibold mb-2', 'Copyright'),
    makeElement('p', '', '© 2026 BRENNIVOX. All rights reserved.'),
    makeElement(
      'p',
      'text-[12px] opacity-60 mt-1',
      '本ソフトウェアの著作権はBRENNIVOXに帰属します。許可なく転載、複製、再配布、解析することを禁じます。',
    ),
  );

  const licenses = makeElement('div', 'pt-4 border-t border-white/10');
  licenses.append(
    makeElement('p', 'font-semibold mb-2', 'Third-Party Licenses'),
    makeElement(
      'p',
      'opacity-80 text-[12px]',
      'This software uses open-source components: WebKitGTK (LGPL-2.1), Tailwind CSS (MIT), and Lucide Icons (ISC).',
    ),
  );

  view.append(identity, copyright, licenses);
  return view;
}

function showAppInfo(type) {
  const modal = byId('infoModal');
  const title = byId('infoTitle');
  const body = byId('infoBody');
  if (!modal || !title || !body) return;
  const mode = type || 'license';
  if (mode === 'terms') {
    title.textContent = '利用規約';
    body.replaceChildren(buildSectionsView(TERMS_SECTIONS));
  } else if (mode === 'privacy') {
    title.textContent = 'プライバシーポリシー';
    body.replaceChildren(buildSectionsView(PRIVACY_SECTIONS));
  } else {
    title.textContent = 'アプリ情報・ライセンス';
    body.replaceChildren(buildLicenseView());
  }
  modal.classList.remove('hidden');
  body.scrollTop = 0;
}

function closeInfo() {
  byId('infoModal')?.classList.add('hidden');
}

async function openUrl(url) {
  try {
    await window.hostBridge.shell.open(url);
  } catch (error) {
    console.error('ブラウザ起動エラー:', error);
    window.open(url, '_blank');
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

// The first turn: the list settled with passwords.json before any change is made. A close waits
// for it as for any change.
function checkAtStartUp() {
  const bridge = window.hostBridge;
  if (!bridge) return Promise.resolve();
  const check = runChange({}).catch(() => {}); // told already
  bridge.core?.track?.(check);
  return check;
}

// The markup calls these by name; a module's functions are not global, so they go on window.
Object.assign(window, {
  openSettings,
  closeSettings,
  toggleTheme,
  openModal,
  closeModal,
  editItem,
  handleSubmit,
  deleteItem,
  closeDelete,
  toggleCard,
  togglePass,
  copyText,
  startPhysicalDrag,
  exportData,
  importData,
  showAppInfo,
  closeInfo,
  openUrl,
});

byId('btnConfirmDelete')?.addEventListener('click', confirmDelete);
byId('fPass')?.addEventListener('input', clearPasswordProblem);
for (const refused of ['beforeinput', 'click']) editorForm()?.addEventListener(refused, refuseWhileSaving, true);
editorForm()?.addEventListener('input', putBackWhileSaving, true);
window.addEventListener('mousedown', onWindowMouseDown, true);
window.addEventListener('click', onWindowClick);
window.addEventListener('keydown', onDialogKeyDown, true);
window.addEventListener('keydown', onWindowKeyDown);

document.addEventListener('DOMContentLoaded', () => {
  drawIcons();
  loadStoredList();
  renderList();
});

document.addEventListener('DOMContentLoaded', () => {
  byId('btnGenerate')?.addEventListener('click', generatePassword);
});

document.addEventListener('DOMContentLoaded', async () => {
  const bridge = window.hostBridge;
  if (bridge && bridge.core) {
    try {
      const version = await bridge.core.invoke('get_app_version');
      for (const element of document.querySelectorAll('.app-version-text')) element.textContent = version;
    } catch (error) {
      console.error('バージョン取得エラー:', error);
    }
  } else {
    console.warn('ホスト環境が検出されませんでした。ブラウザでのプレビューとして動作しています。');
  }
  // Changes made meanwhile wait for the check of the list against passwords.json.
  openChanges(checkAtStartUp());
  initConfig();
  renderList();
});

