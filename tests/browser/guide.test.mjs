// The command palette, the guide tab, the guide strips, the tour and the auditor as a person
// meets them, on the program signed in to the fake e-Kinerja. The period answers the auditor
// reads (summary, period options) are stubbed where a case needs given counts or a failure.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes } from './support.mjs';
import { startWorld } from './world.mjs';

let world, chrome;
before(async () => { world = await startWorld(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

async function openHome({ stubs = {}, storage = null } = {}) {
  const page = await chrome.newPage();
  if (storage) await page.addInitScript((s) => { if (!sessionStorage.getItem('seeded')) { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); sessionStorage.setItem('seeded', '1'); } }, storage);
  const hits = await stubRoutes(page, stubs);
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.waitForFunction(() => state.skpId !== '' && state.periods.length > 0);
  return { page, hits };
}

const labels = (page) => page.$$eval('#cmdList .cmd-item .cmd-item-label', (els) => els.map((e) => e.textContent));
const activeLabel = (page) => page.$eval('#cmdList .cmd-item.is-active .cmd-item-label', (e) => e.textContent);
const toastSeen = (page, text) => page.waitForFunction((t) => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === t), text);

test('command palette: items, filtering by label and subtitle, wrap-around, no match, account items', async () => {
  const extra = await (await fetch(`${world.url}/api/accounts`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ label: 'Akun <b>Dua</b>', defaultSlotPreset: 'sukabumi' }) })).json();
  const { page } = await openHome();
  await page.keyboard.press('Control+k');
  await page.locator('#cmdPalette').waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.activeElement === document.getElementById('cmdInput'));
  let all = await labels(page);
  assert.equal(all.length, 20, 'with one other stored account');
  assert.equal(all[19], 'Ganti ke Akun: Akun <b>Dua</b>');
  assert.equal(await page.$eval('#cmdList .cmd-item:last-child .cmd-item-sub', (e) => e.textContent), 'Belum login');
  assert.equal(all[17], 'Ganti ke Tema Malam (Gelap)');
  assert.equal(all[18], 'Aktifkan Mode Lengkap');

  const rows = [
    { q: 'malam', want: ['Ganti ke Tema Malam (Gelap)'] },
    { q: 'UNDO', want: ['Cadangan & Batalkan Perubahan'], why: 'through its subtitle, in any case' },
    { q: '  cetak ', want: ['Cetak Dokumen Evaluasi', 'Atur Bukti Dukung & Lokasi Cetak'] },
  ];
  for (const r of rows) {
    await page.fill('#cmdInput', r.q);
    assert.deepEqual(await labels(page), r.want, r.q);
  }

  await page.fill('#cmdInput', '');
  assert.equal(await activeLabel(page), all[0]);
  await page.keyboard.press('ArrowUp');
  assert.equal(await activeLabel(page), all[19], 'up from the first is the last');
  await page.keyboard.press('ArrowDown');
  assert.equal(await activeLabel(page), all[0], 'down from the last is the first');
  await page.keyboard.press('ArrowDown');
  await page.fill('#cmdInput', 'a');
  assert.equal(await activeLabel(page), (await labels(page))[0], 'a new query highlights the first again');

  await page.fill('#cmdInput', 'zzz<i>');
  assert.equal(await page.locator('#cmdList').textContent(), 'Tidak ada menu yang cocok dengan "zzz<i>".');
  await page.keyboard.press('Enter');
  assert.ok(await page.locator('#cmdPalette').isVisible(), 'Enter with no match does nothing');

  await page.keyboard.press('Control+k');
  assert.ok(await page.locator('#cmdPalette').isHidden());
  await page.click('#btnCmdTop');
  assert.equal(await page.inputValue('#cmdInput'), '', 'reopened with an empty field');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#cmdPalette').isHidden());

  await page.keyboard.press('Control+k');
  await page.fill('#cmdInput', 'undo');
  await page.keyboard.press('Enter');
  assert.ok(await page.locator('#cmdPalette').isHidden());
  await page.waitForFunction(() => !document.getElementById('tab-backup').classList.contains('hidden'));

  await page.keyboard.press('Control+k');
  await page.fill('#cmdInput', 'ganti ke akun');
  await page.locator('.cmd-item', { hasText: 'Akun <b>Dua</b>' }).click();
  await toastSeen(page, 'Aktif di akun "Akun <b>Dua</b>"!');
  await page.keyboard.press('Control+k');
  all = await labels(page);
  assert.equal(all.length, 20);
  assert.equal(all[19], 'Ganti ke Akun: Akun Utama');
  await page.context().close();
  await fetch(`${world.url}/api/accounts/switch`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ accountId: world.sql("SELECT id FROM accounts WHERE label = 'Akun Utama'") }) });
  await fetch(`${world.url}/api/accounts`, { method: 'DELETE', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ id: extra.account.id }) });
});

