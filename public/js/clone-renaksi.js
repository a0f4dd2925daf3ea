// The action-plan tab and the quarter-clone tab. Uses the frame of core.js and the period
// controls of wizard.js.
'use strict';

// ---------------------------------------------------------------------------------------------
// Action plans (tab "renaksi")
// ---------------------------------------------------------------------------------------------

// Small readers the action-plan, evidence and daily views share (those scripts load later).
function listOrEmpty(v) { return Array.isArray(v) ? v : []; }
function plainText(v) { return v === null || v === undefined ? '' : String(v); }
// The first value that is set: neither null, undefined nor the empty text.
function firstSet(...values) {
  for (const v of values) if (v !== null && v !== undefined && v !== '') return v;
  return undefined;
}
// The value of an input by id, as typed ('' when the input is not there).
function fieldValue(id) { const el = $(id); return el ? el.value : ''; }
// Whether the checkbox by id is ticked (false when it is not there).
function fieldChecked(id) { const el = $(id); return !!(el && el.checked); }
function dashIfUnset(v) { return plainText(firstSet(v, '-')); }
function skpPeriodQuery() {
  return `skpId=${encodeURIComponent(state.skpId)}&periode=${encodeURIComponent(state.periode)}`;
}
// A button of a generated row is disabled while its request runs, so a second click cannot
// send the write twice.
async function whileBusy(btn, fn) {
  if (btn) btn.disabled = true;
  try { return await fn(); } finally { if (btn && btn.isConnected) btn.disabled = false; }
}

// The plans of one work result as the views list them: its own, then those of its indicators
// not listed yet (by id; `seen` may carry the ids of earlier work results). With `fillIndicator`
// a plan taken from an indicator without skp_indikator_id gets that indicator's id, on a copy:
// the cache keeps e-Kinerja's answer as it came.
function collectRhkPlans(rhk, fillIndicator, seen = new Set()) {
  const out = [];
  const add = (plan, ind) => {
    if (!plan || typeof plan !== 'object') return;
    const id = firstSet(plan.id);
    if (id !== undefined) {
      if (seen.has(String(id))) return;
      seen.add(String(id));
    }
    const fill = ind && fillIndicator && firstSet(plan.skp_indikator_id) === undefined;
    out.push(fill ? { ...plan, skp_indikator_id: ind.id } : plan);
  };
  listOrEmpty(rhk && rhk.rencana_aksi).forEach((p) => add(p, null));
  listOrEmpty(rhk && rhk.indikators).forEach((ind) => listOrEmpty(ind && ind.rencana_aksi).forEach((p) => add(p, ind)));
  return out;
}

function firstIndicatorOf(rhk) { return listOrEmpty(rhk && rhk.indikators).find((i) => i && typeof i === 'object') || null; }
function bagianOf(rhk) { return plainText(firstSet(rhk && rhk.bagian, 'individu')); }

// "12 Dokumen" -> 12 and "Dokumen"; "2,5 kali" -> 2.5 and "kali"; no leading number -> 1 and
// "Dokumen"; a number alone -> "Dokumen".
function splitTargetUnit(target) {
  const m = /^(\d+(?:[.,]\d+)?)\s*(.*)$/s.exec(plainText(target).trim());
  if (!m) return { number: 1, unit: 'Dokumen' };
  return { number: parseFloat(m[1].replace(',', '.')), unit: m[2].trim() || 'Dokumen' };
}

// Counted units make a measured (trajectory) plan from 2 up; percentages are checklists.
const COUNTED_UNIT_WORDS = /\b(kali|berkas|pasien|siswa|kegiatan|surat|transaksi|layanan|orang|unit|titik|objek|data)\b/i;
function suggestedTrajectory({ number, unit }) {
  if (/persen|%/i.test(unit)) return '0';
  if (number >= 4) return '1';
  if (number >= 2 && COUNTED_UNIT_WORDS.test(unit)) return '1';
  return '0';
}

function activePeriodTakesDaily() { return isOne(getActivePeriod().is_kinerja_harian); }

function trajectoryBadge(v) {
  if (isOne(v)) return '<span class="badge badge-accent">Trajectory</span>';
  if (isZero(v)) return '<span class="badge badge-ok">Checklist</span>';
  return '<span class="badge">Legacy</span>';
}

function trajectoryOptions(selected) {
  return [['1', '1·Terukur'], ['0', '0·Checklist']]
    .map(([v, label]) => `<option value="${v}"${v === selected ? ' selected' : ''}>${label}</option>`).join('');
}

