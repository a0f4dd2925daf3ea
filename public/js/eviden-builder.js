// The evidence and realisation tab with its pull dialog, and the SKP builder tab. Uses the frame
// of core.js and the period controls of wizard.js.
'use strict';

// ---------------------------------------------------------------------------------------------
// Evidence and realisation (tab "eviden") and the pull dialog
// ---------------------------------------------------------------------------------------------


// ---------------------------------------------------------------------------------------------
// SKP builder (tab "skp2027")
// ---------------------------------------------------------------------------------------------

// Uses the planner helpers of the quarter-clone section (clone-renaksi.js): the time-outs
// PLANNER_*_MS, plannerRunOnce, tickBusyButton, plannerContext, planText and enableWhilePlan.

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
    const srcSkpId = ($('builderSrcSkp') || {}).value || '';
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
  const inds = Array.isArray(r.indikators) ? r.indikators : [];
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
  const inds = Array.isArray(nr.indikators) ? nr.indikators : [];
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
    const referenceText = (($('builderRefText') || {}).value || '').trim();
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
          note: (($('builderAiNote') || {}).value || '').trim(),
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
    const submit = !!($('builderAjukan') || {}).checked;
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
// template boxes of the period's action plans, then stored with the boxes.
function generateAiTemplates() {
  return plannerRunOnce('dailyAiTemplates', 'btnAiTemplates', 'Membuat variasi...', async () => {
    const renaksis = Array.isArray(state.dailyRenaksis) ? state.dailyRenaksis : [];
    if (!renaksis.length) { toast('Belum ada Rencana Aksi di periode ini.', 'warn'); return; }
    toast('Membuat variasi kalimat kegiatan...', 'info');
    const stopTick = tickBusyButton('btnAiTemplates', 'Membuat variasi...');
    try {
      const res = await api('/api/ai/generate-templates', { method: 'POST', silent: true, timeoutMs: PLANNER_AI_MS, body: { renaksis, count: 8 } });
      const templates = res.templates && typeof res.templates === 'object' && !Array.isArray(res.templates) ? res.templates : {};
      Object.keys(templates).forEach((id) => {
        const lines = templates[id];
        const box = document.getElementById(`tpl_${id}`);
        if (!Array.isArray(lines) || !box || box.tagName !== 'TEXTAREA') return;
        box.value = lines.map(planText).filter((t) => t !== '').join('\n');
      });
      await callIfDefined('saveTemplates');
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
  // The daily tab's button; that tab binds nothing to it itself.
  on('btnAiTemplates', 'click', () => generateAiTemplates());
}());
