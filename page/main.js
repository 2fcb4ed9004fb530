// Norrivane's page: the account list, its cards, the editor, drag reordering, the settings with
// the theme, CSV export and import, and the information views.
//
// Local storage is the one source of the list: every operation reads it afresh, every change stores
// it whole and then mirrors it to passwords.json in Documents. The host is reached through
// window.hostBridge, looked up when each operation runs, so the page also works in a plain browser.

// The build writes its scramble key setting here. It is obfuscation, not encryption.
const ENCRYPTION_KEY = "@NORRIVANE_SCRAMBLE_KEY@";

const STORAGE_KEY = 'accounts';
const MIRROR_FILE_NAME = 'passwords.json';
const CONFIG_FILE_NAME = 'config.json';
const PASSWORD_MASK = '••••••••';
const TOAST_DURATION_MS = 2000;
const CSV_FILTERS = [{ name: 'CSV', extensions: ['csv'] }];
const CSV_HEADER = '"サービス名","ID","パスワード","メモ"';
const RECORD_MEMBERS = ['service', 'id', 'pass', 'memo'];
const CARD_ID_PREFIXES = ['wrap-', 'body-', 'arrow-', 'pass-text-', 'pass-icon-'];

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
let isSaving = false;
let isDeleting = false;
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

function drawIcons() {
  if (window.lucide) window.lucide.createIcons();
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

// Reads the stored list. A value that is not a list of records is never repaired: the read fails,
// so no operation can overwrite it, and the user is told.
function readList() {
  const text = localStorage.getItem(STORAGE_KEY);
  let list;
  try {
    list = JSON.parse(text || '[]');
  } catch (error) {
    throw reportStoredListProblem(new StoredListError('stored account list is not valid JSON', { cause: error }));
  }
  if (!Array.isArray(list) || !list.every(isAccountRecord)) {
    throw reportStoredListProblem(new StoredListError('stored account list is not a list of account records'));
  }
  hideStoredListProblem();
  return list;
}

// For the card and editor handlers: the list, or null after the problem has been reported.
function tryReadList() {
  try {
    return readList();
  } catch (error) {
    if (!(error instanceof StoredListError)) console.error(error);
    return null;
  }
}

function storeList(list) {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(list));
}

function memberText(record, member) {
  return record[member] ?? '';
}

function reportStoredListProblem(error) {
  console.error('保存されたアカウント一覧を読み込めません。データは変更せずに残しています:', error);
  let banner = byId('storedListProblem');
  if (!banner) {
    banner = makeElement('div', 'flex-none px-6 py-3 text-sm font-semibold');
    banner.id = 'storedListProblem';
    banner.setAttribute('role', 'alert');
    banner.style.background = 'var(--theme-danger)';
    banner.style.color = '#fff';
    const header = document.querySelector('#app > header');
    if (header) header.after(banner);
    else document.body.prepend(banner);
  }
  banner.textContent =
    '保存されているアカウント一覧の形式が正しくないため、読み込めません。データは書き換えずにそのまま残しています。';
  banner.classList.remove('hidden');
  return error;
}

function hideStoredListProblem() {
  const banner = byId('storedListProblem');
  if (banner) banner.classList.add('hidden');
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
// Documents mirror

async function saveToDocuments(data) {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    const folder = await bridge.path.documentDir();
    const filePath = await bridge.path.join(folder, MIRROR_FILE_NAME);
    const text = JSON.stringify(data, null, 2);
    await bridge.fs.writeTextFile(filePath, text);
    showToast('保存しました');
    console.log('Documents saved:', filePath);
  } catch (error) {
    console.error('Save to Documents failed:', error);
  }
}

// ---------------------------------------------------------------------------------------------
// Card list

function renderList() {
  const list = byId('list');
  const empty = byId('empty');
  if (!list) return;
  const records = tryReadList();
  if (!records) return;

  list.replaceChildren();
  if (records.length === 0) {
    if (empty) empty.classList.remove('hidden');
    return;
  }
  if (empty) empty.classList.add('hidden');

  const cards = document.createDocumentFragment();
  records.forEach((record, index) => cards.append(buildCard(record, index)));
  list.append(cards);
  drawIcons();
}

// A control of a card carries only its list index, which a drag renumbers in place.
function makeCardControl(tag, className, index, onUse, eventName = 'click') {
  const control = makeElement(tag, className);
  if (tag === 'button') control.type = 'button';
  control.dataset.index = String(index);
  control.addEventListener(eventName, (event) => onUse(event, Number(control.dataset.index)));
  return control;
}

