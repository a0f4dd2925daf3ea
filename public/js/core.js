/* Sembrani — the page frame: state, the request helper, messages and dialogs, tabs, themes and
   modes, the mascot, the date picker, link hints, text and date helpers, the start sequence, and
   the connection screens. Classic script: its functions are globals the other scripts use.

   Rules this file keeps:
   - Every text from the server or the user reaches markup through esc() or textContent; markup
     built here carries no inline handler: rows get data attributes and listeners instead.
   - Dates shown or chosen are days of Asia/Jakarta (fixed UTC+07:00, no summer time), whatever
     the computer's own time zone is. */
'use strict';

const $ = (id) => document.getElementById(id);

const state = {
  skps: [],
  skpId: '',
  skpMeta: null,
  periods: [],
  periode: '',
  profil: null,
  connected: false,
  activeTab: 'beranda',
  wizardMode: 'triwulan',
  openWizardStep: null,
  proMode: false,
  theme: 'light',
  mascotMood: 'auto',
  accounts: [],
  activeAccount: null,
  dbInfo: null,
  cmdOpen: false,
  cmdIdx: 0,
  mascotIdx: 0,
  clonePlan: null,
  dailyPlan: null,
  dailyExisting: [],
  dailyRenaksis: [],
  renaksiRowsCache: [],
  editingRenaksiId: null,
  holidays: null,
  existingFilter: { q: '', date: '', renaksi: '', page: 1, pageSize: 50 },
  existingSelectedIds: new Set(),
  skpBuilderPlan: null,
  templates: {},
  activeJobId: null,
  jobTimer: null,
  settings: {},
  loginPollTimer: null,
  connStatus: null,
  ekinerjaOrigin: '',
};

const MASCOT_LINES = [
  'Siap bantu bereskan SKP hari ini!',
  'Jangan lupa tempel link Google Drive bukti dukung ya!',
  'Capek ketik ulang? Pakai Salin dari Triwulan Lalu.',
  'SKP beres, kopi aman, atasan senang!',
  'Tekan Ctrl+K kapan saja untuk lompat cepat.',
  'Semua data tersimpan aman, password tidak pernah disimpan.',
];

const TABS = ['beranda', 'wizard', 'overview', 'clone', 'renaksi', 'daily', 'eviden', 'skp2027', 'backup', 'settings', 'guide'];

/* ---------------------------------------------------------------- storage ---- */

function readStored(key) {
  try { return window.localStorage.getItem(key); } catch (_) { return null; }
}
function writeStored(key, value) {
  try { window.localStorage.setItem(key, value); } catch (_) { /* storage refused: keep going */ }
}

/* ---------------------------------------------------------------- text ------- */

function esc(value) {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function isOne(v) {
  if (v === true || v === 1) return true;
  if (typeof v === 'string') { const t = v.trim().toLowerCase(); return t === '1' || t === 'true'; }
  return false;
}
function isZero(v) {
  if (v === false || v === 0) return true;
  if (typeof v === 'string') { const t = v.trim().toLowerCase(); return t === '0' || t === 'false'; }
  return false;
}

/* ---------------------------------------------------------------- dates ------ */

const WIB_OFFSET_MS = 7 * 3600 * 1000;
const DAY_MS = 86400000;
const MONTHS_ID = ['Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni', 'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember'];
const MONTHS_ID_SHORT = ['Jan', 'Feb', 'Mar', 'Apr', 'Mei', 'Jun', 'Jul', 'Agu', 'Sep', 'Okt', 'Nov', 'Des'];
// The calendars' column heads, Monday first.
const WEEKDAYS_ID_SHORT = ['Sen', 'Sel', 'Rab', 'Kam', 'Jum', 'Sab', 'Min'];
const pad2 = (n) => String(n).padStart(2, '0');

// The Jakarta wall clock of an instant, read through the UTC getters of a shifted Date.
function wibParts(ms) {
  const d = new Date(ms + WIB_OFFSET_MS);
  return { y: d.getUTCFullYear(), m: d.getUTCMonth() + 1, d: d.getUTCDate(), hh: d.getUTCHours(), mm: d.getUTCMinutes(), dow: d.getUTCDay() };
}
function ymd(y, m, d) { return `${y}-${pad2(m)}-${pad2(d)}`; }

function todayWib() {
  const p = wibParts(Date.now());
  return ymd(p.y, p.m, p.d);
}

function parseYmd(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text || '').trim());
  if (!m) return null;
  const y = +m[1], mo = +m[2], d = +m[3];
  const t = Date.UTC(y, mo - 1, d);
  const back = new Date(t);
  if (back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) return null;
  return { y, m: mo, d };
}
// Whole days since 1970-01-01 of a calendar date.
function dayNumber(p) { return Math.round(Date.UTC(p.y, p.m - 1, p.d) / DAY_MS); }
function addDays(text, n) {
  const p = parseYmd(text);
  if (!p) return '';
  const t = new Date(Date.UTC(p.y, p.m - 1, p.d) + n * DAY_MS);
  return ymd(t.getUTCFullYear(), t.getUTCMonth() + 1, t.getUTCDate());
}
function weekdayOf(text) { const p = parseYmd(text); return p ? new Date(Date.UTC(p.y, p.m - 1, p.d)).getUTCDay() : -1; }

// An instant from a server text or number: numbers below 1e12 are Unix seconds.
function parseInstant(v) {
  if (v === null || v === undefined || v === '') return null;
  if (typeof v === 'number') return Number.isFinite(v) ? (v < 1e12 ? v * 1000 : v) : null;
  const t = Date.parse(String(v));
  return Number.isNaN(t) ? null : t;
}

// Calendar days from today (Jakarta) to the date: a deadline of today is "Hari ini!", one of
// yesterday is late by one day.
function fmtDaysLeft(date) {
  if (!date) return '-';
  const p = parseYmd(String(date).slice(0, 10));
  if (!p) return '-';
  const n = dayNumber(p) - dayNumber(parseYmd(todayWib()));
  if (n < 0) return `Lewat ${-n} hr`;
  if (n === 0) return 'Hari ini!';
  return `${n} hari lagi`;
}

function fmtTanggalIndo(dateTime) {
  if (dateTime === null || dateTime === undefined || dateTime === '') return '-';
  let text = String(dateTime).trim();
  if (/^\d{4}-\d{2}-\d{2}$/.test(text)) text += 'T00:00:00';
  text = text.replace(' ', 'T');
  if (!/([zZ]|[+-]\d{2}:?\d{2})$/.test(text)) text += '+07:00';
  const t = Date.parse(text);
  if (Number.isNaN(t)) return String(dateTime);
  const p = wibParts(t);
  return `${pad2(p.d)} ${MONTHS_ID[p.m - 1]} ${p.y}`;
}

function fmtExpWib(time) {
  const t = parseInstant(time);
  if (t === null) return '';
  const p = wibParts(t);
  return `${pad2(p.hh)}:${pad2(p.mm)} WIB (${pad2(p.d)} ${MONTHS_ID_SHORT[p.m - 1]})`;
}

function fmtCountdownIndo(time) {
  const t = parseInstant(time);
  if (t === null) return '';
  const diff = t - Date.now();
  if (diff <= 0) return 'sudah habis';
  const mins = Math.floor(diff / 60000);
  if (mins < 60) return `${mins} mnt lagi`;
  const hours = Math.floor(mins / 60);
  if (hours < 24) return mins % 60 === 0 ? `${hours} jam lagi` : `${hours} jam ${mins % 60} mnt lagi`;
  return `${Math.floor(hours / 24)} hari ${hours % 24} jam lagi`;
}

function slotPresetLabel(preset) {
  const labels = { guru_0630: 'Guru 5 Hari (06:30)', ramadan: 'Ramadan (08:00)', standard: 'Standar (08:00)', sukabumi: 'ASN 5 Hari (07:30)' };
  if (!preset) return labels.sukabumi;
  return labels[preset] || String(preset);
}

/* ---------------------------------------------------------------- api -------- */

// Time-outs of one attempt. The server's own worst case for a route that calls e-Kinerja is the
// request runner's attempts with their bounds (a read: three attempts of a 20 s fetch inside the
// DevTools exchange, whose connect and close add up to 12 s, plus the pauses; a write: two
// attempts of a 28 s fetch likewise). The page waits longer than that, so that a write the
// server carried out is never shown as failed and sent again by the user.
const API_READ_TIMEOUT_MS = 110000;
const API_WRITE_TIMEOUT_MS = 95000;
const API_RETRY_PAUSES_MS = [650, 1400];

