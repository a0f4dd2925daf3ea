// The planner half of the daily tab as a person uses it, against the program and the fake
// e-Kinerja's model of tests/fakes/fixtures/harian.json ("2026-3" takes daily activities and has
// activities on 6, 7 and 8 July 2026; "2026-4" has no action plans): presets and custom slots,
// the month's preview with rows unticked and edited in place, the checks and the preflight
// before sending, the job to its end, the new activities in the list and the calendar, the undo,
// the sentence boxes and the leave dates.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes } from './support.mjs';
import { startWorld } from './world.mjs';
import { openTab, showTab, waitForStart, toastSeen, clearToasts, toastTexts, ekCalls, nextRequestBody, markElement, closeClean, RA_31, SLOW_MSG } from './views.mjs';

const LINK = 'https://drive.google.com/drive/folders/kajian-tw3';

let world, chrome;
before(async () => { world = await startWorld({ fixture: 'harian.json' }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

async function preview(page, start, end) {
  await page.fill('#dailyStart', start);
  await page.fill('#dailyEnd', end);
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/daily/plan');
  await page.click('#btnPreviewDaily');
  await answered;
  await page.waitForFunction(() => !document.getElementById('dailyPlanWrap').textContent.includes('Menghitung'));
}
const heading = (page) => page.locator('#dailyPlanWrap .plan-head h3').textContent();
const slotsShown = (page) => page.$$eval('.plan-table tbody tr', (trs) => trs.map((tr) => `${tr.cells[1].firstChild.textContent} ${tr.cells[2].textContent}`));
const preflightRows = (page) => page.$$eval('#preflightGrid .kv-cell', (cs) => cs.map((c) => [c.querySelector('.k').textContent, c.querySelector('.v').textContent]));
const planRow = (page, i) => page.locator('.plan-table tbody tr').nth(i);


test('every preset and custom slots lay out Thursday and Friday as the planner\'s tables say', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  const day = (thu, fri) => [...thu.map((s) => `2026-07-09 ${s}`), ...fri.map((s) => `2026-07-10 ${s}`)];
  const std = ['08:00-10:30', '10:30-12:00', '13:00-16:30'];
  const cases = [
    ['sukabumi', null, day(['07:30-10:00', '10:00-12:00', '13:00-16:00'], ['07:30-09:30', '09:30-11:30', '13:00-16:30']), 450],
    ['guru_0630', null, day(['06:30-09:30', '09:30-12:00', '13:00-15:00'], ['06:30-09:30', '09:30-11:30', '13:00-15:30']), 450],
    ['ramadan', null, day(['08:00-10:00', '10:00-12:00', '12:30-15:00'], ['08:00-10:00', '10:00-11:30', '12:30-15:30']), 390],
    ['standard', null, day(std, std), 450],
    ['two_blocks', null, day(['08:00-12:00', '13:00-16:30'], ['08:00-12:00', '13:00-16:30']), 450],
    ['four_blocks', null, day(['08:00-10:00', '10:00-12:00', '13:00-15:00', '15:00-16:30'], ['08:00-10:00', '10:00-12:00', '13:00-15:00', '15:00-16:30']), 450],
    // Hours are sent with two digits; a piece of another form is dropped.
    ['custom', ['7:30-10:00, 13:00 - 16:00, 7.30-10', [{ start: '07:30', end: '10:00' }, { start: '13:00', end: '16:00' }]], day(['07:30-10:00', '13:00-16:00'], ['07:30-10:00', '13:00-16:00']), 330],
    ['custom', ['pagi, siang', []], day(std, std), 450],
  ];
  assert.ok(await page.locator('#customSlotsBox').isHidden());
  for (const [preset, custom, slots, minutes] of cases) {
    await page.selectOption('#dailyPreset', preset);
    assert.equal(await page.locator('#customSlotsBox').isVisible(), preset === 'custom', `${preset}: slot field shown only for custom`);
    if (custom) await page.fill('#dailyCustomSlots', custom[0]);
    const sent = nextRequestBody(page, 'POST', '/api/daily/plan');
    await preview(page, '2026-07-09', '2026-07-10');
    const body = await sent;
    assert.equal(body.slotPreset, preset);
    assert.deepEqual(body.customSlots, custom ? custom[1] : null, `${preset}: custom slots sent`);
    assert.deepEqual(await slotsShown(page), slots, preset);
    assert.equal(await heading(page), `Preview: 2 Hari Kerja · ${slots.length} Kegiatan (~${minutes} menit/hari)`, preset);
  }
  await page.selectOption('#dailyPreset', 'sukabumi');
  await closeClean(page, assert);
});

test('a month previewed: calendar, heading, rows in turn over the plans; unticking and editing rows never redraws the table', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  assert.ok(await page.locator('#btnPushDaily').isDisabled(), 'nothing to send before a preview');
  await preview(page, '2026-07-01', '2026-07-31');
  assert.equal(await heading(page), 'Preview: 20 Hari Kerja · 60 Kegiatan (~450 menit/hari)');
  assert.equal(await page.locator('#dailyPlanWrap .plan-head p').textContent(), 'Skip otomatis: 11 hari (Biru = direncanakan · Hijau = sudah terisi · Kuning = libur/cuti · Abu = weekend).');
  const chip = (text) => page.locator('.plan-cal .cal-chip', { hasText: text });
  assert.equal(await chip('07-04 Sab').getAttribute('class'), 'cal-chip weekend');
  assert.equal(await chip('07-06 Sen').getAttribute('class'), 'cal-chip filled');
  assert.equal(await chip('07-06 Sen').getAttribute('title'), '2026-07-06 — Sudah terisi');
  assert.equal(await chip('07-09 Kam').getAttribute('class'), 'cal-chip planned');
  assert.equal(await chip('07-09 Kam').getAttribute('title'), '2026-07-09 — 3 blok');
  assert.ok(await page.locator('#btnPushDaily').isEnabled());
  const labels = await page.$$eval('.plan-table tbody tr', (trs) => trs.slice(0, 4).map((tr) => tr.querySelector('.pl-main .muted').textContent));
  assert.deepEqual(labels, [`→ ${RA_31}`, '→ Memantau ketepatan layanan', '→ Memberikan konsultasi perencanaan', `→ ${RA_31}`]);
  assert.equal(await planRow(page, 0).locator('.pl-link').inputValue(), LINK, 'rows carry the form\'s link');
  assert.equal(await planRow(page, 0).locator('.badge').textContent(), 'Dokumen');
  assert.equal(await planRow(page, 1).locator('.badge').textContent(), 'persen');

  const stillThere = await markElement(page, '.plan-table');
  await planRow(page, 1).locator('.pl-sel').uncheck();
  await planRow(page, 0).locator('.pl-keg').fill('Menyusun ringkasan "minggu" ini');
  await planRow(page, 2).locator('.pl-link').fill('https://drive.google.com/drive/folders/baris-3');
  await planRow(page, 3).locator('.pl-real').fill('2');
  assert.ok(await stillThere(), 'the table was drawn again');
  assert.match(await planRow(page, 1).getAttribute('class'), /is-off/);
  const rows = await page.evaluate(() => state.dailyPlan.rows.slice(0, 4).map((r) => [r.selected, r.kegiatan, r.bukti_eviden, r.realisasi_activity]));
  assert.deepEqual(rows.map((r) => r[0]), [true, false, true, true]);
  assert.equal(rows[0][1], 'Menyusun ringkasan "minggu" ini');
  assert.equal(rows[2][2], 'https://drive.google.com/drive/folders/baris-3');
  assert.equal(rows[3][3], '2');

  await preview(page, '2026-07-04', '2026-07-05');
  assert.equal(await heading(page), 'Preview: 0 Hari Kerja · 0 Kegiatan (~0 menit/hari)');
  assert.ok(await page.locator('#btnPushDaily').isDisabled(), 'a plan without rows cannot be sent');
  await closeClean(page, assert);
});

test('send a week: links checked first, the preflight, the job to its end, the new activities listed, the batch undone', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  const pushes = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/daily/push') pushes.push(r.postDataJSON()); });
  await preview(page, '2026-07-13', '2026-07-17');
  assert.equal(await heading(page), 'Preview: 5 Hari Kerja · 15 Kegiatan (~450 menit/hari)');

  await page.fill('#dailyDefaultLink', '');
  assert.equal(await page.locator('#dailyLinkPreview').textContent(), 'Wajib diisi sebelum kirim Progress Harian');
  await planRow(page, 0).locator('.pl-link').fill('');
  await page.click('#btnPushDaily');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .toast.warn .msg')].some((m) => m.textContent.startsWith('BKN mewajibkan Link Bukti Dukung (bukti_eviden)!')));
  // Letter case counts, as it does on the server.
  await clearToasts(page);
  await page.fill('#dailyDefaultLink', 'HTTPS://drive.google.com/drive/folders/tw3');
  assert.match(await page.locator('#dailyLinkPreview').textContent(), /^Tidak valid/);
  await page.click('#btnPushDaily');
  await toastSeen(page, 'Link Bukti Dukung Default harus diawali https:// atau http://', 'warn');
  await page.fill('#dailyDefaultLink', LINK);
  assert.match(await page.locator('#dailyLinkPreview').textContent(), /^Link siap/);
  await planRow(page, 1).locator('.pl-link').fill('drive.google.com/drive/folders/baris-2');
  await page.click('#btnPushDaily');
  await toastSeen(page, 'Baris 2026-07-13 10:00-12:00: Link bukti dukung wajib diawali https:// atau http://', 'warn');
  await planRow(page, 1).locator('.pl-link').fill('https://drive.google.com/drive/folders/baris-2');
  assert.deepEqual(pushes, [], 'nothing was sent while a link was wrong');

  await planRow(page, 2).locator('.pl-sel').uncheck();
  await planRow(page, 0).locator('.pl-keg').fill('Menyusun <b>ringkasan</b> "minggu" ini');
  await page.click('#btnPushDaily');
  await page.locator('#preflightModal').waitFor();
  assert.equal(await page.locator('#preflightTitle').textContent(), 'Cek Sebelum Kirim 14 Kegiatan Harian');
  assert.deepEqual(await preflightRows(page), [
    ['Jumlah Baris', '14 kegiatan'], ['Rentang Tanggal', '2026-07-13 s.d. 2026-07-17'], ['Jam Kerja', 'ASN 5 Hari (07:30)'],
    ['Status Link Drive', 'Valid & HTTPS'], ['Hari Dilewati', '0 hari'], ['Hitung Otomatis', 'Ya'],
  ]);
  assert.ok(await page.locator('#preflightWarnings').isHidden());
  await page.click('#preflightOkBtn');

  await page.waitForFunction(() => document.getElementById('jobMeta').textContent.endsWith('DONE'), null, { timeout: 60000 });
  assert.equal(await page.locator('#jobTitle').textContent(), 'Push Progress Harian');
  assert.equal(await page.locator('#jobMeta').textContent(), '14/14 (100%) · OK 14 · Gagal 0 · Skip 0 · DONE');
  await toastSeen(page, 'Push Progress Harian selesai (14 OK, 0 gagal).', 'ok');
  assert.equal(pushes.length, 1);
  const sent = pushes[0];
  assert.deepEqual([sent.skpId, sent.periode, sent.autoHitungRealisasi, sent.delayMs, sent.rows.length], ['skp-h', '2026-3', true, 220, 14]);
  assert.ok(!sent.rows.some((r) => r.temp_id === 'plan_2'), 'the unticked row stays home');
  assert.deepEqual([sent.rows[0].kegiatan, sent.rows[0].bukti_eviden], ['Menyusun <b>ringkasan</b> "minggu" ini', LINK], 'an emptied row link takes the form\'s');
  assert.equal(sent.rows[1].bukti_eviden, 'https://drive.google.com/drive/folders/baris-2');
  assert.ok(await page.locator('#btnPushDaily').isDisabled(), 'a sent plan cannot be sent twice');

  // The tab reloads at the end: the list, the calendar and the figures show the new activities.
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '18 / 18 baris');
  assert.ok(await page.$$eval('#dailyExistingWrap .ex-keg', (is) => is.some((i) => i.value === 'Menyusun <b>ringkasan</b> "minggu" ini')));
  const july = page.locator('.hm-month').nth(0);
  assert.equal(await july.locator('.hm-title').textContent(), 'Juli 20268/23 hr');
  assert.equal(await july.locator('[data-date="2026-07-13"]').getAttribute('title'), '2026-07-13 — 2 kegiatan terisi (klik untuk filter tabel)');
  assert.equal(await july.locator('[data-date="2026-07-14"] .hm-n').textContent(), '3×');
  assert.equal(await page.locator('#dailyStats .kpi').nth(0).locator('.num').textContent(), '18');
  const recalcs = (await ekCalls(world, 'POST', /hitung_realisasi$/)).map((c) => c.path).sort();
  assert.deepEqual(recalcs, ['api/daily_activity/renaksi/individu/ra-31/hitung_realisasi', 'api/daily_activity/renaksi/individu/ra-32/hitung_realisasi', 'api/daily_activity/renaksi/organisasi/ra:33/hitung_realisasi']);

  // The send history undoes the whole batch.
  await page.click('.pro-nav-btn[data-tab="backup"]');
  const batch = page.locator('#batchesWrap tr', { hasText: 'Kirim 14 Kegiatan Harian (3)' });
  await batch.getByRole('button', { name: 'Undo Hapus Semua' }).click();
  await clearToasts(page);
  await page.click('#confirmOkBtn');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === 'Undo Batch selesai (14 OK, 0 gagal).'), null, { timeout: 60000 });
  await showTab(page, 'daily');
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '4 / 4 baris');
  await closeClean(page, assert);
});