test('guide: role from storage, checklist per role over a reload, reset', async () => {
  const { page } = await openHome({ storage: { sb_guide_role: 'admin', 'sb_guide_checks:guru': '{not json' } });
  await page.click('#btnGuideTop');
  assert.equal(await page.locator('#guideChecklistTitle').textContent(), 'Alur Cepat ASN Umum (6 Langkah)', 'an unknown role reads as asn');
  assert.equal(await page.locator('.grole-btn.active').getAttribute('data-role'), 'asn');
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '0 / 6 Selesai');
  const boxes = page.locator('#guideStepsList input[type=checkbox]');
  assert.equal(await boxes.count(), 6);
  assert.equal(await boxes.nth(0).getAttribute('aria-label'), 'Tandai selesai: Login ke e-Kinerja Resmi');
  for (let i = 0; i < 6; i++) await page.locator('#guideStepsList input[type=checkbox]').nth(i).check();
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '6 / 6 Selesai');
  assert.equal(await page.getAttribute('#guideProgressBadge', 'class'), 'badge badge-ok');
  assert.equal(await page.getAttribute('#guideProgressBar', 'class'), 'progress-fill done');
  assert.equal(await page.$eval('#guideProgressBar', (e) => e.style.width), '100%');
  assert.deepEqual(await page.$$eval('#guideStepsList .guide-step-num', (els) => els.map((e) => e.textContent)), ['✓', '✓', '✓', '✓', '✓', '✓']);

  await page.click('.grole-btn[data-role="guru"]');
  assert.equal(await page.locator('#guideChecklistTitle').textContent(), 'Alur Cepat Guru · Ruang GTK / PMM (6 Langkah)');
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '0 / 6 Selesai', 'bad stored checks read as none');
  await page.locator('#guideStepsList input[type=checkbox]').nth(1).check();
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '1 / 6 Selesai');
  assert.equal(await page.getAttribute('#guideProgressBadge', 'class'), 'badge badge-accent');

  await page.reload();
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.click('#btnGuideTop');
  assert.equal(await page.locator('.grole-btn.active').getAttribute('data-role'), 'guru');
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '1 / 6 Selesai');
  await page.click('.grole-btn[data-role="asn"]');
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '6 / 6 Selesai', 'each role keeps its progress');
  await page.getByRole('button', { name: 'Reset' }).click();
  await toastSeen(page, 'Checklist panduan direset.');
  assert.equal(await page.locator('#guideProgressBadge').textContent(), '0 / 6 Selesai');
  assert.equal(await page.evaluate(() => localStorage.getItem('sb_guide_checks:asn')), '{}');

  // A step's button runs its action: "Atur Link" goes to the evidence card.
  await page.locator('.guide-step', { hasText: 'Simpan Link Google Drive Bawaan' }).getByRole('button').click();
  await page.waitForFunction(() => document.activeElement === document.getElementById('cfgDefaultLink'));
  await page.context().close();
});

test('guide strips: hidden per tab over a restart, the others kept, all shown again', async () => {
  const { page } = await openHome();
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="daily"]');
  assert.equal(await page.locator('#pageGuideStripHost .guide-strip strong').textContent(), 'Panduan Cepat · Kegiatan Harian');
  assert.ok(await page.locator('#pageGuideStripHost').getByRole('button', { name: 'Mulai Tur' }).isVisible());
  await page.locator('#pageGuideStripHost').getByRole('button', { name: 'Sembunyikan' }).click();
  assert.equal(await page.locator('#pageGuideStripHost').textContent(), '? Tampilkan Langkah Halaman Ini');

  await page.reload();
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.click('.pro-nav-btn[data-tab="daily"]');
  assert.equal(await page.locator('#pageGuideStripHost').textContent(), '? Tampilkan Langkah Halaman Ini');
  await page.click('.pro-nav-btn[data-tab="eviden"]');
  assert.equal(await page.locator('#pageGuideStripHost .guide-strip strong').textContent(), 'Panduan Cepat · Bukti & Realisasi');
  await page.click('.pro-nav-btn[data-tab="backup"]');
  assert.ok(await page.locator('#pageGuideStripHost').getByRole('button', { name: 'Mulai Tur' }).count() === 0, 'no tour steps on the backup tab');
  await page.click('.top-nav-btn[data-tab="beranda"]');
  assert.equal(await page.locator('#pageGuideStripHost').textContent(), '', 'the home tab has no strip');

  await page.click('#btnGuideTop');
  await page.getByRole('button', { name: 'Tampilkan Info di Semua Halaman' }).click();
  await toastSeen(page, 'Strip panduan langkah di semua halaman ditampilkan kembali!');
  await page.click('.pro-nav-btn[data-tab="daily"]');
  assert.equal(await page.locator('#pageGuideStripHost .guide-strip strong').textContent(), 'Panduan Cepat · Kegiatan Harian');
  await page.context().close();
});

