// The home, wizard and overview views; the period banners, the add-period dialog, the
// teacher-platform sync and the drive-link bank; the print and export controls.
// Uses the frame of core.js (state, api, toast, the dialogs, esc, the SKP helpers).
//
// Every text that came from e-Kinerja, the account or the user reaches markup through esc() or
// textContent, and stands in a <bdi> where other content follows it, so a right-to-left name
// cannot reorder the badges beside it. Period keys and option ids go into data attributes; the
// buttons name their function in data-action (run by the frame's one listener).
'use strict';

/* ---------------------------------------------------------------- shared ----- */

// The quarters every SKP is expected to have, as e-Kinerja names them.
const EXPECTED_QUARTERS = ['JANUARI-MARET', 'APRIL-JUNI', 'JULI-SEPTEMBER', 'OKTOBER-DESEMBER'];
const SHORT_PERIOD_NAMES = [
  ['JANUARI-MARET', 'Q1 · Jan–Mar'],
  ['APRIL-JUNI', 'Q2 · Apr–Jun'],
  ['JULI-SEPTEMBER', 'Q3 · Jul–Sep'],
  ['OKTOBER-DESEMBER', 'Q4 · Okt–Des'],
  ['JANUARI-DESEMBER', 'Final · Setahun'],
];
// The clone tab's destination select (its own view's markup).
const CLONE_TARGET_SELECT = 'cloneDst';

const num = (v) => Number(v) || 0;
const statsOf = (p) => (p && p.stats) || {};
const periodName = (p) => String((p && (p.nama || p.periode)) || '');
const takesDaily = (p) => isOne(p && p.is_kinerja_harian);
const nonFinalPeriods = () => (state.periods || []).filter((p) => p && !isFinalPeriod(p));
const finalPeriod = () => (state.periods || []).find((p) => isFinalPeriod(p)) || null;
const bdi = (text) => `<bdi>${esc(text)}</bdi>`;
const toneClass = (tone) => (tone === 'wait' ? 'accent' : tone || 'accent');

function shortPeriodName(name) {
  const upper = String(name || '').toUpperCase();
  const hit = SHORT_PERIOD_NAMES.find(([pair]) => upper.includes(pair));
  return hit ? hit[1] : String(name || '');
}

// Steps 2 to 4 of a period (step 1 is the account): the home panel counts a final period's
// action plans and daily activities as done, the wizard does not.
function stepFlags(p, onHome) {
  const s = statsOf(p);
  const final = isFinalPeriod(p);
  const daily = takesDaily(p);
  const step1 = onHome ? true : !!state.profil;
  const step2 = num(s.renaksiCount) > 0 || (onHome && final);
  const step3Skipped = !daily || (onHome && final);
  const step3 = step3Skipped || num(s.dailyCount) > 0;
  const step4 = num(s.evidenCount) > 0 && (daily ? num(s.realisasiCount) > 0 || num(s.dailyCount) > 0 : num(s.realisasiCount) > 0);
  const done = [step1, step2, step3, step4].filter(Boolean).length;
  return { step1, step2, step3, step3Skipped, step4, done };
}

function firstWordCapitalised(name) {
  const word = String(name || '').trim().split(/\s+/)[0] || '';
  return word ? word.charAt(0).toUpperCase() + word.slice(1).toLowerCase() : '';
}

function kpiCell(label, valueHtml, subHtml, valueClass = '') {
  return `<div class="kpi"><div class="kpi-label">${esc(label)}</div><div class="kpi-value ${valueClass}">${valueHtml}</div><div class="kpi-sub">${subHtml}</div></div>`;
}

/* ---------------------------------------------------------------- loader ----- */

// Everything drawn from the summary; without an SKP from nothing, so that no banner, card or
// period of the SKP shown before (another account's) stays on screen.
function redrawFromSummary() {
  renderPmmBanner();
  renderMissingPeriodsBanner();
  renderDriveLinksBank();
  populatePeriodeSelects();
  renderBeranda();
  renderWizard();
  renderOverview();
}

async function loadOverview() {
  if (!state.skpId) {
    state.periods = [];
    state.skpMeta = null;
    redrawFromSummary();
    const wc = $('wizardContent');
    if (wc) wc.innerHTML = `<p class="muted">${esc(`Belum ada SKP pada akun ini. Silakan buat lewat menu SKP Tahunan atau pastikan akun sudah memiliki SKP di ${ekinerjaHost()}.`)}</p>`;
    return;
  }
  state.overviewReqId = (state.overviewReqId || 0) + 1;
  const reqId = state.overviewReqId;
  try {
    const res = await api(`/api/summary?skpId=${encodeURIComponent(state.skpId)}`, { timeoutMs: summaryTimeoutMs((state.periods || []).length) });
    // A newer load (an account or SKP switch) started meanwhile: only the newest draws.
    if (reqId !== state.overviewReqId) return;
    state.periods = Array.isArray(res.periods) ? res.periods.filter((p) => p && typeof p === 'object') : [];
    state.skpMeta = res.skpMeta && typeof res.skpMeta === 'object' ? res.skpMeta : null;
    if (res.profil) { state.profil = res.profil; renderUserBadge(); }
    redrawFromSummary();
  } catch (e) {
    if (reqId === state.overviewReqId) toast(e.message, 'err');
  }
}

/* ---------------------------------------------------------------- pills ------ */

function periodPillsHtml() {
  return (state.periods || []).map((p) => {
    const meta = getRatingMeta(p);
    const key = periodKey(p);
    const active = key === String(state.periode);
    return `<button type="button" class="period-pill${active ? ' is-active' : ''}" aria-pressed="${active}" data-action="selectPeriodPill" data-arg="${esc(key)}">`
      + `<span class="pill-dot tone-${toneClass(meta.tone)}" aria-hidden="true"></span>`
      + `<span class="pill-name">${bdi(shortPeriodName(p.nama || key))}</span>`
      + `<span class="pill-rating">${esc(meta.short)}</span></button>`;
  }).join('');
}

function renderPeriodPills() {
  const html = periodPillsHtml();
  ['periodPillStripHome', 'periodPillStripWizard'].forEach((id) => { const el = $(id); if (el) el.innerHTML = html; });
}

function selectPeriodPill(key) {
  state.periode = String(key === null || key === undefined ? '' : key);
  state.openWizardStep = null;
  const sel = $('globalPeriode');
  if (sel) sel.value = state.periode;
  const onWizard = state.activeTab === 'wizard';
  if (onWizard) {
    const p = findPeriod(state.periode);
    if (isFinalPeriod(p)) state.wizardMode = 'final';
    else if (p && state.wizardMode === 'final') state.wizardMode = 'triwulan';
  }
  syncDailyDateInputs();
  renderBeranda();
  renderPeriodPills();
  // The wizard and the overview are drawn for the new period even while hidden, so that going
  // to them never shows the old one until the reload answers.
  renderWizard();
  renderOverview();
  if (!onWizard && state.activeTab !== 'beranda') refreshCurrent();
}

/* ---------------------------------------------------------------- home ------- */