test('more than 120 rows warn in the preflight; 120 do not', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await page.selectOption('#dailyPreset', 'custom');
  const slots = Array.from({ length: 11 }, (_, i) => `${String(7 + i).padStart(2, '0')}:00-${String(7 + i).padStart(2, '0')}:30`).join(', ');
  await page.fill('#dailyCustomSlots', slots);
  await preview(page, '2026-07-13', '2026-07-27');
  assert.equal(await heading(page), 'Preview: 11 Hari Kerja · 121 Kegiatan (~330 menit/hari)');
  await page.click('#btnPushDaily');
  await page.locator('#preflightModal').waitFor();
  assert.equal(await page.locator('#preflightWarnings').textContent(), '⚠ Jumlah kirim cukup besar (121 baris). Pastikan koneksi stabil dan jangan tutup server lokal.');
  await page.click('#preflightCancelBtn');
  await planRow(page, 5).locator('.pl-sel').uncheck();
  await page.click('#btnPushDaily');
  await page.locator('#preflightModal').waitFor();
  assert.equal(await page.locator('#preflightTitle').textContent(), 'Cek Sebelum Kirim 120 Kegiatan Harian');
  assert.ok(await page.locator('#preflightWarnings').isHidden());
  await page.click('#preflightCancelBtn');
  await page.selectOption('#dailyPreset', 'sukabumi');
  await closeClean(page, assert);
});

