/* Sembrani — the frame's own screens: the job banner and the send history (backup tab), the
   accounts and settings screens with the sign-in renewal switch and the Gemini card, the update
   panel, and the command palette.

   Every text from the server, a file or the user reaches markup through esc() or textContent.
   Markup built here carries no inline handler: rows carry data attributes, and listeners are
   bound after the markup is in place. */
'use strict';

/* ---------------------------------------------------------------- job banner - */

const JOB_POLL_MS = 650;
const JOB_LOG_LINES = 60;

function stopJobPolling() {
  if (state.jobTimer) clearInterval(state.jobTimer);
  state.jobTimer = null;
}

function renderJobTick(job) {
  const total = Number(job.total) || 0;
  const done = Number(job.done) || 0;
  const pct = total > 0 ? Math.round((done / total) * 100) : 100;
  const status = String(job.status || '');
  const bar = $('jobBar');
  if (bar) {
    bar.style.width = `${pct}%`;
    bar.className = status === 'done' ? 'progress-fill done' : 'progress-fill';
  }
  const meta = $('jobMeta');
  if (meta) meta.textContent = `${done}/${total} (${pct}%) · OK ${job.okCount || 0} · Gagal ${job.failCount || 0} · Skip ${job.skipCount || 0} · ${status.toUpperCase()}`;
  const log = $('jobLog');
  if (log) {
    const lines = (Array.isArray(job.logs) ? job.logs : []).slice(-JOB_LOG_LINES);
    log.innerHTML = lines.map((l) => {
      const level = ['ok', 'err', 'warn'].includes(l.level) ? l.level : 'info';
      return `<div class="job-log-${level}">[${esc(l.t)}] ${esc(l.message)}</div>`;
    }).join('');
    log.scrollTop = log.scrollHeight;
  }
}

// The banner follows one job, the latest: a tick of an earlier job that answers late is dropped.
function startJobPoll(jobId, title, onDone) {
  state.activeJobId = jobId;
  const banner = $('jobBanner');
  if (banner) banner.classList.remove('hidden');
  const titleEl = $('jobTitle');
  if (titleEl) titleEl.textContent = title || 'Sedang mengirim...';
  const cancel = $('btnCancelJob');
  if (cancel) cancel.disabled = false;
  stopJobPolling();
  let ended = false, busy = false;
  const tick = async () => {
    if (ended || busy) return;
    busy = true;
    let res = null;
    try {
      res = await api(`/api/jobs/status?id=${encodeURIComponent(jobId)}`, { silent: true, timeoutMs: 15000 });
    } catch (_) { res = undefined; /* a failing tick: the next one tries again */ }
    busy = false;
    if (ended || state.activeJobId !== jobId || res === undefined) return;
    const job = res && res.job;
    if (!job) { ended = true; if (state.jobTimer === timer) stopJobPolling(); return; }
    renderJobTick(job);
    // "error" is an end like "done" and "cancelled": anything but running stops the banner.
    if (job.status !== 'running') {
      ended = true;
      if (state.jobTimer === timer) stopJobPolling();
      if (cancel) cancel.disabled = true;
      const fail = Number(job.failCount) || 0;
      toast(`${title} selesai (${job.okCount || 0} OK, ${fail} gagal).`, fail > 0 ? 'warn' : 'ok');
      if (typeof onDone === 'function') onDone(job);
    }
  };
  const timer = setInterval(tick, JOB_POLL_MS);
  state.jobTimer = timer;
  tick();
}

async function cancelActiveJob() {
  if (!state.activeJobId) return;
  await api('/api/jobs/cancel', { method: 'POST', body: { id: state.activeJobId } });
  toast('Menghentikan job...', 'warn');
}

function hideJobBanner() {
  const banner = $('jobBanner');
  if (banner) banner.classList.add('hidden');
}

/* ---------------------------------------------------------------- backup tab - */

const isoCell = (text) => esc(String(text || '').slice(0, 19).replace('T', ' '));