function renderBeranda() {
  const name = state.profil && state.profil.nama;
  const meta = state.skpMeta || {};
  const greet = $('heroGreeting'), eyebrow = $('heroEyebrowText');
  if (name && greet) greet.innerHTML = `Halo, ${bdi(firstWordCapitalised(name))}.`;
  if (name && eyebrow) {
    const year = meta.tahun === null || meta.tahun === undefined ? '' : meta.tahun;
    eyebrow.innerHTML = `${bdi(meta.jabatan || 'ASN')} · SKP ${esc(year)} (${esc(getSkpStatusMeta(meta.status).label)})`;
  }
  renderSkpApprovalCard();
  renderPeriodPills();

  const p = findPeriod(state.periode) || getActivePeriod();
  const strip = $('homeKpiStrip');
  if (!strip) return;
  if (!p) {
    // An SKP without periods: nothing of another SKP's period stays on screen.
    strip.innerHTML = '';
    const section = $('homeRatingSection');
    if (section) section.classList.add('hidden');
    return;
  }
  const rating = getRatingMeta(p);
  updateMascotVisual(rating);
  renderRatingSection(p);

  const f = stepFlags(p, true);
  const allDone = f.done === 4;
  const pname = periodName(p);
  const lead = $('heroLead');
  if (lead) {
    lead.innerHTML = rating.rated
      ? `Periode ${bdi(pname)} sudah dinilai "${esc(rating.label)}" oleh atasan. Tinggal cetak atau simpan arsip dokumennya.`
      : allDone
        ? `Mantap! Data ${bdi(pname)} sudah lengkap dan siap dicetak sambil menunggu penilaian atasan.`
        : `Yuk bereskan periode ${bdi(pname)}. Tinggal ${4 - f.done} langkah lagi sampai siap cetak.`;
  }
  const badge = $('actBadgeContinue');
  if (badge) {
    badge.textContent = rating.rated ? rating.label : allDone ? 'Siap Cetak' : `${f.done}/4 Selesai`;
    badge.className = `badge ${rating.rated ? (rating.tone === 'gold' ? 'badge-gold' : 'badge-ok') : allDone ? 'badge-ok' : 'badge-accent'}`;
  }
  const desc = $('actDescContinue');
  if (desc) {
    desc.innerHTML = rating.rated
      ? `Periode ${bdi(pname)} sudah dinilai atasan — tidak perlu diubah lagi, langsung cetak atau unduh PDF.`
      : allDone
        ? `Semua data ${bdi(pname)} sudah terisi. Klik untuk memeriksa atau langsung cetak dokumen resmi.`
        : `Lanjutkan pengisian ${bdi(pname)} satu langkah per layar — rapi dan tidak bikin bingung.`;
  }

  const s = statsOf(p);
  const daily = takesDaily(p);
  strip.innerHTML = [
    kpiCell('Periode Dipilih', bdi(shortPeriodName(p.nama || periodKey(p))),
      esc(isFinalPeriod(p) ? 'Rekap setahun' : daily ? 'Pakai kegiatan harian' : 'Tanpa kegiatan harian')),
    kpiCell('Status Penilaian', esc(rating.label),
      rating.rated ? esc(`Dinilai ${fmtTanggalIndo(p.waktu_dinilai)}`) : esc(`${f.done} / 4 langkah siap`), `tone-${toneClass(rating.tone)}`),
    kpiCell('Batas Waktu', esc(p.deadline || '-'), esc(fmtDaysLeft(p.deadline))),
    kpiCell('Data Terisi', esc(daily ? `${num(s.dailyCount)} Baris` : `${num(s.renaksiCount)} Target`),
      esc(`${num(s.evidenCount)} bukti dukung · ${num(s.realisasiCount)}/${num(s.indikatorCount)} realisasi`)),
  ].join('');
}

function renderRatingSection(p) {
  const section = $('homeRatingSection');
  if (!section || !p) return;
  section.classList.remove('hidden');
  const rating = getRatingMeta(p);
  const key = periodKey(p);
  const heading = $('homeRatingHeading');
  if (heading) heading.innerHTML = `Predikat ${bdi(shortPeriodName(p.nama || key))}`;
  const lock = $('homeRatingLockBadge');
  if (lock) {
    const [text, cls] = rating.rated ? ['Sudah Dinilai Atasan (Terkunci)', 'badge-ok']
      : rating.label === 'Menunggu Dinilai' ? ['Menunggu Dinilai Atasan', 'badge-accent'] : ['Perlu Dilengkapi', 'badge-warn'];
    lock.textContent = text;
    lock.className = `badge ${cls}`;
  }
  const layout = $('homeRatingLayout');
  if (layout) {
    const when = p.waktu_dinilai ? `Dinilai ${fmtTanggalIndo(p.waktu_dinilai)}` : `Batas: ${p.deadline || '-'}`;
    layout.innerHTML = `<div class="rating-layout">
      <div class="rating-main">
        <div class="muted">${bdi(periodName(p))} · Predikat Akhir</div>
        <div class="rating-label tone-${toneClass(rating.tone)}">${esc(rating.label)}</div>
        <div class="row">
          <button type="button" class="btn btn-sm btn-primary" data-action="printEvaluasiHtml" data-arg="${esc(key)}">Cetak Evaluasi</button>
          <button type="button" class="btn btn-sm" data-action="downloadPenilaianPdf" data-arg="${esc(key)}">Unduh PDF</button>
        </div>
      </div>
      <div class="rating-facts">
        <div class="kv-cell"><div class="k">Hasil Kerja</div><div class="v">${esc(fmtEkspektasi(p.hasil_kerja))}</div></div>
        <div class="kv-cell"><div class="k">Perilaku Kerja</div><div class="v">${esc(fmtEkspektasi(p.perilaku_kerja))}</div></div>
        <div class="kv-cell"><div class="k">${bdi(p.pegawai_atasan_nama || 'Atasan Penilai')}</div><div class="v">${bdi(p.pegawai_atasan_jabatan || '-')}</div></div>
      </div>
      <div class="rating-when muted">${esc(when)}</div>
    </div>${renderQuadrantHtml(p)}`;
  }
  const qstrip = $('homeQStrip');
  if (qstrip) {
    qstrip.innerHTML = (state.periods || []).map((q) => {
      const m = getRatingMeta(q);
      const qkey = periodKey(q);
      const selected = qkey === key;
      return `<div class="q-card${selected ? ' is-selected' : ''}" data-action="selectPeriodPill" data-arg="${esc(qkey)}">
        <button type="button" class="q-card-pick" data-action="selectPeriodPill" data-arg="${esc(qkey)}" aria-pressed="${selected}">${bdi(shortPeriodName(q.nama || qkey))}</button>
        <div class="q-card-rating tone-${toneClass(m.tone)}">${esc(m.label)}</div>
        <div class="row"><button type="button" class="btn btn-sm" data-action="printEvaluasiHtml" data-arg="${esc(qkey)}">Cetak</button><button type="button" class="btn btn-sm" data-action="downloadPenilaianPdf" data-arg="${esc(qkey)}">PDF</button></div>
      </div>`;
    }).join('');
  }
}

// Rows from the top: work result above, as expected, below expectation; columns from the left:
// behaviour below, as expected, above.
const QUADRANT = {
  2: [['Kurang / Misconduct', 'err'], ['Baik', 'ok'], ['Sangat Baik', 'gold']],
  1: [['Kurang / Misconduct', 'err'], ['Baik', 'ok'], ['Baik', 'ok']],
  0: [['Sangat Kurang', 'err'], ['Butuh Perbaikan', 'warn'], ['Butuh Perbaikan', 'warn']],
};

