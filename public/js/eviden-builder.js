// The evidence and realisation tab with its pull dialog, and the SKP builder tab. Uses the frame
// of core.js and the period controls of wizard.js.
'use strict';

// ---------------------------------------------------------------------------------------------
// Evidence and realisation (tab "eviden") and the pull dialog
// ---------------------------------------------------------------------------------------------

// How long the page waits for the routes that write many links inside one request: longer than
// the server's own bound for each (docs/architecture.md, "Bounds of the long routes"), so a run
// the server finished is never reported as failed and started again.
const BULK_APPLY_TIMEOUT_MS = 300000; // server bound 258 s
const PULL_TIMEOUT_MS = 240000; // server bound 206 s
const SARAN_TIMEOUT_MS = 960000; // server bound 903 s

// The server's own rule for an evidence link, which every writer applies row by row: trimmed of
// Unicode white space, beginning with "https://" or "http://" exactly as written, and at most as
// many characters as the field holds. A link the page lets through is never refused later.
const LINK_MAX_ON_PLAN = 255; // an action plan's link, a daily activity's
const LINK_MAX_ON_INDICATOR = 600;
const EVIDENCE_LINK_SPACE = '[\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000]';
const EVIDENCE_LINK_TRIM = new RegExp(`^${EVIDENCE_LINK_SPACE}+|${EVIDENCE_LINK_SPACE}+$`, 'g');
const LINK_SCHEME_MSG = 'Link bukti dukung wajib diawali https:// atau http://';

function trimEvidenceLink(text) { return plainText(text).replace(EVIDENCE_LINK_TRIM, ''); }

// '' for an acceptable (trimmed, non-empty) link, else the message to show: `schemeMsg` for a
// wrong beginning, the length message for a link the field cannot hold.
function evidenceLinkProblem(link, maxChars, schemeMsg = LINK_SCHEME_MSG) {
  if (!link.startsWith('https://') && !link.startsWith('http://')) return schemeMsg;
  const n = [...link].length;
  if (n > maxChars) return `Link bukti dukung terlalu panjang (${n} karakter); paling banyak ${maxChars} karakter.`;
  return '';
}

const SINGLE_LINK_MSG = 'URL bukti dukung wajib diawali https:// atau http://';

// What the evidence tab shows, kept for its buttons: the period detail's work results, whether
// the period takes daily activities, its assessment id, and per row key the plans listed there.
let evidenView = { kinerja: [], daily: false, penilaianId: '', rowPlans: new Map() };

function loadEvidenTab() {
  return loadIntoContainer('evidenWrap', '<p class="muted">Memuat Bukti Dukung &amp; Realisasi...</p>', `/api/eviden?${skpPeriodQuery()}`, (data) => {
    const info = data.info && typeof data.info === 'object' ? data.info : {};
    evidenView = { kinerja: listOrEmpty(data.kinerja), daily: isOne(info.is_kinerja_harian), penilaianId: firstSet(info.skp_penilaian_id, ''), rowPlans: new Map() };
    const link = $('bulkEvLink');
    if (link && !link.value && state.settings && state.settings.defaultDriveLink) link.value = String(state.settings.defaultDriveLink);
    renderLinkSafetyHint('bulkEvLink', 'bulkLinkSafetyHint');
    const mode = $('bulkEvMode');
    if (mode) mode.value = evidenView.daily ? 'renaksi' : 'indikator';
    renderEvidenTab();
  });
}

// The plans of one indicator: its own, then the work result's plans that name it.
function indicatorPlans(rhk, ind) {
  const seen = new Set();
  const out = [];
  const add = (p) => {
    if (!p || typeof p !== 'object') return;
    const id = firstSet(p.id);
    if (id !== undefined && seen.has(String(id))) return;
    if (id !== undefined) seen.add(String(id));
    out.push(p);
  };
  listOrEmpty(ind.rencana_aksi).forEach(add);
  listOrEmpty(rhk.rencana_aksi).filter((p) => p && firstSet(p.skp_indikator_id) !== undefined && String(p.skp_indikator_id) === String(ind.id)).forEach(add);
  return out;
}

