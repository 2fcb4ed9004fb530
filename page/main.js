// Norrivane's page: the account list, its cards, the editor, drag reordering, the settings with
// the theme, CSV export and import, and the information views.
//
// Local storage is the one source of the list: every operation reads it afresh, every change stores
// it whole and then mirrors it to passwords.json in Documents. A change counts as saved once it is on
// disk: in the mirror, or (when the mirror cannot be written) in local storage as the host has seen
// it reach its files. Changes run one at a time, each after checking that neither local storage nor
// passwords.json has changed behind the page's back, and the same check runs at start-up, so that a
// list that lost writes never overwrites the mirror. The host is reached through window.hostBridge,
// looked up when each operation runs, so the page also works in a plain browser.

// The build writes its scramble key setting here. It is obfuscation, not encryption.
const ENCRYPTION_KEY = "@NORRIVANE_SCRAMBLE_KEY@";

const STORAGE_KEY = 'accounts';
// The fingerprints of the texts written to passwords.json, stored beside the list.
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
const NOT_ON_DISK_TEXT =
  'アカウント一覧をディスクに書き込めなかったため、変更は保存されていません。保存先の空き容量と書き込み権限を確認してください。';
const STORAGE_FULL_TEXT = '保存領域がいっぱいのため、変更は保存されていません。';
const NOT_SETTLED_TEXT = 'アカウント一覧を passwords.json と照合できないため、変更は保存されていません。';

const lowercase = 'abcdefghijklmnopqrstuvwxyz';
const numbers = '0123456789';
const uppercase = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const symbols = '!@#$%^&*()_+-=[]{}|;:,.<>?';
const minLength = 8;
const maxLength = 12;

// Page state. Nothing here is stored; the list itself lives only in local storage.
const visiblePasswords = new Set();
let editingIndex = null;
let deletingIndex = null;
// The editor and the delete confirmation count their openings, so that the end of a save or a
// deletion closes its dialog only while the dialog still shows what was saved.
let editorSession = 0;
let savingSession = null;
let deleteSession = 0;
let deletingSession = null;
let isDragging = false;
let drag = null;
// The list as the last drag still waiting for its turn will store it: a later drag counts from it.
let queuedDragText = null;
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