function renderQuadrantHtml(p) {
  const hk = normalizeEkspektasi(p && p.hasil_kerja);
  const pk = normalizeEkspektasi(p && p.perilaku_kerja);
  const known = hk !== undefined && pk !== undefined;
  const cells = [2, 1, 0].map((row) => QUADRANT[row].map(([label, tone], col) => {
    const here = known && row === hk && col === pk;
    return `<div class="quad-cell${here ? ` is-here tone-bg-${tone}` : ''}"${here ? ' aria-current="true"' : ''}>${esc(label)}</div>`;
  }).join('')).join('');
  return `<div class="quadrant">
    <div class="quadrant-head"><strong>Kuadran Kinerja (PermenPANRB 6/2022)</strong><span class="badge ${known ? 'badge-accent' : ''}">${known ? 'Posisi Anda' : 'Menunggu'}</span></div>
    <div class="quadrant-body"><div class="quad-axis-y">Hasil Kerja ↑</div><div class="quad-grid">${cells}</div><div class="quad-axis-x">Perilaku Kerja →</div></div>
  </div>`;
}

function openQuickPrintFromHome() {
  // The print step is the fifth of a quarter and the fourth of the year-end recap.
  state.openWizardStep = state.wizardMode === 'final' ? 4 : 5;
  switchTab('wizard');
}
function openCloneFriendly() { switchTab('clone'); }
function goWizardStepAuto() {
  state.openWizardStep = null;
  switchTab('wizard');
}

function jumpToTab(key, tab) {
  state.periode = String(key === null || key === undefined ? '' : key);
  const sel = $('globalPeriode');
  if (sel) sel.value = state.periode;
  syncDailyDateInputs();
  switchTab(tab);
}

function jumpCloneTo(key) {
  jumpToTab(key, 'clone');
  setTimeout(() => {
    const dst = $(CLONE_TARGET_SELECT);
    if (dst) dst.value = String(key);
    callIfDefined('previewClone');
  }, 50);
}

/* ---------------------------------------------------------------- wizard ----- */

function markWizardModeButtons() {
  [['wizBtnTriwulan', 'triwulan'], ['wizBtnFinal', 'final']].forEach(([id, mode]) => {
    const b = $(id);
    if (!b) return;
    const on = state.wizardMode === mode;
    b.classList.toggle('is-active', on);
    b.setAttribute('aria-pressed', String(on));
  });
}

function setWizardMode(mode) {
  state.wizardMode = mode === 'final' ? 'final' : 'triwulan';
  state.openWizardStep = null;
  markWizardModeButtons();
  renderWizard();
}

function toggleWizardStep(n) {
  const step = Number(n);
  state.openWizardStep = state.openWizardStep === step ? null : step;
  renderWizard();
}

// One accordion step: a header button that opens or closes it, and its body when open.
function wizardStepHtml(n, { title, line, badge, badgeCls, done, skipped, body }) {
  const open = state.openWizardStep === n;
  const mark = skipped ? '–' : done ? '✓' : String(n);
  return `<div class="wiz-step${open ? ' is-open' : ''}${done ? ' is-done' : ''}${skipped ? ' is-skipped' : ''}">
    <button type="button" class="wiz-step-head" aria-expanded="${open}" data-action="toggleWizardStep" data-arg="${n}">
      <span class="wiz-step-num" aria-hidden="true">${mark}</span>
      <span class="wiz-step-text"><span class="wiz-step-title">${title}</span><span class="wiz-step-line">${line}</span></span>
      <span class="badge ${badgeCls}">${esc(badge)}</span>
      <span class="wiz-chevron" aria-hidden="true">${open ? '▴' : '▾'}</span>
    </button>
    ${open ? `<div class="wiz-step-body">${body}</div>` : ''}
  </div>`;
}

// A button of the delegated listener: its arguments reach the function as texts, so a flag is
// passed by being there or not ("false" would be a true value).
const actionBtn = (label, action, args = [], cls = 'btn') => {
  const a = args.length > 0 ? ` data-arg="${esc(args[0])}"` : '';
  const b = args.length > 1 ? ` data-arg2="${esc(args[1])}"` : '';
  return `<button type="button" class="${cls}" data-action="${action}"${a}${b}>${esc(label)}</button>`;
};

function webBknLink() {
  const href = safeHref(`${ekinerjaOrigin()}/skp/${encodeURIComponent(state.skpId || '')}/penilaian`);
  return `<a class="btn btn-ghost" href="${esc(href)}" target="_blank" rel="noopener noreferrer">Buka di Web BKN ↗</a>`;
}

// The signature date and place of the print step, with its quick date choices.
function printBlockHtml(finalMode, place) {
  return `<div class="print-block">
    <div class="print-fields">
      <div><label for="wizPrintDate">Tanggal Tanda Tangan</label>
        <input type="date" id="wizPrintDate" value="${esc(state.wizPrintDateVal || '')}">
        <div class="row quick-dates">
          ${actionBtn('Kalender', 'openDatePicker', ['wizPrintDate'], 'btn btn-sm')}
          ${actionBtn(finalMode ? 'Akhir Tahun' : 'Akhir TW', 'setWizardPrintDate', ['end'], 'btn btn-sm')}
          ${actionBtn('Hari Kerja Terakhir', 'setWizardPrintDate', ['workday'], 'btn btn-sm')}
          ${actionBtn('Hari Ini', 'setWizardPrintDate', ['today'], 'btn btn-sm')}
        </div></div>
      <div><label for="wizPrintCity">Kota / Lokasi</label>
        <input type="text" id="wizPrintCity" placeholder="mis. Bandung / Jakarta" value="${esc(place)}"></div>
    </div>`;
}

function renderWizard() {
  markWizardModeButtons();
  const wc = $('wizardContent');
  if (!wc) return;
  const periods = state.periods || [];
  if (!periods.length) { wc.innerHTML = '<p class="muted">Menunggu data SKP dari e-Kinerja...</p>'; return; }
  const c = getActivePeriod();
  const f = finalPeriod();
  const finalMode = state.wizardMode === 'final';
  const target = finalMode ? (f || c) : c;
  const key = `${state.wizardMode}:${periodKey(target)}`;
  if (!(state.wizPrintDateKey === key && state.wizPrintDateVal)) state.wizPrintDateVal = getQuarterEndDate(target);
  state.wizPrintDateKey = key;
  const cityInput = $('wizPrintCity');
  const place = (cityInput && cityInput.value) || (state.settings && state.settings.defaultLokasi) || '';

  wc.innerHTML = finalMode ? yearEndWizardHtml(f, place) : quarterWizardHtml(c, place);
  const dateInput = $('wizPrintDate');
  if (dateInput) dateInput.addEventListener('change', () => { state.wizPrintDateVal = dateInput.value; });
}