// Shows `loadingHtml` in the container, reads `url` and hands the answer's data to `show`,
// unless a later load of the same container began meanwhile (a period changed while the first
// answer was on its way); a failure shows its message in a warning card instead.
const containerLoads = new Map();
async function loadIntoContainer(wrapId, loadingHtml, url, show) {
  const wrap = $(wrapId);
  if (!wrap) return;
  const reqId = (containerLoads.get(wrapId) || 0) + 1;
  containerLoads.set(wrapId, reqId);
  wrap.innerHTML = loadingHtml;
  try {
    const res = await api(url);
    if (containerLoads.get(wrapId) === reqId) show((res && res.data) || {});
  } catch (e) {
    if (containerLoads.get(wrapId) === reqId) wrap.innerHTML = `<div class="notice" role="alert">${esc(e.message)}</div>`;
  }
}

function loadRenaksiTab() {
  return loadIntoContainer('renaksiWrap', '<p class="muted">Memuat Rencana Aksi...</p>', `/api/rencana-aksi?${skpPeriodQuery()}`, (data) => {
    state.renaksiRowsCache = listOrEmpty(data.rencana_aksi);
    renderRenaksiTab();
  });
}

function renderRenaksiTab() {
  const wrap = $('renaksiWrap');
  if (!wrap) return;
  const rows = listOrEmpty(state.renaksiRowsCache);
  if (!rows.length) {
    wrap.innerHTML = '<div class="card"><p class="muted">Periode ini belum punya hasil kerja (RHK) dari SKP.</p></div>';
    return;
  }
  const daily = activePeriodTakesDaily();
  wrap.innerHTML = rows.map((rhk, ri) => renaksiCardHtml(rhk, ri, daily)).join('');
}

function renaksiPlanRowHtml(plan, ri, daily, first, kind) {
  const id = plainText(plan.id);
  const target = firstSet(plan.target_renaksi, plan.target);
  if (id !== '' && id === plainText(state.editingRenaksiId)) {
    const unit = plainText(firstSet(plan.satuan_renaksi, first.unit));
    const traj = isOne(plan.is_trajectory) ? '1' : isZero(plan.is_trajectory) ? '0' : kind;
    return `<tr class="is-editing" data-ri="${ri}" data-id="${esc(id)}">
      <td><input type="text" id="edRaDesc_${esc(id)}" class="wide" value="${esc(plan.deskripsi)}" aria-label="Deskripsi rencana aksi"></td>
      <td data-label="Target"><input type="text" id="edRaTgt_${esc(id)}" class="num-in" value="${esc(firstSet(target, '1'))}" aria-label="Target"></td>
      <td data-label="Satuan"><input type="text" id="edRaUnit_${esc(id)}" class="unit-in" maxlength="25" value="${esc(unit)}" aria-label="Satuan"></td>
      ${daily ? `<td data-label="Mode"><select id="edRaTraj_${esc(id)}" aria-label="Mode">${trajectoryOptions(traj)}</select></td>` : ''}
      <td><div class="row-actions nowrap"><button type="button" class="btn btn-sm btn-primary" data-act="save">Simpan</button><button type="button" class="btn btn-sm btn-ghost" data-act="cancel">Batal</button></div></td>
    </tr>`;
  }
  return `<tr data-ri="${ri}" data-id="${esc(id)}">
    <td>${esc(plan.deskripsi)}</td><td data-label="Target">${esc(dashIfUnset(target))}</td><td data-label="Satuan">${esc(dashIfUnset(plan.satuan_renaksi))}</td>
    ${daily ? `<td data-label="Mode">${trajectoryBadge(plan.is_trajectory)}</td>` : ''}
    <td><div class="row-actions nowrap"><button type="button" class="btn btn-sm" data-act="edit">Edit</button><button type="button" class="btn btn-sm btn-ghost text-err" data-act="del">Hapus</button></div></td>
  </tr>`;
}

