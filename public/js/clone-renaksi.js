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