function quarterWizardHtml(c, place) {
  const fl = stepFlags(c, false);
  if (state.openWizardStep === null || state.openWizardStep === undefined) {
    const firstOpen = [fl.step1, fl.step2, fl.step3, fl.step4].findIndex((d) => !d);
    state.openWizardStep = firstOpen < 0 ? 5 : firstOpen + 1;
  }
  const s = statsOf(c);
  const daily = takesDaily(c);
  const key = periodKey(c);
  const name = periodName(c);
  const rating = getRatingMeta(c);
  const kpis = `<div class="kpi-strip">${[
    kpiCell('Periode', bdi(name), esc(daily ? 'Periode harian' : 'Periode biasa')),
    kpiCell('Kemajuan', esc(`${fl.done} / 4 Langkah`), esc(fl.done === 4 ? 'Siap dicetak' : 'Ikuti langkah yang terbuka'), fl.done === 4 ? 'tone-ok' : ''),
    kpiCell('Data Terisi', esc(`${num(s.renaksiCount)} Target · ${num(s.evidenCount)} Bukti`),
      esc(daily ? `${num(s.dailyCount)} kegiatan (${num(s.dailyDays)} hari)` : `${num(s.realisasiCount)}/${num(s.indikatorCount)} realisasi`)),
    kpiCell('Batas Waktu', esc(c.deadline || '-'), esc(fmtDaysLeft(c.deadline))),
  ].join('')}</div>`;
  const state3 = (done, skipped) => (skipped ? ['Tidak Perlu', ''] : done ? ['Selesai', 'badge-ok'] : ['Belum', 'badge-warn']);
  const next2 = fl.step3Skipped ? 4 : 3;
  const profileName = state.profil && state.profil.nama;
  const steps = [
    wizardStepHtml(1, {
      title: 'Cek Akun &amp; Jenis Periode',
      line: profileName ? bdi(profileName) : 'Profil belum dimuat',
      badge: fl.step1 ? 'Selesai' : 'Belum', badgeCls: fl.step1 ? 'badge-ok' : 'badge-warn', done: fl.step1,
      body: `<p>Akun: <strong>${bdi(profileName || '-')}</strong></p>
        <p>${esc(daily ? 'Mode Harian (wajib kegiatan harian + link Google Drive)' : 'Mode Biasa (cukup rencana kerja, link bukti, dan realisasi)')}</p>
        <div class="row">${actionBtn('Buka Pengaturan Akun', 'switchTab', ['settings'])}${actionBtn('Lanjut ke Langkah 2 →', 'toggleWizardStep', ['2'], 'btn btn-primary')}</div>`,
    }),
    wizardStepHtml(2, {
      title: 'Isi Rencana Kerja',
      line: esc(fl.step2 ? `${num(s.renaksiCount)} rencana kerja terisi` : 'Belum ada rencana kerja'),
      badge: state3(fl.step2)[0], badgeCls: state3(fl.step2)[1], done: fl.step2,
      body: `<p>${fl.step2 ? `<strong>${esc(num(s.renaksiCount))}</strong> rencana kerja Terisi.` : 'Belum ada rencana kerja — tarik dari triwulan lalu agar cepat.'}</p>
        <div class="row">${actionBtn('Salin dari Triwulan Lalu', 'jumpCloneTo', [key], 'btn btn-primary')}${actionBtn('Tambah / Edit Manual', 'jumpToTab', [key, 'renaksi'])}${actionBtn('Lanjut Langkah Berikutnya →', 'toggleWizardStep', [String(next2)])}</div>`,
    }),
    wizardStepHtml(3, {
      title: fl.step3Skipped ? 'Isi Kegiatan Harian (Dilewati Otomatis)' : 'Isi Kegiatan Harian',
      line: esc(fl.step3Skipped ? 'Periode ini tidak memakai kegiatan harian' : `${num(s.dailyCount)} kegiatan · ${num(s.dailyDays)} hari`),
      badge: state3(fl.step3, fl.step3Skipped)[0], badgeCls: state3(fl.step3, fl.step3Skipped)[1], done: fl.step3 && !fl.step3Skipped, skipped: fl.step3Skipped,
      body: fl.step3Skipped
        ? `<p>Periode ini tidak memakai kegiatan harian — langkah ini dilewati otomatis.</p><div class="row">${actionBtn('Lanjut ke Langkah 4 →', 'toggleWizardStep', ['4'], 'btn btn-primary')}</div>`
        : `<p><strong>${esc(num(s.dailyCount))}</strong> kegiatan harian di <strong>${esc(num(s.dailyDays))}</strong> hari.</p>
          <div class="row">${actionBtn('Buka Pengisian Kegiatan Harian', 'jumpToTab', [key, 'daily'], 'btn btn-primary')}${actionBtn('Lanjut ke Langkah 4 →', 'toggleWizardStep', ['4'])}</div>`,
    }),
    wizardStepHtml(4, {
      title: 'Bukti Dukung &amp; Realisasi',
      line: esc(`${num(s.evidenCount)} bukti · ${num(s.realisasiCount)}/${num(s.indikatorCount)} realisasi`),
      badge: state3(fl.step4)[0], badgeCls: state3(fl.step4)[1], done: fl.step4,
      body: `<p><strong>${esc(num(s.evidenCount))}</strong> bukti dukung · <strong>${esc(num(s.realisasiCount))}/${esc(num(s.indikatorCount))}</strong> realisasi terisi.</p>
        <div class="row">${actionBtn('Buka Bukti Dukung & Realisasi', 'jumpToTab', [key, 'eviden'], 'btn btn-primary')}${actionBtn('Atur Link Bawaan →', 'jumpToBuktiSetting')}${daily ? actionBtn('Hitung Ulang Otomatis', 'recalcAllRenaksi') : ''}</div>
        <div class="row">${actionBtn('← Sebelumnya', 'toggleWizardStep', [fl.step3Skipped ? '2' : '3'], 'btn btn-ghost')}${actionBtn('Lanjut ke Langkah 5 →', 'toggleWizardStep', ['5'])}</div>`,
    }),
    // The print button's verb and period name stand in one span: a button lays out its children
    // as columns, which on a phone wrapped "Cetak Evaluasi" and the name side by side.
    wizardStepHtml(5, {
      title: 'Cetak &amp; Unduh Dokumen Resmi',
      line: esc(rating.rated ? `Dinilai: ${rating.label}` : 'Tanggal, kota, lalu cetak'),
      badge: fl.done === 4 ? 'Siap' : 'Cek Dulu', badgeCls: fl.done === 4 ? 'badge-ok' : 'badge-accent', done: fl.done === 4,
      body: `<ul class="checklist">
          <li class="${fl.step2 ? 'ok' : 'no'}">${esc(fl.step2 ? `✓ ${num(s.renaksiCount)} Rencana Kerja` : '✗ Rencana Kerja belum ada')}</li>
          <li class="${fl.step3 ? 'ok' : 'no'}">${esc(fl.step3Skipped ? '– Kegiatan Harian tidak wajib' : fl.step3 ? `✓ ${num(s.dailyCount)} Baris Kegiatan Harian` : '✗ Kegiatan Harian belum ada')}</li>
          <li class="${num(s.evidenCount) > 0 ? 'ok' : 'no'}">${esc(num(s.evidenCount) > 0 ? `✓ ${num(s.evidenCount)} Link Bukti Dukung` : '✗ Link Bukti Dukung belum ada')}</li>
          <li class="${rating.rated ? 'ok' : 'wait'}">${esc(rating.rated ? `✓ Dinilai: ${rating.label}` : '⏳ Menunggu dinilai atasan')}</li>
        </ul>
        ${printBlockHtml(false, place)}
        <div class="row print-actions">
          <button type="button" class="btn btn-primary" data-action="printEvaluasiHtml" data-arg="${esc(key)}"><span>Cetak Evaluasi ${bdi(name)}</span></button>
          ${actionBtn('Unduh PDF Resmi', 'downloadPenilaianPdf', [key])}
          ${actionBtn('Cetak SKP Tahunan', 'printSkpHtml')}
          ${actionBtn('Unduh Excel/CSV', 'exportSkpCsv')}
          ${webBknLink()}
        </div></div>`,
    }),
  ];
  return `${kpis}<div class="stepper-list">${steps.join('')}</div>`;
}