function renaksiCardHtml(rhk, ri, daily) {
  const plans = collectRhkPlans(rhk, true);
  const ind = firstIndicatorOf(rhk);
  const first = splitTargetUnit(ind ? ind.target : '');
  const kind = suggestedTrajectory(first);
  const cols = daily ? 5 : 4;
  const body = plans.length
    ? plans.map((p) => renaksiPlanRowHtml(p, ri, daily, first, kind)).join('')
    : `<tr><td colspan="${cols}" class="muted">Belum ada rencana aksi.</td></tr>`;
  return `<div class="card ra-card">
    <div class="ra-head"><span class="badge badge-accent">RHK ${ri + 1}</span> <strong>${esc(rhk && rhk.rhk)}</strong>
      <div class="small muted">Indikator: ${esc(dashIfUnset(ind && ind.indikator))} · Target: ${esc(dashIfUnset(ind && ind.target))}</div></div>
    <div class="table-scroll"><table class="data-table ra-table">
      <thead><tr><th>Deskripsi Rencana Aksi</th><th>Target</th><th>Satuan</th>${daily ? '<th>Mode</th>' : ''}<th>Aksi</th></tr></thead>
      <tbody>${body}</tbody></table></div>
    <div class="ra-add" data-ri="${ri}">
      <div class="ra-add-desc"><label for="newRaDesc_${ri}">Tambah Rencana Aksi Baru</label><input type="text" id="newRaDesc_${ri}" class="wide" value="${esc(ind && ind.indikator)}"></div>
      <div><label for="newRaTgt_${ri}">Target</label><input type="number" id="newRaTgt_${ri}" class="num-in" value="1" min="0" step="any"></div>
      <div><label for="newRaUnit_${ri}">Satuan</label><input type="text" id="newRaUnit_${ri}" class="unit-in" maxlength="25" value="${esc(first.unit)}"></div>
      ${daily ? `<div><label for="newRaTraj_${ri}">Tipe (Auto)</label><select id="newRaTraj_${ri}">${trajectoryOptions(kind)}</select></div>` : ''}
      <div class="ra-add-go"><button type="button" class="btn btn-primary" data-act="add">+ Tambah</button></div>
    </div>
  </div>`;
}

function startEditRenaksi(id) {
  state.editingRenaksiId = id;
  renderRenaksiTab();
  const input = $(`edRaDesc_${id}`);
  if (input) input.focus();
}
function cancelEditRenaksi() {
  state.editingRenaksiId = null;
  renderRenaksiTab();
}

// The indicator a plan's item names: its own, else the work result's first, else none.
function planIndicatorId(plan, rhk) {
  const ind = firstIndicatorOf(rhk);
  return firstSet(plan && plan.skp_indikator_id, ind && ind.id);
}

function renaksiItem(desc, target, unit, traj, rhkId, bagian, indikatorId) {
  return {
    bagian,
    skp_rhk_id: rhkId === undefined ? null : rhkId,
    skp_indikator_id: firstSet(indikatorId) === undefined ? null : indikatorId,
    deskripsi: desc,
    target,
    target_renaksi: target,
    satuan_renaksi: unit,
    is_trajectory: traj,
  };
}

async function saveEditRenaksi(planId, rhkId, bagian, indikatorId, daily) {
  const val = (prefix) => { const el = $(`${prefix}${planId}`); return el ? el.value.trim() : ''; };
  const desc = val('edRaDesc_');
  if (!desc) { toast('Deskripsi rencana aksi wajib diisi.', 'warn'); return; }
  const item = renaksiItem(desc, val('edRaTgt_'), val('edRaUnit_'), daily ? val('edRaTraj_') : null, rhkId, bagian, indikatorId);
  try {
    await api('/api/rencana-aksi', { method: 'PUT', body: { skpId: state.skpId, periode: state.periode, id: planId, item } });
    state.editingRenaksiId = null;
    toast('Rencana Aksi diperbarui!', 'ok');
    await loadRenaksiTab();
  } catch (e) { toast(e.message, 'err'); }
}

async function addRenaksi(ri, rhkId, bagian, indikatorId) {
  const el = (prefix) => $(`${prefix}${ri}`);
  const desc = el('newRaDesc_') ? el('newRaDesc_').value.trim() : '';
  if (!desc) { toast('Deskripsi rencana aksi wajib diisi.', 'warn'); return; }
  const target = el('newRaTgt_') ? el('newRaTgt_').value : '1';
  const unit = el('newRaUnit_') ? el('newRaUnit_').value.trim() : '';
  const traj = el('newRaTraj_') ? el('newRaTraj_').value : null;
  const item = renaksiItem(desc, target, unit, traj, rhkId, bagian, indikatorId);
  try {
    await api('/api/rencana-aksi', { method: 'POST', body: { skpId: state.skpId, periode: state.periode, item } });
    toast('Rencana Aksi ditambahkan!', 'ok');
    await loadRenaksiTab();
  } catch (e) { toast(e.message, 'err'); }
}

async function delRenaksi(id) {
  const yes = await askConfirm('Hapus Rencana Kerja?', 'Pastikan rencana kerja ini tidak sedang dipakai oleh kegiatan harian.', { okLabel: 'Ya, Hapus', danger: true });
  if (!yes) return;
  try {
    await api('/api/rencana-aksi', { method: 'DELETE', body: { skpId: state.skpId, periode: state.periode, id } });
    if (plainText(state.editingRenaksiId) === id) state.editingRenaksiId = null;
    toast('Rencana kerja dihapus.', 'ok');
    await loadRenaksiTab();
  } catch (e) { toast(e.message, 'err'); }
}