// Routes whose work on the server has a bound of its own (docs/architecture.md, "Bounds of the
// long routes"), counted in calls through the request runner: one read takes at most 129 s, one
// write at most 85 s, retries included. A call of such a route waits longer than its bound, so
// an answer that is on its way is never shown as failed.
const RUNNER_READ_BOUND_MS = 129000;
const RUNNER_WRITE_BOUND_MS = 85000;
const BOUND_MARGIN_MS = 15000;
// The summary reads one after the other: the profile, the periods, the assessments and the SKP
// detail, then up to three reads per period. Before its first answer the page cannot know how
// many periods the SKP has, so it allows for at least 24 (twelve months, twice over).
function summaryTimeoutMs(periodCount) {
  const n = Math.max(24, Number(periodCount) || 0);
  return (4 + 3 * n) * RUNNER_READ_BOUND_MS + BOUND_MARGIN_MS;
}
const PERIODE_OPSI_TIMEOUT_MS = 3 * RUNNER_READ_BOUND_MS + BOUND_MARGIN_MS;
// Start (a write), status reads every 1.4 s until 46.4 s, then the last read.
const PMM_SYNC_TIMEOUT_MS = RUNNER_WRITE_BOUND_MS + 46400 + RUNNER_READ_BOUND_MS + BOUND_MARGIN_MS;
const PRINT_PAGE_TIMEOUT_MS = RUNNER_WRITE_BOUND_MS + BOUND_MARGIN_MS;
const MSG_TIMEOUT = 'Server e-Kinerja BKN terlalu lama merespons.';
const MSG_SLOW = 'Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda tetap aman — coba ulang sebentar lagi.';
const MSG_RATE = 'Server e-Kinerja BKN sedang membatasi permintaan. Tunggu sebentar lalu coba lagi.';
const MSG_NET = 'Terjadi kendala koneksi. Silakan coba lagi.';

const loading = { count: 0, startedAt: 0, retryMsg: '', showTimer: null, tickTimer: null };

function loadingEnter() {
  loading.count += 1;
  if (loading.count !== 1) return;
  loading.startedAt = Date.now();
  const bar = $('bknLoadingBar');
  if (bar) bar.classList.add('is-active');
  clearTimeout(loading.showTimer);
  loading.showTimer = setTimeout(() => {
    if (loading.count <= 0) return;
    renderSlowPill();
    clearInterval(loading.tickTimer);
    loading.tickTimer = setInterval(renderSlowPill, 1000);
  }, 1500);
}
function loadingLeave() {
  loading.count = Math.max(0, loading.count - 1);
  if (loading.count !== 0) return;
  clearTimeout(loading.showTimer);
  clearInterval(loading.tickTimer);
  loading.showTimer = null;
  loading.tickTimer = null;
  loading.startedAt = 0;
  loading.retryMsg = '';
  const bar = $('bknLoadingBar');
  if (bar) bar.classList.remove('is-active');
  const pill = $('bknSlowPill');
  if (pill) pill.classList.add('hidden');
}
function renderSlowPill() {
  const pill = $('bknSlowPill'), text = $('bknSlowPillText');
  if (!pill || !text || loading.count <= 0) return;
  const s = Math.max(1, Math.floor((Date.now() - loading.startedAt) / 1000));
  text.textContent = loading.retryMsg ? `${loading.retryMsg} (${s} dtk)` : `Menunggu jawaban server e-Kinerja... (${s} dtk)`;
  pill.classList.remove('hidden');
}
function showRetryNotice(message) {
  loading.retryMsg = message;
  const pill = $('bknSlowPill'), text = $('bknSlowPillText');
  if (pill && text) { text.textContent = message; pill.classList.remove('hidden'); }
}
function showDownBanner(status, body) {
  const banner = $('bknDownBanner');
  if (!banner) return;
  $('bknDownTitle').textContent = status === 429 ? 'Server e-Kinerja BKN sedang sibuk' : 'Server e-Kinerja BKN sedang lambat atau gangguan';
  $('bknDownBody').textContent = body;
  banner.classList.remove('hidden');
}
function hideDownBanner() {
  const banner = $('bknDownBanner');
  if (banner) banner.classList.add('hidden');
}

function isEnvelope(body) {
  return body !== null && typeof body === 'object' && !Array.isArray(body) && typeof body.ok === 'boolean';
}
function apiError(message, status, envelope) {
  const err = new Error(message);
  err.status = status;
  err.envelope = !!envelope;
  return err;
}
// Outages are failures that say nothing about the request itself: no answer, an answer that is
// not the program's envelope (a proxy page, a half-written reply), 429, 503 and 504. A 502 in the
// envelope is the request runner's own message about e-Kinerja ("sign in again", "not found") and
// is shown as it is, without retry or banner.
function isOutage(err) {
  if (!err.status) return true;
  if (err.status === 429 || err.status === 503 || err.status === 504) return true;
  return !err.envelope;
}
function friendlyOutageText(err) {
  if (err.status === 429) return MSG_RATE;
  const msg = String(err.message || '');
  if (err.status === 502 || err.status === 503 || err.status === 504 || /timeout|timed out|failed to fetch|fetch failed|gangguan|lambat/i.test(msg)) return MSG_SLOW;
  return msg || MSG_NET;
}
const sleepMs = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function apiAttempt(url, method, body, timeoutMs) {
  const headers = { Accept: 'application/json' };
  const init = { method, headers, credentials: 'same-origin' };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const controller = new AbortController();
  init.signal = controller.signal;
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  let res;
  try {
    res = await fetch(url, init);
  } catch (e) {
    clearTimeout(timer);
    if (e && e.name === 'AbortError') throw apiError(MSG_TIMEOUT, 504, false);
    throw apiError((e && e.message) || MSG_NET, 0, false);
  }
  let data;
  try {
    const text = await res.text();
    data = JSON.parse(text);
  } catch (e) {
    clearTimeout(timer);
    if (e && e.name === 'AbortError') throw apiError(MSG_TIMEOUT, 504, false);
    throw apiError(`Respons tidak valid (kode ${res.status})`, res.status, false);
  }
  clearTimeout(timer);
  const envelope = isEnvelope(data);
  if (res.status < 200 || res.status > 299 || (data && data.ok === false)) {
    const message = data && typeof data.error === 'string' && data.error ? data.error : `Gagal menghubungi server (kode ${res.status})`;
    throw apiError(message, res.status, envelope);
  }
  return data;
}

async function api(url, opts = {}) {
  const method = String(opts.method || 'GET').toUpperCase();
  const isGet = method === 'GET';
  const timeoutMs = opts.timeoutMs || (isGet ? API_READ_TIMEOUT_MS : API_WRITE_TIMEOUT_MS);
  const attempts = isGet ? 3 : 2;
  const silent = !!opts.silent;
  if (!silent) loadingEnter();
  try {
    for (let attempt = 1; ; attempt++) {
      try {
        const data = await apiAttempt(url, method, opts.body, timeoutMs);
        hideDownBanner();
        return data;
      } catch (err) {
        const outage = isOutage(err);
        // A write is sent again only after 429, the one answer that says it was not carried out.
        const retry = attempt < attempts && (isGet ? outage : err.status === 429);
        if (retry) {
          if (!silent) showRetryNotice(err.status === 429 ? `Server meminta jeda sebentar, mencoba ulang (${attempt}/${attempts - 1})...` : `Koneksi lambat, mencoba ulang (${attempt}/${attempts - 1})...`);
          await sleepMs(API_RETRY_PAUSES_MS[attempt - 1] + Math.floor(Math.random() * 350));
          continue;
        }
        if (!outage) throw err;
        const text = friendlyOutageText(err);
        if (!silent) showDownBanner(err.status, text);
        throw apiError(text, err.status || 503, err.envelope);
      }
    }
  } finally {
    if (!silent) loadingLeave();
  }
}

/* ---------------------------------------------------------------- toasts ----- */

const TOAST_GLYPHS = { ok: '✓', err: '×', warn: '!', info: 'i' };

function toast(message, kind = 'info') {
  const wrap = $('toastWrap');
  if (!wrap) return;
  const k = TOAST_GLYPHS[kind] ? kind : 'info';
  while (wrap.querySelectorAll('.toast:not(.is-leaving)').length >= 4) {
    const oldest = wrap.querySelector('.toast:not(.is-leaving)');
    if (!oldest) break;
    oldest.remove();
  }
  const el = document.createElement('div');
  el.className = k === 'info' ? 'toast' : `toast ${k}`;
  el.title = 'Klik untuk menutup';
  el.setAttribute('role', k === 'err' ? 'alert' : 'status');
  el.innerHTML = `<span class="glyph" aria-hidden="true">${TOAST_GLYPHS[k]}</span><span class="msg">${esc(message)}</span>`;
  let timer = null;
  const close = () => {
    if (el.classList.contains('is-leaving')) return;
    clearTimeout(timer);
    el.classList.add('is-leaving');
    setTimeout(() => el.remove(), 220);
  };
  const arm = (ms) => { clearTimeout(timer); timer = setTimeout(close, ms); };
  el.addEventListener('click', close);
  el.addEventListener('mouseenter', () => clearTimeout(timer));
  el.addEventListener('mouseleave', () => arm(2200));
  wrap.appendChild(el);
  arm(k === 'err' || k === 'warn' ? 6200 : 4200);
}

