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
    const mode = $('bulkEvMode');
    if (mode) mode.value = evidenView.daily ? 'renaksi' : 'indikator';
    renderBulkLinkHint();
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

function bulkApplyMode() { const sel = $('bulkEvMode'); return (sel && sel.value) || 'auto'; }
// Plans take the shorter link: a run that reaches them is held to their field.
function bulkLinkMax() { return bulkApplyMode() === 'indikator' ? LINK_MAX_ON_INDICATOR : LINK_MAX_ON_PLAN; }

// The frame's hint under the bulk link, told by the server's rule when that refuses the link
// (the frame's reading would call "HTTPS://..." safe while the apply refuses it).
function renderBulkLinkHint() {
  renderLinkSafetyHint('bulkEvLink', 'bulkLinkSafetyHint');
  const link = trimEvidenceLink(fieldValue('bulkEvLink'));
  const problem = link ? evidenceLinkProblem(link, bulkLinkMax()) : '';
  const hint = $('bulkLinkSafetyHint');
  if (problem && hint) hint.innerHTML = `<span class="badge badge-err">Invalid</span> ${esc(problem)}`;
}

async function bulkApplyEviden() {
  const link = trimEvidenceLink(fieldValue('bulkEvLink'));
  const name = fieldValue('bulkEvName').trim();
  const realisasi = fieldValue('bulkRealisasi').trim();
  const modeSel = $('bulkEvMode');
  const mode = bulkApplyMode();
  if (!link && !realisasi) { toast('Isi minimal Link Bukti Dukung atau Realisasi.', 'warn'); return; }
  if (link) {
    const problem = evidenceLinkProblem(link, bulkLinkMax(), 'Link Bukti Dukung harus diawali https:// atau http://');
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
// The frame's dialog while the pull dialog is open: Tab stays inside it, Escape and the backdrop
// close it, and the focus goes back to the button that opened it.
let closePullDialog = null;

function pullTargetSelect() { const row = $('pullEvidenTargetRow'); return row ? row.querySelector('select') : null; }

async function openPullEvidenModal() {
  const modal = $('pullEvidenModal'), list = $('pullEvidenList'), row = $('pullEvidenTargetRow');
  if (!modal || !list || !row) return;
  const reqId = ++pullLoadId;
  if (!closePullDialog) closePullDialog = openDialog(modal, { onCancel: closePullEvidenModal });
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
  const close = closePullDialog;
  closePullDialog = null;
  if (close) close();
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
  on('bulkEvLink', 'input', renderBulkLinkHint);
  on('bulkEvMode', 'change', renderBulkLinkHint);
  on('bulkBankPick', 'change', (e) => callIfDefined('pickFromDriveBank', e.target, 'bulkEvLink', null, 'renderBulkLinkHint'));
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

// Uses the planner helpers of the quarter-clone section (clone-renaksi.js): the time-outs
// PLANNER_*_MS, plannerRunOnce, tickBusyButton, plannerContext, plannerPeriodContext, planText
// and enableWhilePlan.

const BUILDER_JENIS = [['utama', 'Utama'], ['tambahan', 'Tambahan']];
const BUILDER_ASPEK = [['kuantitas', 'Kuantitas'], ['kualitas', 'Kualitas'], ['waktu', 'Waktu']];
const BUILDER_LAMPIRAN = [
  ['dukungan', 'Lampiran: Dukungan Sumber Daya'],
  ['pertanggungjawaban', 'Lampiran: Pertanggungjawaban'],
  ['konsekuensi', 'Lampiran: Konsekuensi'],
];

function getDefaultTargetYear() {
  const next = new Date().getFullYear() + 1;
  const field = $('builderTargetYear');
  if (!field) return next;
  if (!field.value) field.value = String(next);
  const year = parseInt(field.value, 10);
  return year >= 2025 ? year : next;
}

function newBuilderPlan(year, jabatan, unitKerja) {
  return {
    targetYear: year,
    periode_awal: `${year}-01-01`,
    periode_akhir: `${year}-12-31`,
    pendekatan: 'kuantitatif',
    jabatan,
    unit_kerja: unitKerja,
    lampiran: { dukungan: '', pertanggungjawaban: '', konsekuensi: '' },
    rhks: [],
  };
}

function builderRhks() {
  const plan = state.skpBuilderPlan;
  if (!plan) return [];
  if (!Array.isArray(plan.rhks)) plan.rhks = [];
  return plan.rhks;
}

function setBuilderExecEnabled() { enableWhilePlan('btnExecBuilder', state.skpBuilderPlan); }

function previewSkpBuilder() {
  return plannerRunOnce('builderPreview', 'btnPreviewBuilder', 'Memuat...', async () => {
    const srcSkpId = fieldValue('builderSrcSkp');
    const targetYear = getDefaultTargetYear();
    const wrap = $('builderPreviewWrap');
    if (wrap) wrap.innerHTML = `<div class="card"><p class="muted">Memuat draft SKP ${esc(targetYear)}...</p></div>`;
    const asked = plannerContext();
    try {
      const res = await api('/api/skp-builder/preview', { method: 'POST', body: { srcSkpId, targetYear }, timeoutMs: PLANNER_READ_MS });
      if (plannerContext() !== asked) return;
      if (!res.plan || typeof res.plan !== 'object') throw new Error('Respons preview tidak berisi draft SKP.');
      state.skpBuilderPlan = res.plan;
      renderBuilderPreview();
      setBuilderExecEnabled();
    } catch (e) {
      if (plannerContext() !== asked) return;
      // The old draft stays in the state; only the message takes its place on screen.
      if (wrap) wrap.innerHTML = `<div class="notice">${esc(e.message)}</div>`;
      toast(e.message, 'err');
    }
  });
}

function builderOptions(choices, value) {
  const v = planText(value);
  const known = choices.some(([key]) => key === v);
  const extra = known ? '' : `<option value="${esc(v)}" selected>${esc(v || '—')}</option>`;
  return extra + choices.map(([key, label]) => `<option value="${key}"${key === v ? ' selected' : ''}>${label}</option>`).join('');
}

function builderIndikatorRow(ind, ii) {
  const i = ind && typeof ind === 'object' ? ind : {};
  const one = isOne(i.is_trajectory);
  const reason = planText(i.trajectory_reason);
  return `<tr data-ii="${ii}"${i.selected === false ? ' class="row-off"' : ''}>
    <td class="col-pick"><input type="checkbox" data-field="selected" aria-label="Pakai indikator"${i.selected === false ? '' : ' checked'}></td>
    <td class="col-fit col-kind"><select data-field="aspek" aria-label="Aspek">${builderOptions(BUILDER_ASPEK, i.aspek)}</select></td>
    <td class="col-main"><input type="text" class="plan-input" data-field="deskripsi" aria-label="Indikator" value="${esc(planText(i.deskripsi))}"></td>
    <td class="col-fit col-target"><input type="text" class="plan-input plan-target" data-field="target" aria-label="Target" value="${esc(planText(i.target))}"></td>
    <td class="col-traj">${one ? '<span class="badge badge-accent">1·Terukur</span>' : '<span class="badge">0·Checklist</span>'}${reason ? `<div class="muted small">${esc(reason)}</div>` : ''}</td>
  </tr>`;
}

function builderRhkBlock(rhk, ri) {
  const r = rhk && typeof rhk === 'object' ? rhk : {};
  const inds = listOrEmpty(r.indikators);
  const rows = inds.length ? inds.map(builderIndikatorRow).join('') : '<tr><td colspan="5" class="muted">Belum ada indikator.</td></tr>';
  return `<div class="builder-rhk${r.selected === false ? ' row-off' : ''}" data-ri="${ri}">
    <div class="builder-rhk-head">
      <input type="checkbox" data-field="selected" aria-label="Pakai RHK ${ri + 1}"${r.selected === false ? '' : ' checked'}>
      <span class="badge badge-accent">RHK ${ri + 1}</span>
      <select data-field="jenis" aria-label="Jenis RHK">${builderOptions(BUILDER_JENIS, r.jenis)}</select>
      <span class="builder-rhk-actions"><button type="button" class="btn btn-sm" data-act="add-ind">+ Indikator</button><button type="button" class="btn btn-sm btn-ghost text-err" data-act="remove-rhk">Hapus RHK</button></span>
    </div>
    <textarea class="plan-input" rows="2" data-field="deskripsi" aria-label="Deskripsi RHK ${ri + 1}" placeholder="Deskripsi RHK...">${esc(planText(r.deskripsi))}</textarea>
    <div class="table-scroll"><table class="data-table plan-table">
      <thead><tr><th>✓</th><th>Aspek</th><th>Indikator</th><th>Target</th><th>Rekomendasi Trajectory</th></tr></thead>
      <tbody>${rows}</tbody></table></div>
  </div>`;
}

function renderBuilderPreview() {
  const wrap = $('builderPreviewWrap');
  const plan = state.skpBuilderPlan;
  if (!wrap || !plan) return;
  const rhks = builderRhks();
  const lampiran = plan.lampiran && typeof plan.lampiran === 'object' ? plan.lampiran : {};
  wrap.innerHTML = `<div class="card builder-draft">
    <div class="card-head">
      <div><h2>Draft SKP ${esc(planText(plan.targetYear))} (${esc(planText(plan.periode_awal))} s.d. ${esc(planText(plan.periode_akhir))})</h2>
        <div class="muted">${esc([planText(plan.jabatan), planText(plan.unit_kerja), `${rhks.length} RHK`].filter(Boolean).join(' · '))}</div></div>
      <span class="row"><button type="button" class="btn btn-sm" data-act="add-rhk">+ RHK</button><span class="badge badge-gold">EDITABLE DRAFT</span></span>
    </div>
    ${rhks.map(builderRhkBlock).join('')}
    <div class="builder-lampiran">${BUILDER_LAMPIRAN.map(([key, label]) => `<div><label for="builderLampiran_${key}">${label}</label><textarea class="plan-input" id="builderLampiran_${key}" rows="3" data-lampiran="${key}">${esc(planText(lampiran[key]))}</textarea></div>`).join('')}</div>
  </div>`;
}

function newBuilderIndikator(target, isTrajectory, reason) {
  return { selected: true, aspek: 'kuantitas', deskripsi: '', target, is_trajectory: isTrajectory, trajectory_reason: reason };
}

function addManualBuilderRhk() {
  const year = getDefaultTargetYear();
  if (!state.skpBuilderPlan) {
    const p = state.profil || {};
    state.skpBuilderPlan = newBuilderPlan(year, planText(p.pegawai_jabatan), planText(p.unor_nama));
  }
  const rhks = builderRhks();
  const first = rhks[0] && typeof rhks[0] === 'object' ? rhks[0] : {};
  rhks.push({
    selected: true,
    klasifikasi: first.klasifikasi || 'individu',
    jenis: 'utama',
    deskripsi: '',
    skp_organisasi: first.skp_organisasi || null,
    rhk_atasan_jenis: first.rhk_atasan_jenis || null,
    rhk_atasan: null,
    spm: false,
    is_prioritas_nasional: false,
    indikators: [newBuilderIndikator('4 Dokumen', '1', 'Target ≥ 4 → Trajectory (1)')],
  });
  setBuilderExecEnabled();
  renderBuilderPreview();
}

function removeBuilderRhk(ri) {
  const rhks = builderRhks();
  if (ri < 0 || ri >= rhks.length) return;
  rhks.splice(ri, 1);
  renderBuilderPreview();
}

function addManualBuilderInd(ri) {
  const rhk = builderRhks()[ri];
  if (!rhk || typeof rhk !== 'object') return;
  if (!Array.isArray(rhk.indikators)) rhk.indikators = [];
  rhk.indikators.push(newBuilderIndikator('1 Laporan', '0', 'Target kecil → Non-Trajectory (0)'));
  renderBuilderPreview();
}

// One suggested RHK merged onto the RHK at its place (or the first RHK's links when the AI wrote
// more RHKs than the plan had). An empty, zero or false value counts as missing.
function mergeSuggestedRhk(suggested, base, first) {
  const nr = suggested && typeof suggested === 'object' ? suggested : {};
  const inds = listOrEmpty(nr.indikators);
  return {
    klasifikasi: base.klasifikasi || first.klasifikasi || 'individu',
    skp_organisasi: base.skp_organisasi || first.skp_organisasi || null,
    rhk_atasan_jenis: base.rhk_atasan_jenis || first.rhk_atasan_jenis || null,
    rhk_atasan: base.rhk_atasan || null,
    rhk_atasan_label: base.rhk_atasan_label || '',
    penugasan_dari: base.penugasan_dari || null,
    spm: !!base.spm,
    is_prioritas_nasional: !!base.is_prioritas_nasional,
    selected: true,
    jenis: planText(nr.jenis) || planText(base.jenis) || 'utama',
    deskripsi: planText(nr.deskripsi),
    indikators: inds.map((ind) => {
      const i = ind && typeof ind === 'object' ? ind : {};
      return {
        selected: true,
        aspek: planText(i.aspek) || 'kuantitas',
        deskripsi: planText(i.deskripsi),
        target: planText(i.target),
        trajectory_reason: planText(i.trajectory_reason),
        // A checklist written as the number 0 stays a checklist.
        is_trajectory: isZero(i.is_trajectory) ? '0' : '1',
      };
    }),
  };
}

function aiPolishSkpBuilder() {
  return plannerRunOnce('builderAi', 'btnAiPolishBuilder', 'AI sedang merapikan...', async () => {
    const referenceText = fieldValue('builderRefText').trim();
    if (!state.skpBuilderPlan && !referenceText) await previewSkpBuilder();
    if (!state.skpBuilderPlan) {
      const p = state.profil || {};
      state.skpBuilderPlan = newBuilderPlan(getDefaultTargetYear(), planText(p.pegawai_jabatan) || 'ASN', planText(p.unor_nama) || 'Instansi Pemerintah');
    }
    const plan = state.skpBuilderPlan;
    setBuilderExecEnabled();
    toast('Menjalankan AI Copilot SKP...', 'info');
    const stopTick = tickBusyButton('btnAiPolishBuilder', 'AI sedang merapikan...');
    try {
      const res = await api('/api/ai/generate-skp', {
        method: 'POST',
        silent: true,
        timeoutMs: PLANNER_AI_MS,
        body: {
          jabatan: plan.jabatan,
          unitKerja: plan.unit_kerja,
          year: plan.targetYear,
          existingRhks: builderRhks(),
          referenceText,
          note: fieldValue('builderAiNote').trim(),
        },
      });
      if (state.skpBuilderPlan !== plan) return;
      const suggestion = res.suggestion && typeof res.suggestion === 'object' ? res.suggestion : {};
      if (Array.isArray(suggestion.rhks) && suggestion.rhks.length) {
        const old = builderRhks();
        const first = old[0] && typeof old[0] === 'object' ? old[0] : {};
        plan.rhks = suggestion.rhks.map((nr, i) => mergeSuggestedRhk(nr, old[i] && typeof old[i] === 'object' ? old[i] : {}, first));
      }
      const lampiran = suggestion.lampiran;
      if (lampiran && typeof lampiran === 'object' && !Array.isArray(lampiran)) {
        if (!plan.lampiran || typeof plan.lampiran !== 'object') plan.lampiran = {};
        // Only the three attachment texts are taken over, never another member of the answer.
        BUILDER_LAMPIRAN.forEach(([key]) => { if (Object.prototype.hasOwnProperty.call(lampiran, key)) plan.lampiran[key] = lampiran[key]; });
      }
      renderBuilderPreview();
      toast(res.source === 'gemini' ? `Draft SKP dipoles oleh ${planText(res.model)}!` : 'Mode offline: lampiran standar & rekomendasi trajectory diisi.', 'ok');
    } catch (e) {
      toast(e.message, 'err');
    } finally {
      stopTick();
    }
  });
}

async function executeSkpBuilder() {
  await plannerRunOnce('builderExec', 'btnExecBuilder', 'Menyimpan...', async () => {
    const plan = state.skpBuilderPlan;
    if (!plan) return;
    const submit = fieldChecked('builderAjukan');
    const year = planText(plan.targetYear);
    const ok = await askConfirm(`Simpan SKP ${year}?`, submit ? `Buat SKP ${year} DAN LANGSUNG AJUKAN ke atasan?` : `Buat draft SKP ${year} di e-Kinerja BKN?`, { okLabel: submit ? 'Buat & Ajukan' : 'Simpan Draft' });
    if (!ok) return;
    try {
      const res = await api('/api/skp-builder/execute', { method: 'POST', body: { plan, ajukanLangsung: submit }, timeoutMs: PLANNER_LOCAL_MS });
      startJobPoll(res.jobId, `Buat SKP ${year}`, async () => {
        await loadBootstrap();
        renderSkpApprovalCard();
      });
    } catch (e) { toast(e.message, 'err'); }
  });
  setBuilderExecEnabled();
}

function hideDiagnosa() {
  const wrap = $('diagnosaWrap');
  if (wrap) { wrap.className = 'hidden'; wrap.innerHTML = ''; }
}

function checkDiagnosaAtasan() {
  return plannerRunOnce('builderDiagnosa', 'btnDiagnosaAtasan', 'Memeriksa...', async () => {
    const wrap = $('diagnosaWrap');
    if (!wrap) return;
    wrap.className = 'card diagnosa-card';
    wrap.innerHTML = '<p class="muted">Memeriksa diagnosa cascading atasan...</p>';
    try {
      const res = await api(`/api/skp-builder/diagnosa?skpId=${encodeURIComponent(state.skpId)}`, { timeoutMs: PLANNER_READ_MS });
      const data = res.data === undefined ? null : res.data;
      wrap.innerHTML = `<div class="card-head"><h2>Diagnosa Cascading Atasan</h2><button type="button" class="btn btn-sm" data-act="close-diagnosa">Tutup</button></div>
        <pre class="code-box">${esc(JSON.stringify(data, null, 2))}</pre>`;
    } catch (e) {
      wrap.innerHTML = `<p class="muted">${esc(e.message)}</p>`;
    }
  });
}

function ajukanActiveSkp(batal) {
  const buttonId = batal ? 'btnCancelSkp' : 'btnSubmitSkp';
  return plannerRunOnce('builderAjukan', buttonId, 'Memproses...', async () => {
    const ok = batal
      ? await askConfirm('Batalkan Pengajuan SKP?', 'Pengajuan SKP aktif akan dikembalikan menjadi draft.', { okLabel: 'Ya, Batalkan', danger: true })
      : await askConfirm('Ajukan SKP ke Atasan?', 'SKP aktif akan dikirim ke atasan penilai untuk disetujui.', { okLabel: 'Ya, Ajukan' });
    if (!ok) return;
    try {
      await api('/api/skp-builder/ajukan', { method: 'POST', body: { skpId: state.skpId, batal: !!batal }, timeoutMs: PLANNER_WRITE_MS });
      toast(batal ? 'Pengajuan SKP dibatalkan.' : 'SKP berhasil diajukan ke atasan!', 'ok');
      await loadBootstrap();
      renderSkpApprovalCard();
    } catch (e) { toast(e.message, 'err'); }
  });
}

// The daily tab's sentence variations, written by Gemini or the built-in generator into the
// template boxes of the period's action plans, then stored with the boxes. An answer that arrives
// after another account, SKP or period was chosen is dropped: the boxes on screen are no longer
// those it was asked for, and saving them would store one account's lines under another.
function generateAiTemplates() {
  return plannerRunOnce('dailyAiTemplates', 'btnAiTemplates', 'Membuat variasi...', async () => {
    const renaksis = listOrEmpty(state.dailyRenaksis);
    if (!renaksis.length) { toast('Belum ada Rencana Aksi di periode ini.', 'warn'); return; }
    toast('Membuat variasi kalimat kegiatan...', 'info');
    const asked = plannerPeriodContext();
    const stopTick = tickBusyButton('btnAiTemplates', 'Membuat variasi...');
    try {
      const res = await api('/api/ai/generate-templates', { method: 'POST', silent: true, timeoutMs: PLANNER_AI_MS, body: { renaksis, count: 8 } });
      if (plannerPeriodContext() !== asked) return;
      const templates = res.templates && typeof res.templates === 'object' && !Array.isArray(res.templates) ? res.templates : {};
      Object.keys(templates).forEach((id) => {
        const lines = templates[id];
        const box = document.getElementById(`tpl_${id}`);
        if (!Array.isArray(lines) || !box || box.tagName !== 'TEXTAREA') return;
        box.value = lines.map(planText).filter((t) => t !== '').join('\n');
      });
      await saveTemplates();
      toast(res.source === 'gemini' ? `Template dibuat via ${planText(res.model)}!` : 'Mode offline: template lokal berhasil dibuat!', 'ok');
    } catch (e) {
      toast(e.message, 'err');
    } finally {
      stopTick();
    }
  });
}

function builderRhkOf(el) {
  const block = el.closest('.builder-rhk');
  const ri = block ? Number(block.dataset.ri) : -1;
  const rhk = builderRhks()[ri];
  return rhk && typeof rhk === 'object' ? { block, ri, rhk } : null;
}

// An edit, tick or untick writes into its RHK, indikator or attachment and touches nothing else
// on screen but the class of its own row.
function onBuilderEdit(e) {
  const el = e.target;
  const plan = state.skpBuilderPlan;
  if (!plan || !el || !el.dataset) return;
  if (el.dataset.lampiran) {
    if (!plan.lampiran || typeof plan.lampiran !== 'object') plan.lampiran = {};
    plan.lampiran[el.dataset.lampiran] = el.value;
    return;
  }
  const field = el.dataset.field;
  const found = field ? builderRhkOf(el) : null;
  if (!found) return;
  const tr = el.closest('tr[data-ii]');
  let target = found.rhk, rowEl = found.block;
  if (tr) {
    const ind = Array.isArray(found.rhk.indikators) ? found.rhk.indikators[Number(tr.dataset.ii)] : null;
    if (!ind || typeof ind !== 'object') return;
    target = ind;
    rowEl = tr;
  }
  if (field === 'selected') {
    target.selected = el.checked;
    rowEl.classList.toggle('row-off', !el.checked);
  } else {
    target[field] = el.value;
  }
}

function onBuilderClick(e) {
  const btn = e.target.closest('button[data-act]');
  if (!btn) return;
  const act = btn.dataset.act;
  if (act === 'add-rhk') { addManualBuilderRhk(); return; }
  if (act === 'close-diagnosa') { hideDiagnosa(); return; }
  const found = builderRhkOf(btn);
  if (!found) return;
  if (act === 'add-ind') addManualBuilderInd(found.ri);
  else if (act === 'remove-rhk') removeBuilderRhk(found.ri);
}

(function wireBuilderTab() {
  const on = (id, type, fn) => { const el = $(id); if (el) el.addEventListener(type, fn); };
  on('btnDiagnosaAtasan', 'click', () => checkDiagnosaAtasan());
  on('btnPreviewBuilder', 'click', () => previewSkpBuilder());
  on('btnAiPolishBuilder', 'click', () => aiPolishSkpBuilder());
  on('btnAddBuilderRhk', 'click', () => addManualBuilderRhk());
  on('btnExecBuilder', 'click', () => executeSkpBuilder());
  on('btnSubmitSkp', 'click', () => ajukanActiveSkp(false));
  on('btnCancelSkp', 'click', () => ajukanActiveSkp(true));
  on('builderPreviewWrap', 'input', onBuilderEdit);
  on('builderPreviewWrap', 'change', onBuilderEdit);
  on('builderPreviewWrap', 'click', onBuilderClick);
  on('diagnosaWrap', 'click', onBuilderClick);
  // The daily tab's button (daily.js leaves it to this section).
  on('btnAiTemplates', 'click', () => generateAiTemplates());
}());