function buildCard(record, index) {
  const card = makeElement('div', 'fade-in block w-full p-2 rounded-2xl transition-all duration-300 shadow-sm list-card');
  card.id = `card-${index}`;
  card.append(buildCardTitleRow(record, index), buildCardDetail(record, index));
  return card;
}

function buildCardTitleRow(record, index) {
  const row = makeElement('div', 'flex items-center justify-between card-detail');

  const left = makeElement('div', 'flex items-center gap-3 flex-1 min-w-0');
  const handle = makeCardControl(
    'div',
    'p-1 opacity-20 hover:opacity-100 cursor-grab active:cursor-grabbing',
    index,
    (event, at) => window.startPhysicalDrag(event, at),
    'mousedown',
  );
  handle.append(makeIcon('grip-vertical', 'width: 20px; height: 20px;'));

  const nameGroup = makeElement('div', 'flex items-center gap-2 flex-1 min-w-0');
  const arrow = makeIcon('chevron-down', 'width: 18px;', 'transition-transform opacity-30');
  arrow.id = `arrow-${index}`;
  const name = makeCardControl(
    'span',
    'font-bold text-lg truncate cursor-pointer hover:text-[#00998a] transition-colors select-none',
    index,
    (event, at) => window.toggleCard(at),
  );
  name.setAttribute('style', 'display: inline-block; font-size: 14px;');
  name.textContent = memberText(record, 'service');
  nameGroup.append(arrow, name);
  left.append(handle, nameGroup);

  const right = makeElement('div', 'flex gap-1 pointer-events-auto');
  const edit = makeCardControl('button', 'p-2 icon-hover icon-edit rounded-lg cursor-pointer', index, (event, at) =>
    window.editItem(at),
  );
  edit.append(makeIcon('pencil', 'width: 16px;'));
  const remove = makeCardControl('button', 'p-2 icon-hover icon-delete rounded-lg cursor-pointer', index, (event, at) =>
    window.deleteItem(at),
  );
  remove.append(makeIcon('trash-2', 'width: 16px;'));
  right.append(edit, remove);

  row.append(left, right);
  return row;
}