// A red notice under the header, one element per kind of notice; the user can close it.
function showBanner(id, text) {
  let banner = byId(id);
  if (!banner) {
    banner = makeElement('div', 'flex-none flex items-start gap-3 px-6 py-3 text-sm font-semibold');
    banner.id = id;
    banner.setAttribute('role', 'alert');
    banner.style.background = 'var(--theme-danger)';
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

// The list a stored text holds, or null when it holds none.
function parseAccountList(text) {
  try {
    const list = JSON.parse(text || '[]');
    return isAccountList(list) ? list : null;
  } catch {
    return null;
  }
}

// Reads the stored list. A value that is not a list of records is never repaired here: the read
// fails, so no operation can overwrite it, and the user is told.
function readList() {
  const text = localStorage.getItem(STORAGE_KEY);
  let list;
  try {
    list = JSON.parse(text || '[]');
  } catch (error) {
    throw reportStoredListProblem(new StoredListError('stored account list is not valid JSON', { cause: error }));
  }
  if (!isAccountList(list)) {
    throw reportStoredListProblem(new StoredListError('stored account list is not a list of account records'));
  }
  hideBanner('storedListProblem');
  return list;
}

// For the card and editor handlers: the list, or null after the problem has been reported. A
// list that lost writes is not acted on: the handler does nothing, the cards keep what they show,
// and the list is settled with passwords.json, after which they are drawn again.
function tryReadList() {
  if (storageLostWrites()) {
    settleSoon();
    return null;
  }
  try {
    return readList();
  } catch (error) {
    if (!(error instanceof StoredListError)) console.error(error);
    return null;
  }
}

// Stores the list, and beside it the fingerprint of the mirror text that is to follow it, in one
// go: the web view writes both to disk together or neither. Answers the text it stored.
function storeList(list, mirrorDigest = null) {
  const text = JSON.stringify(list);
  if (mirrorDigest) rememberMirrorDigest(mirrorDigest);
  localStorage.setItem(STORAGE_KEY, text);
  lastStoredText = text;
  return text;
}

// Puts back what was stored before a change that could not reach the disk.
function restoreStoredList(previousText, previousHistory) {
  try {
    if (previousText === null) localStorage.removeItem(STORAGE_KEY);
    else localStorage.setItem(STORAGE_KEY, previousText);
    mirrorHistory = previousHistory;
    storeMirrorHistory();
  } catch (error) {
    console.error('アカウント一覧を元に戻せません:', error);
  }
  lastStoredText = localStorage.getItem(STORAGE_KEY);
}

// A change that was not saved: the console has the cause, the banner tells the user.
function reportStoreProblem(error, notice = STORAGE_FULL_TEXT) {
  console.error('アカウント一覧を保存できません:', error);
  showBanner('storeProblem', notice);
}

// Why a change did not happen, for the card and editor handlers. An unreadable stored list has
// been reported by its read already; a store the web view refused means its storage is full.
function reportChangeProblem(error) {
  if (error instanceof StoredListError) return;
  reportStoreProblem(error, error instanceof UnsavedChangeError ? error.message : STORAGE_FULL_TEXT);
}

function memberText(record, member) {
  return record[member] ?? '';
}

function reportStoredListProblem(error) {
  console.error('保存されたアカウント一覧を読み込めません。データは変更せずに残しています:', error);
  showBanner(
    'storedListProblem',
    '保存されているアカウント一覧の形式が正しくないため、読み込めません。データは書き換えずにそのまま残しています。',
  );
  return error;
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
// passwords.json is written and flushed by the host before "保存しました" shows. So changes run one
// at a time, and before one reads the list it makes sure that local storage still holds what the
// page stored last and passwords.json what the page wrote last; otherwise it settles the two first.
// The same check runs at start-up, before any change. The rule:
//   - list and mirror alike: nothing to do;
//   - the mirror unreadable: the list is all there is, and the mirror is rewritten from it;
//   - the stored list damaged or missing, or seen losing writes during the run: the list is
//     restored from the mirror;
//   - the mirror holds a text the page wrote itself (its last write failed, or an older copy was
//     put back), or no fingerprint was ever stored: the list is newer, the mirror is rewritten;
//   - otherwise the mirror is newer (local storage lost writes, or a newer copy came in): the list
//     is restored from it.
// The side that loses is first kept in a backup file of its own beside the mirror, and the banner
// names it. A check that cannot keep it changes nothing: passwords.json is not written until a
// check succeeds, and while the list is the stale side no change is made on it.

// The SHA-256 of the texts the page wrote (or set out to write) to passwords.json, newest first,
// also stored beside the list: a passwords.json put back from an older copy is one of them.
const MIRROR_HISTORY_LENGTH = 20;
let mirrorHistory = [];
// What the page stored in local storage last (or found there at load, or settled it to).
let lastStoredText = null;
// The fingerprint of the passwords.json text a change may replace: what the page wrote last, or
// what a check settled. Null until then.
let replaceableMirrorDigest = null;

const CHECK_PROBLEM = 'mirrorCheckProblem';
const READY = { listReady: true, mirrorWritable: true };

// Changes run one after another; the first waits for the start-up check to open the queue.
let openChanges;
let changeQueue = new Promise((resolve) => (openChanges = resolve));

// The host's window waits for tracked work before it closes: a change waiting for its turn, or
// fingerprinting what it mirrors between two host calls, is not cut off by a close.
function inChangeQueue(task) {
  const run = changeQueue.then(task);
  changeQueue = run.catch(() => {});
  window.hostBridge?.core?.track?.(changeQueue);
  return run;
}

// A change that was not made, or undone: its message is the notice. (Its name stays 'Error', so
// an alert shows the message alone.)
class UnsavedChangeError extends Error {}

// One change of the list, after every change before it: settled, then read, built and stored,
// then written to passwords.json. `build` gets the list and answers the new one, or null to
// change nothing; `stored` runs once it is stored, before the wait for the disk. Resolves with the
// stored list (null when nothing changed) once it is on disk; otherwise rejects, nothing changed.
function changeList(build, stored = () => {}) {
  return inChangeQueue(async () => {
    const bridge = window.hostBridge;
    const settled = bridge ? await settleBeforeChange(bridge) : READY;
    if (!settled.listReady) throw new UnsavedChangeError(NOT_SETTLED_TEXT);
    const records = build(readList());
    if (!records) return null;
    const mirrorText = JSON.stringify(records, null, 2);
    const digest = bridge ? await sha256Hex(mirrorText) : null;
    const previousText = localStorage.getItem(STORAGE_KEY);
    const previousHistory = mirrorHistory;
    storeList(records, digest);
    stored(records);
    if (!(await commitChange(bridge, records, mirrorText, digest, settled))) {
      restoreStoredList(previousText, previousHistory);
      throw new UnsavedChangeError(NOT_ON_DISK_TEXT);
    }
    return records;
  });
}

// The list as it stands once every change before has run, settled with passwords.json.
function readSettledList() {
  return inChangeQueue(async () => {
    const bridge = window.hostBridge;
    if (bridge) await settleBeforeChange(bridge);
    return readList();
  });
}

// The last step of a change: true once the stored list is on disk, in passwords.json or in the
// web view's own storage files. A passwords.json not settled with the list is not written.
async function commitChange(bridge, records, mirrorText, digest, settled) {
  if (!bridge) return true;
  if (!settled.mirrorWritable) console.error('Save to Documents failed:', settled.reason);
  const mirrored = settled.mirrorWritable && (await saveToDocuments(records, mirrorText));
  if (mirrored) replaceableMirrorDigest = digest;
  const onDisk = mirrored || (await storedListIsOnDisk());
  if (onDisk) hideBanner('storeProblem');
  return onDisk;
}

async function mirrorFilePath(bridge) {
  const folder = await bridge.path.documentDir();
  return bridge.path.join(folder, MIRROR_FILE_NAME);
}

// Writes passwords.json; answers the path written, or null after saying why it could not be.
async function writeMirror(bridge, text) {
  try {
    const filePath = await mirrorFilePath(bridge);
    await bridge.fs.writeTextFile(filePath, text);
    hideBanner('mirrorProblem');
    return filePath;
  } catch (error) {
    console.error('Save to Documents failed:', error);
    showBanner(
      'mirrorProblem',
      `passwords.json に書き込めませんでした（${errorText(error)}）。アカウント一覧そのものは Norrivane の中に保存されています。passwords.json は次に書き込めたときに最新になります。`,
    );
    return null;
  }
}

// Writes passwords.json for a change; answers whether it was written. Never fails to its caller.
async function saveToDocuments(data, text = JSON.stringify(data, null, 2)) {
  const bridge = window.hostBridge;
  if (!bridge) return false;
  const filePath = await writeMirror(bridge, text);
  if (!filePath) return false;
  showToast('保存しました');
  console.log('Documents saved:', filePath);
  return true;
}

// passwords.json as it is now: {text, digest}, text null when there is none.
async function readMirror(bridge) {
  const filePath = await mirrorFilePath(bridge);
  if (!(await bridge.fs.exists(filePath))) return { text: null, digest: null };
  const text = await bridge.fs.readTextFile(filePath);
  return { text, digest: await sha256Hex(text) };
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
  if (!globalThis.crypto?.subtle) return null;
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

function parseMirrorHistory(text) {
  return (text ?? '')
    .split(/\s+/)
    .filter((digest) => /^[0-9a-f]{64}$/.test(digest))
    .slice(0, MIRROR_HISTORY_LENGTH);
}

function rememberMirrorDigest(digest) {
  if (mirrorHistory[0] === digest) return;
  mirrorHistory = [digest, ...mirrorHistory.filter((known) => known !== digest)].slice(0, MIRROR_HISTORY_LENGTH);
  storeMirrorHistory();
}

function storeMirrorHistory() {
  try {
    localStorage.setItem(MIRROR_DIGEST_KEY, mirrorHistory.join(' '));
  } catch (error) {
    console.warn('passwords.json の記録を保存できません:', error);
  }
}

// Local storage no longer holds what the page stored last: the web view lost writes.
function storageLostWrites() {
  return Boolean(window.hostBridge) && localStorage.getItem(STORAGE_KEY) !== lastStoredText;
}

// A handler that found the list losing writes has the list settled in the changes' turn.
let settleScheduled = false;

function settleSoon() {
  if (settleScheduled) return;
  settleScheduled = true;
  inChangeQueue(async () => {
    settleScheduled = false;
    if (storageLostWrites()) await settleBeforeChange(window.hostBridge);
  });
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

// Makes sure a change builds on the list the user was shown and replaces only a passwords.json
// that is settled with it. Answers whether the list may be changed and passwords.json written.
async function settleBeforeChange(bridge) {
  const lostWrites = storageLostWrites();
  let outcome;
  try {
    const mirror = await readMirror(bridge);
    outcome =
      !lostWrites && (mirror.text === null || mirror.digest === replaceableMirrorDigest)
        ? READY
        : await settleWithMirror(bridge, mirror, lostWrites);
  } catch (error) {
    console.error('passwords.json と照合できません:', error);
    showBanner(
      CHECK_PROBLEM,
      `passwords.json を読み取れないため、アカウント一覧と照合できません（${errorText(error)}）。照合できるまで passwords.json には書き込みません。`,
    );
    return { listReady: !lostWrites, mirrorWritable: false, reason: errorText(error) };
  }
  if (outcome.listReady && outcome.mirrorWritable) hideBanner(CHECK_PROBLEM);
  return outcome;
}

async function settleWithMirror(bridge, mirror, lostWrites) {
  const shownText = lastStoredText;
  const storedText = localStorage.getItem(STORAGE_KEY);
  const storedList = parseAccountList(storedText);
  const mirrorList = mirror.text === null ? null : parseAccountList(mirror.text);
  let outcome;
  if (mirror.text === null) {
    outcome = READY; // nothing to settle with: the list is what there is
  } else if (!mirrorList && !storedList) {
    showBanner(CHECK_PROBLEM, 'passwords.json も保存されているアカウント一覧も読み取れないため、照合できません。どちらも書き換えずに残しています。');
    return { listReady: false, mirrorWritable: false, reason: 'neither passwords.json nor the stored list can be read' };
  } else {
    const side = newerSide({ storedText, storedList, mirror, mirrorList, lostWrites });
    if (side === 'same') {
      rememberMirrorDigest(mirror.digest);
      replaceableMirrorDigest = mirror.digest;
      outcome = READY;
    } else if (side === 'list') {
      outcome = await rewriteOlderMirror(bridge, mirror, mirrorList, storedList);
    } else {
      outcome = await restoreFromNewerMirror(bridge, mirror, mirrorList, storedList, storedText);
    }
  }
  if (!outcome.listReady) return outcome;
  lastStoredText = localStorage.getItem(STORAGE_KEY);
  if (lastStoredText !== shownText) {
    // The cards show what the page stored last; the settled list is another.
    if (lostWrites) {
      showBanner('lostChangeNotice', 'アカウント一覧の最後の変更が失われ、passwords.json にも残っていなかったため、復元できませんでした。');
    }
    visiblePasswords.clear();
    renderList();
  }
  return outcome;
}

// Which side holds the newer list: 'same', 'list' or 'mirror'.
function newerSide({ storedText, storedList, mirror, mirrorList, lostWrites }) {
  if (!mirrorList) return 'list';
  if (storedList && JSON.stringify(storedList, null, 2) === mirror.text) return 'same';
  if (!storedList || !storedText || lostWrites) return 'mirror';
  if (mirrorHistory.length === 0 || mirrorHistory.includes(mirror.digest)) return 'list';
  return 'mirror';
}

// The list is newer: the mirror's text is kept in a backup, then passwords.json is written anew.
async function rewriteOlderMirror(bridge, mirror, mirrorList, storedList) {
  const what = mirrorList ? 'passwords.json が保存されている一覧より古かった' : 'passwords.json を読み取れなかった';
  const backup = await keepBackup(bridge, mirror.text);
  if (!backup.path) {
    showBanner(
      CHECK_PROBLEM,
      `${what}ため書き直すところですが、今の内容を控えとして書き込めません（${backup.error}）。passwords.json はそのままにしています。`,
    );
    return { listReady: true, mirrorWritable: false, reason: backup.error };
  }
  // Its text is kept now: the page may replace it, and takes it for older when it comes back.
  if (mirrorList) rememberMirrorDigest(mirror.digest);
  replaceableMirrorDigest = mirror.digest;

  const text = JSON.stringify(storedList, null, 2);
  const digest = await sha256Hex(text);
  if (digest) rememberMirrorDigest(digest);
  const written = await writeMirror(bridge, text);
  if (written) replaceableMirrorDigest = digest;
  const kept = mirrorList ? '以前の内容' : '読み取れなかった内容';
  showBanner(
    'mirrorNotice',
    written
      ? `${what}ため書き直しました。${kept}は ${backup.path} に残しています。`
      : `${what}ため、${kept}を ${backup.path} に残しました。passwords.json は次に書き込めたときに書き直します。`,
  );
  return READY;
}

// The mirror is newer: the stored list is kept in a backup (unless it is empty), then restored
// from the mirror.
async function restoreFromNewerMirror(bridge, mirror, mirrorList, storedList, storedText) {
  let backup = null;
  if (!storedList || storedList.length > 0) {
    backup = await keepBackup(bridge, storedList ? JSON.stringify(storedList, null, 2) : storedText);
    if (!backup.path) {
      showBanner(
        CHECK_PROBLEM,
        `passwords.json の方が新しい一覧を持っているため復元するところですが、今の一覧を控えとして書き込めません（${backup.error}）。一覧はそのままにしています。Documents フォルダの空き容量と書き込み権限を確認してください。それまで変更は保存できません。`,
      );
      return { listReady: false, mirrorWritable: false, reason: backup.error };
    }
  }
  try {
    storeList(mirrorList, mirror.digest);
  } catch (error) {
    console.error('passwords.json から復元できません:', error);
    showBanner(CHECK_PROBLEM, `passwords.json から一覧を復元できません（${errorText(error)}）。一覧はそのままにしています。それまで変更は保存できません。`);
    return { listReady: false, mirrorWritable: false, reason: errorText(error) };
  }
  replaceableMirrorDigest = mirror.digest;
  let notice = '保存されていたアカウント一覧が失われていたため、passwords.json から復元しました。';
  if (!storedList) notice = `保存されていたアカウント一覧が壊れていたため、passwords.json から復元しました。壊れていた内容は ${backup.path} に残しています。`;
  else if (backup) notice = `アカウント一覧の最後の変更が失われていたため、passwords.json から復元しました。それまでの一覧は ${backup.path} に残しています。`;
  showBanner('mirrorNotice', notice);
  return READY;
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
// renderList draws the stored list. A card is built once and kept for as long as it shows its
// record unchanged: a redraw reuses it, renumbered in place and playing its fade-in again, and
// builds only the cards whose record is new or changed, or that the user has unfolded, revealed
// or dragged since they were drawn (a redraw shows every card fresh: folded and undisturbed).

const cardContents = new WeakMap(); // card -> what it shows: its record's texts and the reveal
const changedCards = new WeakSet(); // cards the user has changed since they were drawn
let cardTemplates = null; // a masked and a revealed card, icons drawn, for cloning

function renderList() {
  drawCards({ replay: true });
}

// Brings the cards in step with the stored list without replaying anything. A deletion does this
// at once, so that while it waits for its mirror write no control acts on a position the list no
// longer has. (A save or an import moves no record: until their redraw the cards keep positions
// the list still has.)
function showStoredList() {
  drawCards({ replay: false });
}

function drawCards({ replay }) {
  const list = byId('list');
  const empty = byId('empty');
  if (!list) return;
  const records = tryReadList();
  if (!records) return;

  if (replay || !longListRule) keepEffectsInView(list, records.length);
  const contents = records.map((record, index) => cardContentOf(record, visiblePasswords.has(index)));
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
      run.append(newCard(records[index], index, visiblePasswords.has(index), contents[index]));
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

function recordAt(index) {
  const records = tryReadList();
  if (!records) return null;
  const record = records[index];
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
  const records = tryReadList();
  if (!records) return;
  const record = records[index];
  if (!record) {
    console.error('対象のデータが見つかりません。再描画します。');
    renderList();
    return;
  }
  changedCards.add(text.closest('.list-card'));
  const password = decryptPassword(memberText(record, 'pass'));
  if (visiblePasswords.has(index)) {
    visiblePasswords.delete(index);
    text.textContent = PASSWORD_MASK;
    icon.setAttribute('data-lucide', 'eye');
  } else {
    visiblePasswords.add(index);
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

// Ends the editor's session: whatever a save still waiting began, it no longer closes this one.
function closeModal() {
  byId('modal')?.classList.add('hidden');
  editingIndex = null;
  editorSession++;
  editorForm()?.reset();
  clearPasswordProblem();
  const title = byId('modalTitle');
  if (title) title.textContent = '新規登録';
}

function editItem(index) {
  const record = recordAt(index);
  if (!record) return;
  editingIndex = index;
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
  // The same entry submitted again while its save waits would be stored twice. An entry typed
  // since (the editor was closed and opened again) is saved in its turn.
  const session = editorSession;
  if (savingSession === session) return;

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

  const record = { service, id, pass, memo };
  const editedIndex = editingIndex;
  savingSession = session;
  try {
    await changeList((records) => {
      if (editedIndex !== null && editedIndex < records.length) records[editedIndex] = record;
      else records.push(record);
      if (editorSession === session) editingIndex = null;
      return records;
    });
  } catch (error) {
    if (editorSession === session) editingIndex = editedIndex;
    reportChangeProblem(error);
    return;
  } finally {
    if (savingSession === session) savingSession = null;
  }
  if (editorSession === session) closeModal();
  renderList();
}

function randomUnit() {
  // 53 random bits from the system's secure source: an even draw from [0, 1).
  const words = new Uint32Array(2);
  crypto.getRandomValues(words);
  return (words[0] * 2 ** 21 + (words[1] >>> 11)) / 2 ** 53;
}

function generatePassword() {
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

function deleteItem(index) {
  const record = recordAt(index);
  if (!record) return;
  deletingIndex = index;
  deleteSession++;
  byId('delName').textContent = memberText(record, 'service');
  byId('delConfirm').classList.remove('hidden');
}

function closeDelete() {
  byId('delConfirm')?.classList.add('hidden');
  deletingIndex = null;
}

async function confirmDelete() {
  // A second press while this deletion waits for its mirror must remove nothing more.
  const session = deleteSession;
  if (deletingIndex === null || deletingSession === session) return;
  const position = deletingIndex;
  let revealedBefore = null;
  let removed;
  deletingSession = session;
  try {
    removed = await changeList(
      (records) => (position < records.length ? records.toSpliced(position, 1) : null),
      () => {
        revealedBefore = new Set(visiblePasswords);
        renumberAfterDelete(position);
        showStoredList();
      },
    );
  } catch (error) {
    if (revealedBefore) {
      replaceVisiblePasswords(revealedBefore);
      showStoredList();
    }
    reportChangeProblem(error);
    return;
  } finally {
    if (deletingSession === session) deletingSession = null;
  }
  if (removed === null || deleteSession === session) closeDelete();
  renderList();
}

function replaceVisiblePasswords(indexes) {
  visiblePasswords.clear();
  for (const index of indexes) visiblePasswords.add(index);
}

function renumberAfterDelete(position) {
  replaceVisiblePasswords(
    [...visiblePasswords].filter((index) => index !== position).map((index) => (index > position ? index - 1 : index)),
  );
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

  // During the drag the card ids still hold the positions of the list before it: the stored one,
  // or the one an earlier drag still waiting for its turn will store.
  const cards = Array.from(list.children);
  const previousIndexes = cards.map((element) => Number(element.id.slice('card-'.length)));
  const baseText = queuedDragText ?? lastStoredText;
  const base = parseAccountList(baseText);
  const inStep =
    base !== null &&
    cards.length === base.length &&
    previousIndexes.every((index) => Number.isInteger(index) && base[index] !== undefined) &&
    new Set(previousIndexes).size === base.length;
  if (!inStep) {
    console.error('The cards no longer match the stored list; redrawing it without storing.');
    renderList();
    return;
  }
  const reordered = previousIndexes.map((index) => base[index]);
  const reorderedText = JSON.stringify(reordered);
  // The cards and the revealed passwords take their new positions now; the list is stored in its
  // turn, from the list this drag was made on.
  cards.forEach((element, position) => numberCard(element, position));
  const revealedBefore = new Set(visiblePasswords);
  replaceVisiblePasswords(previousIndexes.flatMap((index, position) => (revealedBefore.has(index) ? [position] : [])));
  queuedDragText = reorderedText;
  let outcome;
  try {
    outcome = await changeList(() => (localStorage.getItem(STORAGE_KEY) === baseText ? reordered : null));
  } catch (error) {
    outcome = error;
  }
  const lastQueued = queuedDragText === reorderedText;
  if (lastQueued) queuedDragText = null;
  if (Array.isArray(outcome)) {
    console.log('同期完了。すべて正常です。');
    return;
  }
  // Not stored: the cards show the stored list again. A drag made since counted from this one's
  // order, so the revealed passwords cannot be placed on it and are hidden again.
  if (lastQueued) replaceVisiblePasswords(revealedBefore);
  else visiblePasswords.clear();
  renderList();
  if (outcome === null) console.error('The cards no longer match the stored list; redrawing it without storing.');
  else reportChangeProblem(outcome);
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
// before them is taken away, so a file goes out and comes back unchanged.
const FORMULA_START = /^'*[=+\-@\t\r]/;
const GUARDED_FORMULA_START = /^''*[=+\-@\t\r]/;

function guardCell(value) {
  return FORMULA_START.test(value) ? `'${value}` : value;
}

function unguardCell(value) {
  return GUARDED_FORMULA_START.test(value) ? value.slice(1) : value;
}

function csvField(value) {
  return `"${guardCell(value ?? '').replaceAll('"', '""')}"`;
}

function buildCsv(records) {
  const lines = records.map((record) => RECORD_MEMBERS.map((member) => csvField(record[member])).join(','));
  return `${CSV_HEADER}\n${lines.join('\n')}`;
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
      pass: unguardCell(pass),
      memo: unguardCell(memo),
    }));
}

async function exportData() {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    const csv = buildCsv(await readSettledList());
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
    await changeList((records) => records.concat(imported));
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

async function checkAtStartUp() {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    await settleBeforeChange(bridge);
  } catch (error) {
    console.error('passwords.json と照合できません:', error);
  }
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
window.addEventListener('mousedown', onWindowMouseDown, true);
window.addEventListener('click', onWindowClick);
window.addEventListener('keydown', onWindowKeyDown);

document.addEventListener('DOMContentLoaded', () => {
  drawIcons();
  lastStoredText = localStorage.getItem(STORAGE_KEY);
  mirrorHistory = parseMirrorHistory(localStorage.getItem(MIRROR_DIGEST_KEY));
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