test('a period without action plans: the sentence box offers the quarter copy, the planner\'s refusal shows in the preview', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-4');
  await page.click('.daily-options summary');
  assert.equal(await page.locator('#dailyTemplatesBox strong').textContent(), 'Belum ada Rencana Kerja di periode ini.');
  await preview(page, '2026-10-05', '2026-10-09');
  const refusal = 'Belum ada Rencana Aksi di periode ini. Salin dari triwulan sebelumnya atau tambah Rencana Aksi dulu.';
  assert.equal(await page.locator('#dailyPlanWrap .notice').textContent(), refusal);
  await toastSeen(page, refusal, 'err');
  assert.ok(await page.locator('#btnPushDaily').isDisabled());
  await page.click('#dailyTemplatesBox button:has-text("Salin dari Triwulan Sebelumnya →")');
  await page.locator('#tab-clone').waitFor();
  assert.ok(await page.locator('#tab-daily').isHidden());
  await closeClean(page, assert);
});

test('sentences: saved and used by the plan in turn; an emptied box is saved empty and stays empty', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await page.click('.daily-options summary');
  assert.equal(await page.locator('#savedDraftSummary').textContent(), 'Belum ada draft tersimpan');
  const titles = await page.$$eval('.tpl-item .tpl-title', (ts) => ts.map((t) => t.textContent.replace(/\s+/g, ' ').trim()));
  assert.deepEqual(titles, [`RA 1: ${RA_31} Trajectory · Dokumen`, 'RA 2: Memantau ketepatan layanan Non-Trajectory · persen', 'RA 3: Memberikan konsultasi perencanaan Legacy']);
  const line1 = 'Menyusun <img src=x onerror="window.__pwned=9"> draf';
  await page.fill('#tpl_ra-31', `${line1}\n\n   Merapikan "kutipan"  `);
  let posted = nextRequestBody(page, 'POST', '/api/templates');
  await page.click('#btnSaveTemplates');
  assert.deepEqual((await posted).templates['ra-31'], [line1, 'Merapikan "kutipan"']);
  await toastSeen(page, 'Draft template kegiatan disimpan lokal.', 'ok');
  assert.equal(await page.locator('#savedDraftSummary').textContent(), 'Draft tersimpan: 1 RHK/Renaksi · 2 kalimat variasi');

  // Plan 1 takes rows 0 and 3 (three plans in turn): its lines in order.
  await preview(page, '2026-07-09', '2026-07-10');
  assert.equal(await planRow(page, 0).locator('.pl-keg').inputValue(), line1);
  assert.equal(await planRow(page, 3).locator('.pl-keg').inputValue(), 'Merapikan "kutipan"');

  await page.fill('#tpl_ra-31', '  \n ');
  await clearToasts(page);
  posted = nextRequestBody(page, 'POST', '/api/templates');
  await page.click('#btnSaveTemplates');
  assert.deepEqual((await posted).templates['ra-31'], [], 'the emptied box is sent as an empty list');
  await toastSeen(page, 'Draft template kegiatan disimpan lokal.', 'ok');
  assert.equal(await page.locator('#savedDraftSummary').textContent(), 'Belum ada draft tersimpan');
  await page.click('#btnReloadTemplates');
  await toastSeen(page, 'Draft template tersimpan dimuat ulang!', 'ok');
  assert.equal(await page.inputValue('#tpl_ra-31'), '');
  await page.reload();
  await waitForStart(page);
  await showTab(page, 'daily', '2026-3');
  assert.equal(await page.inputValue('#tpl_ra-31'), '', 'the lines do not come back');
  await preview(page, '2026-07-09', '2026-07-10');
  assert.notEqual(await planRow(page, 0).locator('.pl-keg').inputValue(), line1);
  await closeClean(page, assert);
});