function onRenaksiClick(e) {
  const btn = e.target.closest('button[data-act]');
  const holder = btn && btn.closest('[data-ri]');
  if (!holder) return;
  const ri = Number(holder.dataset.ri);
  const rhk = listOrEmpty(state.renaksiRowsCache)[ri];
  if (!rhk) return;
  const id = holder.dataset.id;
  const daily = activePeriodTakesDaily();
  switch (btn.dataset.act) {
    case 'edit': startEditRenaksi(id); break;
    case 'cancel': cancelEditRenaksi(); break;
    case 'del': whileBusy(btn, () => delRenaksi(id)); break;
    case 'save': {
      const plan = collectRhkPlans(rhk, true).find((p) => plainText(p.id) === id);
      whileBusy(btn, () => saveEditRenaksi(id, rhk.rhk_id, bagianOf(rhk), planIndicatorId(plan, rhk), daily));
      break;
    }
    case 'add': {
      const ind = firstIndicatorOf(rhk);
      whileBusy(btn, () => addRenaksi(ri, rhk.rhk_id, bagianOf(rhk), ind ? ind.id : null));
      break;
    }
    default: break;
  }
}

function wireRenaksiTab() {
  const wrap = $('renaksiWrap');
  if (wrap) {
    wrap.addEventListener('click', onRenaksiClick);
    // Enter in an edit field saves, as the button does.
    wrap.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || !(e.target instanceof HTMLInputElement)) return;
      const row = e.target.closest('tr.is-editing, .ra-add');
      const btn = row && row.querySelector('button[data-act="save"], button[data-act="add"]');
      if (btn) { e.preventDefault(); btn.click(); }
    });
  }
  const back = $('btnRenaksiBack');
  if (back) back.addEventListener('click', () => switchTab('wizard'));
  const refresh = $('btnRenaksiRefresh');
  if (refresh) refresh.addEventListener('click', () => loadRenaksiTab());
}
wireRenaksiTab();

// ---------------------------------------------------------------------------------------------
// Quarter clone (tab "clone")
// ---------------------------------------------------------------------------------------------

// Per-attempt time-outs of the planner routes, each longer than what the server may take for the
// route ("Bounds of the long routes" in docs/architecture.md), so a slow answer is waited for and
// never shown as failed while the server still works on it. The SKP builder section of
// eviden-builder.js uses them too.
const PLANNER_READ_MS = 150000; // e-Kinerja reads side by side: one read through the runner, 129 s
const PLANNER_WRITE_MS = 100000; // one e-Kinerja write through the runner, 85 s
const PLANNER_AI_MS = 60000; // the Gemini call, bounded as a whole by 45 s
const PLANNER_LOCAL_MS = 30000; // no e-Kinerja call: the body (read within 10 s) and the database

// One run at a time per action: a second click while a run is under way (an AI answer may take
// most of a minute) joins that run instead of sending a second request.
const plannerRuns = new Map();
function plannerRunOnce(key, buttonId, busyText, fn) {
  const running = plannerRuns.get(key);
  if (running) return running;
  const run = withBtnLoading(buttonId, busyText, fn).finally(() => plannerRuns.delete(key));
  plannerRuns.set(key, run);
  return run;
}

// The seconds a busy button has been waiting, so a long AI answer visibly keeps running. Returns
// the function that stops the count (the button's own label comes back with withBtnLoading).
function tickBusyButton(buttonId, busyText) {
  const btn = $(buttonId);
  const started = Date.now();
  const timer = setInterval(() => {
    if (btn) btn.textContent = `${busyText} (${Math.floor((Date.now() - started) / 1000)} dtk)`;
  }, 1000);
  return () => clearInterval(timer);
}

// What a planner answer belongs to: the account and the SKP chosen when it was asked for. The
// frame clears the plans when either changes; an answer that arrives after that is dropped, so
// it never brings back a plan of the SKP chosen before (which could then be sent).
function plannerContext() {
  return `${(state.activeAccount && state.activeAccount.id) || ''}\n${state.skpId || ''}`;
}
// The same with the chosen period, for an answer drawn into a view of one period (the daily
// preview, the sentence variations).
function plannerPeriodContext() { return `${plannerContext()}\n${state.periode || ''}`; }

// A text of a plan value for an input: texts as they are, numbers in their decimal form, anything
// else (null, objects from an unexpected answer) as empty.
function planText(v) {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return '';
}

function clonePeriods() {
  return (state.periods || []).filter((p) => p && p.jenis_periode !== 'final');
}

function clonePeriodLabel(p) {
  const s = p.stats || {};
  const harian = isOne(p.is_kinerja_harian) ? ' · Harian' : '';
  return `${p.nama || p.periode} (RA:${Number(s.renaksiCount) || 0} · Ev:${Number(s.evidenCount) || 0}${harian})`;
}