function evidenceCellHtml(rhk, ind, key, plans) {
  const bagian = bagianOf(rhk);
  const parts = [];
  listOrEmpty(ind.eviden).forEach((ev) => {
    if (!ev || typeof ev !== 'object') return;
    parts.push(`<div class="ev-entry"><span class="badge">Ind</span>
      <a href="${esc(safeHref(ev.bukti_eviden))}" target="_blank" rel="noopener noreferrer">${esc(firstSet(ev.eviden, 'Bukti dukung'))}</a>
      <button type="button" class="btn btn-sm btn-ghost ev-del" data-act="del-ev" data-id="${esc(ev.id)}" data-bagian="${esc(firstSet(ev.bagian, bagian))}" title="Hapus bukti dukung ini" aria-label="Hapus bukti dukung ini">×</button></div>`);
  });
  if (evidenView.daily) {
    plans.forEach((p, pi) => {
      const k = `${key}_ra_${pi}`;
      parts.push(`<div class="ev-ra-box" data-pi="${pi}">
        <div><span class="badge badge-accent">Renaksi</span> ${esc(p.deskripsi)}
        ${firstSet(p.bukti_eviden) !== undefined ? ` <a class="small" href="${esc(safeHref(p.bukti_eviden))}" target="_blank" rel="noopener noreferrer">Buka Link</a>` : ''}</div>
        <div class="ev-inline">
          <input type="text" id="evRaName_${k}" value="${esc(firstSet(p.eviden, 'bukti dukung'))}" placeholder="Nama eviden" aria-label="Nama eviden">
          <input type="url" id="evRaLink_${k}" class="grow" value="${esc(p.bukti_eviden)}" placeholder="https://..." aria-label="Link bukti dukung">
          <button type="button" class="btn btn-sm btn-primary" data-act="save-ra-ev">Simpan</button>
          <button type="button" class="btn btn-sm" data-act="recalc-ra" title="Hitung realisasi dari kegiatan harian">Hitung</button>
        </div></div>`);
    });
  } else {
    const name = firstSet(state.settings && state.settings.defaultEvidenName, 'bukti dukung');
    const link = firstSet(state.settings && state.settings.defaultDriveLink, '');
    parts.push(`<div class="ev-inline">
      <input type="text" id="addIndEvName_${key}" value="${esc(name)}" placeholder="Nama eviden" aria-label="Nama bukti dukung baru">
      <input type="url" id="addIndEvLink_${key}" class="grow" value="${esc(link)}" placeholder="https://..." aria-label="Link bukti dukung baru">
      <button type="button" class="btn btn-sm" data-act="add-ind-ev">+ Tambah</button></div>`);
  }
  if (!parts.length) parts.push('<span class="muted">Kosong</span>');
  return parts.join('');
}

function realisationCellHtml(ind, key, plans) {
  const real = ind.realisasi && typeof ind.realisasi === 'object' ? ind.realisasi : {};
  const reached = plans.filter((p) => firstSet(p.realisasi_renaksi) !== undefined)
    .map((p) => `${plainText(p.realisasi_renaksi)}/${dashIfUnset(firstSet(p.target_renaksi, p.target))} ${plainText(p.satuan_renaksi)}`.trim());
  return `<div class="ev-inline">
      <input type="text" id="edReal_${key}" value="${esc(real.realisasi)}" placeholder="mis. SESUAI" aria-label="Realisasi">
      <button type="button" class="btn btn-sm" data-act="save-real">Simpan</button></div>
    ${reached.length ? `<div class="small muted">Capaian RA: ${esc(reached.join(', '))}</div>` : ''}`;
}

