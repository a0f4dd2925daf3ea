// The home, wizard and overview views as a person meets them, on the program signed in to the
// fake employee whose quarters carry e-Kinerja's own names: the key figures, the rating card and
// its quadrant, the period pills and the switch of the period select, the wizard's steps in both
// modes, the overview cards, and the print date's quick choices.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes } from './support.mjs';
import { startWorld } from './world.mjs';
import { realNames, openSignedIn, texts, text, collapse, toastSeen } from './views.mjs';

let world, chrome;
before(async () => { world = await startWorld({ model: realNames }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

// 08:00 on 4 May 2026 in Jakarta.
const AT = new Date('2026-05-04T01:00:00Z');
const kpis = (page, id) => texts(page, `#${id} .kpi`);
const openStep = (page) => page.$eval('.wiz-step.is-open .wiz-step-title', (e) => e.textContent);

test('home: greeting, pills, key figures and the rating card follow the chosen period', async () => {
  const page = await openSignedIn(chrome, world, { at: AT });
  assert.equal(await text(page, '#heroGreeting'), 'Halo, Siti.');
  assert.equal(await text(page, '#heroEyebrowText'), 'Guru Ahli Pertama · SKP 2026 (Disetujui)');
  // The first quarter without action plans is chosen.
  assert.deepEqual(await texts(page, '#periodPillStripHome .period-pill'),
    ['Q1 · Jan–Mar Baik', 'Q2 · Apr–Jun Kosong', 'Q3 · Jul–Sep Menunggu', 'Q4 · Okt–Des Kosong', 'Final · Setahun Menunggu']);
  assert.deepEqual(await texts(page, '#periodPillStripHome .period-pill.is-active'), ['Q2 · Apr–Jun Kosong']);
  assert.equal(await page.inputValue('#globalPeriode'), '2026-2');
  assert.deepEqual(await kpis(page, 'homeKpiStrip'), [
    'Periode Dipilih Q2 · Apr–Jun Tanpa kegiatan harian',
    'Status Penilaian Belum Diisi 2 / 4 langkah siap',
    'Batas Waktu 2026-07-10 67 hari lagi',
    'Data Terisi 0 Target 0 bukti dukung · 0/3 realisasi',
  ]);
  assert.equal(await text(page, '#heroLead'), 'Yuk bereskan periode APRIL-JUNI. Tinggal 2 langkah lagi sampai siap cetak.');
  assert.equal(await text(page, '#actBadgeContinue'), '2/4 Selesai');
  assert.equal(await text(page, '#homeRatingHeading'), 'Predikat Q2 · Apr–Jun');
  assert.equal(await text(page, '#homeRatingLockBadge'), 'Perlu Dilengkapi');
  assert.equal(await text(page, '#homeRatingLayout .quadrant-head .badge'), 'Menunggu');
  assert.equal(await page.locator('#homeRatingLayout .quad-cell.is-here').count(), 0, 'no position without both ratings');

  // The assessed quarter: its rating, the two ratings in the quadrant's top-left cell.
  await page.locator('#periodPillStripHome .period-pill', { hasText: 'Q1' }).click();
  assert.equal(await page.evaluate(() => state.periode), '2026-1');
  assert.equal(await page.inputValue('#globalPeriode'), '2026-1');
  assert.deepEqual((await kpis(page, 'homeKpiStrip')).slice(0, 2), ['Periode Dipilih Q1 · Jan–Mar Tanpa kegiatan harian', 'Status Penilaian Baik Dinilai 15 April 2026']);
  assert.equal(await text(page, '#heroLead'), 'Periode JANUARI-MARET sudah dinilai "Baik" oleh atasan. Tinggal cetak atau simpan arsip dokumennya.');
  assert.equal(await text(page, '#actBadgeContinue'), 'Baik');
  assert.equal(await text(page, '#homeRatingLockBadge'), 'Sudah Dinilai Atasan (Terkunci)');
  assert.deepEqual(await texts(page, '#homeRatingLayout .kv-cell'), ['Hasil Kerja Di Atas Ekspektasi', 'Perilaku Kerja Di Bawah Ekspektasi', 'Drs. Bambang Sutrisno Kepala Sekolah']);
  assert.equal(await text(page, '#homeRatingLayout .rating-when'), 'Dinilai 15 April 2026');
  assert.equal(await text(page, '#homeRatingLayout .quadrant-head .badge'), 'Posisi Anda');
  const cells = await texts(page, '#homeRatingLayout .quad-cell');
  assert.deepEqual(cells, ['Kurang / Misconduct', 'Baik', 'Sangat Baik', 'Kurang / Misconduct', 'Baik', 'Baik', 'Sangat Kurang', 'Butuh Perbaikan', 'Butuh Perbaikan']);
  const here = await page.$$eval('#homeRatingLayout .quad-cell', (els) => els.map((e, i) => (e.classList.contains('is-here') ? i : -1)).filter((i) => i >= 0));
  assert.deepEqual(here, [0], 'above expectation and below: the top-left cell');
  assert.equal(await text(page, '#mascotBubble'), 'Keren! Predikat periode ini: Baik.');

  // The quarter strip: a click on a card chooses its period, its print buttons do not.
  await page.locator('#homeQStrip .q-card', { hasText: 'Q3' }).click({ position: { x: 4, y: 4 } });
  assert.equal(await page.evaluate(() => state.periode), '2026-3-h');
  assert.deepEqual(await texts(page, '#homeQStrip .q-card.is-selected .q-card-pick'), ['Q3 · Jul–Sep']);
  assert.deepEqual((await kpis(page, 'homeKpiStrip'))[3], 'Data Terisi 3 Baris 1 bukti dukung · 0/3 realisasi');
  const printing = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/print/evaluasi-html');
  await page.evaluate(() => { state.settings.defaultLokasi = 'Bandung'; });
  const popup = page.waitForEvent('popup');
  await page.locator('#homeQStrip .q-card', { hasText: 'Q1' }).getByRole('button', { name: 'Cetak' }).click();
  assert.equal((await printing).postDataJSON().periode, '2026-1');
  await (await popup).close();
  assert.equal(await page.evaluate(() => state.periode), '2026-3-h', 'the card\'s print button chose nothing');

  // The period select chooses like a pill.
  await page.selectOption('#globalPeriode', '2026-4');
  assert.deepEqual(await texts(page, '#periodPillStripHome .period-pill.is-active'), ['Q4 · Okt–Des Kosong']);
  assert.equal(await text(page, '#homeRatingHeading'), 'Predikat Q4 · Okt–Des');

  // The task card opens the wizard on its first step that is not done.
  await page.locator('#homeActions .action-card', { hasText: '2/4 Selesai' }).click();
  assert.ok(await page.locator('#tab-wizard').isVisible());
  assert.equal(await openStep(page), 'Isi Rencana Kerja');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('wizard, quarter mode: the open step, skipped daily step, print step and its link', async () => {
  const page = await openSignedIn(chrome, world, { at: AT });
  await page.click('.top-nav-btn[data-tab="wizard"]');
  assert.equal(await openStep(page), 'Isi Rencana Kerja');
  assert.deepEqual(await kpis(page, 'wizardContent'), [
    'Periode APRIL-JUNI Periode biasa', 'Kemajuan 2 / 4 Langkah Ikuti langkah yang terbuka', 'Data Terisi 0 Target · 0 Bukti 0/3 realisasi', 'Batas Waktu 2026-07-10 67 hari lagi',
  ]);
  assert.deepEqual(await texts(page, '.wiz-step-head .badge'), ['Selesai', 'Belum', 'Tidak Perlu', 'Belum', 'Cek Dulu']);
  assert.equal(await text(page, '.wiz-step.is-skipped .wiz-step-title'), 'Isi Kegiatan Harian (Dilewati Otomatis)');
  assert.equal(await text(page, '.wiz-step.is-skipped .wiz-step-num'), '–');
  assert.equal(await text(page, '.wiz-step.is-open .wiz-step-body p'), 'Belum ada rencana kerja — tarik dari triwulan lalu agar cepat.');
  // With no daily activities the next step after the plans is the evidence, and back again.
  await page.getByRole('button', { name: 'Lanjut Langkah Berikutnya →' }).click();
  assert.equal(await openStep(page), 'Bukti Dukung & Realisasi');
  assert.equal(await page.getByRole('button', { name: 'Hitung Ulang Otomatis' }).count(), 0);
  await page.getByRole('button', { name: '← Sebelumnya' }).click();
  assert.equal(await openStep(page), 'Isi Rencana Kerja');

  // The daily quarter has all four done (its daily activities count for the evidence step),
  // keeps its daily step and offers the recalculation.
  await page.locator('#periodPillStripWizard .period-pill', { hasText: 'Q3' }).click();
  assert.equal(await openStep(page), 'Cetak & Unduh Dokumen Resmi');
  await page.getByRole('button', { name: /^Bukti Dukung & Realisasi/ }).click();
  assert.equal(await openStep(page), 'Bukti Dukung & Realisasi');
  assert.equal(await page.getByRole('button', { name: 'Hitung Ulang Otomatis' }).count(), 1);
  assert.equal((await kpis(page, 'wizardContent'))[2], 'Data Terisi 1 Target · 1 Bukti 3 kegiatan (2 hari)');
  await page.getByRole('button', { name: '← Sebelumnya' }).click();
  assert.equal(await openStep(page), 'Isi Kegiatan Harian');

  // Everything done: the print step, the quarter's end as the date, the e-Kinerja page.
  await page.locator('#periodPillStripWizard .period-pill', { hasText: 'Q1' }).click();
  assert.equal(await openStep(page), 'Cetak & Unduh Dokumen Resmi');
  assert.deepEqual(await texts(page, '.checklist li'), ['✓ 3 Rencana Kerja', '– Kegiatan Harian tidak wajib', '✓ 4 Link Bukti Dukung', '✓ Dinilai: Baik']);
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-03-31');
  assert.equal(await page.getAttribute('#wizPrintCity', 'placeholder'), 'mis. Bandung / Jakarta');
  assert.deepEqual(await texts(page, '.print-actions > *'), ['Cetak Evaluasi JANUARI-MARET', 'Unduh PDF Resmi', 'Cetak SKP Tahunan', 'Unduh Excel/CSV', 'Buka di Web BKN ↗']);
  const link = page.getByRole('link', { name: 'Buka di Web BKN ↗' });
  assert.equal(await link.getAttribute('href'), `${world.ekOrigin}/skp/skp-2026/penilaian`);
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.match(await link.getAttribute('rel'), /noopener/);
  // The context bar's link goes to the configured e-Kinerja, not a fixed address.
  assert.equal(await page.getAttribute('#linkEkinerja', 'href'), `${world.ekOrigin}/skp`);

  // A date the user chose stays over a redraw of the same step, and gives way to a new period.
  await page.fill('#wizPrintDate', '2026-04-02');
  await page.evaluate(() => renderWizard());
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-04-02');
  await page.locator('#periodPillStripWizard .period-pill', { hasText: 'Q2' }).click();
  await page.getByRole('button', { name: /Cetak & Unduh Dokumen Resmi/ }).click();
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-06-30');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('wizard, year-end mode: figures, the step it opens, the print step, and the pills switching mode', async () => {
  const page = await openSignedIn(chrome, world, { at: AT });
  await page.click('.top-nav-btn[data-tab="wizard"]');
  await page.click('#wizBtnFinal');
  assert.equal(await page.getAttribute('#wizBtnFinal', 'aria-pressed'), 'true');
  assert.deepEqual(await kpis(page, 'wizardContent'), [
    'SKP Tahunan Tahun 2026 2 target · Disetujui', 'Triwulan Beres 2/4 Dinilai atasan: 1/4', 'Rekap Akhir 1 Bukti · 1/3 Realisasi JANUARI-DESEMBER', 'Batas Akhir 2027-01-31 272 hari lagi',
  ]);
  // The SKP is approved and two quarters are not ready: the quarters' step is open.
  assert.equal(await openStep(page), 'Cek 4 Triwulan (Q1–Q4)');
  assert.deepEqual(await page.$$eval('.wiz-step.is-open .badge-wrap .badge', (els) => els.map((e) => [e.textContent, e.classList.contains('badge-ok')])), [
    ['JANUARI-MARET: 3 renaksi · 4 bukti', true], ['APRIL-JUNI: 0 renaksi · 0 bukti', false],
    ['JULI-SEPTEMBER: 1 renaksi · 1 bukti · 3 harian', true], ['OKTOBER-DESEMBER: 0 renaksi · 0 bukti', false],
  ]);
  await page.getByRole('button', { name: /Cetak & Simpan Arsip Tahunan/ }).click();
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-12-31');
  assert.deepEqual(await texts(page, '.quick-dates button'), ['Kalender', 'Akhir Tahun', 'Hari Kerja Terakhir', 'Hari Ini']);
  assert.deepEqual(await texts(page, '.print-actions > *'), ['Cetak SKP Tahunan', 'Cetak Evaluasi Akhir', 'Unduh PDF Akhir', 'Simpan Cadangan File', 'Buka di Web BKN ↗']);
  await page.getByRole('button', { name: 'Hari Kerja Terakhir' }).click();
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-12-31', 'a Thursday');

  // A quarter's pill goes back to the quarter mode; the year-end pill to the recap.
  await page.locator('#periodPillStripWizard .period-pill', { hasText: 'Q3' }).click();
  assert.equal(await page.evaluate(() => state.wizardMode), 'triwulan');
  assert.equal(await page.getAttribute('#wizBtnTriwulan', 'aria-pressed'), 'true');
  await page.locator('#periodPillStripWizard .period-pill', { hasText: 'Final' }).click();
  assert.equal(await page.evaluate(() => state.wizardMode), 'final');
  // The final period is chosen, yet the quarter screens stand on the last quarter.
  assert.equal(await page.evaluate(() => getActivePeriod().periode), '2026-4');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('year-end mode, a draft SKP: "Ajukan Sekarang" submits it and "Batalkan Pengajuan" withdraws it', async () => {
  const draft = await startWorld({ model: (m) => { realNames(m); m.skp[0].status = 'Draft'; m.skp[0].info.status = 'Draft'; return m; } });
  try {
    const page = await openSignedIn(chrome, draft, { at: AT });
    const sent = [];
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/skp-builder/ajukan') sent.push(r.postDataJSON()); });
    await page.click('.top-nav-btn[data-tab="wizard"]');
    await page.click('#wizBtnFinal');
    assert.equal(await openStep(page), 'Status Persetujuan SKP');
    const rows = [
      { button: 'Ajukan Sekarang', title: 'Ajukan SKP ke Atasan?', ok: 'Ya, Ajukan', toast: 'SKP berhasil diajukan ke atasan!', batal: false, next: 'Batalkan Pengajuan' },
      { button: 'Batalkan Pengajuan', title: 'Batalkan Pengajuan SKP?', ok: 'Ya, Batalkan', toast: 'Pengajuan SKP dibatalkan.', batal: true, next: 'Ajukan Sekarang' },
    ];
    for (const r of rows) {
      await page.locator('.wiz-step.is-open').getByRole('button', { name: r.button }).click();
      await page.locator('#confirmModal').waitFor({ state: 'visible' });
      assert.equal(await text(page, '#confirmTitle'), r.title, r.button);
      await page.locator('#confirmModal').getByRole('button', { name: r.ok }).click();
      await toastSeen(page, r.toast, 'ok');
      assert.deepEqual(sent.pop(), { skpId: 'skp-2026', batal: r.batal }, r.button);
      // The step redraws for the new status: the other button of the pair.
      await page.locator('.wiz-step.is-open').getByRole('button', { name: r.next }).waitFor();
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  } finally { await draft.stop(); }
});

test('overview: the figures and one card per period, whose buttons open the period\'s tabs', async () => {
  const page = await openSignedIn(chrome, world, { at: AT });
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="overview"]');
  await page.waitForFunction(() => document.querySelectorAll('#periodCards .period-card').length === 5);
  assert.deepEqual(await kpis(page, 'overviewStats'), ['Total Triwulan 4', 'Sudah Dinilai 1/4', 'Belum Diisi 2', 'Deadline Periode Aktif 2026-07-10 67 hari lagi']);
  assert.ok(await page.locator('#overviewStats .kpi-value.tone-warn').count() === 1, 'the empty count in the warning colour');
  const cards = await page.$$eval('#periodCards .period-card', (els) => els.map((e) => ({
    head: [...e.querySelector('.period-card-head').children].map((c) => c.textContent).join(' '),
    badges: [...e.querySelectorAll('.badge-wrap .badge')].map((b) => b.textContent),
    figures: [...e.querySelectorAll('.metric')].map((m) => [...m.children].map((c) => c.textContent).join(' ')),
    buttons: [...e.querySelectorAll('button')].map((b) => b.textContent),
  })));
  assert.deepEqual(cards[0], { head: 'JANUARI-MARET', badges: ['DINILAI: BAIK', 'MODE BIASA'], figures: ['2 RHK', '3 Renaksi', '4 Eviden', '1 Realisasi'], buttons: ['Rencana Aksi', 'Bukti & Realisasi'] });
  assert.deepEqual(cards[1].badges, ['BELUM DIISI', 'MODE BIASA']);
  assert.deepEqual(cards[1].buttons, ['Clone ke Sini', 'Rencana Aksi', 'Bukti & Realisasi']);
  assert.deepEqual(cards[2], { head: 'JULI-SEPTEMBER', badges: ['PROSES', 'MODE HARIAN'], figures: ['2 RHK', '1 Renaksi', '1 Eviden', '3 Harian'], buttons: ['Rencana Aksi', 'Isi Progress Harian', 'Bukti & Realisasi'] });
  assert.deepEqual(cards[4], { head: 'JANUARI-DESEMBER FINAL', badges: ['PROSES'], figures: ['2 RHK', '0 Renaksi', '1 Eviden', '1 Realisasi'], buttons: [] });
  assert.equal(await text(page, '#periodCards .period-card >> nth=0 >> .muted.small'), '2026-01-01 s.d. 2026-03-31');

  await page.locator('#periodCards .period-card', { hasText: 'JULI-SEPTEMBER' }).getByRole('button', { name: 'Rencana Aksi' }).click();
  assert.equal(await page.evaluate(() => [state.activeTab, state.periode].join()), 'renaksi,2026-3-h');
  assert.equal(await page.inputValue('#globalPeriode'), '2026-3-h');
  await page.context().close();
});

test('only the newest summary draws: a slow answer of an older load is dropped', async () => {
  const page = await chrome.newPage();
  let release;
  const held = new Promise((r) => { release = r; });
  const summary = (name) => ({ ok: true, skpMeta: { tahun: 2026, status: 'Draft' }, profil: null, periods: [{ periode: 'p', nama: name, jenis_periode: 'triwulan', stats: {} }] });
  await stubRoutes(page, {
    'GET /api/summary': async ({ hit }) => {
      if (hit === 2) { await held; return { json: summary('LAMBAT') }; }
      return { json: summary(hit === 1 ? 'AWAL' : 'BARU') };
    },
  });
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => state.periods.length === 1 && state.periods[0].nama === 'AWAL');
  await page.evaluate(() => { window.slow = loadOverview(); window.fast = loadOverview(); });
  await page.waitForFunction(() => state.periods[0].nama === 'BARU');
  release();
  await page.evaluate(() => window.slow);
  assert.equal(await page.evaluate(() => state.periods[0].nama), 'BARU');
  assert.deepEqual(await texts(page, '#periodPillStripHome .period-pill'), ['BARU Kosong'], 'a name without a month pair is shown whole');
  await page.context().close();
});

test('the print date: the end of the period, its last working day, and today', async () => {
  const page = await openSignedIn(chrome, world, { at: new Date('2026-06-20T05:00:00Z') });
  const rows = [
    { name: 'April-June of a 2025 key', period: { periode: '2025-2', nama: 'APRIL-JUNI' }, end: '2025-06-30' },
    { name: 'March of the SKP year when the period has no key', period: { nama: 'januari-maret' }, tahun: 2024, end: '2024-03-31' },
    { name: 'a key without a year: this year', period: { periode: 'tw3', nama: 'JULI-SEPTEMBER' }, end: '2026-09-30' },
    { name: 'the year-end period by its kind', period: { periode: '2026-final', nama: 'Penilaian Akhir', jenis_periode: 'final' }, end: '2026-12-31' },
    { name: 'no month in the name: today', period: { periode: '2026-9', nama: 'Bulan Khusus' }, end: '2026-06-20', workday: '2026-06-19' },
    // 31 March 2025 (a Monday) a holiday: the Sunday and Saturday before it are skipped too.
    { name: 'a Monday holiday', period: { periode: '2025-1', nama: 'JANUARI-MARET' }, holidays: { defaults: { '2025-03-31': 'Idul Fitri' }, custom: [] }, end: '2025-03-31', workday: '2025-03-28' },
    // 30 June a holiday, 29 June a leave day, 27-28 June the weekend: Friday 26 June.
    { name: 'a holiday and a leave day', period: { periode: '2026-2', nama: 'APRIL-JUNI' }, holidays: { defaults: { '2026-06-30': 'Libur' }, custom: ['2026-06-29'] }, end: '2026-06-30', workday: '2026-06-26' },
    { name: 'ten days all excluded: the end itself', period: { periode: '2026-2', nama: 'APRIL-JUNI' },
      holidays: { defaults: Object.fromEntries(['21', '22', '23', '24', '25', '26', '29', '30'].map((d) => [`2026-06-${d}`, 'Cuti bersama'])), custom: [] }, end: '2026-06-30', workday: '2026-06-30' },
    { name: 'without a calendar only weekends', period: { periode: '2026-2', nama: 'APRIL-JUNI' }, holidays: null, end: '2026-06-30', workday: '2026-06-30' },
  ];
  for (const r of rows) {
    const got = await page.evaluate((row) => {
      state.skpMeta = { tahun: row.tahun || 2026 };
      state.holidays = row.holidays === undefined ? null : row.holidays;
      return [getQuarterEndDate(row.period), getLastWorkdayOfQuarter(row.period)];
    }, r);
    assert.deepEqual(got, [r.end, r.workday || got[1]], r.name);
    if (r.workday) assert.equal(got[1], r.workday, `${r.name}: working day`);
  }
  // The quick buttons of the print step write the field.
  await page.evaluate(() => { state.holidays = null; state.periode = '2026-3-h'; state.openWizardStep = 5; });
  const reloaded = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/summary');
  await page.click('.top-nav-btn[data-tab="wizard"]');
  await reloaded;
  await page.evaluate(() => { state.openWizardStep = 5; renderWizard(); });
  for (const [button, want] of [['Hari Ini', '2026-06-20'], ['Akhir TW', '2026-09-30'], ['Hari Kerja Terakhir', '2026-09-30']]) {
    await page.getByRole('button', { name: button, exact: true }).click();
    assert.equal(await page.inputValue('#wizPrintDate'), want, button);
  }
  // The calendar's own quick choice does the same.
  await page.getByRole('button', { name: 'Kalender' }).click();
  await page.locator('#datePickerModal').getByRole('button', { name: 'Hari Ini' }).click();
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-06-20');
  assert.equal(collapse(await page.evaluate(() => state.wizPrintDateVal)), '2026-06-20');
  await page.context().close();
});