// Fills the source and destination selects from the period list (called by the frame whenever
// the list has been loaded and whenever the tab is shown).
function fillCloneSelects() {
  const periods = clonePeriods();
  const src = $('cloneSrc'), dst = $('cloneDst');
  if (!src || !dst) return;
  // Without periods to copy between, the selects hold nothing: never the periods of the SKP
  // chosen before.
  if (!periods.length) { src.innerHTML = ''; dst.innerHTML = ''; return; }
  const keys = periods.map((p) => String(p.periode));
  const hasPlans = (p) => Number((p.stats || {}).renaksiCount) > 0;
  const withPlans = periods.filter(hasPlans);
  let srcKey = keys.includes(src.value) ? src.value : String((withPlans[withPlans.length - 1] || periods[0]).periode);
  let dstKey = dst.value;
  if (!keys.includes(dstKey)) {
    const empty = periods.find((p) => !hasPlans(p));
    if (empty) dstKey = String(empty.periode);
    else if (keys.includes(String(state.periode))) dstKey = String(state.periode);
    else dstKey = keys[keys.length - 1];
  }
  const options = (chosen) => periods.map((p) => {
    const key = String(p.periode);
    return `<option value="${esc(key)}"${key === chosen ? ' selected' : ''}>${esc(clonePeriodLabel(p))}</option>`;
  }).join('');
  src.innerHTML = options(srcKey);
  dst.innerHTML = options(dstKey);
  src.value = srcKey;
  dst.value = dstKey;
  const link = $('cloneOverrideLink');
  const fallback = state.settings && typeof state.settings.defaultDriveLink === 'string' ? state.settings.defaultDriveLink : '';
  if (link && !link.value && fallback) {
    link.value = fallback;
    renderLinkSafetyHint('cloneOverrideLink', 'cloneLinkSafetyHint');
  }
  syncCloneEvidenTargetDefault();
}

// Evidence goes to the action plans in a period that takes daily activities, else to the
// indicators.
function setCloneEvidenTarget(daily) {
  const sel = $('cloneEvidenTarget');
  if (sel) sel.value = daily ? 'renaksi' : 'indikator';
}
function syncCloneEvidenTargetDefault() {
  const dst = $('cloneDst');
  const p = dst ? findPeriod(dst.value) : null;
  setCloneEvidenTarget(!!(p && isOne(p.is_kinerja_harian)));
}

// A tab's send button is usable while its plan exists (the builder section uses it too).
function enableWhilePlan(buttonId, plan) {
  const btn = $(buttonId);
  if (btn) btn.disabled = !plan;
}
function setCloneExecEnabled() { enableWhilePlan('btnExecClone', state.clonePlan); }

function previewClone() {
  return plannerRunOnce('clonePreview', 'btnPreviewClone', 'Membuat preview...', async () => {
    const src = fieldValue('cloneSrc');
    const dst = fieldValue('cloneDst');
    if (!src || !dst) return;
    if (src === dst) { toast('Sumber dan tujuan tidak boleh sama.', 'warn'); return; }
    const link = fieldValue('cloneOverrideLink').trim();
    if (!isValidHttpUrl(link)) { toast('Link Bukti Dukung harus diawali https:// atau http://', 'warn'); return; }
    // The tables give way to the new preview: nothing of the old plan can be sent meanwhile.
    state.clonePlan = null;
    setCloneExecEnabled();
    const wrap = $('clonePreviewWrap');
    if (wrap) wrap.innerHTML = '<div class="card"><p class="muted">Membuat preview perbandingan...</p></div>';
    const body = {
      skpId: state.skpId,
      srcPeriode: src,
      dstPeriode: dst,
      opts: {
        overrideLink: link,
        overrideEvidenName: fieldValue('cloneOverrideName').trim(),
        defaultTrajectory: fieldValue('cloneTrajectory') || 'auto',
      },
    };
    const asked = plannerContext();
    try {
      const res = await api('/api/clone/preview', { method: 'POST', body, timeoutMs: PLANNER_READ_MS });
      if (plannerContext() !== asked) return;
      state.clonePlan = res.plan && typeof res.plan === 'object' ? res.plan : null;
      if (!state.clonePlan) throw new Error('Respons preview tidak berisi rencana salinan.');
      renderCloneSummary(state.clonePlan);
      setCloneEvidenTarget(state.clonePlan.dstModeHarian === true);
      renderClonePlanCards();
    } catch (e) {
      if (plannerContext() !== asked) return;
      state.clonePlan = null;
      const box = $('cloneSummaryBox');
      if (box) box.className = 'hidden';
      if (wrap) wrap.innerHTML = `<div class="notice">${esc(e.message)}</div>`;
      toast(e.message, 'err');
    }
  }).finally(setCloneExecEnabled);
}