function renderEvidenTab() {
  const wrap = $('evidenWrap');
  if (!wrap) return;
  const rows = evidenView.kinerja;
  evidenView.rowPlans = new Map();
  if (!rows.length) {
    wrap.innerHTML = '<div class="card"><p class="muted">Periode ini belum punya hasil kerja (RHK) dari SKP.</p></div>';
    return;
  }
  const modeBadge = evidenView.daily
    ? '<span class="badge badge-gold">MODE HARIAN (Eviden Renaksi)</span>'
    : '<span class="badge">MODE BIASA (Eviden Indikator)</span>';
  wrap.innerHTML = rows.map((rhk, ri) => {
    const inds = listOrEmpty(rhk && rhk.indikators).filter((i) => i && typeof i === 'object');
    const body = inds.length ? inds.map((ind, ii) => {
      const key = `${ri}_${ii}`;
      const plans = indicatorPlans(rhk, ind);
      evidenView.rowPlans.set(key, plans);
      return `<tr data-ri="${ri}" data-ii="${ii}">
        <td class="ev-ind">${esc(ind.indikator)}</td><td data-label="Target">${esc(dashIfUnset(ind.target))}</td>
        <td class="ev-cell" data-label="Bukti Dukung">${evidenceCellHtml(rhk, ind, key, plans)}</td>
        <td class="ev-real" data-label="Realisasi &amp; Capaian">${realisationCellHtml(ind, key, plans)}</td></tr>`;
    }).join('') : '<tr><td colspan="4" class="muted">Belum ada indikator.</td></tr>';
    return `<div class="card ev-card">
      <div class="ra-head"><span class="badge badge-accent">RHK ${ri + 1}</span> <strong>${esc(rhk && rhk.rhk)}</strong> ${modeBadge}</div>
      <div class="table-scroll"><table class="data-table ev-table">
        <thead><tr><th>Indikator</th><th>Target</th><th>Bukti Dukung (Eviden · Inline Edit)</th><th>Realisasi &amp; Capaian</th></tr></thead>
        <tbody>${body}</tbody></table></div></div>`;
  }).join('');
}

// The name and link of a row's two inputs, checked as the server checks them, posted to
// POST /api/eviden with `body` around the item; the tab reloads after a success.
async function postRowEvidence(nameId, linkId, maxChars, body, okText) {
  const name = fieldValue(nameId).trim() || 'bukti dukung';
  const link = trimEvidenceLink(fieldValue(linkId));
  const problem = link ? evidenceLinkProblem(link, maxChars, SINGLE_LINK_MSG) : SINGLE_LINK_MSG;
  if (problem) { toast(problem, 'warn'); return; }
  try {
    await api('/api/eviden', { method: 'POST', body: body({ eviden: name, bukti_eviden: link }) });
    toast(okText, 'ok');
    await loadEvidenTab();
  } catch (e) { toast(e.message, 'err'); }
}

function saveSingleRenaksiEviden(planId, bagian, inputKey) {
  return postRowEvidence(`evRaName_${inputKey}`, `evRaLink_${inputKey}`, LINK_MAX_ON_PLAN,
    (ev) => ({ skpId: state.skpId, periode: state.periode, renaksiId: planId, item: { bagian, ...ev } }), 'Eviden Rencana Aksi disimpan!');
}

function addSingleIndEviden(indikatorId, bagian, rowKey) {
  return postRowEvidence(`addIndEvName_${rowKey}`, `addIndEvLink_${rowKey}`, LINK_MAX_ON_INDICATOR,
    (ev) => ({ skpId: state.skpId, periode: state.periode, item: { bagian, skp_indikator_id: indikatorId, ...ev } }), 'Eviden indikator ditambahkan!');
}

async function saveSingleRealisasi(indikatorId, bagian, penilaianId, rowKey, sumberData) {
  const text = fieldValue(`edReal_${rowKey}`).trim();
  if (!text) { toast('Isi teks realisasi dulu (mis. SESUAI atau 4 Dokumen).', 'warn'); return; }
  try {
    await api('/api/realisasi', { method: 'PUT', body: { skpId: state.skpId, periode: state.periode, indikatorId, item: { bagian, skp_penilaian_id: penilaianId, realisasi: text, sumber_data: sumberData } } });
    toast('Realisasi disimpan!', 'ok');
    await loadEvidenTab();
  } catch (e) { toast(e.message, 'err'); }
}

async function recalcSingleRenaksi(planId, bagian) {
  try {
    await api('/api/hitung-realisasi', { method: 'POST', body: { bagian, renaksiId: planId } });
    toast('Realisasi renaksi dihitung ulang!', 'ok');
    await loadEvidenTab();
  } catch (e) { toast(e.message, 'err'); }
}

async function delEviden(id, bagian) {
  const yes = await askConfirm('Hapus Bukti Dukung?', 'Link bukti dukung ini akan dihapus dari indikator terkait.', { okLabel: 'Ya, Hapus', danger: true });
  if (!yes) return;
  try {
    await api('/api/eviden', { method: 'DELETE', body: { skpId: state.skpId, periode: state.periode, id, bagian } });
    toast('Bukti dukung dihapus.', 'ok');
    await loadEvidenTab();
  } catch (e) { toast(e.message, 'err'); }
}