test('leave dates: only dates are saved, listed as leave, shown on the calendar and skipped by the plan', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await page.click('.daily-options summary');
  const chips = await page.$$eval('#holidaysListWrap .cal-chip.holiday', (cs) => cs.map((c) => c.textContent));
  assert.ok(chips.includes('2026-08-17 · Hari Kemerdekaan RI'));
  assert.ok(chips.includes('2027-01-01 · Tahun Baru Masehi'));
  assert.ok(chips.every((c) => c.startsWith('2026-') || c.startsWith('2027-')), 'only the start\'s year and the next');

  await page.fill('#dailyCustomHolidays', '2026-07-14, 14/07/2026');
  const posted = nextRequestBody(page, 'POST', '/api/settings');
  await page.click('#btnSaveCustomHolidays');
  assert.deepEqual(await posted, { customHolidays: ['2026-07-14'] });
  await toastSeen(page, 'Daftar cuti manual disimpan (1 tanggal).', 'ok');
  await page.locator('#holidaysListWrap .cal-chip.planned', { hasText: '2026-07-14 · Cuti Manual' }).waitFor();
  assert.equal(await page.locator('.hm-day[data-date="2026-07-14"]').getAttribute('title'), '2026-07-14 — Cuti manual');
  await page.fill('#dailyCustomHolidays', '2026-07-14');
  await preview(page, '2026-07-13', '2026-07-15');
  assert.equal(await heading(page), 'Preview: 2 Hari Kerja · 6 Kegiatan (~450 menit/hari)');
  assert.equal(await page.locator('.plan-cal .cal-chip', { hasText: '07-14 Sel' }).getAttribute('title'), '2026-07-14 — Libur/Cuti Manual');

  await page.fill('#dailyCustomHolidays', '');
  await page.click('#btnSaveCustomHolidays');
  await toastSeen(page, 'Daftar cuti manual disimpan (0 tanggal).', 'ok');
  await page.locator('#holidaysListWrap .cal-chip.planned').waitFor({ state: 'detached' });
  await closeClean(page, assert);
});