function buildCardDetail(record, index) {
  const wrap = makeElement('div', 'transition-all duration-300 ease-in-out');
  wrap.id = `wrap-${index}`;
  wrap.setAttribute('style', 'display: grid; grid-template-rows: 0fr; opacity: 0;');
  const clip = makeElement('div', 'overflow-hidden w-full');
  const body = makeElement('div', 'mt-2 space-y-4 pt-4 border-t card-detail pb-2');
  body.id = `body-${index}`;
  body.style.borderColor = 'var(--border)';

  const idBox = makeElement('div', 'flex items-center justify-between text-sm mono p-2 rounded-lg card-text-box');
  idBox.append(makeElement('span', 'truncate', memberText(record, 'id')), makeCopyButton(index, copyUserId));

  const passBox = makeElement('div', 'flex items-center justify-between text-sm mono p-2 rounded-lg card-text-box');
  const shown = visiblePasswords.has(index);
  const passText = makeElement('span', 'truncate', shown ? decryptPassword(memberText(record, 'pass')) : PASSWORD_MASK);
  passText.id = `pass-text-${index}`;
  const passButtons = makeElement('div', 'flex gap-2');
  const toggle = makeCardControl('button', 'opacity-50 hover:opacity-100', index, (event, at) => window.togglePass(event, at));
  const passIcon = makeIcon(shown ? 'eye-off' : 'eye', 'width: 14px;');
  passIcon.id = `pass-icon-${index}`;
  toggle.append(passIcon);
  passButtons.append(toggle, makeCopyButton(index, copyPassword));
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

function makeCopyButton(index, copy) {
  const button = makeCardControl('button', 'opacity-50 hover:opacity-100', index, (event, at) => copy(at));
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
  if (wrap.classList.contains('is-open')) {
    wrap.classList.remove('is-open');
    wrap.style.gridTemplateRows = '0fr';
    wrap.style.opacity = '0';
    arrow.style.transform = 'rotate(0deg)';
  } else {
    wrap.classList.add('is-open');
    wrap.style.gridTemplateRows = '1fr';
    wrap.style.opacity = '1';
    arrow.style.transform = 'rotate(180deg)';
  }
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
  drawIcons();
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

function closeModal() {
  byId('modal')?.classList.add('hidden');
  editingIndex = null;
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
  // A second submission while the first waits for its mirror would store the entry twice.
  if (isSaving) return;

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

  const records = tryReadList();
  if (!records) return;
  const record = { service, id, pass, memo };
  const replacing = editingIndex !== null && editingIndex < records.length;
  if (replacing) records[editingIndex] = record;
  else records.push(record);

  try {
    storeList(records);
  } catch (error) {
    console.error('アカウント一覧を保存できません:', error);
    return;
  }
  editingIndex = null;

  isSaving = true;
  try {
    await saveToDocuments(records);
  } finally {
    isSaving = false;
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
  byId('delName').textContent = memberText(record, 'service');
  byId('delConfirm').classList.remove('hidden');
}

function closeDelete() {
  byId('delConfirm')?.classList.add('hidden');
  deletingIndex = null;
}

async function confirmDelete() {
  // A second press while the first waits for its mirror must remove nothing more.
  if (deletingIndex === null || isDeleting) return;
  const position = deletingIndex;
  const records = tryReadList();
  if (!records) return;
  if (position >= records.length) {
    closeDelete();
    renderList();
    return;
  }
  records.splice(position, 1);
  try {
    storeList(records);
  } catch (error) {
    console.error('アカウント一覧を保存できません:', error);
    return;
  }
  renumberAfterDelete(position);

  isDeleting = true;
  try {
    await saveToDocuments(records);
  } finally {
    isDeleting = false;
  }
  closeDelete();
  renderList();
}

function renumberAfterDelete(position) {
  const kept = [...visiblePasswords].filter((index) => index !== position);
  visiblePasswords.clear();
  for (const index of kept) visiblePasswords.add(index > position ? index - 1 : index);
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
  card.style.opacity = '0.5';
  card.style.zIndex = '100';
  window.addEventListener('mousemove', onDragMove);
  window.addEventListener('mouseup', onDragEnd);
}

function onDragMove(event) {
  if (!isDragging || !drag) return;
  const hit = document.elementFromPoint(event.clientX, event.clientY);
  const target = hit ? hit.closest('.list-card') : null;
  if (!target || target === drag.card || target.parentElement !== drag.list) return;

  const targetPosition = Array.prototype.indexOf.call(drag.list.children, target);
  const topBefore = target.getBoundingClientRect().top;
  if (drag.position < targetPosition) target.after(drag.card);
  else target.before(drag.card);
  const shift = topBefore - target.getBoundingClientRect().top;

  // Draw the target where it stood, then let it slide to its new place.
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

  const records = tryReadList();
  if (!records) return;
  // During the drag the card ids still hold the positions from before it.
  const cards = Array.from(list.children);
  const previousIndexes = cards.map((element) => Number(element.id.slice('card-'.length)));
  const inStep =
    cards.length === records.length &&
    previousIndexes.every((index) => Number.isInteger(index) && records[index] !== undefined) &&
    new Set(previousIndexes).size === records.length;
  if (!inStep) {
    console.error('The cards no longer match the stored list; redrawing it without storing.');
    renderList();
    return;
  }
  const reordered = previousIndexes.map((index) => records[index]);
  try {
    storeList(reordered);
  } catch (error) {
    console.error('アカウント一覧を保存できません:', error);
    renderList();
    return;
  }

  renumberCards(cards);
  const revealed = new Set(visiblePasswords);
  visiblePasswords.clear();
  previousIndexes.forEach((index, position) => {
    if (revealed.has(index)) visiblePasswords.add(position);
  });

  await saveToDocuments(reordered);
  console.log('同期完了。すべて正常です。');
}

// Gives every card, its looked-up parts and its controls the position it now stands at.
function renumberCards(cards) {
  cards.forEach((card, position) => {
    card.id = `card-${position}`;
    for (const prefix of CARD_ID_PREFIXES) {
      const part = card.querySelector(`[id^="${prefix}"]`);
      if (part) part.id = prefix + position;
    }
    for (const control of card.querySelectorAll('[data-index]')) control.dataset.index = String(position);
  });
}

// ---------------------------------------------------------------------------------------------
// Settings, theme and config.json

function openSettings() {
  byId('settingsModal')?.classList.remove('hidden');
  drawIcons();
}

function closeSettings() {
  byId('settingsModal')?.classList.add('hidden');
}

function applyTheme(theme) {
  document.documentElement.setAttribute('data-theme', theme);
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

function csvField(value) {
  return `"${(value ?? '').replaceAll('"', '""')}"`;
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
    .map(([service, id, pass, memo = '']) => ({ service, id, pass, memo }));
}

async function exportData() {
  const bridge = window.hostBridge;
  if (!bridge) return;
  try {
    const csv = buildCsv(readList());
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
    const records = readList().concat(imported);
    storeList(records);
    await saveToDocuments(records);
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
  initConfig();
  renderList();
});