test('tour: steps of the tab, counter and buttons, placement of ring and tip, fallback to home', async () => {
  const { page } = await openHome();
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.evaluate(() => startPageTour('settings'));
  await page.waitForFunction(() => document.getElementById('tourCounter').textContent === 'Langkah 1 dari 3');
  assert.equal(await page.locator('#tourTitle').textContent(), 'Bukti Dukung & Kota Cetak');
  assert.ok(await page.locator('#tourPrevBtn').isDisabled());
  assert.equal(await page.locator('#tourNextBtn').textContent(), 'Lanjut →');
  await page.click('#tourNextBtn');
  await page.click('#tourNextBtn');
  await page.waitForFunction(() => document.getElementById('tourCounter').textContent === 'Langkah 3 dari 3');
  // The smooth scroll has settled once the element stands where it stood a frame before.
  await page.waitForFunction(() => {
    const r = document.getElementById('geminiStatusBox').getBoundingClientRect();
    const at = `${r.top},${r.left}`;
    const still = window.__tourTargetAt === at;
    window.__tourTargetAt = at;
    return still;
  }, null, { polling: 'raf' });
  await page.evaluate(() => placeTourOverlay());
  const geo = await page.evaluate(() => {
    const r = document.getElementById('geminiStatusBox').getBoundingClientRect();
    const ring = document.getElementById('tourRing').style;
    return { el: [r.top, r.left, r.width, r.height], ring: [ring.top, ring.left, ring.width, ring.height].map(parseFloat) };
  });
  const [t, l, w, h] = geo.el;
  assert.deepEqual(geo.ring.map(Math.round), [Math.max(4, t - 6), Math.max(4, l - 6), Math.min(1272, w + 12), Math.min(812, h + 12)].map(Math.round));
  assert.equal(await page.locator('#tourNextBtn').textContent(), 'Selesai ✓');
  await page.click('#tourNextBtn');
  assert.ok(await page.locator('#tourLayer').isHidden());

  const rows = [
    { name: 'room below', box: { top: 100, bottom: 140, left: 200, width: 300, height: 40 }, ring: { top: 94, left: 194, width: 312, height: 52 }, tip: { top: 154, left: 200 } },
    { name: 'near the bottom: above', box: { top: 700, bottom: 760, left: 200, width: 300, height: 60 }, ring: { top: 694, left: 194, width: 312, height: 72 }, tip: { top: 526, left: 200 } },
    { name: 'at the corner: kept inside', box: { top: 0, bottom: 30, left: 1200, width: 2000, height: 30 }, ring: { top: 4, left: 1194, width: 1272, height: 42 }, tip: { top: 44, left: 928 } },
    { name: 'tall element at the top: not above 12 px', box: { top: 20, bottom: 790, left: 0, width: 100, height: 770 }, ring: { top: 14, left: 4, width: 112, height: 782 }, tip: { top: 12, left: 12 } },
  ];
  for (const r of rows) {
    const got = await page.evaluate((box) => tourPlacement(box, { width: 1280, height: 820 }, { width: 340, height: 160 }), r.box);
    assert.deepEqual(got, { ring: r.ring, tip: r.tip }, r.name);
  }

  // The backup tab has no steps of its own: the home screen's visible ones are used.
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="backup"]');
  await page.evaluate(() => startPageTour('backup'));
  await page.waitForFunction(() => /^Langkah 1 dari \d$/.test(document.getElementById('tourCounter').textContent));
  assert.equal(await page.locator('#tourTitle').textContent(), 'Menu Utama Ringkas');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#tourLayer').isHidden());
  await page.evaluate(() => document.querySelectorAll('.desktop-nav, #btnConnPill, #btnGuideTop').forEach((e) => { e.style.display = 'none'; }));
  await page.evaluate(() => startPageTour('backup'));
  await toastSeen(page, 'Tidak ada elemen tur khusus di halaman ini — buka Panduan Lengkap untuk petunjuk.');
  assert.ok(await page.locator('#tourLayer').isHidden());
  await page.context().close();
});