async function bulkApplyEviden() {
  const link = trimEvidenceLink(fieldValue('bulkEvLink'));
  const name = fieldValue('bulkEvName').trim();
  const realisasi = fieldValue('bulkRealisasi').trim();
  const modeSel = $('bulkEvMode');
  const mode = (modeSel && modeSel.value) || 'auto';
  if (!link && !realisasi) { toast('Isi minimal Link Bukti Dukung atau Realisasi.', 'warn'); return; }
  if (link) {
    // Plans take the shorter link: a run that reaches them is held to their field.
    const max = mode === 'indikator' ? LINK_MAX_ON_INDICATOR : LINK_MAX_ON_PLAN;
    const problem = evidenceLinkProblem(link, max, 'Link Bukti Dukung harus diawali https:// atau http://');
    if (problem) { toast(problem, 'warn'); return; }
  }
  const safety = link ? getLinkSafetyInfo(link) : { level: 'empty', msg: '' };
  const period = getActivePeriod();
  const modeLabel = modeSel && modeSel.selectedOptions[0] ? modeSel.selectedOptions[0].textContent : mode;
  const ok = await askPreflight('Cek Sebelum Isi Massal Bukti Dukung', 'Link dan/atau realisasi akan diterapkan ke seluruh target periode ini.', [
    ['Periode', firstSet(period.nama, state.periode, '-')],
    ['Target Penerapan', modeLabel],
    ['Nama Bukti', name || 'bukti dukung'],
    ['Status Link', !link ? 'Tidak Diubah' : safety.level === 'ok' ? 'Valid & HTTPS' : 'Perlu Cek'],
  ], safety.level === 'warn' ? [safety.msg] : [], 'Terapkan ke Semua');
  if (!ok) return;
  await withBtnLoading('btnBulkApply', 'Menerapkan...', async () => {
    try {
      const res = await api('/api/eviden/bulk-apply', { method: 'POST', body: { skpId: state.skpId, periode: state.periode, link, evidenName: name, realisasi, mode }, timeoutMs: BULK_APPLY_TIMEOUT_MS });
      const r = (res && res.results) || {};
      toast(`Selesai! OK: ${r.ok || 0}, Skip: ${r.skip || 0}, Gagal: ${r.fail || 0}`, Number(r.fail) > 0 ? 'warn' : 'ok');
      await loadEvidenTab();
    } catch (e) { toast(e.message, 'err'); }
  });
}

// Every plan of the period, one recalculation after the other; the wizard's button uses it too.
async function recalcAllRenaksi() {
  let res;
  try {
    res = await api(`/api/rencana-aksi?${skpPeriodQuery()}`);
  } catch (e) { toast(e.message, 'err'); return; }
  const groups = listOrEmpty(res && res.data && res.data.rencana_aksi);
  let ok = 0, fail = 0;
  for (const rhk of groups) {
    const bagian = bagianOf(rhk);
    for (const plan of collectRhkPlans(rhk, false)) {
      try {
        await api('/api/hitung-realisasi', { method: 'POST', body: { bagian, renaksiId: plainText(plan.id) } });
        ok += 1;
      } catch (_) { fail += 1; }
    }
  }
  toast(`Hitung realisasi selesai! OK: ${ok}, Gagal: ${fail}`, fail > 0 ? 'warn' : 'ok');
  await loadEvidenTab();
}

function onEvidenClick(e) {
  const btn = e.target.closest('button[data-act]');
  const tr = btn && btn.closest('tr[data-ri]');
  if (!tr) return;
  const ri = Number(tr.dataset.ri), ii = Number(tr.dataset.ii);
  const rhk = evidenView.kinerja[ri];
  const ind = rhk && listOrEmpty(rhk.indikators).filter((i) => i && typeof i === 'object')[ii];
  if (!ind) return;
  const key = `${ri}_${ii}`;
  const bagian = bagianOf(rhk);
  const box = btn.closest('[data-pi]');
  const plan = box ? (evidenView.rowPlans.get(key) || [])[Number(box.dataset.pi)] : null;
  switch (btn.dataset.act) {
    case 'del-ev': whileBusy(btn, () => delEviden(btn.dataset.id, btn.dataset.bagian)); break;
    case 'save-ra-ev': if (plan) whileBusy(btn, () => saveSingleRenaksiEviden(plainText(plan.id), bagian, `${key}_ra_${box.dataset.pi}`)); break;
    case 'recalc-ra': if (plan) whileBusy(btn, () => recalcSingleRenaksi(plainText(plan.id), bagian)); break;
    case 'add-ind-ev': whileBusy(btn, () => addSingleIndEviden(ind.id, bagian, key)); break;
    case 'save-real': {
      const real = ind.realisasi && typeof ind.realisasi === 'object' ? ind.realisasi : {};
      whileBusy(btn, () => saveSingleRealisasi(plainText(ind.id), bagian, evidenView.penilaianId, key, firstSet(real.sumber_data, 'INTERNAL')));
      break;
    }
    default: break;
  }
}