async function loadBatches() {
  const wrap = $('batchesWrap');
  const [batches, backups] = await Promise.allSettled([api('/api/batches'), api('/api/backups')]);
  renderBackupsList(backups.status === 'fulfilled' && Array.isArray(backups.value.backups) ? backups.value.backups : []);
  if (!wrap) return;
  if (batches.status === 'rejected') { wrap.innerHTML = `<p class="muted">${esc(batches.reason && batches.reason.message)}</p>`; return; }
  const list = Array.isArray(batches.value.batches) ? batches.value.batches : [];
  if (!list.length) { wrap.innerHTML = '<p class="muted">Belum ada riwayat kiriman untuk akun ini.</p>'; return; }
  // data-label names each cell's column for the narrow layout, where the rows stand as cards.
  wrap.innerHTML = `<table class="data-table stack-sm"><thead><tr><th>Waktu</th><th>Label</th><th>Jumlah</th><th>Status</th><th>Aksi</th></tr></thead><tbody>${list.map((b) => `
    <tr data-batch-id="${esc(b.id)}">
      <td class="mono nowrap" data-label="Waktu">${isoCell(b.createdAt)}</td>
      <td data-label="Label"><bdi>${esc(b.label)}</bdi></td>
      <td class="nowrap" data-label="Jumlah">${esc(b.recordCount)} item</td>
      <td data-label="Status">${b.undone ? '<span class="badge">SUDAH UNDO</span>' : '<span class="badge badge-ok">AKTIF</span>'}</td>
      <td data-label="Aksi">${b.undone ? '-' : '<button type="button" class="btn btn-sm btn-danger" data-act="undo">Undo Hapus Semua</button>'}</td>
    </tr>`).join('')}</tbody></table>`;
  wrap.querySelectorAll('button[data-act="undo"]').forEach((btn) => {
    btn.addEventListener('click', () => undoBatch(btn.closest('tr').dataset.batchId));
  });
}

function renderBackupsList(list) {
  const wrap = $('dbBackupsWrap');
  if (!wrap) return;
  if (!list.length) { wrap.innerHTML = '<p class="muted">Belum ada cadangan file tersimpan untuk akun ini.</p>'; return; }
  wrap.innerHTML = `<table class="data-table stack-sm"><thead><tr><th>Waktu</th><th>Nama File</th><th>Aksi</th></tr></thead><tbody>${list.map((b) => `
    <tr><td class="mono nowrap" data-label="Waktu">${isoCell(b.createdAt)}</td><td class="mono" data-label="Nama File">${esc(b.filename)}</td>
    <td data-label="Aksi"><a class="btn btn-sm" href="/api/backups/download?id=${esc(encodeURIComponent(String(b.id)))}">Unduh JSON</a></td></tr>`).join('')}</tbody></table>`;
}

async function undoBatch(id) {
  const ok = await askConfirm('Batalkan Kiriman Massal?', 'Semua item yang dibuat oleh pengiriman ini akan dihapus kembali dari e-Kinerja.', { okLabel: 'Ya, Hapus Semua', danger: true });
  if (!ok) return;
  try {
    const res = await api('/api/batches/undo', { method: 'POST', body: { id } });
    startJobPoll(res.jobId, 'Undo Batch', () => { loadBatches(); if (state.skpId) loadOverview(); });
  } catch (e) { toast(e.message, 'err'); }
}