const period = (periode, nama, stats, extra = {}) => ({ periode, nama, jenis_periode: 'triwulan', is_kinerja_harian: false, hasil_akhir: '', stats, ...extra });
const full = { renaksiCount: 3, evidenCount: 2, realisasiCount: 1, dailyCount: 0 };

test('auditor: score and items from the periods, the options and the settings', async () => {
  world.sql("UPDATE accounts SET default_drive_link = 'https://drive.google.com/drive/folders/abc', default_lokasi = ''");
  const summary = {
    ok: true,
    skpMeta: { tahun: 2026, status: 'Disetujui' },
    periods: [
      period('1', 'Triwulan <I>', full, { hasil_akhir: 'Baik' }),
      period('2', 'Triwulan II', full),
      period('3', 'Triwulan III', { renaksiCount: 2, evidenCount: 1, dailyCount: 4 }, { is_kinerja_harian: true }),
      period('4', 'Triwulan IV', { renaksiCount: 0, evidenCount: 0, realisasiCount: 0 }),
      period('5', 'Akhir Tahun', { evidenCount: 1 }, { jenis_periode: 'final', hasil_akhir: '' }),
    ],
  };
  const cases = [
    { name: 'options answered, nothing missing', opsi: () => ({ json: { ok: true, opsi: [{ nama: 'TW I', exists: true, jenis_periode: 'triwulan' }], health: { hasDuplicate: false } } }),
      summary: 'Skor Kesiapan: 70% · 7 Aman · 1 Perlu Cek', has: ['Semua Triwulan Q1–Q4 Tersedia'] },
    { name: 'the options route fails', opsi: () => ({ status: 502, json: { ok: false, error: 'Server e-Kinerja menolak.' } }),
      summary: 'Skor Kesiapan: 70% · 7 Aman · 1 Perlu Cek', has: ['Semua Triwulan Q1–Q4 Tersedia'] },
    { name: 'missing and duplicate periods', opsi: () => ({ json: { ok: true, opsi: [{ nama: 'OKTOBER-DESEMBER', exists: false, jenis_periode: 'triwulan' }, { nama: 'JULI <b>', exists: false, jenis_periode: 'triwulan' }, { nama: 'TAHUNAN', exists: false, jenis_periode: 'final' }], health: { hasDuplicate: true } } }),
      summary: 'Skor Kesiapan: 55% · 6 Aman · 3 Perlu Cek', has: ['2 Triwulan Belum Ada', 'Terdeteksi Periode Duplikat'] },
  ];
  for (const c of cases) {
    const stubs = { 'GET /api/summary': () => ({ json: summary }) };
    stubs['GET /api/periode/opsi'] = c.opsi;
    const { page, hits } = await openHome({ stubs });
    await page.click('#btnCmdTop');
    await page.fill('#cmdInput', 'auditor');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('auditSummary').textContent.startsWith('Skor'));
    assert.equal(await page.locator('#auditSummary').textContent(), c.summary, c.name);
    const items = await page.$$eval('#auditList .audit-item', (els) => els.map((e) => [e.querySelector('.badge').textContent, e.querySelector('b').textContent, e.querySelector('.muted').textContent, e.querySelector('button')?.textContent || null]));
    for (const title of c.has) assert.ok(items.some((i) => i[1] === title), `${c.name}: ${title}`);
    const byTitle = Object.fromEntries(items.map((i) => [i[1], i]));
    assert.deepEqual(byTitle['SKP Tahunan 2026: Disetujui'], ['OK', 'SKP Tahunan 2026: Disetujui', 'SKP sudah disetujui atasan.', null]);
    assert.deepEqual(byTitle['Triwulan <I>: Sudah Dinilai (Baik)'], ['OK', 'Triwulan <I>: Sudah Dinilai (Baik)', 'Aman & terkunci — tinggal cetak atau arsipkan.', 'Lihat']);
    assert.deepEqual(byTitle['Triwulan II: Lengkap (Menunggu Dinilai)'][2], '3 renaksi · 2 bukti · 1 realisasi.');
    assert.deepEqual(byTitle['Triwulan III: Lengkap (Menunggu Dinilai)'][2], '2 renaksi · 1 bukti · 4 harian.');
    assert.deepEqual(byTitle['Triwulan IV: Perlu Dilengkapi'], ['Cek', 'Triwulan IV: Perlu Dilengkapi', 'Rencana Aksi kosong · Bukti Dukung kosong · Realisasi kosong', 'Lengkapi →']);
    assert.deepEqual(byTitle['Akhir Tahun: Lengkap (Menunggu Dinilai)'][0], 'OK');
    assert.deepEqual(byTitle['Link Drive Bawaan: Valid & HTTPS'][0], 'OK');
    assert.deepEqual(byTitle['Kota Cetak Belum Diisi'].slice(0, 1), ['Info']);
    assert.deepEqual(byTitle['Gemini AI Offline (Fallback Lokal)'].slice(0, 1), ['Info']);
    if (c.name === 'missing and duplicate periods') {
      assert.deepEqual(byTitle['2 Triwulan Belum Ada'], ['Cek', '2 Triwulan Belum Ada', 'Belum ditambahkan: OKTOBER-DESEMBER, JULI <b>', '+ Tambah Periode']);
      assert.deepEqual(byTitle['Terdeteksi Periode Duplikat'][0], 'Kritis');
    }
    assert.equal(hits['GET /api/periode/opsi'], 1, `${c.name}: asked once`);

    // "Lihat" of the rated period closes the dialog and selects that period on the home screen.
    await page.locator('.audit-item', { hasText: 'Sudah Dinilai' }).getByRole('button', { name: 'Lihat' }).click();
    assert.ok(await page.locator('#auditModal').isHidden());
    assert.equal(await page.evaluate(() => state.periode), '1');
    assert.equal(await page.inputValue('#globalPeriode'), '1');
    assert.ok(await page.locator('#tab-beranda').isVisible());
    await page.context().close();
  }
});