/* -------- the pull dialog -------- */

let pullLoadId = 0;

function pullTargetSelect() { const row = $('pullEvidenTargetRow'); return row ? row.querySelector('select') : null; }

async function openPullEvidenModal() {
  const modal = $('pullEvidenModal'), list = $('pullEvidenList'), row = $('pullEvidenTargetRow');
  if (!modal || !list || !row) return;
  const reqId = ++pullLoadId;
  modal.classList.remove('hidden');
  list.innerHTML = '<p class="muted">Mengambil saran bukti dukung dari periode lain...</p>';
  row.innerHTML = '';
  state.pullEvidenData = null;
  const close = $('btnClosePullEviden');
  if (close) close.focus();
  try {
    const res = await api(`/api/eviden/saran?${skpPeriodQuery()}`, { timeoutMs: SARAN_TIMEOUT_MS });
    if (reqId !== pullLoadId) return;
    state.pullEvidenData = res;
    renderPullEviden(res);
  } catch (e) {
    if (reqId !== pullLoadId) return;
    list.innerHTML = `<p><span class="badge badge-err">Gagal</span> ${esc(e.message)}</p>`;
  }
}

function renderPullEviden(data) {
  const targets = listOrEmpty(data.targets).filter((t) => t && typeof t === 'object');
  const option = (value, text) => `<option value="${esc(value)}">${esc(text)}</option>`;
  let label, options;
  if (data.isModeHarian === true) {
    label = 'Terapkan ke Rencana Aksi (Mode Harian)';
    options = targets.flatMap((t) => listOrEmpty(t.renaksi)
      .filter((p) => p && firstSet(p.id) !== undefined)
      .map((p) => option(`ra:${plainText(firstSet(p.bagian, t.bagian))}:${plainText(p.id)}`, p.deskripsi)));
  } else {
    label = 'Terapkan ke Indikator Tujuan (Mode Biasa)';
    options = [option('auto', 'Sesuai Indikator Asalnya (Auto-Cocokkan)')].concat(targets
      .filter((t) => firstSet(t.indikator_id) !== undefined)
      .map((t) => option(`ind:${plainText(t.bagian)}:${plainText(t.indikator_id)}`, t.indikator)));
  }
  $('pullEvidenTargetRow').innerHTML = `<label for="pullEvTargetSel">${label}</label><select id="pullEvTargetSel" class="wide">${options.join('')}</select>`;
  const suggestions = listOrEmpty(data.suggestions);
  const list = $('pullEvidenList');
  if (!suggestions.length) { list.innerHTML = '<p class="muted">Belum ada bukti dukung yang ditemukan di triwulan lain pada SKP ini.</p>'; return; }
  list.innerHTML = suggestions.map((s, i) => {
    const exists = s && s.exists === true;
    return `<label class="pull-ev-item${exists ? ' is-exists' : ''}">
      <input type="checkbox" class="pull-ev-chk" data-i="${i}"${exists ? '' : ' checked'}>
      <span class="pull-ev-text"><strong>${esc(s && s.eviden)}</strong> <span class="badge">${esc(s && s.sourcePeriode)}</span>
        ${exists ? '<span class="badge badge-warn">Sudah Ada</span>' : '<span class="badge badge-ok">Baru</span>'}
        <span class="mono small pull-ev-link">${esc(s && s.bukti_eviden)}</span></span></label>`;
  }).join('');
}

function closePullEvidenModal() {
  pullLoadId += 1;
  const modal = $('pullEvidenModal');
  if (modal) modal.classList.add('hidden');
}