window.addEventListener('unhandledrejection', (event) => {
  const reason = event.reason;
  const message = reason && reason.message ? reason.message : String(reason || '');
  if (/abort/i.test(message)) return;
  toast(message || 'Terjadi kesalahan tidak terduga.', 'err');
});

/* ---------------------------------------------------------------- dialogs ---- */

// The open dialogs, the top one last. Only the top one answers keys: Escape cancels it, Tab and
// Shift+Tab go round its own controls (the page behind an aria-modal dialog is out of reach),
// and when it closes the focus goes back to the control that had it when the dialog opened.
const dialogStack = [];

function dialogFocusables(root) {
  return [...root.querySelectorAll('a[href], button, input, select, textarea, [tabindex]')].filter((el) =>
    !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden');
}

document.addEventListener('keydown', (e) => {
  const top = dialogStack[dialogStack.length - 1];
  if (!top) return;
  if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); top.onEscape(); return; }
  if (e.key === 'Tab') {
    const items = dialogFocusables(top.el);
    if (!items.length) { e.preventDefault(); return; }
    const i = items.indexOf(document.activeElement);
    if (e.shiftKey && i <= 0) { e.preventDefault(); items[items.length - 1].focus(); }
    else if (!e.shiftKey && (i === -1 || i === items.length - 1)) { e.preventDefault(); items[0].focus(); }
    return;
  }
  if (top.onKey) top.onKey(e);
}, true);

// Shows a layer as the top dialog; the function returned hides it again (once).
function pushDialog(el, { onEscape, onKey } = {}) {
  const entry = { el, onEscape: onEscape || (() => {}), onKey, previous: document.activeElement };
  dialogStack.push(entry);
  el.classList.remove('hidden');
  return () => {
    const i = dialogStack.indexOf(entry);
    if (i < 0) return;
    const wasTop = i === dialogStack.length - 1;
    dialogStack.splice(i, 1);
    el.classList.add('hidden');
    const back = entry.previous;
    if (wasTop && back && back.isConnected && typeof back.focus === 'function') back.focus();
  };
}

// A dialog with a backdrop: Escape and a click of the backdrop cancel it.
function openDialog(modal, { onCancel, onKey }) {
  const clickHandler = (e) => { if (e.target === modal) onCancel(); };
  modal.addEventListener('click', clickHandler);
  const close = pushDialog(modal, { onEscape: onCancel, onKey });
  return () => {
    modal.removeEventListener('click', clickHandler);
    close();
  };
}

// One open yes/no dialog: resolves true for the confirm button, false for cancel, Escape or the
// backdrop. Enter answers only for the button that has the focus, so a stray Enter never
// confirms a dangerous step; `focus` is the button focused first.
function askYesNo(modal, ok, cancel, focus) {
  return new Promise((resolve) => {
    let close = null;
    const finish = (answer) => {
      ok.removeEventListener('click', onOk);
      cancel.removeEventListener('click', onCancel);
      close();
      resolve(answer);
    };
    const onOk = () => finish(true);
    const onCancel = () => finish(false);
    close = openDialog(modal, {
      onCancel,
      onKey: (e) => {
        if (e.key !== 'Enter') return;
        e.preventDefault();
        if (document.activeElement === ok) finish(true);
        else if (document.activeElement === cancel) finish(false);
      },
    });
    ok.addEventListener('click', onOk);
    cancel.addEventListener('click', onCancel);
    setTimeout(() => focus.focus(), 15);
  });
}

function askConfirm(title, body, opts = {}) {
  const modal = $('confirmModal'), ok = $('confirmOkBtn'), cancel = $('confirmCancelBtn');
  if (!modal || !ok || !cancel || !$('confirmTitle') || !$('confirmBody')) return Promise.resolve(false);
  const danger = !!opts.danger;
  $('confirmTitle').textContent = title || 'Konfirmasi';
  $('confirmBody').textContent = body || '';
  ok.textContent = opts.okLabel || 'Lanjutkan';
  ok.className = danger ? 'btn btn-danger' : 'btn btn-primary';
  cancel.textContent = opts.cancelLabel || 'Batal';
  const card = $('confirmCard');
  if (card) card.classList.toggle('is-danger', danger);
  return askYesNo(modal, ok, cancel, danger ? cancel : ok);
}

function askPrompt(title, body, opts = {}) {
  const modal = $('promptModal'), input = $('promptInput'), ok = $('promptOkBtn'), cancel = $('promptCancelBtn'), err = $('promptErr');
  if (!modal || !input || !ok || !cancel || !err) return Promise.resolve(null);
  $('promptTitle').textContent = title || 'Masukkan Nilai';
  const bodyEl = $('promptBody');
  bodyEl.textContent = body || '';
  bodyEl.classList.toggle('hidden', !body);
  input.value = opts.defaultValue !== undefined && opts.defaultValue !== null ? String(opts.defaultValue) : '';
  input.placeholder = opts.placeholder || '';
  input.maxLength = opts.maxLength || 60;
  ok.textContent = opts.okLabel || 'Simpan';
  cancel.textContent = opts.cancelLabel || 'Batal';
  err.classList.add('hidden');
  err.textContent = '';
  const required = opts.required !== false;
  return new Promise((resolve) => {
    let close = null;
    const finish = (answer) => {
      ok.removeEventListener('click', submit);
      cancel.removeEventListener('click', onCancel);
      input.removeEventListener('keydown', onInputKey);
      input.removeEventListener('input', onInput);
      close();
      resolve(answer);
    };
    const submit = () => {
      const text = input.value.trim();
      if (!text && required) {
        err.textContent = opts.emptyMsg || 'Wajib diisi, tidak boleh kosong.';
        err.classList.remove('hidden');
        input.focus();
        return;
      }
      finish(text);
    };
    const onCancel = () => finish(null);
    const onInputKey = (e) => { if (e.key === 'Enter') { e.preventDefault(); submit(); } };
    const onInput = () => err.classList.add('hidden');
    close = openDialog(modal, { onCancel });
    ok.addEventListener('click', submit);
    cancel.addEventListener('click', onCancel);
    input.addEventListener('keydown', onInputKey);
    input.addEventListener('input', onInput);
    setTimeout(() => { input.focus(); input.select(); }, 15);
  });
}

function askPreflight(title, subtitle, rows, warnings, okLabel) {
  const modal = $('preflightModal'), ok = $('preflightOkBtn'), cancel = $('preflightCancelBtn'), grid = $('preflightGrid'), warn = $('preflightWarnings');
  if (!modal || !ok || !cancel || !grid || !warn) return Promise.resolve(false);
  $('preflightTitle').textContent = title || 'Cek Sebelum Kirim';
  $('preflightSubtitle').textContent = subtitle || 'Periksa ringkasan di bawah sebelum data dikirim ke e-Kinerja BKN.';
  grid.innerHTML = (rows || []).map(([label, value]) => `<div class="kv-cell"><div class="k">${esc(label)}</div><div class="v">${esc(value)}</div></div>`).join('');
  const list = (warnings || []).filter((w) => w !== null && w !== undefined && w !== '');
  warn.innerHTML = list.map((w) => `<div>⚠ ${esc(w)}</div>`).join('');
  warn.classList.toggle('hidden', list.length === 0);
  ok.textContent = okLabel || 'Lanjutkan Kirim';
  return askYesNo(modal, ok, cancel, ok);
}

async function withBtnLoading(buttonId, busyText, fn) {
  const btn = $(buttonId);
  const label = btn ? btn.innerHTML : '';
  if (btn) { btn.disabled = true; btn.textContent = busyText || 'Memproses...'; btn.setAttribute('aria-busy', 'true'); }
  try {
    return await fn();
  } finally {
    if (btn) { btn.disabled = false; btn.innerHTML = label; btn.removeAttribute('aria-busy'); }
  }
}

/* ---------------------------------------------------------------- tabs ------- */

const callIfDefined = (name, ...args) => (typeof window[name] === 'function' ? window[name](...args) : undefined);

// Buttons of the page and of its views name the function they run in data-action, with at most
// two texts for it in data-arg and data-arg2; one listener on the document runs them, so no
// element carries an inline handler (the page's policy runs no inline script). The name is
// looked up when the button is used, so a view script loaded later brings its own.
function runPageAction(el) {
  const name = el.dataset.action || '';
  const fn = /^[A-Za-z][A-Za-z0-9]*$/.test(name) ? window[name] : undefined;
  if (typeof fn !== 'function') { toast(`Tombol ini belum tersedia (${name}).`, 'warn'); return undefined; }
  const args = [];
  if (el.dataset.arg !== undefined) args.push(el.dataset.arg);
  if (el.dataset.arg2 !== undefined) args.push(el.dataset.arg2);
  return fn(...args);
}