test('page-wide failures: an unhandled rejection is an error toast unless it is an abort', async () => {
  const { page } = await openHome({ stubs: { 'POST /api/jobs/cancel': () => ({ status: 400, json: { ok: false, error: 'Job <b>tidak</b> ditemukan.' } }) } });
  const rows = [
    { script: () => { Promise.reject(new Error('Rusak "sekali"')); }, toast: 'Rusak "sekali"' },
    { script: () => { Promise.reject(null); }, toast: 'Terjadi kesalahan tidak terduga.' },
    { script: () => { Promise.reject(new Error('The user ABORTED a request.')); }, toast: null },
    // A failing cancel surfaces through the same road, and says nothing of stopping.
    { script: () => { state.activeJobId = 'j-x'; cancelActiveJob(); }, toast: 'Job <b>tidak</b> ditemukan.' },
  ];
  // Heard after the page's own listener, which toasts at once: once it has been heard, the toast
  // is there or will never come.
  await page.evaluate(() => {
    window.__rejectionsHeard = 0;
    window.addEventListener('unhandledrejection', () => { window.__rejectionsHeard += 1; });
  });
  for (const [i, r] of rows.entries()) {
    await page.evaluate(() => { document.getElementById('toastWrap').innerHTML = ''; });
    await page.evaluate(r.script);
    await page.waitForFunction((n) => window.__rejectionsHeard > n, i);
    const seen = await page.$$eval('#toastWrap .toast.err .msg', (els) => els.map((e) => e.textContent));
    assert.deepEqual(seen, r.toast ? [r.toast] : [], String(r.script));
  }
  assert.equal(await page.$$eval('#toastWrap .msg', (els) => els.filter((e) => e.textContent === 'Menghentikan job...').length), 0);
  await page.context().close();
});

test('auditor on the real road: the program\'s period options and summary of the fake employee', async () => {
  const { page } = await openHome();
  await page.click('.top-nav-btn[data-tab="beranda"]');
  await page.getByRole('button', { name: '✓ Cek Semua Q1–Q4 (Auditor Otomatis)' }).click();
  await page.waitForFunction(() => document.getElementById('auditSummary').textContent.startsWith('Skor'), null, { timeout: 20000 });
  const items = await page.$$eval('#auditList .audit-item', (els) => els.map((e) => [e.querySelector('.badge').textContent, e.querySelector('b').textContent, e.querySelector('.muted').textContent]));
  const byTitle = Object.fromEntries(items.map((i) => [i[1], i]));
  assert.deepEqual(byTitle['2 Triwulan Belum Ada'], ['Cek', '2 Triwulan Belum Ada', 'Belum ditambahkan: Bulan September, Bulan Oktober']);
  assert.equal(byTitle['Terdeteksi Periode Duplikat'][0], 'Kritis');
  const periods = await page.evaluate(() => state.periods.map((p) => p.nama || p.periode));
  for (const name of periods) assert.ok(items.some((i) => i[1].startsWith(`${name}: `)), `an item for ${name}`);
  const ok = items.filter((i) => i[0] === 'OK').length;
  assert.match(await page.locator('#auditSummary').textContent(), new RegExp(`^Skor Kesiapan: ${Math.round((ok / items.length) * 100)}% · ${ok} Aman · `));
  await page.getByRole('button', { name: 'Tutup' }).last().click();
  assert.ok(await page.locator('#auditModal').isHidden());
  await page.context().close();
});
