// The action-plan tab and the quarter-clone tab. Uses the frame of core.js and the period
// controls of wizard.js.
'use strict';

// ---------------------------------------------------------------------------------------------
// Action plans (tab "renaksi")
// ---------------------------------------------------------------------------------------------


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

function clonePeriodOf(key) {
  return (state.periods || []).find((p) => p && String(p.periode) === String(key)) || null;
}

// Evidence goes to the action plans in a period that takes daily activities, else to the
// indicators.
function setCloneEvidenTarget(daily) {
  const sel = $('cloneEvidenTarget');
  if (sel) sel.value = daily ? 'renaksi' : 'indikator';
}
function syncCloneEvidenTargetDefault() {
  const dst = $('cloneDst');
  const p = dst ? clonePeriodOf(dst.value) : null;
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
    const src = ($('cloneSrc') || {}).value || '';
    const dst = ($('cloneDst') || {}).value || '';
    if (!src || !dst) return;
    if (src === dst) { toast('Sumber dan tujuan tidak boleh sama.', 'warn'); return; }
    const link = (($('cloneOverrideLink') || {}).value || '').trim();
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
        overrideEvidenName: (($('cloneOverrideName') || {}).value || '').trim(),
        defaultTrajectory: ($('cloneTrajectory') || {}).value || 'auto',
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
  const items = Array.isArray(plan.items) ? plan.items : [];
  const daily = plan.dstModeHarian === true;
  const middle = daily ? 4 : 3;
  if (!items.length) { wrap.innerHTML = '<div class="card"><p class="muted">Periode sumber belum punya RHK untuk disalin.</p></div>'; return; }
  wrap.innerHTML = items.map((item, ii) => {
    const dis = (row) => (row.skip === true ? ' disabled' : '');
    const rows = [];
    (Array.isArray(item.renaksiPlan) ? item.renaksiPlan : []).forEach((row, ri) => {
      const target = planText(row.target_renaksi) || planText(row.target);
      rows.push(`<tr ${cloneRowAttrs('renaksi', ii, ri, row)}>${cloneRowCheckbox(row)}
        <td class="col-fit col-kind"><span class="badge badge-accent">RENAKSI</span></td>
        <td class="col-main"><input type="text" class="plan-input" data-field="deskripsi" aria-label="Deskripsi rencana aksi" value="${esc(planText(row.deskripsi))}"${dis(row)}></td>
        <td class="col-fit col-target"><input type="text" class="plan-input mono plan-short" data-field="target" aria-label="Target" value="${esc(target)}"${dis(row)}></td>
        <td class="col-fit col-unit"><input type="text" class="plan-input plan-unit" data-field="satuan_renaksi" aria-label="Satuan" maxlength="25" value="${esc(planText(row.satuan_renaksi))}"${dis(row)}></td>
        ${daily ? cloneTrajectoryCell(row) : ''}
        <td class="col-fit col-status">${cloneStatusBadge(row, 'BARU')}</td></tr>`);
    });
    (Array.isArray(item.evidenPlan) ? item.evidenPlan : []).forEach((row, ri) => {
      rows.push(`<tr ${cloneRowAttrs('eviden', ii, ri, row)}>${cloneRowCheckbox(row)}
        <td class="col-fit col-kind"><span class="badge badge-gold">EVIDEN</span></td>
        <td class="col-main" colspan="${middle}"><div class="plan-pair"><input type="text" class="plan-input" data-field="eviden" aria-label="Nama bukti dukung" value="${esc(planText(row.eviden))}"${dis(row)}><input type="url" class="plan-input mono" data-field="bukti_eviden" aria-label="Link bukti dukung" value="${esc(planText(row.bukti_eviden))}"${dis(row)}></div></td>
        <td class="col-fit col-status">${cloneStatusBadge(row, 'SALIN')}</td></tr>`);
    });
    (Array.isArray(item.realisasiPlan) ? item.realisasiPlan : []).forEach((row, ri) => {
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
  const picked = (key, on) => (on ? plan.items.flatMap((it) => (Array.isArray(it && it[key]) ? it[key] : [])).filter(inScope) : []);
  const checked = (id) => { const el = $(id); return el ? el.checked : false; };
  return {
    renaksi: picked('renaksiPlan', checked('cloneChkRenaksi')),
    eviden: picked('evidenPlan', checked('cloneChkEviden')),
    realisasi: picked('realisasiPlan', checked('cloneChkRealisasi')),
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
    const dstPeriod = clonePeriodOf(plan.dstPeriode);
    const target = ($('cloneEvidenTarget') || {}).value || 'both';
    const ok = await askPreflight('Cek Sebelum Salin Triwulan', 'Pastikan ringkasan salinan ke triwulan tujuan sudah sesuai sebelum dikirim ke e-Kinerja.', [
      ['Periode Tujuan', (dstPeriod && dstPeriod.nama) || plan.dstPeriode],
      ['Rencana Kerja Baru', `${rows.renaksi.length} item`],
      ['Bukti Dukung', `${rows.eviden.length} link`],
      ['Target Bukti', target],
    ], warnings, 'Kirim Salinan Sekarang');
    if (!ok || state.clonePlan !== plan) return;
    const checked = (id) => { const el = $(id); return el ? el.checked : false; };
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
          cloneRenaksi: checked('cloneChkRenaksi'),
          cloneEviden: checked('cloneChkEviden'),
          cloneRealisasi: checked('cloneChkRealisasi'),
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
      (Array.isArray(item && item.renaksiPlan) ? item.renaksiPlan : []).forEach((row, ri) => {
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
