// The daily tab: the planner (schedule form, holidays, templates, preview) and the existing
// activities (send, calendar, statistics, filters, edits, bulk tools). Uses the frame of core.js
// and the period controls of wizard.js, the shared readers of the action-plan view
// (clone-renaksi.js: collectRhkPlans, skpPeriodQuery, firstSet, ...) and the evidence-link rule of
// the evidence view (eviden-builder.js: trimEvidenceLink, evidenceLinkProblem), all called only
// after every script has loaded.
//
// The preview and the list keep their rows in `state`; an edit, tick or untick changes that
// row's data and its own cells, never the whole table, so a plan of thousands of rows stays
// responsive while the user works through it.
'use strict';

// The planner route reads the period's action plans and activities side by side (at most one
// read through the runner, 129 s); the job starts create their job and answer at once. The page
// waits longer than either, so that a started job is never reported as failed and started again.
const DAILY_PLAN_TIMEOUT_MS = 150000;
const DAILY_JOB_START_TIMEOUT_MS = 120000;
const DAILY_PUSH_WARN_ROWS = 120;
const DAILY_CHIP_STATUSES = new Set(['planned', 'filled', 'holiday', 'weekend']);
const HEATMAP_SKIP_LABELS = { weekend: 'akhir pekan', holiday: 'libur nasional', cuti: 'cuti manual' };

let dailyLoadId = 0;
// Whether `dailyExisting` holds the rows of the last load, which succeeded: while a load runs or
// after it failed, a filter change or a page button draws nothing (the rows held would be those
// of the period shown before, open to edits and deletes).
let dailyListReady = false;
let dailyPlanReqId = 0;
// The account, SKP and period the shown preview was asked for (plannerPeriodContext): its rows
// carry that period's ids, so its send names that period too.
let dailyPlanFor = null;

function dailyPlanContext() { return { at: plannerPeriodContext(), skpId: state.skpId, periode: state.periode }; }

/* ---------------------------------------------------------------- planner ---- */

function updateDailyLinkPreview() {
  const box = $('dailyLinkPreview');
  if (!box) return;
  const link = trimEvidenceLink(fieldValue('dailyDefaultLink'));
  if (!link) { box.innerHTML = '<span class="badge badge-warn">Wajib diisi sebelum kirim Progress Harian</span>'; return; }
  // The push holds every link to the server's rule; a link it would refuse is shown as invalid.
  const problem = evidenceLinkProblem(link, LINK_MAX_ON_PLAN);
  const info = problem ? { level: 'err', msg: problem } : getLinkSafetyInfo(link);
  const badge = { ok: ['badge-ok', 'Link siap'], warn: ['badge-warn', 'Periksa'] }[info.level] || ['badge-err', 'Tidak valid'];
  const open = badge[1] === 'Tidak valid' ? '' : ` <a class="mono small link-preview-url" href="${esc(safeHref(link))}" target="_blank" rel="noopener noreferrer">${esc(link)}</a>`;
  box.innerHTML = `<span class="badge ${badge[0]}">${badge[1]}</span> <span class="small">${esc(info.msg)}</span>${open}`;
}

function renderSavedDraftSummary() {
  const el = $('savedDraftSummary');
  if (!el) return;
  let keys = 0, lines = 0;
  for (const v of Object.values(state.templates || {})) {
    if (Array.isArray(v) && v.length) { keys += 1; lines += v.length; }
  }
  el.innerHTML = keys
    ? `<span class="badge badge-ok">Draft tersimpan: ${keys} RHK/Renaksi · ${lines} kalimat variasi</span>`
    : '<span class="badge">Belum ada draft tersimpan</span>';
}

// The lines a plan's box shows: those stored under its id when that key exists (an emptied box
// stores [] and stays empty, as the planner then reads it), else those of its work result.
function savedLinesFor(plan) {
  const t = state.templates || {};
  const own = plainText(plan.id);
  const lines = Object.prototype.hasOwnProperty.call(t, own) ? t[own] : t[plainText(plan.skp_rhk_id)];
  return listOrEmpty(lines).filter((l) => typeof l === 'string' && l.trim()).map((l) => l.trim());
}

function templateBoxes() { return document.querySelectorAll('#dailyTemplatesBox textarea[data-renaksi]'); }

function fillTemplateBox(box) {
  const plan = state.dailyRenaksis.find((r) => plainText(r.id) === box.dataset.renaksi);
  const lines = plan ? savedLinesFor(plan) : [];
  box.value = lines.join('\n');
  box.dataset.hadLines = lines.length ? '1' : '0';
}