function yearEndWizardHtml(f, place) {
  const quarters = nonFinalPeriods();
  const total = quarters.length;
  const isReady = (p) => num(statsOf(p).renaksiCount) > 0 && num(statsOf(p).evidenCount) > 0;
  const ready = quarters.filter(isReady).length;
  const rated = quarters.filter((p) => String(p.hasil_akhir || '').trim()).length;
  const fs = statsOf(f);
  const skpMeta = state.skpMeta || {};
  const status = getSkpStatusMeta(skpMeta.status);
  const fDone = num(fs.evidenCount) > 0 && num(fs.realisasiCount) > 0;
  const quartersDone = total > 0 && ready === total;
  if (state.openWizardStep === null || state.openWizardStep === undefined) {
    state.openWizardStep = !status.approved ? 1 : ready < total ? 2 : !fDone ? 3 : 4;
  }
  const fKey = f ? periodKey(f) : '';
  const kpis = `<div class="kpi-strip">${[
    kpiCell('SKP Tahunan', esc(`Tahun ${skpMeta.tahun === null || skpMeta.tahun === undefined ? '' : skpMeta.tahun}`), esc(`${num(skpMeta.rhkCount)} target · ${status.label}`)),
    kpiCell('Triwulan Beres', esc(`${ready}/${total}`), esc(`Dinilai atasan: ${rated}/${total}`), quartersDone ? 'tone-ok' : ''),
    kpiCell('Rekap Akhir', esc(`${num(fs.evidenCount)} Bukti · ${num(fs.realisasiCount)}/${num(fs.indikatorCount)} Realisasi`), f ? bdi(periodName(f)) : esc('JANUARI-DESEMBER')),
    kpiCell('Batas Akhir', esc((f && f.deadline) || '-'), esc(fmtDaysLeft(f && f.deadline))),
  ].join('')}</div>`;
  const quarterBadges = quarters.map((p) => {
    const s = statsOf(p);
    const counts = `${num(s.renaksiCount)} renaksi · ${num(s.evidenCount)} bukti${takesDaily(p) ? ` · ${num(s.dailyCount)} harian` : ''}`;
    return `<span class="badge ${isReady(p) ? 'badge-ok' : 'badge-warn'}"><span>${bdi(periodName(p))}: ${esc(counts)}</span></span>`;
  }).join(' ');
  const steps = [
    wizardStepHtml(1, {
      title: 'Status Persetujuan SKP',
      line: esc(status.label),
      badge: status.approved ? 'Disetujui' : 'Belum', badgeCls: status.approved ? 'badge-ok' : 'badge-warn', done: status.approved,
      body: `<p>${esc(status.desc || status.label)}</p>
        <div class="row">${status.canSubmit ? actionBtn('Ajukan Sekarang', 'ajukanActiveSkp', [], 'btn btn-primary') : ''}${status.canCancel ? actionBtn('Batalkan Pengajuan', 'ajukanActiveSkp', ['batal']) : ''}${actionBtn('Buka SKP Tahunan', 'switchTab', ['skp2027'])}</div>`,
    }),
    wizardStepHtml(2, {
      title: 'Cek 4 Triwulan (Q1–Q4)',
      line: esc(`${ready}/${total} triwulan lengkap`),
      badge: quartersDone ? 'Selesai' : 'Belum', badgeCls: quartersDone ? 'badge-ok' : 'badge-warn', done: quartersDone,
      body: `<div class="badge-wrap">${quarterBadges || '<span class="muted">Belum ada triwulan.</span>'}</div>`,
    }),
    wizardStepHtml(3, {
      title: 'Bukti Dukung &amp; Realisasi Akhir Tahun',
      line: esc(`${num(fs.evidenCount)} bukti · ${num(fs.realisasiCount)}/${num(fs.indikatorCount)} realisasi`),
      badge: fDone ? 'Selesai' : 'Belum', badgeCls: fDone ? 'badge-ok' : 'badge-warn', done: fDone,
      body: `<p><strong>${esc(num(fs.evidenCount))}</strong> bukti dukung · <strong>${esc(num(fs.realisasiCount))}/${esc(num(fs.indikatorCount))}</strong> realisasi · Batas: ${esc((f && f.deadline) || '-')} (${esc(fmtDaysLeft(f && f.deadline))})</p>
        <div class="row">${f ? actionBtn('Isi Bukti & Realisasi Akhir', 'jumpToTab', [fKey, 'eviden'], 'btn btn-primary') : ''}</div>`,
    }),
    wizardStepHtml(4, {
      title: 'Cetak &amp; Simpan Arsip Tahunan',
      line: esc('Tanggal, kota, lalu cetak dan simpan'),
      badge: quartersDone && fDone ? 'Siap' : 'Cek Dulu', badgeCls: quartersDone && fDone ? 'badge-ok' : 'badge-accent', done: quartersDone && fDone,
      body: `${printBlockHtml(true, place)}
        <div class="row print-actions">
          ${actionBtn('Cetak SKP Tahunan', 'printSkpHtml', [], 'btn btn-primary')}
          ${f ? actionBtn('Cetak Evaluasi Akhir', 'printEvaluasiHtml', [fKey]) : ''}
          ${f ? actionBtn('Unduh PDF Akhir', 'downloadPenilaianPdf', [fKey]) : ''}
          ${actionBtn('Simpan Cadangan File', 'createSnapshot')}
          ${webBknLink()}
        </div></div>`,
    }),
  ];
  return `${kpis}<div class="stepper-list">${steps.join('')}</div>`;
}

/* ---------------------------------------------------------------- overview --- */

function renderOverview() {
  const stats = $('overviewStats'), cards = $('periodCards');
  const quarters = nonFinalPeriods();
  const total = quarters.length;
  if (stats) {
    const rated = quarters.filter((p) => String(p.hasil_akhir || '').trim()).length;
    const empty = quarters.filter((p) => num(statsOf(p).renaksiCount) === 0).length;
    const chosen = findPeriod(state.periode);
    const last = quarters[quarters.length - 1];
    const deadline = (chosen && chosen.deadline) || (last && last.deadline) || null;
    stats.innerHTML = [
      kpiCell('Total Triwulan', esc(total), ''),
      kpiCell('Sudah Dinilai', esc(`${rated}/${total}`), ''),
      kpiCell('Belum Diisi', esc(empty), '', empty > 0 ? 'tone-warn' : ''),
      kpiCell('Deadline Periode Aktif', esc(deadline || '-'), esc(fmtDaysLeft(deadline))),
    ].join('');
  }
  if (!cards) return;
  cards.innerHTML = (state.periods || []).map((p) => {
    const s = statsOf(p);
    const key = periodKey(p);
    const final = isFinalPeriod(p);
    const daily = takesDaily(p);
    const result = String(p.hasil_akhir || '').trim();
    const empty = !final && num(s.renaksiCount) === 0;
    const status = result ? [`DINILAI: ${result.toUpperCase()}`, 'badge-ok'] : empty ? ['BELUM DIISI', 'badge-warn'] : ['PROSES', 'badge-accent'];
    const figures = [['RHK', s.rhkCount], ['Renaksi', s.renaksiCount], ['Eviden', s.evidenCount], daily ? ['Harian', s.dailyCount] : ['Realisasi', s.realisasiCount]];
    const buttons = final ? '' : `<div class="row">
        ${empty ? actionBtn('Clone ke Sini', 'jumpCloneTo', [key], 'btn btn-sm btn-primary') : ''}
        ${actionBtn('Rencana Aksi', 'jumpToTab', [key, 'renaksi'], 'btn btn-sm')}
        ${daily ? actionBtn('Isi Progress Harian', 'jumpToTab', [key, 'daily'], 'btn btn-sm') : ''}
        ${actionBtn('Bukti & Realisasi', 'jumpToTab', [key, 'eviden'], 'btn btn-sm')}
      </div>`;
    return `<article class="card period-card${key === String(state.periode) ? ' is-selected' : ''}">
      <div class="period-card-head"><h3>${bdi(periodName(p))}</h3>${final ? '<span class="badge badge-gold">FINAL</span>' : ''}</div>
      <div class="muted small">${esc(p.periode_awal || '-')} s.d. ${esc(p.periode_akhir || '-')}</div>
      <div class="muted small">Batas: ${esc(p.deadline || '-')}${p.deadline ? ` (${esc(fmtDaysLeft(p.deadline))})` : ''}</div>
      <div class="badge-wrap"><span class="badge ${status[1]}">${bdi(status[0])}</span>${final ? '' : `<span class="badge">${daily ? 'MODE HARIAN' : 'MODE BIASA'}</span>`}</div>
      <div class="period-metrics">${figures.map(([k, v]) => `<div class="metric"><div class="num">${esc(num(v))}</div><div class="k">${esc(k)}</div></div>`).join('')}</div>
      ${buttons}
    </article>`;
  }).join('');
}