test('realisation modes: a custom figure is sent as typed, and the percent mode is off when every plan is a trajectory one', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await page.click('.daily-options summary');
  assert.ok(await page.locator('#optRealPercent').isEnabled());
  assert.equal(await page.locator('#realModeHint').textContent(), 'Mendukung Trajectory & Non-Trajectory (semua baris ≥ 1 agar tidak ditolak BKN).');
  assert.ok(await page.locator('#customRealValWrap').isHidden());
  await page.selectOption('#dailyRealizationMode', 'custom_value');
  assert.ok(await page.locator('#customRealValWrap').isVisible());
  for (const [typed, value] of [['', 2], ['7', 7], ['2.5', 2], ['12.9', 12]]) {
    await page.fill('#dailyCustomRealVal', typed);
    const sent = nextRequestBody(page, 'POST', '/api/daily/plan');
    await preview(page, '2026-07-09', '2026-07-09');
    assert.deepEqual([(await sent).realizationMode, (await sent).customRealizationValue], ['custom_value', value], `typed "${typed}"`);
  }
  await page.selectOption('#dailyRealizationMode', 'percent_100');

  await page.evaluate(() => api('/api/rencana-aksi', { method: 'POST', body: { skpId: 'skp-h', periode: '2026-4', item: { bagian: 'individu', skp_rhk_id: 'rhk-a', skp_indikator_id: 'ind-a1', deskripsi: 'Kajian akhir tahun', target: '4', target_renaksi: '4', satuan_renaksi: 'Dokumen', is_trajectory: '1' } } }));
  await showTab(page, 'daily', '2026-4');
  assert.ok(await page.locator('#optRealPercent').isDisabled());
  assert.equal(await page.inputValue('#dailyRealizationMode'), 'one_each');
  assert.equal(await page.locator('#realModeHint').textContent(), 'Semua Rencana Aksi di periode ini bertipe Trajectory (1) — opsi 100% persen dinonaktifkan otomatis.');
  await closeClean(page, assert);
});