function downloadJsonFile(name, value) {
  const blob = new Blob([JSON.stringify(value, null, 2)], { type: 'application/json' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 5000);
}

async function createSnapshot() {
  try {
    // The snapshot builds the whole summary on the server: its bound, not a write's.
    const res = await api('/api/backup/snapshot', { method: 'POST', body: { skpId: state.skpId }, timeoutMs: summaryTimeoutMs((state.periods || []).length) });
    // The server's name is already sanitised; the browser's download keeps it to a file name.
    const file = String(res.file || 'backup.json');
    downloadJsonFile(file, res.snapshot);
    toast(`Cadangan tersimpan di komputer & diunduh (${file})`, 'ok');
    if (state.activeTab === 'backup') loadBatches();
  } catch (e) { toast(e.message, 'err'); }
}
function saveSkpSnapshot() { return createSnapshot(); }

function pickPortableProfileFile() {
  const input = $('importProfileFile');
  if (input) input.click();
}

function exportPortableProfile() {
  window.open('/api/profile-data/export', '_blank', 'noopener,noreferrer');
  toast('Mengunduh file data kerja portabel (template, link Drive, jam kerja, libur). Token login tidak ikut disimpan.', 'ok');
}

async function importPortableProfile(input) {
  const file = input && input.files && input.files[0];
  if (!file) return;
  try {
    let data;
    try { data = JSON.parse(await file.text()); } catch (_) { data = null; }
    if (!data || typeof data !== 'object' || data.format !== 'sembrani-portable-profile') throw new Error('File bukan ekspor portabel Sembrani yang valid.');
    const settings = data.settings && typeof data.settings === 'object' ? data.settings : {};
    const nTemplates = data.templates && typeof data.templates === 'object' && !Array.isArray(data.templates) ? Object.keys(data.templates).length : 0;
    const nLinks = Array.isArray(settings.driveLinks) ? settings.driveLinks.length : 0;
    const nHolidays = Array.isArray(settings.customHolidays) ? settings.customHolidays.length : 0;
    const ok = await askConfirm('Impor Data Kerja ke Akun Aktif?', `Isi file: ${nTemplates} bank template · ${nLinks} link cepat · ${nHolidays} libur manual.\nToken login tidak disentuh. Lanjutkan?`, { okLabel: 'Ya, Impor Sekarang' });
    if (!ok) return;
    const res = await api('/api/profile-data/import', { method: 'POST', body: data });
    const n = res.imported || {};
    toast(`Impor sukses! (${n.templatesCount || 0} template, ${n.driveLinksCount || 0} link, ${n.holidaysCount || 0} libur)`, 'ok');
    await loadBootstrap();
  } catch (e) {
    toast(`Gagal impor: ${e.message}`, 'err');
  } finally {
    input.value = '';
  }
}

/* ---------------------------------------------------------------- settings --- */

const GEMINI_DEFAULT_MODEL = 'gemini-4-hydrogen';

async function loadSettings() {
  const [statusR, settingsR, accountsR] = await Promise.allSettled([api('/api/status'), api('/api/settings'), api('/api/accounts')]);
  const failed = [statusR, settingsR, accountsR].find((r) => r.status === 'rejected');
  if (failed) toast(failed.reason.message, 'err');
  const st = statusR.status === 'fulfilled' ? statusR.value : null;
  const cfg = settingsR.status === 'fulfilled' ? settingsR.value : null;
  const acc = accountsR.status === 'fulfilled' ? accountsR.value : null;
  if (acc) {
    state.accounts = Array.isArray(acc.accounts) ? acc.accounts : [];
    state.dbInfo = acc.db || null;
  }
  const activeId = acc ? acc.activeAccountId : state.activeAccount && state.activeAccount.id;
  state.activeAccount = (cfg && cfg.account) || state.accounts.find((a) => a.id === activeId) || state.activeAccount || null;
  renderAccountSelects();
  if (acc) renderAccountsManager(state.accounts, activeId, acc.db);
  if (st && st.status) { renderBgRefreshUi(state.activeAccount, st.status); updateConnUi(st.status); }
  if (cfg) {
    state.settings = cfg;
    const set = (id, v) => { const el = $(id); if (el) el.value = v; };
    set('cfgGeminiModel', cfg.geminiModel || GEMINI_DEFAULT_MODEL);
    set('cfgDefaultLink', cfg.defaultDriveLink || '');
    set('cfgDefaultName', cfg.defaultEvidenName || 'bukti dukung');
    set('cfgDefaultLokasi', cfg.defaultLokasi || '');
    set('cfgDefaultPreset', cfg.defaultSlotPreset || 'sukabumi');
    renderLinkSafetyHint('cfgDefaultLink', 'cfgLinkSafetyHint');
    callIfDefined('renderDriveLinksBank');
    renderGeminiStatusUi(cfg);
  }
  if (st) renderUpdateUi(st.update || {});
  fillBookmarkletBox();
}

function renderDbInfo(db) {
  const badge = $('dbModeBadge'), stats = $('dbInfoStats');
  if (badge && db) badge.title = `Lokasi penyimpanan lokal: ${db.path || ''}`;
  if (!stats) return;
  const c = db && db.counts;
  if (!c) { stats.innerHTML = ''; return; }
  const kb = Math.max(1, Math.round((Number(db.sizeBytes) || 0) / 1024));
  const items = [`Cadangan lokal (${kb} KB)`, `${c.accounts || 0} akun`, `${c.templates || 0} template`, `${c.batches || 0} riwayat kirim`, `${c.backups || 0} cadangan`];
  stats.innerHTML = items.map((t) => `<span class="badge">${esc(t)}</span>`).join(' ')
    + (Number(c.vaultTokens) > 0 ? ` <span class="badge badge-ok">${esc(`${c.vaultTokens} sesi otomatis`)}</span>` : '');
}

function renderAccountsManager(accounts, activeId, db) {
  renderDbInfo(db);
  const wrap = $('accountsListWrap');
  if (!wrap) return;
  const list = Array.isArray(accounts) ? accounts : [];
  const many = list.length > 1;
  wrap.innerHTML = list.map((a) => {
    const active = a.id === activeId;
    const second = `${a.nama ? `${a.nama} · ` : ''}${a.nip ? `NIP ${a.nip}` : 'Belum terhubung ke NIP'} · Jam kerja: ${slotPresetLabel(a.defaultSlotPreset)}${a.defaultLokasi ? ` · Kota: ${a.defaultLokasi}` : ''}`;
    return `<div class="account-row${active ? ' is-active' : ''}" data-account-id="${esc(a.id)}">
      <span class="conn-dot${a.connected === true ? ' ok' : ''}" title="${a.connected === true ? 'Terhubung' : 'Belum terhubung'}"></span>
      <div class="account-main"><div><strong class="account-label"><bdi>${esc(a.label)}</bdi></strong>${active ? ' <span class="badge badge-accent">Aktif</span>' : ''}
        ${a.bgRefreshEnabled === true ? '<span class="badge badge-ok">Auto-Refresh: Aktif</span>' : '<span class="badge">Auto-Refresh: Mati</span>'}
        <span class="badge pro-only">:${esc(a.cdpPort)}</span></div>
        <div class="muted account-sub">${esc(second)}</div></div>
      <div class="row-actions">${active ? '' : '<button type="button" class="btn btn-sm btn-primary" data-act="use">Pakai</button>'}<button type="button" class="btn btn-sm" data-act="rename">Ubah Label</button>${many ? '<button type="button" class="btn btn-sm btn-danger" data-act="delete">Hapus</button>' : ''}</div>
    </div>`;
  }).join('') || '<p class="muted">Belum ada akun terdaftar.</p>';
  wrap.querySelectorAll('.account-row').forEach((row) => {
    const id = row.dataset.accountId;
    row.querySelectorAll('button[data-act]').forEach((b) => b.addEventListener('click', () => {
      if (b.dataset.act === 'use') switchAccount(id);
      else if (b.dataset.act === 'rename') renameAccountPrompt(id);
      else deleteAccountConfirm(id);
    }));
  });
}

function renderAccountSelects() {
  const activeId = state.activeAccount ? state.activeAccount.id : '';
  const list = state.accounts || [];
  const options = list.length
    ? list.map((a) => `<option value="${esc(a.id)}"${a.id === activeId ? ' selected' : ''}>${esc(a.label)}${a.nip ? ` (${esc(String(a.nip).slice(-4))})` : ''}</option>`).join('')
    : '<option value="">Akun Utama</option>';
  ['globalAccount', 'onbAccountSelect'].forEach((id) => {
    const el = $(id);
    if (!el) return;
    el.innerHTML = options;
    el.value = list.length ? activeId : '';
  });
}

async function switchAccount(id) {
  if (!id || (state.activeAccount && state.activeAccount.id === id)) return;
  if (state.jobTimer) {
    const go = await askConfirm('Sedang Ada Pengiriman Berjalan', 'Anda masih punya proses batch yang berjalan. Tetap pindah akun di tampilan ini? (Proses lama tetap berjalan di akun sebelumnya sampai selesai.)', { okLabel: 'Tetap Pindah Akun' });
    if (!go) { renderAccountSelects(); return; }
  }
  stopLoginAutoDetect();
  toast('Berpindah akun...', 'info');
  try {
    const res = await api('/api/accounts/switch', { method: 'POST', body: { accountId: id } });
    if (res.account) mergeAccount(res.account);
    state.skpId = '';
    state.periode = '';
    state.skps = [];
    state.periods = [];
    state.profil = null;
    state.templates = {};
    state.openWizardStep = null;
    resetSkpDependentState();
    ['dailyDefaultLink', 'bulkEvLink', 'cloneOverrideLink', 'dailyCustomHolidays'].forEach((i) => { const el = $(i); if (el) el.value = ''; });
    if (res.status) updateConnUi(res.status);
    toast(`Aktif di akun "${(res.account && res.account.label) || accountLabel(state.activeAccount)}"!`, 'ok');
    await loadBootstrap();
    if (state.activeTab === 'settings') await loadSettings();
  } catch (e) {
    toast(e.message, 'err');
    renderAccountSelects();
  }
}

async function createNewAccount() {
  const input = $('newAccLabel');
  const label = input ? input.value.trim() : '';
  if (!label) { toast('Isi label akun dulu (mis. "Akun Kedua · Guru").', 'warn'); return; }
  const preset = ($('newAccPreset') && $('newAccPreset').value) || 'sukabumi';
  try {
    const res = await api('/api/accounts', { method: 'POST', body: { label, defaultSlotPreset: preset } });
    input.value = '';
    toast(`Akun "${(res.account && res.account.label) || label}" dibuat! Klik Pakai lalu Buka Chrome Login.`, 'ok');
    await loadSettings();
  } catch (e) { toast(e.message, 'err'); }
}

async function renameAccountPrompt(id) {
  const a = (state.accounts || []).find((x) => x.id === id);
  const current = a ? a.label : '';
  const answer = await askPrompt('Ubah Label Akun', 'Gunakan nama pendek yang mudah dikenali (mis. "Akun Utama" atau "Akun Kedua · Guru").', { defaultValue: current, placeholder: 'Nama label akun', maxLength: 60, okLabel: 'Simpan Label' });
  const label = answer === null || answer === undefined ? '' : String(answer).trim();
  if (!label || label === current) return;
  try {
    await api('/api/accounts', { method: 'PUT', body: { id, label } });
    toast('Label akun diperbarui!', 'ok');
    await loadSettings();
  } catch (e) { toast(e.message, 'err'); }
}

async function deleteAccountConfirm(id) {
  const a = (state.accounts || []).find((x) => x.id === id);
  const label = a && a.label ? a.label : 'akun ini';
  const ok = await askConfirm(`Hapus Akun "${label}"?`, 'Template, riwayat, dan cadangan lokal untuk akun ini akan dihapus dari komputer. Data di server e-Kinerja BKN tidak berubah.', { okLabel: 'Ya, Hapus', danger: true });
  if (!ok) return;
  try {
    await api('/api/accounts', { method: 'DELETE', body: { id } });
    toast(`Akun "${label}" berhasil dihapus.`, 'ok');
    await loadSettings();
    await loadBootstrap();
  } catch (e) { toast(e.message, 'err'); }
}

const trimmedValue = (id) => ($(id) ? $(id).value.trim() : '');

async function saveBuktiAndLokasiSettings() {
  const link = trimmedValue('cfgDefaultLink');
  if (link && !parseHttpUrl(link)) { toast('Link Google Drive harus diawali https:// atau http://', 'warn'); return; }
  await withBtnLoading('btnSaveBuktiLokasi', 'Menyimpan...', async () => {
    try {
      const res = await api('/api/settings', { method: 'POST', body: { defaultDriveLink: link, defaultEvidenName: trimmedValue('cfgDefaultName') || 'bukti dukung', defaultLokasi: trimmedValue('cfgDefaultLokasi') } });
      Object.assign(state.settings, res || {});
      renderLinkSafetyHint('cfgDefaultLink', 'cfgLinkSafetyHint');
      const daily = $('dailyDefaultLink');
      if (daily && !daily.value && link) daily.value = link;
      toast('Bukti dukung & lokasi cetak disimpan!', 'ok');
    } catch (e) { toast(e.message, 'err'); return; }
    await loadSettings();
  });
}

async function clearDefaultDriveLink() {
  const ok = await askConfirm('Kosongkan Link Bawaan?', 'Link Google Drive bawaan untuk akun ini akan dihapus dari Pengaturan lokal (data di e-Kinerja BKN tidak terpengaruh).', { okLabel: 'Kosongkan' });
  if (!ok) return;
  try {
    const res = await api('/api/settings', { method: 'POST', body: { defaultDriveLink: '' } });
    Object.assign(state.settings, res || {});
    const input = $('cfgDefaultLink');
    if (input) input.value = '';
    renderLinkSafetyHint('cfgDefaultLink', 'cfgLinkSafetyHint');
    toast('Link bawaan dikosongkan.', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

async function saveSettings() {
  const link = trimmedValue('cfgDefaultLink');
  if (link && !parseHttpUrl(link)) { toast('Link Google Drive harus diawali https:// atau http://', 'warn'); return; }
  try {
    const res = await api('/api/settings', { method: 'POST', body: {
      geminiApiKey: trimmedValue('cfgGeminiKey'),
      geminiModel: ($('cfgGeminiModel') && $('cfgGeminiModel').value) || GEMINI_DEFAULT_MODEL,
      defaultDriveLink: link,
      defaultEvidenName: trimmedValue('cfgDefaultName'),
      defaultLokasi: trimmedValue('cfgDefaultLokasi'),
      defaultSlotPreset: ($('cfgDefaultPreset') && $('cfgDefaultPreset').value) || 'sukabumi',
    } });
    state.settings = res || {};
    const key = $('cfgGeminiKey');
    if (key) key.value = '';
    renderGeminiStatusUi(state.settings);
    const preset = $('dailyPreset');
    if (preset) preset.value = state.settings.defaultSlotPreset || 'sukabumi';
    renderLinkSafetyHint('cfgDefaultLink', 'cfgLinkSafetyHint');
    toast('Pengaturan disimpan!', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

async function clearGeminiKey() {
  const ok = await askConfirm('Hapus Kunci AI Gemini?', 'Setelah dihapus, generator otomatis kembali memakai mode offline lokal sampai Anda mengisi kunci baru.', { okLabel: 'Ya, Hapus', danger: true });
  if (!ok) return;
  try {
    const res = await api('/api/settings', { method: 'POST', body: { clearGeminiKey: true } });
    Object.assign(state.settings, res || {});
    renderGeminiStatusUi(state.settings);
    const line = $('geminiTestResult');
    if (line) line.innerHTML = '';
    toast('Gemini API Key dihapus.', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

function renderGeminiStatusUi(cfg) {
  const c = cfg || {};
  const active = c.hasGeminiKey === true;
  const model = c.geminiModel ? String(c.geminiModel) : '';
  const mask = c.geminiKeyMask || '••••';
  const badge = $('aiBadge');
  if (badge) {
    badge.classList.toggle('hidden', !active);
    badge.textContent = `AI Aktif · ${model ? model.replace(/^gemini-/, '') : 'gemini'}`;
  }
  const clear = $('btnClearGemini');
  if (clear) clear.classList.toggle('hidden', !active);
  const test = $('btnTestGemini');
  if (test) test.disabled = !active;
  const key = $('cfgGeminiKey');
  if (key) key.placeholder = active ? `Sudah tersimpan (${mask}) — ketik baru untuk mengganti` : 'Kosongkan jika pakai mode otomatis tanpa kunci';
  const box = $('geminiStatusBox');
  if (!box) return;
  box.classList.toggle('is-on', active);
  box.innerHTML = active
    ? `<div><strong class="text-ok">● Aktif &amp; Tersimpan</strong> · <span class="mono">${esc(mask)}</span></div><div class="muted small">${esc(model || 'gemini')} · ${c.geminiKeySource === 'env' ? 'Pengaturan Komputer' : 'Tersimpan di Aplikasi'}</div>`
    : '<div class="muted"><strong>○ Belum ada API Key</strong> — memakai mode otomatis offline (template lokal).</div>';
}

async function testGeminiKey() {
  const line = $('geminiTestResult');
  if (line) line.textContent = 'Menguji koneksi ke Gemini API...';
  await withBtnLoading('btnTestGemini', 'Menguji...', async () => {
    try {
      const res = await api('/api/ai/test', { method: 'POST', body: { model: ($('cfgGeminiModel') && $('cfgGeminiModel').value) || '' } });
      if (line) line.innerHTML = `<span class="badge badge-ok">OK</span> Terhubung ke <b>${esc(res.model)}</b> (${esc(res.latencyMs)} ms) — balasan: <code>${esc(res.reply || 'OK')}</code>`;
      toast(`Gemini aktif (${res.latencyMs} ms)!`, 'ok');
    } catch (e) {
      if (line) line.innerHTML = `<span class="badge badge-err">Gagal</span> ${esc(e.message)}`;
      toast(`Uji Gemini gagal: ${e.message}`, 'err');
    }
  });
  renderGeminiStatusUi(state.settings);
}

/* ---------------------------------------------------------------- renewal ---- */

function renderBgRefreshUi(account, status) {
  const box = $('bgRefreshBox'), desc = $('bgRefreshDesc'), btn = $('btnBgRefreshToggle');
  if (!box || !desc || !btn) return;
  const on = !!(account && account.bgRefreshEnabled === true);
  const s = status || {};
  box.classList.toggle('is-on', on);
  if (on) {
    btn.textContent = 'Matikan & Hapus Token';
    btn.className = 'btn btn-danger';
    const exp = s.bgRefreshExpIso;
    const countdown = exp ? fmtCountdownIndo(exp) : '';
    desc.innerHTML = `<b>Aktif</b> — sesi login tetap diperpanjang otomatis secara aman di komputer ini. ${exp
      ? `Perkiraan wajib masuk ulang paling lambat: <b>${esc(fmtExpWib(exp))}</b>${countdown ? ` (${esc(countdown)})` : ''}`
      : 'Batas waktu mengikuti aturan sesi resmi BKN.'}`;
  } else {
    btn.textContent = 'Aktifkan';
    btn.className = 'btn btn-primary';
    desc.innerHTML = `Mati secara bawaan (sesi mengikuti tab Chrome yang terbuka). Jika dinyalakan, sesi diperpanjang otomatis walau Chrome ditutup sampai batas waktu resmi BKN habis.${s.bgRefreshError
      ? ` <span class="text-err">Info terakhir: ${esc(s.bgRefreshError)}</span>` : ''}`;
  }
}

async function toggleBgRefresh() {
  const on = !!(state.activeAccount && state.activeAccount.bgRefreshEnabled === true);
  try {
    if (on) {
      await api('/api/auth/bg-refresh/disable', { method: 'POST', body: {} });
      toast('Perpanjang sesi otomatis dimatikan & sesi tersimpan dihapus.', 'ok');
    } else {
      const ok = await askConfirm('Aktifkan Perpanjang Sesi Saat Chrome Ditutup?', 'Sesi login Anda akan disimpan aman di komputer ini agar tetap aktif walau jendela Chrome ditutup. Tetap wajib masuk ulang + kode OTP bila batas waktu resmi BKN habis.', { okLabel: 'Saya Paham, Aktifkan' });
      if (!ok) return;
      await api('/api/auth/bg-refresh/enable', { method: 'POST', body: {} });
      toast('Perpanjang sesi otomatis diaktifkan!', 'ok');
    }
  } catch (e) { toast(e.message, 'err'); return; }
  await loadSettings();
}

/* ---------------------------------------------------------------- update ----- */

const FALLBACK_VERSION = '7.2.0';

function renderUpdateUi(u) {
  const s = u || {};
  const current = s.currentVersion || FALLBACK_VERSION;
  const available = s.updateAvailable === true;
  const notice = s.notice === null || s.notice === undefined || s.notice === '' ? '' : typeof s.notice === 'string' ? s.notice : JSON.stringify(s.notice);
  const badge = $('updateCardBadge');
  if (badge) {
    badge.textContent = available ? `Update v${s.latestVersion}` : `v${current}`;
    badge.className = available ? 'badge badge-warn' : 'badge badge-ok';
  }
  const sub = $('updateCardSub');
  if (sub) {
    sub.textContent = s.serverConfigured === false
      ? `Versi lokal v${current} (Remote Config aktif pada build komersial).`
      : available ? `Tersedia versi baru v${s.latestVersion} (sekarang v${current}).` : `Sudah versi terbaru · v${current}`;
  }
  const body = $('updateCardBody');
  if (body) {
    const lines = [];
    if (notice) lines.push(`<div><b>Info:</b> ${esc(notice)}</div>`);
    if (available && s.changelog) lines.push(`<div><b>Perubahan:</b> ${esc(s.changelog)}</div>`);
    lines.push(`<div class="muted">Libur SKB remote: ${esc(s.remoteHolidaysCount || 0)} · Rewrite endpoint BKN: ${esc(s.endpointRewritesCount || 0)}</div>`);
    if (s.lastCheckedAt) lines.push(`<div class="muted">Cek terakhir: ${esc(fmtExpWib(s.lastCheckedAt) || s.lastCheckedAt)}</div>`);
    if (s.lastError) lines.push(`<div class="text-err">Gagal cek: ${esc(s.lastError)}</div>`);
    body.innerHTML = lines.join('');
  }
  const patch = s.canAutoPatch === true;
  ['btnApplyUpdate', 'btnBerandaApplyUpdate'].forEach((id) => { const b = $(id); if (b) b.classList.toggle('hidden', !patch); });
  const link = $('btnManualDownloadUpdate');
  if (link) {
    // The maker's download page is no cloud-drive host, so the drive-link verdict does not fit:
    // what the link must pass is the frame's URL check, over https only.
    const target = available ? parseHttpUrl(s.downloadPageUrl) : null;
    const safe = !!target && target.protocol === 'https:';
    link.classList.toggle('hidden', !safe);
    if (safe) link.href = safeHref(s.downloadPageUrl); else link.removeAttribute('href');
  }
  const banner = $('berandaUpdateBanner'), text = $('berandaUpdateText');
  if (banner && text) {
    banner.classList.toggle('hidden', !(available || notice));
    text.textContent = available ? `Update v${s.latestVersion} tersedia! ${s.changelog || 'Klik untuk memperbarui dengan aman.'}` : notice ? `Info: ${notice}` : '';
  }
}

async function checkRemoteUpdate() {
  await withBtnLoading('btnCheckUpdate', 'Memeriksa...', async () => {
    try {
      const res = await api('/api/update/check', { method: 'POST', body: {} });
      renderUpdateUi(res);
      if (res.updateAvailable === true) toast(`Update v${res.latestVersion} tersedia!`, 'info');
      else if (res.lastError) toast(`Gagal cek remote config: ${res.lastError}`, 'warn');
      else toast('Aplikasi & config sudah paling baru.', 'ok');
    } catch (e) { toast(e.message, 'err'); }
  });
}

async function applySignedUpdate(buttonId = 'btnApplyUpdate') {
  const ok = await askConfirm('Pasang Pembaruan Sekarang?', 'Aplikasi akan mengunduh versi terbaru yang sudah diverifikasi keamanannya. Data akun, pengaturan, dan cadangan Anda tetap aman.', { okLabel: 'Unduh & Pasang' });
  if (!ok) return;
  await withBtnLoading(buttonId, 'Memasang...', async () => {
    try {
      const res = await api('/api/update/apply', { method: 'POST', body: {} });
      if (res.alreadyLatest) toast('Sudah versi terbaru.', 'ok');
    } catch (e) { toast(e.message, 'err'); }
  });
}

/* ---------------------------------------------------------------- palette ---- */

function getCmdItems() {
  const items = [
    { label: 'Cek Semua Q1–Q4 (Auditor Otomatis)', sub: 'Pindai periode, bukti, realisasi & link Drive', run: () => callIfDefined('runFullAudit') },
    { label: 'Panduan Pemula (Checklist & FAQ)', sub: 'Panduan super mudah + kamus istilah', run: () => switchTab('guide') },
    { label: 'Mulai Tur Layar Ini', sub: 'Sorot tombol penting langkah demi langkah', run: () => callIfDefined('startPageTour', state.activeTab) },
    { label: 'Beranda', sub: 'Kembali ke layar utama', run: () => switchTab('beranda') },
    { label: 'Lanjutkan Isi Triwulan', sub: 'Panduan langkah demi langkah', run: () => goWizardStepAuto() },
    { label: 'Salin dari Triwulan Lalu', sub: 'Tarik rencana kerja & link bukti', run: () => switchTab('clone') },
    { label: 'Isi Kegiatan Harian', sub: 'Buat jadwal otomatis hari kerja', run: () => switchTab('daily') },
    { label: 'Bukti Dukung & Realisasi', sub: 'Tempel link Google Drive massal', run: () => switchTab('eviden') },
    { label: 'Cetak Dokumen Evaluasi', sub: 'Ambil halaman print resmi BKN', run: () => openQuickPrintFromHome() },
    { label: 'Siapkan SKP Tahunan', sub: 'Salin target ke tahun depan (2027, 2028, dst.)', run: () => switchTab('skp2027') },
    { label: 'Cadangan & Batalkan Perubahan', sub: 'Backup file & Undo kiriman massal', run: () => switchTab('backup') },
    { label: 'Pengaturan & Akun', sub: 'Jam kerja, link Drive & koneksi', run: () => switchTab('settings') },
    { label: 'Cek Status Semua Akun', sub: 'Buka ringkasan sesi & Auto-Refresh', run: () => toggleSessionPopover() },
    { label: 'Buka Jendela Login e-Kinerja', sub: 'Buka Chrome profil terpisah dengan URL bar', run: () => launchBrowserLogin() },
    { label: 'Atur Bukti Dukung & Lokasi Cetak', sub: 'Link Google Drive bawaan & kota cetak', run: () => jumpToBuktiSetting() },
    { label: 'Lihat Profil Pegawai (Read-Only)', sub: 'Jabatan, golongan, unit kerja & atasan', run: () => {
      switchTab('settings');
      setTimeout(() => { const card = $('pegawaiDetilCard'); if (card) card.scrollIntoView({ behavior: 'smooth', block: 'center' }); loadPegawaiDetil(); }, 180);
    } },
    { label: 'Buka Ringkasan Semua Triwulan', sub: 'Lihat Q1–Q4 sekaligus', run: () => { if (!state.proMode) applyProMode(true); switchTab('overview'); } },
    { label: state.theme === 'dark' ? 'Ganti ke Tema Kertas (Terang)' : 'Ganti ke Tema Malam (Gelap)', sub: 'Ubah warna tampilan', run: () => toggleTheme() },
    { label: state.proMode ? 'Kembali ke Mode Simpel' : 'Aktifkan Mode Lengkap', sub: 'Tampilkan atau sembunyikan menu lanjutan', run: () => toggleProMode() },
  ];
  const activeId = state.activeAccount ? state.activeAccount.id : null;
  (state.accounts || []).filter((a) => a.id !== activeId).forEach((a) => {
    items.push({ label: `Ganti ke Akun: ${a.label}`, sub: a.nip ? `NIP ${a.nip}` : 'Belum login', run: () => switchAccount(a.id) });
  });
  return items;
}

function filteredCmdItems() {
  const input = $('cmdInput');
  const q = (input ? input.value : '').trim().toLowerCase();
  const items = getCmdItems();
  return { q, items: q ? items.filter((it) => it.label.toLowerCase().includes(q) || it.sub.toLowerCase().includes(q)) : items };
}

let closePaletteDialog = null;

function openCmdPalette() {
  const pal = $('cmdPalette'), input = $('cmdInput');
  if (!pal || !input) return;
  state.cmdOpen = true;
  state.cmdIdx = 0;
  if (!closePaletteDialog) closePaletteDialog = pushDialog(pal, { onEscape: closeCmdPalette });
  input.value = '';
  renderCmdList();
  setTimeout(() => input.focus(), 20);
}

function closeCmdPalette() {
  const close = closePaletteDialog;
  closePaletteDialog = null;
  if (close) close();
  else { const pal = $('cmdPalette'); if (pal) pal.classList.add('hidden'); }
  state.cmdOpen = false;
}

function renderCmdList() {
  const list = $('cmdList');
  if (!list) return;
  const { q, items } = filteredCmdItems();
  if (!items.length) { list.innerHTML = `<div class="muted cmd-empty">Tidak ada menu yang cocok dengan "${esc(q)}".</div>`; return; }
  state.cmdIdx = Math.min(state.cmdIdx, items.length - 1);
  list.innerHTML = items.map((it, i) => `<button type="button" class="cmd-item${i === state.cmdIdx ? ' is-active' : ''}" data-idx="${i}"><span class="cmd-item-text"><span class="cmd-item-label">${esc(it.label)}</span><span class="cmd-item-sub">${esc(it.sub)}</span></span><span aria-hidden="true">→</span></button>`).join('');
  list.querySelectorAll('.cmd-item').forEach((b) => b.addEventListener('click', () => runCmdItem(Number(b.dataset.idx))));
  const active = list.querySelector('.cmd-item.is-active');
  if (active && active.scrollIntoView) active.scrollIntoView({ block: 'nearest' });
}

function runCmdItem(index) {
  const { items } = filteredCmdItems();
  closeCmdPalette();
  const item = items[index];
  if (item) item.run();
}

// Keys of the palette; the page's key handler calls this while the palette is open.
function handleCmdPaletteKey(e) {
  const n = filteredCmdItems().items.length;
  const m = Math.max(1, n);
  if (e.key === 'ArrowDown') { e.preventDefault(); state.cmdIdx = (state.cmdIdx + 1) % m; renderCmdList(); }
  else if (e.key === 'ArrowUp') { e.preventDefault(); state.cmdIdx = (state.cmdIdx - 1 + m) % m; renderCmdList(); }
  else if (e.key === 'Enter' && n > 0) { e.preventDefault(); runCmdItem(state.cmdIdx); }
}