/* ---------------------------------------------------------------- banners ---- */

function renderPmmBanner() {
  const banner = $('pmmBanner');
  if (!banner) return;
  if (!(state.connected && state.skpMeta && state.skpMeta.is_pmm === true)) { banner.classList.add('hidden'); banner.innerHTML = ''; return; }
  banner.innerHTML = `<div class="banner-text"><strong>Akun Guru (Terhubung Ruang GTK / PMM)</strong>
    <div>Periode bisa ditambah, duplikat dihapus, dan "Sinkro Penilaian Ruang GTK" dijalankan langsung dari sini. Untuk 5 hari kerja guru, pilih jam kerja "Guru 5 Hari Kerja (06:30 – 15:00)".</div></div>
    <div class="row">${actionBtn('+ Tambah Periode', 'openAddPeriodeModal', [], 'btn btn-sm')}<button type="button" class="btn btn-sm btn-primary" id="btnSinkroPmmBanner" data-action="runSinkroPmm" data-arg="btnSinkroPmmBanner">Sinkro Ruang GTK</button></div>`;
  banner.classList.remove('hidden');
}

function renderMissingPeriodsBanner() {
  const banner = $('missingPeriodsBanner');
  if (!banner) return;
  const periods = state.periods || [];
  const names = new Set(periods.map((p) => String(p.nama || '').toUpperCase().trim()));
  const missing = EXPECTED_QUARTERS.filter((q) => !names.has(q));
  if (!periods.length || !missing.length) { banner.classList.add('hidden'); banner.innerHTML = ''; return; }
  const pmm = !!(state.skpMeta && state.skpMeta.is_pmm === true);
  banner.innerHTML = `<div class="banner-text"><strong>Periode Triwulan Belum Muncul: </strong>${esc(missing.join(', '))}
    <div>Klik <strong>+ Tambah Periode</strong> untuk langsung membukanya lewat API resmi BKN${pmm ? ', lalu klik <strong>Sinkro Ruang GTK</strong> bila nilai sudah final di PMM' : ''}.</div></div>
    <div class="row">${actionBtn('+ Tambah Periode', 'openAddPeriodeModal', [], 'btn btn-sm btn-primary')}${actionBtn('Hapus Duplikat', 'clearDuplicatePeriods', [], 'btn btn-sm')}${pmm ? '<button type="button" class="btn btn-sm" id="btnSinkroPmmMissing" data-action="runSinkroPmm" data-arg="btnSinkroPmmMissing">Sinkro Ruang GTK</button>' : ''}</div>`;
  banner.classList.remove('hidden');
}

/* ---------------------------------------------------------------- periods ---- */

const addPeriode = { close: null, reqId: 0 };

async function openAddPeriodeModal() {
  const modal = $('addPeriodeModal'), list = $('addPeriodeList');
  if (!modal || !list) return;
  const host = $('addPeriodeHost');
  if (host) host.textContent = ekinerjaHost();
  if (!addPeriode.close) {
    addPeriode.close = openDialog(modal, { onCancel: closeAddPeriodeModal });
    const closeBtn = modal.querySelector('.modal-actions .btn-primary');
    if (closeBtn) closeBtn.focus();
  }
  await loadAddPeriodeList();
}

function closeAddPeriodeModal() {
  const close = addPeriode.close;
  addPeriode.close = null;
  addPeriode.reqId += 1; // an answer still on its way draws nothing
  if (close) close();
}

function healthBoxHtml(health) {
  if (!health || typeof health !== 'object') return '';
  if (health.hasDuplicate === true) {
    return '<div class="health-box err"><strong>⚠ Terdeteksi Periode Duplikat!</strong> Klik <strong>Hapus Duplikat</strong> di bawah sebelum sinkronisasi Ruang GTK / PMM.</div>';
  }
  if (health.readyForSync === true) {
    const kind = typeof health.tipePeriodik === 'string' || typeof health.tipePeriodik === 'number' ? String(health.tipePeriodik) : '';
    return `<div class="health-box ok">✓ Periode Sehat &amp; Siap Sinkro (tipe: ${bdi(kind || 'triwulanan')}, tidak ada duplikat).</div>`;
  }
  return `<div class="health-box warn">! Periksa Struktur Periode — tipe periodik: ${health.checkTipePeriodik === true ? 'OK' : 'Belum sesuai'}, urutan angka: ${health.checkAngkaPeriodik === true ? 'OK' : 'Perlu cek'}</div>`;
}

function periodeOptionHtml(o) {
  const name = String(o.nama || o.id || '');
  const badges = [
    o.jenis_periode === 'final' ? '<span class="badge badge-gold">FINAL</span>' : '',
    o.duplicate === true ? '<span class="badge badge-err">Duplikat</span>' : '',
    o.exists === true ? '<span class="badge badge-ok">Sudah Ada</span>' : '<span class="badge badge-warn">Belum Ada</span>',
  ].join('');
  const dates = o.periode_awal || o.periode_akhir
    ? `${esc(o.periode_awal || '-')} s.d. ${esc(o.periode_akhir || '-')}${o.batas_pengisian ? ` · Batas: ${esc(o.batas_pengisian)}` : ''}`
    : o.batas_pengisian ? `Batas: ${esc(o.batas_pengisian)}` : '';
  const right = o.exists === true
    ? '<span class="muted">Terdaftar</span>'
    : actionBtn('+ Tambah', 'execAddPeriode', [String(o.id === null || o.id === undefined ? '' : o.id), name], 'btn btn-sm btn-primary');
  return `<div class="opsi-row"><div class="opsi-main"><div><strong>${bdi(name)}</strong> ${badges}</div>${dates ? `<div class="muted small">${dates}</div>` : ''}</div><div class="opsi-side">${right}</div></div>`;
}

async function loadAddPeriodeList() {
  const list = $('addPeriodeList');
  if (!list) return;
  addPeriode.reqId += 1;
  const reqId = addPeriode.reqId;
  list.innerHTML = `<p class="muted">${esc(`Mengambil daftar periode resmi dari ${ekinerjaHost()}...`)}</p>`;
  let res;
  try {
    res = await api(`/api/periode/opsi?skpId=${encodeURIComponent(state.skpId || '')}`, { timeoutMs: PERIODE_OPSI_TIMEOUT_MS });
  } catch (e) {
    if (reqId === addPeriode.reqId) list.innerHTML = `<p><span class="badge badge-err">Gagal</span> ${esc(e.message)}</p>`;
    return;
  }
  if (reqId !== addPeriode.reqId) return;
  const options = (Array.isArray(res.opsi) ? res.opsi : []).filter((o) => o && typeof o === 'object' && !Array.isArray(o));
  const rows = options.length
    ? options.map(periodeOptionHtml).join('')
    : '<p class="muted">Tidak ada opsi periode yang dikembalikan BKN untuk SKP ini.</p>';
  list.innerHTML = healthBoxHtml(res.health) + rows;
}