function renderCloneSummary(plan) {
  const box = $('cloneSummaryBox');
  if (!box) return;
  const s = plan.summary || {};
  const n = (v) => esc(Number(v) || 0);
  box.className = 'card card-accent clone-summary';
  box.innerHTML = `<div class="clone-summary-head"><strong>Preview Dry-Run:</strong> ${esc(plan.srcNama)} → ${esc(plan.dstNama)} <span class="badge badge-ok">SIAP EKSEKUSI</span></div>
    <div>Mode tujuan: <strong>${plan.dstModeHarian === true ? 'HARIAN (auto-upgrade)' : 'BIASA'}</strong></div>
    <div class="muted">Renaksi baru: ${n(s.renaksiNew)} (skip ${n(s.renaksiSkip)}) · Eviden baru: ${n(s.evidenNew)} · Realisasi baru: ${n(s.realisasiNew)}</div>`;
}

function cloneRowCheckbox(row) {
  const skip = row.skip === true;
  const on = !skip && row.selected !== false;
  return `<td class="col-pick"><input type="checkbox" data-field="selected" aria-label="Pilih baris"${on ? ' checked' : ''}${skip ? ' disabled' : ''}></td>`;
}

function cloneStatusBadge(row, fresh) {
  if (row.skip === true) return `<span class="badge badge-warn" title="${esc(row.reason || '')}">SKIP</span>`;
  return `<span class="badge badge-ok">${fresh}</span>`;
}

function cloneTrajectoryCell(row) {
  const one = isOne(row.is_trajectory), zero = isZero(row.is_trajectory);
  const dis = row.skip === true ? ' disabled' : '';
  const reason = planText(row.trajectory_reason);
  return `<td class="col-traj"><select data-field="is_trajectory" aria-label="Jenis hitungan"${dis}>${one || zero ? '' : '<option value="" selected>—</option>'}<option value="1"${one ? ' selected' : ''}>1·Terukur</option><option value="0"${zero ? ' selected' : ''}>0·Checklist</option></select>${reason ? `<div class="muted small">${esc(reason)}</div>` : ''}</td>`;
}

function cloneRowAttrs(kind, ii, ri, row) {
  const cls = [`clone-row-${kind}`];
  if (row.skip === true) cls.push('row-skip');
  else if (row.selected === false) cls.push('row-off');
  return `class="${cls.join(' ')}" data-kind="${kind}" data-item="${ii}" data-row="${ri}"`;
}

function renderClonePlanCards() {
  const wrap = $('clonePreviewWrap');
  const plan = state.clonePlan;
  if (!wrap || !plan) return;
  const items = listOrEmpty(plan.items);
  const daily = plan.dstModeHarian === true;
  const middle = daily ? 4 : 3;
  if (!items.length) { wrap.innerHTML = '<div class="card"><p class="muted">Periode sumber belum punya RHK untuk disalin.</p></div>'; return; }
  wrap.innerHTML = items.map((item, ii) => {
    const dis = (row) => (row.skip === true ? ' disabled' : '');
    const rows = [];
    listOrEmpty(item.renaksiPlan).forEach((row, ri) => {
      const target = planText(row.target_renaksi) || planText(row.target);
      rows.push(`<tr ${cloneRowAttrs('renaksi', ii, ri, row)}>${cloneRowCheckbox(row)}
        <td class="col-fit col-kind"><span class="badge badge-accent">RENAKSI</span></td>
        <td class="col-main"><input type="text" class="plan-input" data-field="deskripsi" aria-label="Deskripsi rencana aksi" value="${esc(planText(row.deskripsi))}"${dis(row)}></td>
        <td class="col-fit col-target"><input type="text" class="plan-input mono plan-short" data-field="target" aria-label="Target" value="${esc(target)}"${dis(row)}></td>
        <td class="col-fit col-unit"><input type="text" class="plan-input plan-unit" data-field="satuan_renaksi" aria-label="Satuan" maxlength="25" value="${esc(planText(row.satuan_renaksi))}"${dis(row)}></td>
        ${daily ? cloneTrajectoryCell(row) : ''}
        <td class="col-fit col-status">${cloneStatusBadge(row, 'BARU')}</td></tr>`);
    });
    listOrEmpty(item.evidenPlan).forEach((row, ri) => {
      rows.push(`<tr ${cloneRowAttrs('eviden', ii, ri, row)}>${cloneRowCheckbox(row)}
        <td class="col-fit col-kind"><span class="badge badge-gold">EVIDEN</span></td>
        <td class="col-main" colspan="${middle}"><div class="plan-pair"><input type="text" class="plan-input" data-field="eviden" aria-label="Nama bukti dukung" value="${esc(planText(row.eviden))}"${dis(row)}><input type="url" class="plan-input mono" data-field="bukti_eviden" aria-label="Link bukti dukung" value="${esc(planText(row.bukti_eviden))}"${dis(row)}></div></td>
        <td class="col-fit col-status">${cloneStatusBadge(row, 'SALIN')}</td></tr>`);
    });
    listOrEmpty(item.realisasiPlan).forEach((row, ri) => {
      rows.push(`<tr ${cloneRowAttrs('realisasi', ii, ri, row)}>${cloneRowCheckbox(row)}
        <td class="col-fit col-kind"><span class="badge">REALISASI</span></td>
        <td class="col-main" colspan="${middle}">Realisasi: <strong>${esc(planText(row.realisasi))}</strong> · Sumber: ${esc(planText(row.sumber_data))}</td>
        <td class="col-fit col-status">${cloneStatusBadge(row, 'SALIN')}</td></tr>`);
    });
    const body = rows.length ? rows.join('') : `<tr><td colspan="${middle + 3}" class="muted">Tidak ada data untuk disalin pada RHK ini.</td></tr>`;
    return `<div class="card clone-item">
      <div class="clone-item-head"><span class="badge badge-accent">RHK ${ii + 1}</span> <strong>${esc(planText(item.rhk))}</strong></div>
      <div class="table-scroll"><table class="data-table plan-table">
        <thead><tr><th>Pilih</th><th>Jenis</th><th>Deskripsi / Eviden</th><th>Target</th><th>Satuan</th>${daily ? '<th>Trajectory</th>' : ''}<th>Status</th></tr></thead>
        <tbody>${body}</tbody></table></div></div>`;
  }).join('');
}