// A target value is "ra:{bagian}:{id}" or "ind:{bagian}:{id}": the part name ends at the first
// colon after the kind, and the id keeps every colon it holds.
function splitPullTarget(value) {
  const kindEnd = value.indexOf(':');
  const rest = value.slice(kindEnd + 1);
  const partEnd = rest.indexOf(':');
  return { kind: value.slice(0, kindEnd), bagian: rest.slice(0, partEnd), id: rest.slice(partEnd + 1) };
}

function idTextOrNone(v) { return firstSet(v) === undefined ? undefined : String(v); }

function pullItemFor(s, target, targets) {
  const item = { eviden: plainText(s.eviden), bukti_eviden: plainText(s.bukti_eviden) };
  if (target.startsWith('ra:') || target.startsWith('ind:')) {
    const t = splitPullTarget(target);
    item.bagian = t.bagian;
    if (t.kind === 'ra') item.renaksiId = t.id; else item.indikatorId = t.id;
    return item;
  }
  item.bagian = plainText(firstSet(s.bagian, 'individu'));
  // Without an indicator of its own nor a first target the item names no place: the route
  // passes it over instead of writing evidence that belongs nowhere.
  const indikatorId = idTextOrNone(firstSet(s.indikator_id, targets[0] && targets[0].indikator_id));
  if (indikatorId !== undefined) item.indikatorId = indikatorId;
  return item;
}

async function execPullEviden() {
  const data = state.pullEvidenData;
  if (!data) { closePullEvidenModal(); return; }
  const suggestions = listOrEmpty(data.suggestions);
  const picked = [...document.querySelectorAll('#pullEvidenList .pull-ev-chk')]
    .filter((c) => c.checked).map((c) => suggestions[Number(c.dataset.i)]).filter((s) => s && typeof s === 'object');
  if (!picked.length) { toast('Pilih minimal 1 bukti dukung untuk ditarik.', 'warn'); return; }
  const sel = pullTargetSelect();
  const target = (sel && sel.value) || 'auto';
  const targets = listOrEmpty(data.targets).filter((t) => t && typeof t === 'object');
  const items = picked.map((s) => pullItemFor(s, target, targets));
  await withBtnLoading('btnExecPullEviden', 'Menyalin...', async () => {
    try {
      const res = await api('/api/eviden/pull', { method: 'POST', body: { skpId: state.skpId, periode: state.periode, items }, timeoutMs: PULL_TIMEOUT_MS });
      closePullEvidenModal();
      const r = (res && res.results) || {};
      toast(`Tarik bukti selesai! OK: ${r.ok || 0}, Skip: ${r.skip || 0}, Gagal: ${r.fail || 0}`, Number(r.fail) > 0 ? 'warn' : 'ok');
      loadEvidenTab();
      loadOverview();
    } catch (e) { toast(e.message, 'err'); }
  });
}

function wireEvidenTab() {
  const on = (id, type, fn) => { const el = $(id); if (el) el.addEventListener(type, fn); };
  on('evidenWrap', 'click', onEvidenClick);
  on('btnEvidenBack', 'click', () => switchTab('wizard'));
  on('btnOpenPullEviden', 'click', () => openPullEvidenModal());
  on('btnEvidenCsv', 'click', () => callIfDefined('exportSkpCsv'));
  on('btnEvidenRefresh', 'click', () => loadEvidenTab());
  on('bulkEvLink', 'input', () => renderLinkSafetyHint('bulkEvLink', 'bulkLinkSafetyHint'));
  on('bulkBankPick', 'change', (e) => callIfDefined('pickFromDriveBank', e.target, 'bulkEvLink', 'bulkLinkSafetyHint', ''));
  on('btnBulkTestLink', 'click', () => openInputLink('bulkEvLink'));
  on('btnBulkSetDefault', 'click', () => setAsDefaultDriveLink('bulkEvLink'));
  on('lnkBulkSettings', 'click', (e) => { e.preventDefault(); jumpToBuktiSetting(); });
  on('btnBulkApply', 'click', () => bulkApplyEviden());
  on('btnRecalcAll', 'click', () => withBtnLoading('btnRecalcAll', 'Menghitung...', recalcAllRenaksi));
  on('btnClosePullEviden', 'click', () => closePullEvidenModal());
  on('btnExecPullEviden', 'click', () => execPullEviden());
}
wireEvidenTab();

// ---------------------------------------------------------------------------------------------
// SKP builder (tab "skp2027")
// ---------------------------------------------------------------------------------------------