async function execAddPeriode(id, name) {
  const label = String(name || id || '');
  const ok = await askConfirm(`Tambah Periode "${label}"?`, `Periode ini akan langsung ditambahkan ke SKP aktif Anda di situs e-Kinerja (${ekinerjaHost()}).`, { okLabel: 'Ya, Tambahkan' });
  if (!ok) return;
  try {
    await api('/api/periode/tambah', { method: 'POST', body: { skpId: state.skpId, periodeId: String(id) } });
    toast(`Periode "${label}" berhasil ditambahkan!`, 'ok');
    closeAddPeriodeModal();
    loadOverview();
  } catch (e) { toast(e.message, 'err'); }
}

async function clearDuplicatePeriods() {
  const ok = await askConfirm('Hapus Periode Duplikat?', 'BKN akan membersihkan periode penilaian ganda pada SKP aktif Anda (aman, periode asli tetap utuh).', { okLabel: 'Bersihkan Duplikat' });
  if (!ok) return;
  try {
    await api('/api/periode/clear-duplikat', { method: 'POST', body: { skpId: state.skpId } });
    toast('Periode duplikat berhasil dibersihkan!', 'ok');
    loadOverview();
    if (addPeriode.close) loadAddPeriodeList();
  } catch (e) { toast(e.message, 'err'); }
}

// The route waits up to 45 s for e-Kinerja's queue and then answers 202 "still running": the
// page waits longer than the route's bound, so that answer arrives as the info it is.
async function runSinkroPmm(buttonId = 'btnSinkroPmmBanner') {
  const ok = await askConfirm('Sinkro Penilaian Ruang GTK / PMM?', 'Sistem akan menjalankan job sinkronisasi resmi BKN untuk menarik data penilaian terbaru dari Ruang GTK / PMM.', { okLabel: 'Jalankan Sinkro' });
  if (!ok) return;
  await withBtnLoading(buttonId || 'btnSinkroPmmBanner', 'Menyinkronkan...', async () => {
    toast('Menjalankan Sinkro Penilaian Ruang GTK / PMM...', 'info');
    try {
      const res = await api('/api/pmm/sinkro', { method: 'POST', body: { skpId: state.skpId }, timeoutMs: PMM_SYNC_TIMEOUT_MS });
      toast(res.message || 'Sinkro Ruang GTK / PMM selesai!', res.status === 'done' ? 'ok' : 'info');
      loadOverview();
    } catch (e) { toast(e.message, 'err'); }
  });
}

/* ---------------------------------------------------------------- link bank -- */

// The pickers of other views (their own markup): the field each fills, its hint and the refresh
// it runs afterwards.
const DRIVE_BANK_PICKERS = {
  cloneBankPick: ['cloneOverrideLink', 'cloneLinkSafetyHint', ''],
  dailyBankPick: ['dailyDefaultLink', '', 'updateDailyLinkPreview'],
  bulkBankPick: ['bulkEvLink', 'bulkLinkSafetyHint', ''],
};
// What the server keeps of an account's bank: the first 25 links, each at most 600 characters.
const DRIVE_BANK_MAX = 25;
const DRIVE_URL_MAX_CHARS = 600;

// The settings answer carries the bank itself; the status answer only inside its account.
function driveLinks() {
  const s = state.settings || {};
  const list = Array.isArray(s.driveLinks) ? s.driveLinks : s.account && Array.isArray(s.account.driveLinks) ? s.account.driveLinks : [];
  return list.filter((l) => l && typeof l === 'object');
}

function renderDriveLinksBank() {
  const links = driveLinks();
  const badge = $('driveBankCountBadge');
  if (badge) badge.textContent = `${links.length} link`;
  const wrap = $('driveLinksBankWrap');
  if (wrap) {
    wrap.innerHTML = links.length
      ? `<ul class="bank-list">${links.map((l, i) => `<li class="bank-row">
          <div class="bank-main"><strong>${bdi(l.label)}</strong><div class="mono small bank-url">${bdi(l.url)}</div></div>
          <div class="row-actions"><a class="btn btn-sm" href="${esc(safeHref(l.url))}" target="_blank" rel="noopener noreferrer">Uji</a>${actionBtn('Hapus', 'removeDriveBankLink', [String(i)], 'btn btn-sm btn-danger')}</div>
        </li>`).join('')}</ul>`
      : '<p class="muted">Belum ada link tersimpan. Tambahkan beberapa link dokumen biar tinggal pilih dari dropdown.</p>';
  }
  const options = `<option value="">Pilih Bank Link...</option>${links.map((l) => `<option value="${esc(l.url)}">${esc(l.label)}</option>`).join('')}`;
  Object.keys(DRIVE_BANK_PICKERS).forEach((pickerId) => {
    const sel = document.getElementById(pickerId);
    if (!sel) return;
    sel.innerHTML = options;
    sel.value = '';
    sel.classList.toggle('hidden', links.length === 0);
  });
}

function pickFromDriveBank(select, targetId, hintId, refreshName) {
  const sel = typeof select === 'string' ? document.getElementById(select) : select;
  if (!sel || !sel.value) return;
  const target = targetId ? document.getElementById(targetId) : null;
  if (target) target.value = sel.value;
  if (hintId) renderLinkSafetyHint(targetId, hintId);
  if (refreshName) callIfDefined(refreshName);
  sel.value = '';
  toast('Link dari Bank Link dimasukkan!', 'ok');
}

async function saveDriveLinks(list) {
  const res = await api('/api/settings', { method: 'POST', body: { driveLinks: list } });
  Object.assign(state.settings, res || {});
  renderDriveLinksBank();
  return Array.isArray(res && res.driveLinks) ? res.driveLinks : [];
}