test('the preview waits longer than the planner may take on the server', async () => {
  const page = await chrome.newPage();
  await page.clock.install();
  await stubRoutes(page, { 'POST /api/daily/plan': () => 'hang' });
  await page.goto(`${world.url}/`);
  await waitForStart(page);
  await page.click('#btnModeToggle');
  await showTab(page, 'daily', '2026-3');
  const asked = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/daily/plan');
  await page.click('#btnPreviewDaily');
  await asked;
  // Two reads side by side through the request runner: up to 129 s.
  await page.clock.runFor(130000);
  assert.ok(!(await toastTexts(page)).includes(SLOW_MSG));
  assert.equal(await page.locator('#dailyPlanWrap').textContent(), 'Menghitung hari kerja & menyusun jadwal...');
  await page.clock.runFor(21000);
  await toastSeen(page, SLOW_MSG, 'err');
  await page.context().close();
});

test('a preview that answers after another period was chosen is dropped; a plan shown before a period change is sent for its own period', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const holdPlan = async (route) => { await held; await route.continue(); };
  await page.route('**/api/daily/plan', holdPlan);
  await page.fill('#dailyStart', '2026-07-13');
  await page.fill('#dailyEnd', '2026-07-17');
  const asked = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/daily/plan');
  await page.click('#btnPreviewDaily');
  await asked;
  await page.selectOption('#globalPeriode', '2026-4');
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '0 / 0 baris');
  release();
  // The preview's button comes back once the page has handled the answer.
  await page.waitForFunction(() => !document.getElementById('btnPreviewDaily').disabled);
  assert.equal(await page.locator('#dailyPlanWrap').textContent(), '', 'the late plan of the period left is not shown');
  assert.ok(await page.locator('#btnPushDaily').isDisabled(), 'nor can it be sent');
  assert.equal(await page.evaluate(() => state.dailyPlan), null);
  await page.unroute('**/api/daily/plan', holdPlan);

  await showTab(page, 'daily', '2026-3');
  await preview(page, '2026-07-13', '2026-07-13');
  await page.selectOption('#globalPeriode', '2026-4');
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '0 / 0 baris');
  await stubRoutes(page, { 'POST /api/daily/push': () => ({ status: 500, json: { ok: false, error: 'Uji: tidak dikirim.' } }) });
  const sent = nextRequestBody(page, 'POST', '/api/daily/push');
  await page.click('#btnPushDaily');
  await page.click('#preflightOkBtn');
  const body = await sent;
  assert.deepEqual([body.skpId, body.periode, body.rows.length], ['skp-h', '2026-3', 3], 'the rows of the third quarter go out under its key');
  await toastSeen(page, 'Uji: tidak dikirim.', 'err');
  await closeClean(page, assert);
});