function wirePageActions() {
  document.addEventListener('click', (e) => {
    const el = e.target.closest('[data-action]');
    if (!el || el.disabled) return;
    runPageAction(el);
  });
  const on = (id, type, fn) => { const el = $(id); if (el) el.addEventListener(type, () => fn(el)); };
  on('globalAccount', 'change', (el) => switchAccount(el.value));
  on('onbAccountSelect', 'change', (el) => switchAccount(el.value));
  on('globalSkp', 'change', (el) => onGlobalSkpChange(el.value));
  on('globalPeriode', 'change', (el) => onGlobalPeriodeChange(el.value));
  on('importProfileFile', 'change', (el) => importPortableProfile(el));
  on('cfgDefaultLink', 'input', () => renderLinkSafetyHint('cfgDefaultLink', 'cfgLinkSafetyHint'));
}

function mapPrimaryNav(tab) {
  if (['overview', 'clone', 'renaksi', 'daily', 'eviden'].includes(tab)) return 'wizard';
  if (tab === 'backup') return 'settings';
  return tab;
}

function switchTab(tab) {
  if (!TABS.includes(tab)) return;
  callIfDefined('closeTour');
  state.activeTab = tab;
  const primary = mapPrimaryNav(tab);
  document.querySelectorAll('.top-nav-btn, .mnav-btn').forEach((b) => {
    const on = b.dataset.tab === primary;
    b.classList.toggle('active', on);
    if (on) b.setAttribute('aria-current', 'page'); else b.removeAttribute('aria-current');
  });
  document.querySelectorAll('.pro-nav-btn').forEach((b) => b.classList.toggle('active', b.dataset.tab === tab));
  syncOnboardingVisibility();
  callIfDefined('renderPageGuideStrip', tab);
  requestAnimationFrame(updateNavIndicator);
  try { window.scrollTo({ top: 0, behavior: 'smooth' }); } catch (_) { window.scrollTo(0, 0); }
  if (tab === 'settings') fillBookmarkletBox();
  refreshCurrent();
}

function syncOnboardingVisibility() {
  const showOnb = !state.connected && !['settings', 'backup', 'guide'].includes(state.activeTab);
  const onb = $('onboardingScreen');
  if (onb) onb.classList.toggle('hidden', !showOnb);
  // The teacher-platform banner speaks of the SKP on screen; the sign-in screen has none.
  const pmm = $('pmmBanner');
  if (pmm && !state.connected) pmm.classList.add('hidden');
  document.querySelectorAll('.tab-panel').forEach((p) => p.classList.toggle('hidden', showOnb || p.id !== `tab-${state.activeTab}`));
  const bar = $('contextBar');
  if (bar) bar.classList.toggle('hidden', !(state.connected && state.skps.length > 0));
}

function refreshCurrent() {
  const tab = state.activeTab;
  if (tab === 'guide') return callIfDefined('renderGuidePage');
  const always = tab === 'settings' || tab === 'backup';
  if (!state.connected && !always) return undefined;
  if (!state.skpId && !always) return loadBootstrap();
  switch (tab) {
    case 'beranda': case 'wizard': case 'overview': return loadOverview();
    case 'clone': return syncCloneSelects();
    case 'renaksi': return callIfDefined('loadRenaksiTab');
    case 'daily': return callIfDefined('loadDailyTab');
    case 'eviden': return callIfDefined('loadEvidenTab');
    case 'skp2027': return syncBuilderSelects();
    case 'backup': return callIfDefined('loadBatches');
    case 'settings': return callIfDefined('loadSettings');
    default: return undefined;
  }
}

function updateNavIndicator() {
  const ind = $('navIndicator');
  if (!ind) return;
  const nav = ind.parentElement;
  const active = nav ? nav.querySelector('.top-nav-btn.active') : null;
  if (!active || active.offsetWidth === 0) { ind.style.opacity = '0'; return; }
  const left = active.getBoundingClientRect().left - nav.getBoundingClientRect().left;
  ind.style.width = `${active.offsetWidth}px`;
  ind.style.transform = `translateX(${left}px)`;
  ind.style.opacity = '1';
}

/* ---------------------------------------------------------------- theme, mode */

function applyTheme(theme) {
  const dark = theme === 'dark';
  state.theme = dark ? 'dark' : 'light';
  document.documentElement.setAttribute('data-theme', state.theme);
  const btn = $('btnThemeToggle');
  if (btn) {
    btn.setAttribute('aria-checked', dark ? 'true' : 'false');
    btn.title = dark ? 'Pindah ke Tema Kertas (Terang)' : 'Pindah ke Tema Malam (Gelap)';
  }
  writeStored('sb_theme', state.theme);
  updateMascotVisual(getRatingMeta(getActivePeriod()));
}
function toggleTheme() {
  applyTheme(state.theme === 'dark' ? 'light' : 'dark');
  requestAnimationFrame(updateNavIndicator);
}

function applyProMode(flag) {
  state.proMode = !!flag;
  document.body.classList.toggle('mode-pro', state.proMode);
  const btn = $('btnModeToggle');
  if (btn) { btn.classList.toggle('is-on', state.proMode); btn.textContent = state.proMode ? 'Mode Simpel' : 'Mode Lengkap'; }
  const footer = $('footerModeLabel');
  if (footer) footer.textContent = state.proMode ? 'Mode Lengkap' : 'Mode Simpel';
  const hint = $('btnHomeProHint');
  if (hint) hint.textContent = state.proMode ? 'Kembali ke Mode Simpel' : 'Butuh kontrol detail? Buka Mode Lengkap';
  writeStored('sb_pro', state.proMode ? '1' : '0');
  requestAnimationFrame(updateNavIndicator);
}
function toggleProMode() {
  applyProMode(!state.proMode);
  toast(state.proMode ? 'Mode Lengkap aktif — semua menu detail ditampilkan.' : 'Mode Simpel aktif — tampilan dirapikan untuk pemula.', 'ok');
}

/* ---------------------------------------------------------------- mascot ----- */

function updateMascotVisual(meta) {
  const img = $('mascotImg');
  if (img) img.src = state.theme === 'dark' ? '/hero-mascot-dark.svg' : '/hero-mascot.svg';
  document.querySelectorAll('.mood-btn').forEach((b) => b.classList.toggle('active', b.dataset.mood === (state.mascotMood || 'auto')));
  const bubble = $('mascotBubble');
  if (!bubble) return;
  const mood = state.mascotMood || 'auto';
  const hasPeriod = !!(state.periode && meta);
  let effective = mood;
  if (mood === 'auto') {
    if (meta && meta.rated && (meta.tone === 'gold' || meta.tone === 'ok')) effective = 'happy';
    else if (hasPeriod && meta && !meta.rated) effective = 'think';
    else effective = 'chill';
  }
  if (effective === 'happy') {
    bubble.textContent = meta && meta.rated ? `Keren! Predikat periode ini: ${meta.label}.` : 'Semangat! Sedikit lagi semua beres.';
  } else if (effective === 'think' && (mood === 'think' || hasPeriod)) {
    if (meta && meta.rated) bubble.textContent = `Periode ini sudah dinilai (${meta.label}) — tinggal cetak atau arsipkan!`;
    else if (meta && meta.label === 'Menunggu Dinilai') bubble.textContent = 'Data sudah lengkap, tinggal tunggu dinilai atasan.';
    else bubble.textContent = 'Yuk cek langkah yang belum beres dulu.';
  } else if (effective === 'chill') {
    bubble.textContent = state.theme === 'dark' ? 'Mode malam nyaman buat cek SKP sambil ngopi.' : 'Siap bantu bereskan SKP hari ini!';
  }
}
function replayBoop() {
  const btn = $('mascotBtn');
  if (!btn) return;
  btn.classList.remove('is-booped');
  void btn.offsetWidth; // restart the animation
  btn.classList.add('is-booped');
}
function setMascotMood(mood) {
  state.mascotMood = mood || 'auto';
  replayBoop();
  updateMascotVisual(getRatingMeta(getActivePeriod()));
}
function boopMascot() {
  replayBoop();
  state.mascotIdx = (state.mascotIdx + 1) % MASCOT_LINES.length;
  const bubble = $('mascotBubble');
  if (bubble) bubble.textContent = MASCOT_LINES[state.mascotIdx];
}

/* ---------------------------------------------------------------- SKP facts -- */

const isFinalPeriod = (p) => !!p && p.jenis_periode === 'final';
const periodKey = (p) => (p && p.periode !== null && p.periode !== undefined ? String(p.periode) : '');

// The period of the SKP with this key, or null.
function findPeriod(key) {
  return (state.periods || []).find((p) => p && periodKey(p) === String(key === null || key === undefined ? '' : key)) || null;
}

// The period the work screens stand on: the chosen one unless it is the year-end period, else
// the last period that is not, else the first period; null without periods.
function getActivePeriod() {
  const periods = (state.periods || []).filter((p) => p && typeof p === 'object');
  const chosen = findPeriod(state.periode);
  if (chosen && !isFinalPeriod(chosen)) return chosen;
  const nonFinal = periods.filter((p) => !isFinalPeriod(p));
  return nonFinal[nonFinal.length - 1] || periods[0] || null;
}