// The plan row a control of the tables belongs to, or null once the plan is gone.
function cloneRowOf(el) {
  const tr = el.closest('tr[data-kind]');
  const plan = state.clonePlan;
  if (!tr || !plan || !Array.isArray(plan.items)) return null;
  const item = plan.items[Number(tr.dataset.item)];
  const list = item && item[`${tr.dataset.kind}Plan`];
  const row = Array.isArray(list) ? list[Number(tr.dataset.row)] : null;
  return row && typeof row === 'object' ? { tr, row } : null;
}

// An edit, tick or untick writes into its row of the plan and touches that row's own cells only.
function onClonePlanEdit(e) {
  const el = e.target;
  const field = el && el.dataset ? el.dataset.field : '';
  if (!field) return;
  const found = cloneRowOf(el);
  if (!found) return;
  const { tr, row } = found;
  if (field === 'selected') {
    row.selected = el.checked;
    tr.classList.toggle('row-off', !el.checked);
  } else if (field === 'target') {
    row.target = el.value;
    row.target_renaksi = el.value;
  } else if (field === 'is_trajectory') {
    if (el.value === '1' || el.value === '0') row.is_trajectory = el.value;
  } else {
    row[field] = el.value;
  }
}

function cloneExecRows(plan) {
  const inScope = (row) => row && typeof row === 'object' && row.skip !== true && row.selected !== false;
  const picked = (key, on) => (on ? plan.items.flatMap((it) => listOrEmpty(it && it[key])).filter(inScope) : []);
  return {
    renaksi: picked('renaksiPlan', fieldChecked('cloneChkRenaksi')),
    eviden: picked('evidenPlan', fieldChecked('cloneChkEviden')),
    realisasi: picked('realisasiPlan', fieldChecked('cloneChkRealisasi')),
  };
}