async function reloadSavedTemplates() {
  try {
    const res = await api('/api/templates');
    state.templates = res && res.templates && typeof res.templates === 'object' ? res.templates : {};
    templateBoxes().forEach(fillTemplateBox);
    renderSavedDraftSummary();
    toast('Draft template tersimpan dimuat ulang!', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

// The stored templates with the boxes' lines. A box the user emptied posts [] for its key: the
// server keeps earlier lines of a key that is left out, and they would come back on the next
// load although the user was told the empty box was saved.
function collectTemplatesFromUi() {
  const out = { ...(state.templates || {}) };
  templateBoxes().forEach((box) => {
    const key = box.dataset.renaksi;
    const lines = box.value.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
    if (lines.length) out[key] = lines;
    else if (box.dataset.hadLines === '1' || Object.prototype.hasOwnProperty.call(out, key)) out[key] = [];
  });
  return out;
}

async function saveTemplates() {
  const templates = collectTemplatesFromUi();
  await api('/api/templates', { method: 'POST', body: { templates } });
  state.templates = templates;
  templateBoxes().forEach((box) => { box.dataset.hadLines = box.value.trim() ? '1' : '0'; });
  renderSavedDraftSummary();
  toast('Draft template kegiatan disimpan lokal.', 'ok');
}

function toggleCustomSlots() {
  const box = $('customSlotsBox');
  if (box) box.classList.toggle('hidden', fieldValue('dailyPreset') !== 'custom');
}
function toggleCustomRealization() {
  const box = $('customRealValWrap');
  if (box) box.classList.toggle('hidden', fieldValue('dailyRealizationMode') !== 'custom_value');
}

function updateRealizationModeAdaptive() {
  const plans = state.dailyRenaksis || [];
  const allTrajectory = plans.length > 0 && plans.every((r) => isOne(r.is_trajectory));
  const opt = $('optRealPercent'), sel = $('dailyRealizationMode'), hint = $('realModeHint');
  if (opt) opt.disabled = allTrajectory;
  if (allTrajectory && sel && sel.value === 'percent_100') sel.value = 'one_each';
  if (hint) {
    hint.textContent = allTrajectory
      ? 'Semua Rencana Aksi di periode ini bertipe Trajectory (1) — opsi 100% persen dinonaktifkan otomatis.'
      : 'Mendukung Trajectory & Non-Trajectory (semua baris ≥ 1 agar tidak ditolak BKN).';
  }
  toggleCustomRealization();
}

async function loadHolidaysUi() {
  const wrap = $('holidaysListWrap');
  try {
    if (!state.holidays) {
      const res = await api('/api/holidays', { silent: true });
      state.holidays = { defaults: res && res.defaults && typeof res.defaults === 'object' ? res.defaults : {}, custom: listOrEmpty(res && res.custom) };
    }
    if (!wrap) return;
    const start = fieldValue('dailyStart');
    let year = parseInt((start || todayWib()).slice(0, 4), 10);
    if (!Number.isFinite(year)) year = parseInt(todayWib().slice(0, 4), 10);
    const years = [String(year), String(year + 1)];
    const defaults = state.holidays.defaults;
    const chips = Object.keys(defaults).filter((d) => years.some((y) => d.startsWith(y))).sort()
      .map((d) => `<span class="cal-chip holiday" title="${esc(defaults[d])}">${esc(d)} · ${esc(defaults[d])}</span>`)
      .concat(state.holidays.custom.map((d) => `<span class="cal-chip planned">${esc(d)} · Cuti Manual</span>`));
    wrap.innerHTML = chips.length ? chips.join('') : '<span class="muted">Tidak ada hari libur terdaftar.</span>';
  } catch (_) {
    if (wrap) wrap.innerHTML = '<span class="muted">Gagal memuat daftar libur.</span>';
  }
}

async function saveCustomHolidays() {
  const list = fieldValue('dailyCustomHolidays').split(',').map((s) => s.trim()).filter((s) => /^\d{4}-\d{2}-\d{2}$/.test(s));
  try {
    const res = await api('/api/settings', { method: 'POST', body: { customHolidays: list } });
    state.settings.customHolidays = Array.isArray(res && res.customHolidays) ? res.customHolidays : list;
    state.holidays = null;
    await loadHolidaysUi();
    renderDailyHeatmap(state.dailyExisting);
    toast(`Daftar cuti manual disimpan (${list.length} tanggal).`, 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

// "7:30-10:00, 13:00 - 16:00" -> [{07:30, 10:00}, {13:00, 16:00}]: hours are written with two
// digits, as the planner's own tables are; pieces of another form are dropped.
const CUSTOM_SLOT_PIECE = /^(\d{1,2}):(\d{2})\s*-\s*(\d{1,2}):(\d{2})$/;
function parseCustomSlots() {
  const out = [];
  for (const piece of fieldValue('dailyCustomSlots').split(',')) {
    const m = CUSTOM_SLOT_PIECE.exec(piece.trim());
    if (m) out.push({ start: `${m[1].padStart(2, '0')}:${m[2]}`, end: `${m[3].padStart(2, '0')}:${m[4]}` });
  }
  return out;
}

// The figure as a whole decimal number ("2.5" is 2); a field that holds no number gives null,
// which the planner reads as 1.
function customRealizationValue() {
  const text = fieldValue('dailyCustomRealVal').trim();
  if (!text) return 2;
  const n = parseInt(text, 10);
  return Number.isFinite(n) ? n : null;
}

function setPushEnabled(on) { const b = $('btnPushDaily'); if (b) b.disabled = !on; }

async function previewDailyPlan() {
  const wrap = $('dailyPlanWrap');
  if (!wrap) return;
  const reqId = ++dailyPlanReqId;
  state.dailyPlan = null;
  dailyPlanFor = null;
  setPushEnabled(false);
  wrap.innerHTML = '<p class="muted">Menghitung hari kerja &amp; menyusun jadwal...</p>';
  const preset = fieldValue('dailyPreset');
  const skip = $('dailySkipExisting');
  const body = {
    skpId: state.skpId,
    periode: state.periode,
    startDate: fieldValue('dailyStart'),
    endDate: fieldValue('dailyEnd'),
    slotPreset: preset,
    realizationMode: fieldValue('dailyRealizationMode') || 'one_each',
    customRealizationValue: customRealizationValue(),
    customSlots: preset === 'custom' ? parseCustomSlots() : null,
    customHolidays: fieldValue('dailyCustomHolidays').split(',').map((s) => s.trim()).filter(Boolean),
    skipExisting: skip ? skip.checked : true,
    defaultLink: fieldValue('dailyDefaultLink').trim(),
    templates: collectTemplatesFromUi(),
  };
  const asked = dailyPlanContext();
  // An answer that comes after another account, SKP or period was chosen is dropped: it would
  // bring back a plan the page no longer stands on, ready to be sent.
  const stale = () => {
    if (reqId !== dailyPlanReqId) return true;
    if (dailyPlanContext().at === asked.at) return false;
    wrap.innerHTML = '';
    return true;
  };
  try {
    const res = await api('/api/daily/plan', { method: 'POST', body, timeoutMs: DAILY_PLAN_TIMEOUT_MS });
    if (stale()) return;
    state.dailyPlan = res && res.plan && typeof res.plan === 'object' ? res.plan : { rows: [] };
    dailyPlanFor = asked;
    renderDailyPlan();
  } catch (e) {
    if (stale()) return;
    wrap.innerHTML = `<div class="notice" role="alert">${esc(e.message)}</div>`;
    toast(e.message, 'err');
  }
}

function planRowHtml(r, i) {
  const off = r.selected === false;
  return `<tr data-i="${i}"${off ? ' class="is-off"' : ''}><td><input type="checkbox" class="pl-sel"${off ? '' : ' checked'} aria-label="Kirim baris ini"></td>`
    + `<td class="nowrap">${esc(r.date)}<div class="small muted">${esc(r.day_name)}</div></td>`
    + `<td class="mono nowrap">${esc(r.start)}-${esc(r.end)}</td>`
    + `<td class="pl-main"><input type="text" class="pl-keg" maxlength="255" value="${esc(r.kegiatan)}" aria-label="Kegiatan">`
    + `<div class="small muted">→ ${esc(r.renaksi_label)}</div>`
    + `<div class="pl-link-row"><input type="url" class="pl-link" id="plLink_${i}" value="${esc(r.bukti_eviden)}" placeholder="URL bukti dukung (wajib https://...)" aria-label="URL bukti dukung">`
    + '<button type="button" class="btn btn-sm" data-act="open">Buka</button></div></td>'
    + `<td class="pl-real-cell"><input type="text" class="pl-real" value="${esc(r.realisasi_activity)}" aria-label="Realisasi"> <span class="badge">${esc(firstSet(r.satuan_label, r.satuan_activity, 'Unit'))}</span></td></tr>`;
}

function renderDailyPlan() {
  const wrap = $('dailyPlanWrap');
  const plan = state.dailyPlan;
  if (!wrap || !plan) return;
  const rows = listOrEmpty(plan.rows);
  const chips = listOrEmpty(plan.calendar).map((c) => {
    const date = plainText(c && c.date);
    const status = DAILY_CHIP_STATUSES.has(c && c.status) ? c.status : '';
    return `<span class="cal-chip ${status}" title="${esc(`${date} — ${plainText(c && c.note)}`)}">${esc(date.slice(5))} ${esc(c && c.day)}</span>`;
  }).join('');
  wrap.innerHTML = `<div class="plan-cal">${chips}</div>`
    + '<div class="card-head plan-head"><div>'
    + `<h3>Preview: ${esc(plan.workingDays || 0)} Hari Kerja · ${rows.length} Kegiatan (~${esc(plan.totalMinutesPerDay || 0)} menit/hari)</h3>`
    + `<p class="small muted">Skip otomatis: ${listOrEmpty(plan.skipped).length} hari (Biru = direncanakan · Hijau = sudah terisi · Kuning = libur/cuti · Abu = weekend).</p>`
    + '</div><span class="badge badge-accent">EDITABLE DRY-RUN</span></div>'
    + '<div class="table-scroll plan-scroll"><table class="data-table plan-table"><thead><tr><th>✓</th><th>Tanggal</th><th>Jam</th><th>Kegiatan &amp; URL Bukti Dukung (editable)</th><th>Realisasi</th></tr></thead><tbody>'
    + rows.map(planRowHtml).join('')
    + '</tbody></table></div>';
  setPushEnabled(rows.length > 0);
}

function planRowOf(el) {
  const tr = el.closest('tr[data-i]');
  const rows = state.dailyPlan && listOrEmpty(state.dailyPlan.rows);
  return tr && rows ? { tr, row: rows[Number(tr.dataset.i)] } : {};
}

function onPlanInput(e) {
  const { row } = planRowOf(e.target);
  if (!row) return;
  const cls = e.target.classList;
  if (cls.contains('pl-keg')) row.kegiatan = e.target.value;
  else if (cls.contains('pl-link')) row.bukti_eviden = e.target.value;
  else if (cls.contains('pl-real')) row.realisasi_activity = e.target.value;
}

function onPlanChange(e) {
  if (!e.target.classList.contains('pl-sel')) return;
  const { tr, row } = planRowOf(e.target);
  if (!row) return;
  row.selected = e.target.checked;
  tr.classList.toggle('is-off', !e.target.checked);
}

function onPlanClick(e) {
  const btn = e.target.closest('button[data-act="open"]');
  const tr = btn && btn.closest('tr[data-i]');
  if (tr) openInputLink(`plLink_${tr.dataset.i}`);
}

/* ---------------------------------------------------------------- sending ---- */

function dateRangeText(rows) {
  const dates = rows.map((r) => plainText(r.date)).filter(Boolean).sort();
  return dates.length ? `${dates[0]} s.d. ${dates[dates.length - 1]}` : '-';
}

async function pushDailyPlan() {
  const plan = state.dailyPlan;
  if (!plan || !listOrEmpty(plan.rows).length) return;
  const rows = plan.rows.filter((r) => r && r.selected !== false);
  if (!rows.length) { toast('Tidak ada baris yang dipilih.', 'warn'); return; }
  const fallback = trimEvidenceLink(fieldValue('dailyDefaultLink'));
  if (fallback) {
    const problem = evidenceLinkProblem(fallback, LINK_MAX_ON_PLAN, 'Link Bukti Dukung Default harus diawali https:// atau http://');
    if (problem) { toast(problem, 'warn'); return; }
  }
  if (rows.some((r) => !isOne(r.is_cuti) && !trimEvidenceLink(r.bukti_eviden) && !fallback)) {
    toast('BKN mewajibkan Link Bukti Dukung (bukti_eviden)! Isi kolom "Link Bukti Dukung Google Drive (Wajib)" dengan link folder Google Drive (mis. https://drive.google.com/drive/folders/...), lalu klik "Lihat Jadwal Dulu" lagi.', 'warn');
    const input = $('dailyDefaultLink');
    if (input) input.focus();
    return;
  }
  // A row's own link goes through the same rule as the form's: the job would fail it alone.
  for (const r of rows) {
    const own = trimEvidenceLink(r.bukti_eviden);
    const problem = own ? evidenceLinkProblem(own, LINK_MAX_ON_PLAN) : '';
    if (problem) { toast(`Baris ${plainText(r.date)} ${plainText(r.start)}-${plainText(r.end)}: ${problem}`, 'warn'); return; }
  }
  const firstLink = rows.map((r) => trimEvidenceLink(r.bukti_eviden)).find(Boolean) || fallback;
  const safety = getLinkSafetyInfo(firstLink);
  const linkState = safety.level === 'ok' ? 'Valid & HTTPS' : safety.level === 'warn' ? 'Perlu Cek' : 'Belum Ada';
  const autoHitung = fieldChecked('dailyAutoHitung');
  const warnings = [];
  if (safety.level === 'warn') warnings.push(safety.msg);
  if (rows.length > DAILY_PUSH_WARN_ROWS) warnings.push(`Jumlah kirim cukup besar (${rows.length} baris). Pastikan koneksi stabil dan jangan tutup server lokal.`);
  const ok = await askPreflight(`Cek Sebelum Kirim ${rows.length} Kegiatan Harian`,
    'Data akan dikirim satu per satu ke e-Kinerja BKN. Anda tetap bisa menekan Hentikan atau membatalkannya lewat Undo.', [
      ['Jumlah Baris', `${rows.length} kegiatan`],
      ['Rentang Tanggal', dateRangeText(rows)],
      ['Jam Kerja', slotPresetLabel(plan.slotPreset)],
      ['Status Link Drive', linkState],
      ['Hari Dilewati', `${listOrEmpty(plan.skipped).length} hari`],
      ['Hitung Otomatis', autoHitung ? 'Ya' : 'Tidak'],
    ], warnings, 'Kirim ke e-Kinerja');
  if (!ok || state.dailyPlan !== plan) return;
  const sent = rows.map((r) => ({ ...r, bukti_eviden: trimEvidenceLink(r.bukti_eviden) || fallback }));
  // The plan's own SKP and period: the period select may have moved on since the preview, and
  // the send history names the period the rows go to.
  const target = dailyPlanFor || { skpId: state.skpId, periode: state.periode };
  let started = false;
  await withBtnLoading('btnPushDaily', 'Mengirim...', async () => {
    try {
      const res = await api('/api/daily/push', { method: 'POST', body: { skpId: target.skpId, periode: target.periode, rows: sent, autoHitungRealisasi: autoHitung, delayMs: 220 }, timeoutMs: DAILY_JOB_START_TIMEOUT_MS });
      started = true;
      state.dailyPlan = null;
      dailyPlanFor = null;
      const wrap = $('dailyPlanWrap');
      if (wrap) wrap.innerHTML = '<p class="muted">Jadwal sedang dikirim — ikuti progresnya di panel kiriman. Buat jadwal baru dengan Lihat Jadwal Dulu.</p>';
      startJobPoll(res.jobId, 'Push Progress Harian', () => { loadDailyTab(); loadOverview(); });
    } catch (e) { toast(e.message, 'err'); }
  });
  if (started) setPushEnabled(false);
}

/* ---------------------------------------------------------------- loading ---- */

function firstEvidenceLinkOf(detail) {
  const pick = (records) => {
    for (const r of listOrEmpty(records)) {
      const link = r && typeof r.bukti_eviden === 'string' ? r.bukti_eviden.trim() : '';
      if (link) return link;
    }
    return '';
  };
  for (const rhk of listOrEmpty(detail && detail.kinerja)) {
    if (!rhk || typeof rhk !== 'object') continue;
    const own = pick(rhk.rencana_aksi);
    if (own) return own;
    for (const ind of listOrEmpty(rhk.indikators)) {
      if (!ind || typeof ind !== 'object') continue;
      const found = pick(ind.eviden) || pick(ind.rencana_aksi);
      if (found) return found;
    }
  }
  return '';
}

function buildDailyRenaksis(data) {
  const seen = new Set();
  const out = [];
  for (const rhk of listOrEmpty(data && data.rencana_aksi)) {
    if (!rhk || typeof rhk !== 'object') continue;
    const bagian = bagianOf(rhk);
    const rhkText = plainText(rhk.rhk);
    for (const plan of collectRhkPlans(rhk, false, seen)) out.push({ ...plan, rhk_text: rhkText, bagian });
  }
  return out;
}

function trajectoryTemplateBadge(r) {
  if (isOne(r.is_trajectory)) return `<span class="badge badge-accent">${esc(`Trajectory · ${firstSet(r.satuan_renaksi, 'Terukur')}`)}</span>`;
  if (isZero(r.is_trajectory)) return `<span class="badge badge-ok">${esc(`Non-Trajectory · ${firstSet(r.satuan_renaksi, 'persen')}`)}</span>`;
  return '<span class="badge">Legacy</span>';
}

// The SKP and period the sentence boxes were drawn for: a reload of the same period (a delete,
// a finished job, "Perbarui") keeps the lines typed and not saved yet instead of putting the
// saved ones back over them.
let templateBoxesFor = null;

function unsavedTemplateLines() {
  const typed = new Map();
  templateBoxes().forEach((box) => {
    const plan = state.dailyRenaksis.find((r) => plainText(r.id) === box.dataset.renaksi);
    if (plan && box.value !== savedLinesFor(plan).join('\n')) typed.set(box.dataset.renaksi, box.value);
  });
  return typed;
}

// `typed`: unsavedTemplateLines as they stood before the tab's plans were read again.
function renderDailyTemplateBoxes(typed = new Map()) {
  const box = $('dailyTemplatesBox');
  if (!box) return;
  const drawnFor = `${state.skpId}\n${state.periode}`;
  if (templateBoxesFor !== drawnFor) typed = new Map();
  templateBoxesFor = drawnFor;
  const plans = state.dailyRenaksis;
  if (!plans.length) {
    box.innerHTML = `<div class="notice"><strong>Belum ada Rencana Kerja di periode ini.</strong>
      <p class="small">Tarik otomatis dari triwulan sebelumnya biar tidak perlu mengetik ulang dari nol.</p>
      <button type="button" class="btn btn-sm btn-primary" data-act="clone">Salin dari Triwulan Sebelumnya →</button></div>`;
    return;
  }
  box.innerHTML = plans.map((r, i) => {
    const id = plainText(r.id);
    const target = firstSet(r.target_renaksi) !== undefined ? ` · Target: ${plainText(r.target_renaksi)} ${plainText(r.satuan_renaksi)}`.trimEnd() : '';
    const area = id
      ? `<textarea id="tpl_${esc(id)}" data-renaksi="${esc(id)}" rows="3" placeholder="Kosongkan untuk auto-variasi, atau tulis 1 kalimat per baris..." aria-label="${esc(`Kalimat untuk RA ${i + 1}`)}"></textarea>`
      : '';
    return `<div class="tpl-item"><div class="tpl-title"><strong>RA ${i + 1}: ${esc(r.deskripsi)}</strong> ${trajectoryTemplateBadge(r)}</div>
      <div class="small muted">${esc(r.rhk_text)}${esc(target)}</div>${area}</div>`;
  }).join('');
  templateBoxes().forEach((area) => {
    fillTemplateBox(area);
    if (typed.has(area.dataset.renaksi)) area.value = typed.get(area.dataset.renaksi);
  });
}

function fillExistingRenaksiSelects() {
  const plans = state.dailyRenaksis;
  const filter = $('exFilterRa');
  if (filter) {
    const earlier = state.existingFilter.renaksi || filter.value;
    filter.innerHTML = '<option value="">Semua Rencana Aksi</option>'
      + plans.map((r) => `<option value="${esc(plainText(r.id))}">${esc(r.deskripsi)}</option>`).join('');
    filter.value = earlier;
    if (filter.value !== earlier) filter.value = '';
    state.existingFilter.renaksi = filter.value;
  }
  const bulk = $('exBulkRaSelect');
  if (bulk) {
    bulk.innerHTML = '<option value="">-- Pilih Renaksi untuk Bulk Petakan --</option>'
      + plans.map((r) => `<option value="${esc(`${r.bagian}:${plainText(r.id)}`)}">${esc(r.deskripsi)}</option>`).join('');
  }
}

function renderDailyStats(activities) {
  const el = $('dailyStats');
  if (!el) return;
  const dates = new Set(listOrEmpty(activities).map((a) => plainText(a && a.date)).filter(Boolean));
  const cards = [
    ['Kegiatan Terisi', listOrEmpty(activities).length, 'Total baris activity'],
    ['Hari Terisi', dates.size, 'Tanggal unik'],
    ['Rencana Aksi Aktif', state.dailyRenaksis.length, 'Siap dipetakan'],
    ['Preset Jam Kerja', fieldValue('dailyPreset').toUpperCase(), 'Fleksibel Sen-Kam / Jum'],
  ];
  el.innerHTML = cards.map(([k, v, sub]) => `<div class="kpi daily-stat"><div class="muted small">${esc(k)}</div><div class="num">${esc(v)}</div><div class="small muted">${esc(sub)}</div></div>`).join('');
}

async function loadDailyTab() {
  const wrap = $('dailyExistingWrap');
  if (!wrap) return;
  const reqId = ++dailyLoadId;
  wrap.innerHTML = '<p class="muted">Memuat data harian...</p>';
  // The rows leave the screen now: nothing of them stays selected for the bulk bar, also when
  // the reads fail.
  state.existingSelectedIds = new Set();
  updateExistingBulkBar();
  dailyListReady = false;
  const pagerBar = $('exPagerBar');
  if (pagerBar) pagerBar.classList.add('hidden');
  toggleCustomSlots();
  const q = skpPeriodQuery();
  // The holiday list needs none of the period's reads: it loads beside them, also when they fail.
  const holidaysShown = loadHolidaysUi();
  const [daily, renaksi, eviden] = await Promise.allSettled([api(`/api/daily?${q}`), api(`/api/rencana-aksi?${q}`), api(`/api/eviden?${q}`)]);
  if (reqId !== dailyLoadId) return;
  const failed = [daily, renaksi].find((r) => r.status === 'rejected');
  if (failed) {
    wrap.innerHTML = `<div class="notice" role="alert"><p>${esc(failed.reason && failed.reason.message)}</p><button type="button" class="btn btn-sm" data-act="retry">Coba Lagi</button></div>`;
    return;
  }
  const activities = listOrEmpty(daily.value && daily.value.data && daily.value.data.activities);
  state.dailyExisting = activities;

  const link = $('dailyDefaultLink');
  if (link && !link.value) {
    const detail = eviden.status === 'fulfilled' && eviden.value ? eviden.value.data : null;
    link.value = plainText(firstSet(state.settings && state.settings.defaultDriveLink)) || firstEvidenceLinkOf(detail);
  }
  updateDailyLinkPreview();
  renderSavedDraftSummary();
  await holidaysShown;
  if (reqId !== dailyLoadId) return;
  renderDailyHeatmap(activities);

  const typed = unsavedTemplateLines();
  state.dailyRenaksis = buildDailyRenaksis(renaksi.value && renaksi.value.data);
  updateRealizationModeAdaptive();
  fillExistingRenaksiSelects();
  renderDailyTemplateBoxes(typed);
  renderDailyStats(activities);
  state.existingFilter.page = 1;
  dailyListReady = true;
  renderDailyExistingTable();
}

/* ---------------------------------------------------------------- calendar --- */

function getPeriodMonthRange() {
  const p = getActivePeriod();
  const today = todayWib();
  let start = plainText(firstSet(p.periode_awal, p.awal, fieldValue('dailyStart'), today)).slice(0, 10);
  if (!parseYmd(start)) start = today;
  let end = plainText(firstSet(p.periode_akhir, p.akhir, fieldValue('dailyEnd'), today)).slice(0, 10);
  if (!parseYmd(end)) end = start;
  const months = [];
  let y = +start.slice(0, 4), m = +start.slice(5, 7);
  const ey = +end.slice(0, 4), em = +end.slice(5, 7);
  while ((y < ey || (y === ey && m <= em)) && months.length < 4) {
    months.push({ y, m });
    m += 1;
    if (m > 12) { m = 1; y += 1; }
  }
  return months;
}

function heatmapMonthHtml(y, m, counts, defaults, leave, today) {
  const days = new Date(Date.UTC(y, m, 0)).getUTCDate();
  const lead = (weekdayOf(ymd(y, m, 1)) + 6) % 7; // Monday first
  let filled = 0, work = 0;
  let cells = '<span class="hm-blank" aria-hidden="true"></span>'.repeat(lead);
  for (let d = 1; d <= days; d++) {
    const date = ymd(y, m, d);
    const wd = weekdayOf(date);
    const weekend = wd === 0 || wd === 6;
    const holiday = Object.prototype.hasOwnProperty.call(defaults, date) ? defaults[date] : undefined;
    const cuti = leave.has(date);
    const n = counts.get(date) || 0;
    let cls, title;
    if (n > 0) {
      cls = 'filled'; title = `${date} — ${n} kegiatan terisi (klik untuk filter tabel)`;
      filled += 1;
      if (!weekend && holiday === undefined && !cuti) work += 1;
    } else if (weekend) { cls = 'weekend'; title = `${date} — Akhir pekan`; }
    else if (holiday !== undefined) { cls = 'holiday'; title = `${date} — Libur: ${plainText(holiday)}`; }
    else if (cuti) { cls = 'cuti'; title = `${date} — Cuti manual`; }
    else { cls = 'empty'; title = `${date} — Hari kerja kosong (klik untuk atur tanggal input)`; work += 1; }
    cells += `<button type="button" class="hm-day ${cls}${date === today ? ' is-today' : ''}" data-date="${date}" data-cls="${cls}" title="${esc(title)}" aria-label="${esc(title)}">${d}${n ? `<span class="hm-n">${n}×</span>` : ''}</button>`;
  }
  return `<div class="hm-month"><div class="hm-title"><strong>${MONTHS_ID[m - 1]} ${y}</strong><span class="small muted">${filled}/${work} hr</span></div>`
    + `<div class="hm-grid">${WEEKDAYS_ID_SHORT.map((w) => `<span class="hm-dow">${w}</span>`).join('')}${cells}</div></div>`;
}

function renderDailyHeatmap(activities) {
  const card = $('dailyHeatmapCard'), wrap = $('dailyHeatmapWrap');
  if (!card || !wrap) return;
  const counts = new Map();
  for (const a of listOrEmpty(activities)) {
    const d = plainText(a && a.date);
    if (d) counts.set(d, (counts.get(d) || 0) + 1);
  }
  const months = getPeriodMonthRange();
  card.classList.toggle('hidden', months.length === 0);
  const h = state.holidays || {};
  const defaults = h.defaults && typeof h.defaults === 'object' ? h.defaults : {};
  const leave = new Set(listOrEmpty(h.custom).map(String));
  const today = todayWib();
  wrap.innerHTML = months.map(({ y, m }) => heatmapMonthHtml(y, m, counts, defaults, leave, today)).join('');
}

function onHeatmapDateClick(event, date, cls) {
  if (cls === 'filled') {
    const input = $('exFilterDate');
    if (input) input.value = date;
    onExistingFilterChange();
    const card = $('dailyExistingCard');
    if (card) card.scrollIntoView({ behavior: 'smooth', block: 'start' });
    toast(`Menampilkan kegiatan tanggal ${date}.`);
    return;
  }
  if (HEATMAP_SKIP_LABELS[cls]) { toast(`${date} termasuk ${HEATMAP_SKIP_LABELS[cls]} (dilewati otomatis).`); return; }
  const startInput = $('dailyStart'), endInput = $('dailyEnd');
  if (!startInput || !endInput) return;
  const start = startInput.value;
  if (event && event.shiftKey && start && date >= start) {
    endInput.value = date;
    toast(`Rentang tanggal diatur: ${start} s.d. ${date}.`, 'ok');
  } else {
    startInput.value = date;
    endInput.value = date;
    toast(`Tanggal input diatur ke ${date} (Shift+klik tanggal lain untuk rentang).`, 'ok');
  }
  startInput.scrollIntoView({ behavior: 'smooth', block: 'center' });
}

/* ---------------------------------------------------------------- the list --- */

// The action plan an activity is mapped to: its individual id, else its organisation-side id.
function mappedRenaksiId(a) { return plainText(firstSet(a.renaksi_id, a.renaksi_organisasi_id, '')); }
function shortClock(v) { const m = /\d{2}:\d{2}/.exec(plainText(v)); return m ? m[0] : plainText(v); }

function getFilteredExistingEntries() {
  const f = state.existingFilter;
  const q = String(f.q || '').trim().toLowerCase();
  const out = [];
  state.dailyExisting.forEach((a, n) => {
    if (!a || typeof a !== 'object') return;
    const date = plainText(a.date);
    if (f.date && date !== f.date) return;
    if (f.renaksi && mappedRenaksiId(a) !== f.renaksi) return;
    if (q && !plainText(a.kegiatan).toLowerCase().includes(q) && !date.includes(q)) return;
    out.push({ a, n });
  });
  return out;
}

function onExistingFilterChange() {
  const f = state.existingFilter;
  f.q = fieldValue('exSearch');
  f.date = fieldValue('exFilterDate');
  f.renaksi = fieldValue('exFilterRa');
  f.pageSize = parseInt(fieldValue('exPageSize'), 10) || 50;
  f.page = 1;
  renderDailyExistingTable();
}

function resetExistingFilter() {
  ['exSearch', 'exFilterDate', 'exFilterRa'].forEach((id) => { const el = $(id); if (el) el.value = ''; });
  state.existingFilter = { q: '', date: '', renaksi: '', page: 1, pageSize: parseInt(fieldValue('exPageSize'), 10) || 50 };
  renderDailyExistingTable();
}

function setExistingPage(p) {
  state.existingFilter.page = Math.max(1, Number(p) || 1);
  renderDailyExistingTable();
}

function updateExistingBulkBar() {
  const n = state.existingSelectedIds.size;
  const count = $('exSelectedCount'), bar = $('exBulkBar');
  if (count) count.textContent = String(n);
  if (bar) bar.classList.toggle('hidden', n === 0);
}

function toggleSelectExisting(id, ticked) {
  if (ticked) state.existingSelectedIds.add(String(id)); else state.existingSelectedIds.delete(String(id));
  updateExistingBulkBar();
}

function toggleSelectAllVisibleExisting(box) {
  document.querySelectorAll('#dailyExistingWrap tr[data-n]').forEach((tr) => {
    const a = state.dailyExisting[Number(tr.dataset.n)];
    if (a) toggleSelectExisting(plainText(a.id), box.checked);
  });
  renderDailyExistingTable();
}

function clearExistingSelection() {
  state.existingSelectedIds = new Set();
  renderDailyExistingTable();
}

// The part of the status cell that follows the mapping: the trajectory badge of a trajectory
// plan, else the box "Selesai".
function doneCellHtml(a, n, plan) {
  if (plan && isOne(plan.is_trajectory)) {
    const unit = firstSet(plan.satuan_renaksi);
    return `<span class="badge badge-accent">Trajectory${unit !== undefined ? ` · ${esc(unit)}` : ''}</span>`;
  }
  return `<label class="check"><input type="checkbox" id="exSel_${n}"${isOne(a.is_selesai) ? ' checked' : ''}> Selesai</label>`;
}

function existingRowHtml({ a, n }, options, planById, selected) {
  const id = plainText(a.id);
  const mapped = mappedRenaksiId(a);
  const map = options.length
    ? `<div class="ex-map"><select id="exMap_${n}" aria-label="Rencana aksi"><option value="">-- Pilih Renaksi --</option>${options.map(([pid, head, tail]) => (pid === mapped ? `${head} selected${tail}` : head + tail)).join('')}</select><button type="button" class="btn btn-sm" data-act="map">Petakan</button></div>`
    : '';
  return `<tr data-n="${n}"><td><input type="checkbox" class="ex-sel"${selected.has(id) ? ' checked' : ''} aria-label="Pilih baris"></td>`
    + `<td class="nowrap">${esc(a.date)}</td><td class="mono nowrap">${esc(shortClock(a.start))}-${esc(shortClock(a.end))}</td>`
    + `<td class="ex-main"><input type="text" id="exKeg_${n}" class="ex-keg" value="${esc(a.kegiatan)}" aria-label="Teks kegiatan">${map}</td>`
    + `<td class="ex-status"><span class="ex-done">${doneCellHtml(a, n, planById.get(mapped))}</span> <label class="check"><input type="checkbox" id="exCut_${n}"${isOne(a.is_cuti) ? ' checked' : ''}> Cuti</label></td>`
    + '<td class="nowrap"><button type="button" class="btn btn-sm btn-primary" data-act="save">Simpan</button> <button type="button" class="btn btn-sm btn-ghost text-err" data-act="del">Hapus</button></td></tr>';
}

function renaksiMapOptions() {
  // Built once per draw: each row only marks its own choice.
  return state.dailyRenaksis.map((r) => [plainText(r.id), `<option value="${esc(`${r.bagian}:${plainText(r.id)}`)}"`, `>${esc(r.deskripsi)}</option>`]);
}

function renderDailyExistingTable() {
  const wrap = $('dailyExistingWrap'), pager = $('exPagerBar'), badge = $('existingCountBadge');
  if (!wrap || !pager || !dailyListReady) return;
  const all = state.dailyExisting;
  const entries = getFilteredExistingEntries();
  if (badge) badge.textContent = `${entries.length} / ${all.length} baris`;
  updateExistingBulkBar();
  if (!all.length || !entries.length) {
    wrap.innerHTML = `<p class="muted">${all.length ? 'Tidak ada kegiatan yang cocok dengan filter saat ini.' : 'Belum ada kegiatan harian di periode ini.'}</p>`;
    pager.classList.add('hidden');
    return;
  }
  const f = state.existingFilter;
  const size = Number(f.pageSize) || 50;
  const pages = Math.max(1, Math.ceil(entries.length / size));
  if (f.page > pages) f.page = pages;
  if (!(f.page >= 1)) f.page = 1;
  const from = (f.page - 1) * size;
  const shown = entries.slice(from, from + size);
  const selected = state.existingSelectedIds;
  const planById = new Map(state.dailyRenaksis.map((r) => [plainText(r.id), r]));
  const options = renaksiMapOptions();
  const allTicked = shown.every(({ a }) => selected.has(plainText(a.id)));
  wrap.innerHTML = '<div class="table-scroll ex-scroll"><table class="data-table ex-table"><thead><tr>'
    + `<th><input type="checkbox" class="ex-all" title="Pilih semua di halaman ini" aria-label="Pilih semua di halaman ini"${allTicked ? ' checked' : ''}></th>`
    + '<th>Tanggal</th><th>Jam</th><th>Kegiatan &amp; Mapping Renaksi</th><th>Status</th><th>Aksi</th></tr></thead><tbody>'
    + shown.map((e) => existingRowHtml(e, options, planById, selected)).join('')
    + '</tbody></table></div>';
  if (pages > 1) {
    pager.innerHTML = `<span class="small muted">Menampilkan ${from + 1}–${from + shown.length} dari ${entries.length} baris (Halaman ${f.page}/${pages})</span>`
      + `<span class="row"><button type="button" class="btn btn-sm" data-page="${f.page - 1}"${f.page <= 1 ? ' disabled' : ''}>← Sebelumnya</button>`
      + `<button type="button" class="btn btn-sm" data-page="${f.page + 1}"${f.page >= pages ? ' disabled' : ''}>Berikutnya →</button></span>`;
    pager.classList.remove('hidden');
  } else {
    pager.classList.add('hidden');
  }
}

// "organisasi:{id}" maps to the organisation side, any other part to the individual one; the id
// keeps every colon it holds.
function mappingFor(value) {
  const cut = value.indexOf(':');
  const bagian = value.slice(0, cut), id = value.slice(cut + 1);
  return bagian === 'organisasi' ? { renaksi_id: null, renaksi_organisasi_id: id } : { renaksi_id: id, renaksi_organisasi_id: null };
}

// The period id of the chosen period key: what follows its first "-" (the key itself without one).
function periodIdOfKey(key) { const k = plainText(key); const i = k.indexOf('-'); return i < 0 ? k : k.slice(i + 1); }

async function saveDailyEdit(n) {
  const a = state.dailyExisting[n];
  if (!a) return;
  const kegiatan = fieldValue(`exKeg_${n}`).trim();
  const selBox = $(`exSel_${n}`), cutBox = $(`exCut_${n}`);
  const isSelesai = selBox ? (selBox.checked ? '1' : '0') : (isOne(a.is_selesai) ? '1' : '0');
  const isCuti = cutBox && cutBox.checked ? '1' : '0';
  // An activity always carries e-Kinerja's period id; the chosen period's key is not one.
  const changes = {
    skp_id: firstSet(a.skp_id, state.skpId),
    periode_id: firstSet(a.periode_id, periodIdOfKey(state.periode)),
    kegiatan,
    is_selesai: isSelesai,
    is_cuti: isCuti,
  };
  try {
    await api('/api/daily', { method: 'PUT', body: { id: plainText(a.id), item: { ...a, ...changes } } });
    Object.assign(a, changes);
    toast('Baris harian disimpan!', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

async function remapDaily(n) {
  const a = state.dailyExisting[n];
  if (!a) return;
  const value = fieldValue(`exMap_${n}`);
  if (!value) { toast('Pilih renaksi tujuan dulu.', 'warn'); return; }
  const mapping = mappingFor(value);
  try {
    await api('/api/daily/petakan', { method: 'PUT', body: { id: plainText(a.id), ...mapping } });
    Object.assign(a, mapping);
    // Only this row's status follows the new plan; the box keeps what the user ticked.
    const cell = document.querySelector(`#dailyExistingWrap tr[data-n="${n}"] .ex-done`);
    if (cell) {
      const box = $(`exSel_${n}`);
      const plan = state.dailyRenaksis.find((r) => plainText(r.id) === mappedRenaksiId(a));
      cell.innerHTML = doneCellHtml(box ? { ...a, is_selesai: box.checked ? '1' : '0' } : a, n, plan);
    }
    toast('Mapping renaksi diperbarui!', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

async function delDaily(id) {
  const yes = await askConfirm('Hapus Kegiatan Harian?', 'Kegiatan ini akan dihapus dari e-Kinerja BKN.', { okLabel: 'Ya, Hapus', danger: true });
  if (!yes) return;
  try {
    await api('/api/daily', { method: 'DELETE', body: { id } });
    toast('Kegiatan dihapus.', 'ok');
    await loadDailyTab();
  } catch (e) { toast(e.message, 'err'); }
}

// Starts a bulk job for the selection and follows it in the job banner.
function startSelectionJob(buttonId, url, body, title, onEnd) {
  return withBtnLoading(buttonId, 'Memulai...', async () => {
    try {
      const res = await api(url, { method: 'POST', body, timeoutMs: DAILY_JOB_START_TIMEOUT_MS });
      startJobPoll(res.jobId, title, onEnd);
    } catch (e) { toast(e.message, 'err'); }
  });
}

async function bulkDeleteSelectedDaily() {
  const ids = [...state.existingSelectedIds];
  if (!ids.length) return;
  const yes = await askConfirm(`Hapus ${ids.length} Kegiatan?`, 'Baris yang dipilih akan dihapus permanen dari e-Kinerja BKN.', { okLabel: 'Ya, Hapus Semua', danger: true });
  if (!yes) return;
  await startSelectionJob('btnExBulkDelete', '/api/daily/bulk-delete', { ids }, `Bulk Hapus ${ids.length} Kegiatan`, () => { loadDailyTab(); loadOverview(); });
}

async function bulkRemapSelectedDaily() {
  const ids = [...state.existingSelectedIds];
  if (!ids.length) return;
  const value = fieldValue('exBulkRaSelect');
  if (!value) { toast('Pilih Rencana Aksi tujuan dulu.', 'warn'); return; }
  await startSelectionJob('btnExBulkRemap', '/api/daily/bulk-petakan', { ids, ...mappingFor(value) }, `Bulk Petakan ${ids.length} Kegiatan`, () => { loadDailyTab(); });
}

function onExistingChange(e) {
  const t = e.target;
  if (t.classList.contains('ex-all')) { toggleSelectAllVisibleExisting(t); return; }
  if (!t.classList.contains('ex-sel')) return;
  const tr = t.closest('tr[data-n]');
  const a = tr && state.dailyExisting[Number(tr.dataset.n)];
  if (a) toggleSelectExisting(plainText(a.id), t.checked);
}

function onExistingClick(e) {
  const btn = e.target.closest('button[data-act]');
  if (!btn) return;
  if (btn.dataset.act === 'retry') { loadDailyTab(); return; }
  const tr = btn.closest('tr[data-n]');
  const n = tr ? Number(tr.dataset.n) : -1;
  const a = state.dailyExisting[n];
  if (!a) return;
  if (btn.dataset.act === 'save') whileBusy(btn, () => saveDailyEdit(n));
  else if (btn.dataset.act === 'map') whileBusy(btn, () => remapDaily(n));
  else if (btn.dataset.act === 'del') whileBusy(btn, () => delDaily(plainText(a.id)));
}

/* ---------------------------------------------------------------- wiring ----- */

function wireDailyTab() {
  const on = (id, type, fn) => { const el = $(id); if (el) el.addEventListener(type, fn); };
  on('btnDailyBack', 'click', () => switchTab('wizard'));
  on('btnDailyCsv', 'click', () => callIfDefined('exportDailyCsv'));
  on('btnDailyRefresh', 'click', () => loadDailyTab());
  on('dailyPreset', 'change', () => { toggleCustomSlots(); renderDailyStats(state.dailyExisting); });
  on('dailyStart', 'change', () => loadHolidaysUi());
  on('dailyDefaultLink', 'input', updateDailyLinkPreview);
  on('dailyBankPick', 'change', (e) => callIfDefined('pickFromDriveBank', e.target, 'dailyDefaultLink', null, 'updateDailyLinkPreview'));
  on('btnDailyTestLink', 'click', () => openInputLink('dailyDefaultLink'));
  on('btnDailySetDefault', 'click', () => setAsDefaultDriveLink('dailyDefaultLink'));
  on('lnkDailyLinkSettings', 'click', (e) => { e.preventDefault(); jumpToBuktiSetting(); });
  on('dailyRealizationMode', 'change', toggleCustomRealization);
  on('btnSaveCustomHolidays', 'click', () => withBtnLoading('btnSaveCustomHolidays', 'Menyimpan...', saveCustomHolidays));
  on('btnReloadTemplates', 'click', () => reloadSavedTemplates());
  // A failure of the save reaches the page's handler of unhandled rejections, which shows it.
  on('btnSaveTemplates', 'click', () => withBtnLoading('btnSaveTemplates', 'Menyimpan...', saveTemplates));
  on('dailyTemplatesBox', 'click', (e) => {
    if (!e.target.closest('button[data-act="clone"]')) return;
    if (typeof window.openCloneFriendly === 'function') window.openCloneFriendly(); else switchTab('clone');
  });
  on('btnPreviewDaily', 'click', () => withBtnLoading('btnPreviewDaily', 'Menyusun...', previewDailyPlan));
  on('btnPushDaily', 'click', () => pushDailyPlan());
  on('dailyPlanWrap', 'input', onPlanInput);
  on('dailyPlanWrap', 'change', onPlanChange);
  on('dailyPlanWrap', 'click', onPlanClick);
  on('dailyHeatmapWrap', 'click', (e) => {
    const day = e.target.closest('button.hm-day');
    if (day) onHeatmapDateClick(e, day.dataset.date, day.dataset.cls);
  });
  on('exSearch', 'input', onExistingFilterChange);
  on('exFilterDate', 'change', onExistingFilterChange);
  on('exFilterRa', 'change', onExistingFilterChange);
  on('exPageSize', 'change', onExistingFilterChange);
  on('btnExReset', 'click', resetExistingFilter);
  on('btnExBulkRemap', 'click', () => bulkRemapSelectedDaily());
  on('btnExBulkDelete', 'click', () => bulkDeleteSelectedDaily());
  on('btnExClearSel', 'click', clearExistingSelection);
  on('dailyExistingWrap', 'change', onExistingChange);
  on('dailyExistingWrap', 'click', onExistingClick);
  on('exPagerBar', 'click', (e) => {
    const b = e.target.closest('button[data-page]');
    if (b && !b.disabled) setExistingPage(b.dataset.page);
  });
  toggleCustomSlots();
  toggleCustomRealization();
}
wireDailyTab();