function getRatingMeta(period) {
  const p = period || {};
  const text = String(p.hasil_akhir || '').trim();
  const key = text.toLowerCase();
  const table = {
    'sangat baik': ['Sangat Baik', 'Sangat Baik', 'gold'],
    baik: ['Baik', 'Baik', 'ok'],
    'butuh perbaikan': ['Butuh Perbaikan', 'Perbaikan', 'warn'],
    kurang: ['Kurang', 'Kurang', 'err'],
    'sangat kurang': ['Sangat Kurang', 'S. Kurang', 'err'],
  };
  if (text) {
    const row = table[key];
    return row ? { label: row[0], short: row[1], tone: row[2], rated: true } : { label: text, short: text, tone: 'ok', rated: true };
  }
  const s = p.stats || {};
  const n = (v) => Number(v) || 0;
  const filled = p.jenis_periode === 'final' ? n(s.evidenCount) > 0 || n(s.realisasiCount) > 0 : n(s.renaksiCount) > 0 && n(s.evidenCount) > 0;
  return filled ? { label: 'Menunggu Dinilai', short: 'Menunggu', tone: 'wait', rated: false } : { label: 'Belum Diisi', short: 'Kosong', tone: 'warn', rated: false };
}

function getSkpStatusMeta(status) {
  const raw = String(status || '').trim();
  const t = raw.toLowerCase();
  if (t.includes('disetujui') || t.includes('persetujuan') || /\bsetuju\b/.test(t)) {
    return { label: 'Disetujui', short: 'Disetujui', badgeCls: 'badge-ok', approved: true, canSubmit: false, canCancel: false, desc: 'SKP sudah disetujui atasan.' };
  }
  if (['pengajuan', 'diajukan', 'menunggu', 'proses'].some((w) => t.includes(w))) {
    return { label: 'Menunggu Disetujui', short: 'Menunggu', badgeCls: 'badge-warn', approved: false, canSubmit: false, canCancel: true, desc: 'SKP sedang menunggu persetujuan atasan; pengajuan masih bisa dibatalkan.' };
  }
  if (['tolak', 'revisi', 'perbaikan', 'kembali'].some((w) => t.includes(w))) {
    return { label: 'Perlu Revisi', short: 'Revisi', badgeCls: 'badge-err', approved: false, canSubmit: true, canCancel: false, desc: 'SKP dikembalikan untuk diperbaiki, lalu ajukan ulang.' };
  }
  if (!t || t.includes('draft') || t.includes('draf')) {
    return { label: 'Draft', short: 'Draft', badgeCls: 'badge-accent', approved: false, canSubmit: true, canCancel: false, desc: 'SKP masih draf dan belum diajukan ke atasan.' };
  }
  const label = raw.charAt(0).toUpperCase() + raw.slice(1);
  return { label, short: label, badgeCls: 'badge', approved: false, canSubmit: false, canCancel: false, desc: '' };
}

function renderSkpApprovalCard() {
  const meta = getSkpStatusMeta(state.skpMeta ? state.skpMeta.status : '');
  const badge = $('skpApprovalBadge');
  if (badge) { badge.className = `badge ${meta.badgeCls}`; badge.textContent = meta.label; }
  const desc = $('skpApprovalDesc');
  if (desc) desc.textContent = meta.desc;
  const submit = $('btnSubmitSkp'), cancel = $('btnCancelSkp');
  if (submit) submit.classList.toggle('hidden', !meta.canSubmit);
  if (cancel) cancel.classList.toggle('hidden', !meta.canCancel);
}

function normalizeEkspektasi(text) {
  const t = String(text || '').trim().toLowerCase();
  if (!t) return undefined;
  if (t.includes('atas')) return 2;
  if (t.includes('bawah')) return 0;
  return 1;
}
function fmtEkspektasi(text) {
  const n = normalizeEkspektasi(text);
  if (n === 2) return 'Di Atas Ekspektasi';
  if (n === 1) return 'Sesuai Ekspektasi';
  if (n === 0) return 'Di Bawah Ekspektasi';
  return 'Belum dinilai';
}

// A period is empty for the planner when it has no action plans yet (or, for a period that takes
// daily activities, no daily activities).
function periodIsEmpty(p) {
  const s = (p && p.stats) || {};
  return isOne(p && p.is_kinerja_harian) ? !(Number(s.dailyCount) > 0) : !(Number(s.renaksiCount) > 0);
}

function populatePeriodeSelects() {
  const sel = $('globalPeriode');
  const periods = state.periods || [];
  const inList = periods.some((p) => String(p.periode) === String(state.periode));
  if (!state.periode || !inList) {
    const nonFinal = periods.filter((p) => p.jenis_periode !== 'final');
    const empty = nonFinal.find(periodIsEmpty);
    const pick = empty || nonFinal[nonFinal.length - 1] || periods[0];
    state.periode = pick ? String(pick.periode) : '';
  }
  if (sel) {
    sel.innerHTML = periods.length
      ? periods.map((p) => {
        const mark = p.jenis_periode !== 'final' && periodIsEmpty(p) ? ' [KOSONG]' : '';
        const value = String(p.periode);
        return `<option value="${esc(value)}"${value === state.periode ? ' selected' : ''}>${esc(p.nama || value)}${esc(mark)}</option>`;
      }).join('')
      : '<option value="">Belum ada periode</option>';
  }
  // A summary reload for the period the daily dates were filled from keeps the dates the user
  // set there (a finished job, the pull and the home tab reload it).
  if (dailyDatesFor !== dailyDatesKey()) syncDailyDateInputs();
  syncCloneSelects();
}

let dailyDatesFor = null;
function dailyDatesKey() { return `${state.skpId}\n${state.periode}`; }

function syncDailyDateInputs() {
  const p = findPeriod(state.periode) || {};
  const start = $('dailyStart'), end = $('dailyEnd');
  const first = String(p.periode_awal || '').slice(0, 10), last = String(p.periode_akhir || '').slice(0, 10);
  if (start && parseYmd(first)) { start.value = first; dailyDatesFor = dailyDatesKey(); }
  if (end && parseYmd(last)) {
    const today = todayWib();
    end.value = first && first <= today && today <= last ? today : last;
  }
}

function syncCloneSelects() { return callIfDefined('fillCloneSelects'); }

function syncBuilderSelects() {
  const sel = $('builderSrcSkp');
  if (sel) {
    sel.innerHTML = (state.skps || []).map((s) => {
      const id = String(s.id || '');
      const label = `SKP ${s.tahun || ''} · ${s.pegawai_jabatan || ''} (${getSkpStatusMeta(s.status).label})`;
      return `<option value="${esc(id)}"${id === state.skpId ? ' selected' : ''}>${esc(label)}</option>`;
    }).join('');
  }
  const year = $('builderTargetYear');
  if (year && !year.value) year.value = String(new Date().getFullYear() + 1);
  renderSkpApprovalCard();
}

function onGlobalSkpChange(id) {
  state.skpId = String(id || '');
  state.periode = '';
  resetSkpDependentState();
  loadOverview();
}
// A choice in the period select is a period choice like a pill's (wizard.js).
function onGlobalPeriodeChange(value) {
  selectPeriodPill(String(value || ''));
  syncCloneSelects();
}

function resetSkpDependentState() {
  state.clonePlan = null;
  state.dailyPlan = null;
  state.skpBuilderPlan = null;
  state.editingRenaksiId = null;
  state.existingSelectedIds = new Set();
  ['clonePreviewWrap', 'dailyPlanWrap', 'builderPreviewWrap'].forEach((id) => { const el = $(id); if (el) el.innerHTML = ''; });
  ['cloneSummaryBox', 'diagnosaWrap'].forEach((id) => { const el = $(id); if (el) el.className = 'hidden'; });
  ['btnExecClone', 'btnPushDaily', 'btnExecBuilder'].forEach((id) => { const el = $(id); if (el) el.disabled = true; });
}

/* ---------------------------------------------------------------- date picker */

const picker = { inputId: 'wizPrintDate', y: 0, m: 0 };