async function executeClone() {
  await plannerRunOnce('cloneExec', 'btnExecClone', 'Mengirim...', async () => {
    const plan = state.clonePlan;
    if (!plan || !Array.isArray(plan.items)) return;
    // The summary counts what will be written: rows not skipped, still ticked, of a pass that is on.
    const rows = cloneExecRows(plan);
    const links = [...new Set(rows.eviden.map((r) => planText(r.bukti_eviden).trim()).filter(Boolean))];
    const warnings = links.map(getLinkSafetyInfo).filter((i) => i.level === 'warn' || i.level === 'err').map((i) => `Link bukti: ${i.msg}`);
    const dstPeriod = findPeriod(plan.dstPeriode);
    const target = fieldValue('cloneEvidenTarget') || 'both';
    const ok = await askPreflight('Cek Sebelum Salin Triwulan', 'Pastikan ringkasan salinan ke triwulan tujuan sudah sesuai sebelum dikirim ke e-Kinerja.', [
      ['Periode Tujuan', (dstPeriod && dstPeriod.nama) || plan.dstPeriode],
      ['Rencana Kerja Baru', `${rows.renaksi.length} item`],
      ['Bukti Dukung', `${rows.eviden.length} link`],
      ['Target Bukti', target],
    ], warnings, 'Kirim Salinan Sekarang');
    if (!ok || state.clonePlan !== plan) return;
    try {
      const res = await api('/api/clone/execute', {
        method: 'POST',
        timeoutMs: PLANNER_LOCAL_MS,
        body: {
          skpId: typeof plan.skpId === 'string' ? plan.skpId : state.skpId,
          srcPeriode: plan.srcPeriode,
          dstPeriode: plan.dstPeriode,
          dstPenilaianId: plan.dstPenilaianId === undefined ? null : plan.dstPenilaianId,
          items: plan.items,
          cloneRenaksi: fieldChecked('cloneChkRenaksi'),
          cloneEviden: fieldChecked('cloneChkEviden'),
          cloneRealisasi: fieldChecked('cloneChkRealisasi'),
          evidenTarget: target,
        },
      });
      state.clonePlan = null;
      startJobPoll(res.jobId, 'Clone Triwulan', async () => {
        await loadOverview();
        previewClone();
      });
    } catch (e) { toast(e.message, 'err'); }
  });
  setCloneExecEnabled();
}

async function aiRecommendCloneTrajectory() {
  if (!state.clonePlan) {
    await previewClone();
    if (!state.clonePlan) return;
  }
  await plannerRunOnce('cloneTrajectory', 'btnAiCloneTrajectory', 'Menganalisis...', async () => {
    const plan = state.clonePlan;
    if (!plan || !Array.isArray(plan.items)) return;
    const items = [];
    plan.items.forEach((item, ii) => {
      listOrEmpty(item && item.renaksiPlan).forEach((row, ri) => {
        if (!row || typeof row !== 'object' || row.skip === true) return;
        items.push({ key: `${ii}:${ri}`, target_renaksi: row.target_renaksi, satuan_renaksi: row.satuan_renaksi, deskripsi: row.deskripsi });
      });
    });
    if (!items.length) { toast('Tidak ada renaksi baru untuk dievaluasi.', 'warn'); return; }
    toast('Menganalisis Trajectory vs Non-Trajectory...', 'info');
    try {
      const res = await api('/api/ai/recommend-trajectory', { method: 'POST', body: { items }, timeoutMs: PLANNER_LOCAL_MS });
      if (state.clonePlan !== plan) return;
      const recs = res.recommendations && typeof res.recommendations === 'object' ? res.recommendations : {};
      Object.keys(recs).forEach((key) => {
        const [ii, ri] = key.split(':');
        const item = plan.items[Number(ii)];
        const row = item && Array.isArray(item.renaksiPlan) ? item.renaksiPlan[Number(ri)] : null;
        const advice = recs[key];
        if (!row || typeof row !== 'object' || !advice || typeof advice !== 'object') return;
        const one = isOne(advice.is_trajectory), zero = isZero(advice.is_trajectory);
        if (!one && !zero) return;
        row.is_trajectory = one ? '1' : '0';
        row.trajectory_reason = `Rule: ${planText(advice.reason)}`;
      });
      renderClonePlanCards();
      toast('Rekomendasi rule engine selesai!', 'ok');
    } catch (e) { toast(e.message, 'err'); }
  });
}

// Bound once when the script loads: the tab's static controls, and one delegated listener for
// every row of the plan tables.
(function wireCloneTab() {
  const on = (id, type, fn) => { const el = $(id); if (el) el.addEventListener(type, fn); };
  on('btnCloneToWizard', 'click', () => switchTab('wizard'));
  on('btnPreviewClone', 'click', () => previewClone());
  on('btnAiCloneTrajectory', 'click', () => aiRecommendCloneTrajectory());
  on('btnExecClone', 'click', () => executeClone());
  on('cloneDst', 'change', syncCloneEvidenTargetDefault);
  on('cloneOverrideLink', 'input', () => renderLinkSafetyHint('cloneOverrideLink', 'cloneLinkSafetyHint'));
  on('btnCloneTestLink', 'click', () => openInputLink('cloneOverrideLink'));
  on('btnCloneDefaultLink', 'click', () => setAsDefaultDriveLink('cloneOverrideLink'));
  on('cloneBankPick', 'change', (e) => callIfDefined('pickFromDriveBank', e.target, 'cloneOverrideLink', 'cloneLinkSafetyHint', ''));
  on('clonePreviewWrap', 'input', onClonePlanEdit);
  on('clonePreviewWrap', 'change', onClonePlanEdit);
}());