test('dates set on the daily tab survive a reload of the summary; a period change sets them anew', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  const dates = () => Promise.all([page.inputValue('#dailyStart'), page.inputValue('#dailyEnd')]);
  assert.equal((await dates())[0], '2026-07-01', 'the period\'s first day');
  await page.fill('#dailyStart', '2026-07-20');
  await page.fill('#dailyEnd', '2026-07-24');
  // A finished job, the pull and the home tab reload the summary (awaited here).
  await page.click('.top-nav-btn[data-tab="beranda"]');
  await page.evaluate(() => loadOverview());
  await showTab(page, 'daily');
  assert.deepEqual(await dates(), ['2026-07-20', '2026-07-24']);
  await page.selectOption('#globalPeriode', '2026-4');
  await page.waitForFunction(() => document.getElementById('dailyStart').value === '2026-10-01');
  await page.selectOption('#globalPeriode', '2026-3');
  await page.waitForFunction(() => document.getElementById('dailyStart').value === '2026-07-01');
  await closeClean(page, assert);
});

test('sentences typed and not saved yet outlive a reload of the tab; "Muat Draft" puts the saved ones back', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await page.click('.daily-options summary');
  const typed = 'Merekap <b>layanan</b> "harian"\nMenindaklanjuti aduan';
  await page.fill('#tpl_ra-32', typed);
  await page.click('#btnDailyRefresh');
  await page.waitForFunction(() => !document.getElementById('dailyExistingWrap').textContent.includes('Memuat'));
  assert.equal(await page.inputValue('#tpl_ra-32'), typed, 'the reload kept what was typed');
  await page.click('#btnReloadTemplates');
  await toastSeen(page, 'Draft template tersimpan dimuat ulang!', 'ok');
  assert.equal(await page.inputValue('#tpl_ra-32'), '');
  await closeClean(page, assert);
});