function openDatePicker(inputId = 'wizPrintDate') {
  picker.inputId = inputId || 'wizPrintDate';
  const input = $(picker.inputId);
  const start = parseYmd(input ? input.value : '') || parseYmd(todayWib());
  picker.y = start.y;
  picker.m = start.m;
  renderDatePicker();
  const modal = $('datePickerModal');
  if (!modal) return;
  if (!picker.close) picker.close = openDialog(modal, { onCancel: closeDatePicker });
  const grid = $('dpickGrid');
  const day = grid && (grid.querySelector('.dpick-day.is-selected') || grid.querySelector('.dpick-day.is-today') || grid.querySelector('.dpick-day'));
  if (day) day.focus();
}
function closeDatePicker() {
  if (picker.close) { const close = picker.close; picker.close = null; close(); }
}
function shiftDatePickerMonth(delta) {
  picker.m += delta > 0 ? 1 : -1;
  if (picker.m > 12) { picker.m = 1; picker.y += 1; }
  if (picker.m < 1) { picker.m = 12; picker.y -= 1; }
  renderDatePicker();
}
function renderDatePicker() {
  const label = $('dpickMonthLabel'), grid = $('dpickGrid');
  if (!label || !grid) return;
  label.textContent = `${MONTHS_ID[picker.m - 1]} ${picker.y}`;
  const first = ymd(picker.y, picker.m, 1);
  const lead = (weekdayOf(first) + 6) % 7; // Monday first
  const days = new Date(Date.UTC(picker.y, picker.m, 0)).getUTCDate();
  const holidays = (state.holidays && state.holidays.defaults) || {};
  const today = todayWib();
  const input = $(picker.inputId);
  const selected = input ? input.value : '';
  const head = WEEKDAYS_ID_SHORT.map((d) => `<div class="dpick-dow">${d}</div>`).join('');
  let cells = '';
  for (let i = 0; i < lead; i++) cells += '<span class="dpick-blank" aria-hidden="true"></span>';
  for (let d = 1; d <= days; d++) {
    const date = ymd(picker.y, picker.m, d);
    const wd = weekdayOf(date);
    const cls = ['dpick-day'];
    if (wd === 0 || wd === 6) cls.push('is-weekend');
    if (holidays[date]) cls.push('is-holiday');
    if (date === today) cls.push('is-today');
    if (date === selected) cls.push('is-selected');
    const title = holidays[date] ? `${date} — Libur: ${holidays[date]}` : wd === 0 || wd === 6 ? `${date} — Akhir pekan` : date;
    cells += `<button type="button" class="${cls.join(' ')}" data-date="${date}" title="${esc(title)}">${d}</button>`;
  }
  grid.innerHTML = head + cells;
  grid.querySelectorAll('.dpick-day').forEach((b) => b.addEventListener('click', () => selectDateInPicker(b.dataset.date)));
}
function selectDateInPicker(date) {
  const input = $(picker.inputId);
  if (input) {
    input.value = date;
    if (picker.inputId === 'wizPrintDate') state.wizPrintDateVal = date;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }
  closeDatePicker();
}
// The picker's quick choices are the print step's (wizard.js); for another field they write the
// same date into that field.
function pickQuickDateInModal(mode) {
  if (picker.inputId === 'wizPrintDate') {
    setWizardPrintDate(mode);
  } else {
    const input = $(picker.inputId);
    if (input) { input.value = quickPrintDate(mode); input.dispatchEvent(new Event('change', { bubbles: true })); }
  }
  closeDatePicker();
}

/* ---------------------------------------------------------------- links ------ */

// Public cloud-storage and shared-document hosts, two self-hosted cloud products and the
// Indonesian government domain: links there are what an assessor can usually open.
const KNOWN_CLOUD_HOSTS = /(^|\.)(drive\.google\.com|docs\.google\.com|onedrive\.live\.com|1drv\.ms|sharepoint\.com|dropbox\.com|box\.com|nextcloud\.com|owncloud\.com|go\.id)$/i;
const EXAMPLE_DRIVE_LINK = 'https://drive.google.com/drive/folders/xxxx';

function parseHttpUrl(text) {
  try {
    const u = new URL(String(text || '').trim());
    return u.protocol === 'http:' || u.protocol === 'https:' ? u : null;
  } catch (_) { return null; }
}
function safeHref(text) { const u = parseHttpUrl(text); return u ? u.href : '#'; }
function isValidHttpUrl(text) { const t = String(text || '').trim(); return t === '' || !!parseHttpUrl(t); }