async function addDriveBankLink() {
  const labelInput = $('newBankLabel'), urlInput = $('newBankUrl');
  const label = labelInput ? labelInput.value.trim() : '';
  const url = urlInput ? urlInput.value.trim() : '';
  if (!label) { toast('Isi label link dulu (mis. "Dokumentasi Foto").', 'warn'); return; }
  if (!url || !isValidHttpUrl(url)) { toast('URL harus diawali https:// atau http://', 'warn'); return; }
  if ([...url].length > DRIVE_URL_MAX_CHARS) { toast(`URL terlalu panjang untuk Bank Link (maks. ${DRIVE_URL_MAX_CHARS} karakter).`, 'warn'); return; }
  const links = driveLinks();
  if (links.length >= DRIVE_BANK_MAX) { toast(`Bank Link sudah penuh (${DRIVE_BANK_MAX} link). Hapus salah satu dulu.`, 'warn'); return; }
  try {
    const kept = await saveDriveLinks([...links, { id: `lnk_${Date.now()}`, label, url }]);
    // The server stores only what it can keep whole; a link it dropped or cut was not saved.
    if (!kept.some((l) => l && l.url === url && l.label === label)) { toast('Link tidak tersimpan di Bank Link. Muat ulang halaman Pengaturan lalu coba lagi.', 'err'); return; }
    if (labelInput) labelInput.value = '';
    if (urlInput) urlInput.value = '';
    toast(`"${label}" disimpan ke Bank Link!`, 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

async function removeDriveBankLink(index) {
  const i = Number(index);
  const links = driveLinks();
  if (!Number.isInteger(i) || i < 0 || i >= links.length) return;
  const removed = links[i];
  try {
    await saveDriveLinks(links.filter((_, j) => j !== i));
    toast(`"${removed.label}" dihapus dari Bank Link.`, 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

/* ---------------------------------------------------------------- printing --- */

const NO_PLACE_MSG = 'Isi Kota / Lokasi Tanda Tangan dulu (atau atur permanen di Pengaturan → Bukti Dukung & Lokasi Cetak).';

// The signature date and place as they stand at the moment of the click.
function printInputs() {
  const dateInput = $('wizPrintDate'), cityInput = $('wizPrintCity');
  const date = (dateInput && dateInput.value) || todayWib();
  const typed = cityInput ? cityInput.value.trim() : '';
  const place = typed || String((state.settings && state.settings.defaultLokasi) || '').trim();
  return { date, place };
}

function printPeriodValue(period) {
  if (period !== undefined && period !== null && period !== '') return String(period);
  if (state.wizardMode === 'final') { const f = finalPeriod(); return f ? periodKey(f) : String(state.periode || ''); }
  return String(state.periode || '');
}

// A window of the page's own origin that says what is being fetched; the document itself comes
// from the server's sandboxed preview address, never written into this origin.
function openPreviewWindow(title, text) {
  const win = window.open('', '_blank');
  if (!win) return null;
  try {
    win.document.title = title;
    const p = win.document.createElement('p');
    p.style.fontFamily = 'system-ui, sans-serif';
    p.style.padding = '24px';
    p.textContent = text;
    win.document.body.appendChild(p);
  } catch (_) { /* a window that cannot be written still takes the preview */ }
  return win;
}

async function showPrintPreview(route, body, texts) {
  const win = openPreviewWindow(texts.title, texts.waiting);
  if (!win) { toast('Pop-up diblokir browser! Izinkan pop-up untuk localhost:3864.', 'warn'); return; }
  try {
    const res = await api(route, { method: 'POST', body, timeoutMs: PRINT_PAGE_TIMEOUT_MS });
    if (!res.html || typeof res.previewUrl !== 'string' || !res.previewUrl) throw new Error(texts.empty);
    const url = new URL(res.previewUrl, location.href);
    if (url.origin !== location.origin) throw new Error(texts.empty);
    win.opener = null;
    win.location.replace(url.href);
    toast(texts.done, 'ok');
  } catch (e) {
    try { win.close(); } catch (_) { /* already gone */ }
    toast(e.message, 'err');
  }
}

async function printSkpHtml() {
  const { date, place } = printInputs();
  if (!place) { toast(NO_PLACE_MSG, 'warn'); return; }
  await showPrintPreview('/api/print/skp-html', { skpId: state.skpId, tanggal_pegawai: date, lokasi: place }, {
    title: 'Menyiapkan SKP...',
    waiting: `Mengambil dokumen SKP resmi dari ${ekinerjaHost()}...`,
    empty: 'Respons HTML SKP kosong dari BKN.',
    done: 'Pratinjau cetak SKP Tahunan dibuka!',
  });
}

async function printEvaluasiHtml(period) {
  const periode = printPeriodValue(period);
  const { date, place } = printInputs();
  if (!place) { toast(NO_PLACE_MSG, 'warn'); return; }
  await showPrintPreview('/api/print/evaluasi-html', {
    skpId: state.skpId, periode, tanggal_pegawai: date, tanggal_atasan: date, lokasi_pegawai: place, lokasi_atasan: place,
  }, {
    title: 'Menyiapkan Evaluasi...',
    waiting: `Mengambil dokumen Evaluasi Kinerja resmi dari ${ekinerjaHost()}...`,
    empty: 'Respons HTML Evaluasi kosong dari BKN (pastikan penilaian/data sudah tersedia).',
    done: 'Pratinjau cetak Evaluasi dibuka!',
  });
}

// A plain fetch, not api(): e-Kinerja's queue may take long, and nothing here is tried twice.
async function downloadPenilaianPdf(period) {
  const periode = printPeriodValue(period);
  const { date, place } = printInputs();
  if (!place) { toast(NO_PLACE_MSG, 'warn'); return; }
  toast('Membuat PDF resmi di antrean server BKN (tunggu 3–15 detik)...', 'info');
  try {
    const res = await fetch('/api/print/penilaian-pdf', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ skpId: state.skpId, periode, tanggal_pegawai: date, lokasi: place }),
    });
    if (!res.ok) {
      let message = `HTTP ${res.status}`;
      try { const body = await res.json(); if (body && typeof body.error === 'string' && body.error) message = body.error; } catch (_) { /* not JSON */ }
      throw new Error(message);
    }
    const url = URL.createObjectURL(await res.blob());
    window.open(url, '_blank');
    setTimeout(() => URL.revokeObjectURL(url), 15000);
    toast('PDF Penilaian BKN siap dicetak!', 'ok');
  } catch (e) { toast(e.message, 'err'); }
}

function exportQuery() {
  return `skpId=${encodeURIComponent(state.skpId || '')}&periode=${encodeURIComponent(state.periode || '')}`;
}
function exportSkpCsv() { window.open(`/api/export/skp-csv?${exportQuery()}`, '_blank', 'noopener'); }
function exportDailyCsv() { window.open(`/api/export/daily-csv?${exportQuery()}`, '_blank', 'noopener'); }

// The period the print step stands on: the year-end period in the recap (else the active one),
// the active period in quarter mode.
function printTargetPeriod() {
  return state.wizardMode === 'final' ? finalPeriod() || getActivePeriod() : getActivePeriod();
}

function getQuarterEndDate(period) {
  const p = period || getActivePeriod() || {};
  const today = todayWib();
  const source = p.periode !== null && p.periode !== undefined && p.periode !== ''
    ? String(p.periode)
    : state.skpMeta && state.skpMeta.tahun !== null && state.skpMeta.tahun !== undefined ? String(state.skpMeta.tahun) : '';
  const m = /^20\d\d/.exec(source);
  const year = m ? m[0] : today.slice(0, 4);
  const name = String(p.nama || '').toUpperCase();
  if (name.includes('MARET')) return `${year}-03-31`;
  if (name.includes('JUNI')) return `${year}-06-30`;
  if (name.includes('SEPTEMBER')) return `${year}-09-30`;
  if (name.includes('DESEMBER') || isFinalPeriod(p)) return `${year}-12-31`;
  return today;
}

// The end date or one of the nine days before it: the first that is no weekend, no holiday of
// the loaded calendar and no leave day; the end date itself when all ten are.
function getLastWorkdayOfQuarter(period) {
  const end = getQuarterEndDate(period);
  const holidays = (state.holidays && state.holidays.defaults) || {};
  const custom = new Set(Array.isArray(state.holidays && state.holidays.custom) ? state.holidays.custom.map(String) : []);
  for (let i = 0; i < 10; i++) {
    const d = addDays(end, -i);
    const wd = weekdayOf(d);
    if (wd !== 0 && wd !== 6 && !Object.prototype.hasOwnProperty.call(holidays, d) && !custom.has(d)) return d;
  }
  return end;
}

// The date a quick choice stands for: "end", "workday", else today.
function quickPrintDate(mode) {
  const target = printTargetPeriod();
  if (mode === 'end') return getQuarterEndDate(target);
  if (mode === 'workday') return getLastWorkdayOfQuarter(target);
  return todayWib();
}

function setWizardPrintDate(mode) {
  const input = $('wizPrintDate');
  if (!input) return;
  const target = printTargetPeriod();
  const date = quickPrintDate(mode);
  input.value = date;
  state.wizPrintDateKey = `${state.wizardMode}:${periodKey(target)}`;
  state.wizPrintDateVal = date;
}