function getLinkSafetyInfo(text) {
  const t = String(text || '').trim();
  if (!t) return { level: 'empty', msg: 'Belum diisi.' };
  let u;
  try { u = new URL(t); } catch (_) { return { level: 'err', msg: `Format URL belum valid (contoh: ${EXAMPLE_DRIVE_LINK}).` }; }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return { level: 'err', msg: 'Hanya mendukung tautan http:// atau https://.' };
  if (u.protocol === 'http:') return { level: 'warn', msg: 'Disarankan pakai https:// agar lebih aman dan tidak diblokir browser.' };
  if (!KNOWN_CLOUD_HOSTS.test(u.hostname)) return { level: 'warn', msg: `Domain "${u.hostname}" bukan Drive/cloud umum — pastikan atasan bisa membukanya tanpa login khusus.` };
  return { level: 'ok', msg: `Link siap (${u.hostname}). Pastikan izin akses: Siapa saja yang memiliki link → Pelihat.` };
}
function renderLinkSafetyHint(inputId, hintId) {
  const input = $(inputId), hint = $(hintId);
  if (!hint) return;
  const info = getLinkSafetyInfo(input ? input.value : '');
  if (info.level === 'empty') { hint.innerHTML = ''; return; }
  const badge = { ok: ['badge-ok', 'Aman'], warn: ['badge-warn', 'Cek'], err: ['badge-err', 'Invalid'] }[info.level];
  hint.innerHTML = `<span class="badge ${badge[0]}">${badge[1]}</span> ${esc(info.msg)}`;
}
function openInputLink(inputId) {
  const input = $(inputId);
  const value = input ? input.value.trim() : '';
  if (!value || !parseHttpUrl(value)) { toast('Isi URL valid diawali https:// dulu sebelum diuji.', 'warn'); return; }
  window.open(safeHref(value), '_blank', 'noopener,noreferrer');
}
async function setAsDefaultDriveLink(inputId) {
  const input = $(inputId);
  const value = input ? input.value.trim() : '';
  if (!value || !parseHttpUrl(value)) { toast('Isi URL valid diawali https:// dulu sebelum dijadikan bawaan.', 'warn'); return; }
  try {
    const res = await api('/api/settings', { method: 'POST', body: { defaultDriveLink: value } });
    Object.assign(state.settings, res || {});
    const cfg = $('cfgDefaultLink');
    if (cfg) cfg.value = value;
    toast('Disimpan sebagai Link Bukti Dukung bawaan akun ini!', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}
function jumpToBuktiSetting() {
  switchTab('settings');
  setTimeout(() => {
    const card = $('buktiSettingCard');
    if (card) card.scrollIntoView({ behavior: 'smooth', block: 'center' });
    const input = $('cfgDefaultLink');
    if (input) input.focus();
  }, 180);
}

/* ---------------------------------------------------------------- accounts --- */

function accountLabel(a) { return (a && (a.label || a.nama || a.nip || a.id)) || 'Akun'; }

// renderAccountSelects and switchAccount live with the accounts screens (settings-cmd.js).

function mergeAccount(account) {
  if (!account || !account.id) return;
  state.activeAccount = Object.assign({}, state.activeAccount && state.activeAccount.id === account.id ? state.activeAccount : {}, account);
  const i = state.accounts.findIndex((a) => a.id === account.id);
  if (i >= 0) state.accounts[i] = Object.assign({}, state.accounts[i], account);
  else state.accounts.push(account);
  renderAccountSelects();
}

function renderUserBadge() {
  const badge = $('userBadge');
  if (badge && state.profil) badge.innerHTML = `<bdi>${esc(state.profil.nama || '')}</bdi> · <bdi>${esc(state.profil.nip || '')}</bdi>`;
}

/* ---------------------------------------------------------------- start ------ */

async function loadBootstrap() {
  let res;
  try {
    res = await api('/api/status');
  } catch (e) {
    // Without the status the sign-in is unknown: the page shows what it shows signed out.
    toast(e.message, 'err');
    updateConnUi({ connected: false });
    return;
  }
  try {
    state.accounts = Array.isArray(res.accounts) ? res.accounts : [];
    state.activeAccount = res.account || null;
    state.dbInfo = res.db || null;
    renderAccountSelects();
    if (res.status) updateConnUi(res.status);
    state.settings = res;
    callIfDefined('renderGeminiStatusUi', res);
    callIfDefined('renderUpdateUi', res.update || {});
    const preset = $('dailyPreset');
    if (preset && res.defaultSlotPreset) preset.value = res.defaultSlotPreset;
    const holidaysInput = $('dailyCustomHolidays');
    if (holidaysInput && Array.isArray(res.customHolidays)) holidaysInput.value = res.customHolidays.join(', ');
    const cfg = $('cfgDefaultLink');
    if (cfg && typeof res.defaultDriveLink === 'string' && !cfg.value) cfg.value = res.defaultDriveLink;

    if (!(res.status && res.status.connected === true)) {
      try {
        // Quiet: a signed-out account is an answer (200 with the status), not a failed request.
        const c = await api('/api/connect', { method: 'POST', body: { force: false, quiet: true }, silent: true });
        if (c.status) updateConnUi(c.status);
        if (c.account) mergeAccount(c.account);
      } catch (_) { /* the onboarding screen stays */ }
    }
    if (!state.connected) { syncOnboardingVisibility(); return; }

    const list = await api('/api/skp-list');
    const data = (list && list.data) || {};
    state.skps = Array.isArray(data.skp) ? data.skp : [];
    state.profil = data.profil || null;
    if (state.profil) {
      renderUserBadge();
      if (state.activeAccount) mergeAccount({ id: state.activeAccount.id, nip: state.profil.nip, nama: state.profil.nama });
    }
    const sel = $('globalSkp');
    if (!state.skps.some((s) => String(s.id) === state.skpId)) state.skpId = state.skps.length ? String(state.skps[0].id) : '';
    if (sel) {
      sel.innerHTML = state.skps.map((s) => {
        const id = String(s.id);
        const text = `SKP ${s.tahun || ''} · ${s.pegawai_jabatan || ''} — ${getSkpStatusMeta(s.status).short}`;
        return `<option value="${esc(id)}"${id === state.skpId ? ' selected' : ''}>${esc(text)}</option>`;
      }).join('');
    }
    syncBuilderSelects();
    syncOnboardingVisibility();
    try {
      const t = await api('/api/templates', { silent: true });
      state.templates = (t && (t.templates || t.data)) || {};
    } catch (_) { state.templates = {}; }
    await loadOverview();
  } catch (e) {
    toast(e.message, 'err');
  }
}

function bootPage() {
  wirePageActions();
  applyTheme(readStored('sb_theme') === 'dark' ? 'dark' : 'light');
  applyProMode(readStored('sb_pro') === '1');
  document.querySelectorAll('.top-nav-btn, .mnav-btn, .pro-nav-btn').forEach((b) => {
    if (!b.dataset.bound) { b.dataset.bound = '1'; b.addEventListener('click', () => switchTab(b.dataset.tab)); }
  });
  document.addEventListener('click', (e) => {
    const wrap = $('connWrap');
    if (wrap && !wrap.contains(e.target)) closeSessionPopover();
  });
  window.addEventListener('resize', () => requestAnimationFrame(updateNavIndicator));
  window.addEventListener('pagehide', stopLoginAutoDetect);
  requestAnimationFrame(updateNavIndicator);
  return loadBootstrap();
}

/* ---------------------------------------------------------------- connection  */

const LOGIN_POLL_MS = 2500;
const LOGIN_POLL_MAX_TICKS = 72;

function tokenExpiry(status) {
  const info = (status && status.tokenInfo) || {};
  return info.expIso || null;
}

// The e-Kinerja web site as the status names it (the configured origin), the built-in one until
// a status has arrived.
const DEFAULT_EKINERJA_ORIGIN = 'https://kinerja.bkn.go.id';
function ekinerjaOrigin() {
  const u = parseHttpUrl(state.ekinerjaOrigin || DEFAULT_EKINERJA_ORIGIN);
  return u ? u.origin : DEFAULT_EKINERJA_ORIGIN;
}
function ekinerjaHost() { return new URL(ekinerjaOrigin()).host; }
function setEkinerjaOrigin(origin) {
  if (typeof origin !== 'string' || !parseHttpUrl(origin)) return;
  state.ekinerjaOrigin = origin;
  const link = $('linkEkinerja');
  if (link) link.href = safeHref(`${ekinerjaOrigin()}/skp`);
}

function updateConnUi(status) {
  const s = status || {};
  state.connected = s.connected === true;
  state.connStatus = s;
  setEkinerjaOrigin(s.origin);
  const dot = $('connDot'), text = $('connStatus'), warn = $('tokenWarnBox'), onbErr = $('onbErrorBox');
  const expIso = tokenExpiry(s);
  if (state.connected) {
    if (dot) dot.className = 'conn-dot ok';
    if (text) {
      const exp = fmtExpWib(expIso);
      text.textContent = s.mode === 'token' ? 'Token Aktif' : exp ? `Terhubung · s.d. ${exp.slice(0, 5)}` : 'Terhubung';
    }
    if (onbErr) onbErr.classList.add('hidden');
    const expMs = parseInstant(expIso);
    if (warn) {
      const mins = expMs === null ? null : Math.floor((expMs - Date.now()) / 60000);
      if (mins !== null && mins < 10) {
        const msg = mins <= 0 ? 'Sesi login Anda habis. Silakan sambungkan ulang atau masuk lagi di Chrome.' : `Sesi login tinggal ${mins} menit lagi.`;
        warn.innerHTML = `<span>${esc(msg)}</span> <button type="button" class="btn btn-sm btn-primary" id="btnExtendSession">Perpanjang Sesi</button>`;
        warn.querySelector('button').addEventListener('click', () => reconnectCdp(false));
        warn.classList.remove('hidden');
      } else {
        warn.classList.add('hidden');
        warn.innerHTML = '';
      }
    }
  } else {
    if (dot) dot.className = 'conn-dot err';
    if (text) text.textContent = 'Belum Masuk';
    if (warn) { warn.classList.add('hidden'); warn.innerHTML = ''; }
    if (onbErr) {
      if (s.lastError) { onbErr.innerHTML = `Belum tersambung: ${esc(s.lastError)}`; onbErr.classList.remove('hidden'); }
      else onbErr.classList.add('hidden');
    }
  }
  syncOnboardingVisibility();
  renderLoginWaiting();
  const info = $('settingsConnInfo');
  if (info) {
    const tokenInfo = s.tokenInfo || {};
    info.textContent = JSON.stringify({
      connected: state.connected,
      mode: s.mode || null,
      cdpSource: null,
      dedicatedPort: s.dedicatedPort || 9223,
      username: tokenInfo.username || null,
      tokenExpWib: fmtExpWib(expIso) || null,
      tokenExpIso: expIso,
      lastError: s.lastError || null,
    }, null, 2);
  }
}

function stopLoginAutoDetect() {
  if (state.loginPollTimer) clearInterval(state.loginPollTimer);
  state.loginPollTimer = null;
  renderLoginWaiting();
}

// While the sign-in poll runs the screens say so: the launch buttons wait (a second click would
// open a second window) and the onboarding shows where the sign-in stands instead of the reason
// from before the window opened.
function renderLoginWaiting() {
  const waiting = !!state.loginPollTimer;
  ['btnOnbLaunch', 'btnSettingsLaunch'].forEach((id) => {
    const b = $(id);
    if (!b) return;
    if (waiting) {
      if (b.dataset.idleLabel === undefined) b.dataset.idleLabel = b.textContent;
      b.disabled = true;
      b.textContent = 'Menunggu Login di Chrome...';
    } else if (b.dataset.idleLabel !== undefined) {
      b.disabled = false;
      b.textContent = b.dataset.idleLabel;
      delete b.dataset.idleLabel;
    }
  });
  const last = state.connStatus && state.connStatus.lastError;
  const box = $('onbWaitBox'), detail = $('onbWaitDetail'), err = $('onbErrorBox');
  if (box) box.classList.toggle('hidden', !waiting);
  if (detail) detail.textContent = waiting && last ? `Status terakhir: ${last}` : '';
  if (err) err.classList.toggle('hidden', waiting || state.connected || !last);
}

// The poll uses a plain fetch: a failed tick is simply no answer, it must neither retry, raise
// the outage banner nor count in the loading indicator for three minutes.
function startLoginAutoDetect(accountId) {
  stopLoginAutoDetect();
  let ticks = 0, busy = false, sawBrowser = false;
  const timer = setInterval(async () => {
    ticks += 1;
    const active = state.activeAccount ? state.activeAccount.id : null;
    if (ticks > LOGIN_POLL_MAX_TICKS || (accountId && active && active !== accountId)) { if (state.loginPollTimer === timer) stopLoginAutoDetect(); return; }
    if (busy) return;
    busy = true;
    let data = null;
    try {
      const res = await fetch('/api/connect', { method: 'POST', headers: { 'Content-Type': 'application/json', Accept: 'application/json' }, body: JSON.stringify({ quiet: true }) });
      data = await res.json();
    } catch (_) { data = null; }
    busy = false;
    if (state.loginPollTimer !== timer) return;
    if (!data) return;
    if (data.ok === true && data.connected === true && data.status && data.status.connected === true) {
      stopLoginAutoDetect();
      updateConnUi(data.status);
      if (data.account) mergeAccount(data.account);
      toast('Login terdeteksi! Akun e-Kinerja berhasil terhubung otomatis.', 'ok');
      loadBootstrap();
      return;
    }
    // The reason the program gives while waiting replaces the one from before the window
    // opened ("not open yet, click the button"), which would ask the user to open a second one.
    if (data.status && data.status.connected !== true) updateConnUi(data.status);
    if (data.reason === 'WAITING_SSO' || data.reason === 'WAITING_TAB') sawBrowser = true;
    else if (data.reason === 'WAITING_BROWSER' && sawBrowser) {
      stopLoginAutoDetect();
      toast('Jendela login ditutup sebelum selesai masuk.', 'warn');
    }
  }, LOGIN_POLL_MS);
  state.loginPollTimer = timer;
  renderLoginWaiting();
}

async function launchBrowserLogin(buttonId) {
  const open = async () => {
    try {
      const res = await api('/api/launch-browser', { method: 'POST', body: { fullBrowser: false } });
      toast('Jendela login resmi BKN dibuka! Silakan masuk NIP, password, & OTP — app akan otomatis tersambung begitu selesai.', 'ok');
      return res;
    } catch (e) { toast(e.message, 'err'); return null; }
  };
  const res = buttonId && $(buttonId) ? await withBtnLoading(buttonId, 'Membuka...', open) : await open();
  // After the button is back, so that its waiting state is what stays on it.
  if (res) startLoginAutoDetect((res.account && res.account.id) || (state.activeAccount && state.activeAccount.id) || null);
}

async function launchLoginForAccount(id) {
  closeSessionPopover();
  const account = state.accounts.find((a) => a.id === id) || { id };
  try {
    await api('/api/launch-browser', { method: 'POST', body: { accountId: id } });
    const isActive = state.activeAccount && state.activeAccount.id === id;
    if (isActive) {
      toast(`Jendela login resmi dibuka untuk akun "${accountLabel(account)}"! Masuk NIP, password, & OTP — otomatis tersambung begitu selesai.`, 'ok');
      startLoginAutoDetect(id);
    } else {
      toast(`Jendela login dibuka untuk akun "${accountLabel(account)}". Setelah selesai login, buka popover ini lalu klik Pakai.`, 'ok');
    }
  } catch (e) { toast(e.message, 'err'); }
}

async function reconnectCdp(force) {
  stopLoginAutoDetect();
  toast('Menghubungkan ke akun e-Kinerja Anda...', 'info');
  try {
    const res = await api('/api/connect', { method: 'POST', body: { force: !!force } });
    updateConnUi(res.status);
    if (res.account) mergeAccount(res.account);
    toast('Berhasil terhubung ke e-Kinerja!', 'ok');
    await loadBootstrap();
  } catch (e) {
    toast(e.message, 'err');
    try {
      const st = await api('/api/status', { silent: true });
      if (st.status) updateConnUi(st.status);
    } catch (_) { /* the toast above said it */ }
  }
}

// restoreFocus: closed from the keyboard (Escape), the focus goes back to the pill instead of
// being lost with the popover's rows.
function closeSessionPopover(restoreFocus) {
  const pop = $('sessionPopover'), pill = $('btnConnPill');
  const wasOpen = !!pop && !pop.classList.contains('hidden');
  if (pop) pop.classList.add('hidden');
  if (pill) pill.setAttribute('aria-expanded', 'false');
  if (wasOpen && restoreFocus === true && pill) pill.focus();
}
function openSettingsFromPopover() {
  closeSessionPopover();
  switchTab('settings');
}

async function toggleSessionPopover() {
  const pop = $('sessionPopover'), pill = $('btnConnPill'), body = $('sessionPopoverBody');
  if (!pop || !body) return;
  if (!pop.classList.contains('hidden')) { closeSessionPopover(); return; }
  pop.classList.remove('hidden');
  if (pill) pill.setAttribute('aria-expanded', 'true');
  body.innerHTML = '<p class="muted">Memeriksa semua akun...</p>';
  try {
    const res = await api('/api/accounts', { silent: true });
    const accounts = Array.isArray(res.accounts) ? res.accounts : [];
    state.accounts = accounts;
    const activeId = res.activeAccountId || (state.activeAccount && state.activeAccount.id) || null;
    if (!accounts.length) { body.innerHTML = '<p class="muted">Belum ada akun terdaftar.</p>'; return; }
    body.innerHTML = accounts.map((a) => {
      const dot = a.connected ? 'ok' : a.bgRefreshEnabled ? 'warn' : 'err';
      const nip = a.nip ? String(a.nip) : '';
      const line1 = a.tokenExpIso
        ? `Token s.d. ${fmtExpWib(a.tokenExpIso)}${fmtCountdownIndo(a.tokenExpIso) ? ` (${fmtCountdownIndo(a.tokenExpIso)})` : ''}`
        : a.connected ? 'Aktif' : 'Belum terhubung';
      const line2 = a.bgRefreshEnabled
        ? a.bgRefreshExpIso ? `Login ulang maks: ${fmtExpWib(a.bgRefreshExpIso)} (${fmtCountdownIndo(a.bgRefreshExpIso)})` : 'Auto-Refresh: Aktif'
        : 'Auto-Refresh: Mati (ikut tab Chrome)';
      const isActive = a.id === activeId;
      return `<div class="session-row" data-account-id="${esc(a.id)}">
        <span class="conn-dot ${dot}"></span>
        <div><strong><bdi>${esc(accountLabel(a))}</bdi></strong>${nip ? ` <span class="muted">…${esc(nip.slice(-4))}</span>` : ''}${isActive ? ' <span class="badge badge-ok">Aktif</span>' : ''}
          <div class="meta">${esc(line1)}</div><div class="meta">${esc(line2)}</div></div>
        <div class="row-actions">${isActive ? '' : '<button type="button" class="btn btn-sm" data-act="use">Pakai</button>'}<button type="button" class="btn btn-sm" data-act="login">Login Chrome</button></div>
      </div>`;
    }).join('');
    body.querySelectorAll('.session-row').forEach((row) => {
      const id = row.dataset.accountId;
      row.querySelectorAll('button[data-act]').forEach((b) => b.addEventListener('click', (e) => {
        e.stopPropagation();
        if (b.dataset.act === 'use') { closeSessionPopover(); switchAccount(id); } else launchLoginForAccount(id);
      }));
    });
  } catch (e) {
    body.innerHTML = `<span class="badge badge-err">${esc(e.message)}</span>`;
  }
}

async function applyManualToken() {
  const input = $('manualTokenInput');
  const token = input ? input.value.trim() : '';
  if (!token) { toast('Tempel JWT token dulu.', 'warn'); return; }
  try {
    // The route keeps a token that is a JWT not yet expired in the account's token cache (memory
    // only) and refuses anything else with the reason.
    const res = await api('/api/connect', { method: 'POST', body: { mode: 'token', token } });
    if (input) input.value = '';
    updateConnUi(res.status);
    toast('Token manual aktif!', 'ok');
    await loadBootstrap();
  } catch (e) { toast(e.message, 'err'); }
}

// Run on the signed-in e-Kinerja page, where the status check reads the adapter.
const BOOKMARKLET = "javascript:(()=>{const k=document.getElementById('app')?.__vue_app__?.config?.globalProperties?.$keycloak;const t=k&&k.token;if(!t){alert('Belum login e-Kinerja!');return;}const done=()=>alert('Token e-Kinerja disalin ke clipboard!');const manual=()=>prompt('Salin token:',t);try{navigator.clipboard.writeText(t).then(done,manual);}catch(e){manual();}})();";

function fillBookmarkletBox() {
  const box = $('bookmarkletBox');
  if (box) box.textContent = BOOKMARKLET;
}

async function copyBookmarklet() {
  const btn = $('btnCopyBookmarklet');
  try {
    await navigator.clipboard.writeText(BOOKMARKLET);
    if (btn) {
      const label = btn.textContent;
      btn.textContent = 'Tersalin ✓';
      setTimeout(() => { btn.textContent = label; }, 1800);
    }
    toast('Bookmarklet disalin! Paste sebagai URL bookmark baru di Chrome.', 'ok');
  } catch (_) {
    toast('Gagal menyalin otomatis. Blok & salin manual dari kotak di atas.', 'warn');
  }
}

async function loadPegawaiDetil() {
  const wrap = $('pegawaiDetilWrap');
  if (!wrap) return;
  await withBtnLoading('btnLoadPegawaiDetil', 'Memuat...', async () => {
    wrap.innerHTML = '<p class="muted">Memuat profil dari e-Kinerja...</p>';
    try {
      const res = await api('/api/pegawai/detil');
      const p = res.pegawai || {};
      const join = (parts, sep) => parts.map((x) => (x === null || x === undefined ? '' : String(x).trim())).filter(Boolean).join(sep);
      const rows = [
        ['Nama', join([p.gelar_depan, p.nama, p.gelar_belakang], ' ')],
        ['NIP', join([p.nip], '')],
        ['Jabatan', join([p.jabatan], '')],
        ['Jenis Jabatan', join([p.jenis_jabatan], '')],
        ['Golongan / Pangkat', join([p.golongan, p.pangkat], ' · ')],
        ['Unit Kerja', join([p.unit_kerja], '')],
        ['Unit Induk', join([p.unor_induk], '')],
        ['Instansi', join([p.instansi], '')],
        ['Status Pegawai', join([p.status_pegawai], '')],
        ['TMT Jabatan', join([p.tmt_jabatan], '')],
        ['Atasan Penilai', join([p.atasan_nama, p.atasan_jabatan], ' — ')],
      ].filter(([, v]) => v);
      wrap.innerHTML = rows.length
        ? `<div class="kv-grid">${rows.map(([k, v]) => `<div class="kv-cell"><div class="k">${esc(k)}</div><div class="v">${esc(v)}</div></div>`).join('')}</div>`
        : '<p class="muted">Belum ada detail profil yang dikembalikan e-Kinerja. Pastikan akun sudah login.</p>';
    } catch (e) {
      wrap.innerHTML = `<p><span class="badge badge-err">Gagal</span> ${esc(e.message)}</p>`;
    }
  });
}
