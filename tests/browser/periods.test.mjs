// The period controls and the link bank as a person uses them, on the program signed in to the
// fake employee (a teacher's SKP whose quarters carry no e-Kinerja quarter names): the two
// banners, the add-period dialog with its health note, adding a period, clearing duplicates,
// the teacher-platform sync, the link bank with a picker of another view, and how long the
// page waits for the routes that take long on the server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes } from './support.mjs';
import { startWorld } from './world.mjs';
import { openSignedIn, texts, text, toastSeen, realNames } from './views.mjs';

let world, chrome;
before(async () => { world = await startWorld(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

const confirm = async (page, title, ok) => {
  await page.locator('#confirmModal').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#confirmTitle'), title);
  await page.getByRole('button', { name: ok }).click();
};
const host = () => new URL(world.ekOrigin).host;

test('banners: the teacher\'s SKP and the quarters it lacks', async () => {
  const page = await openSignedIn(chrome, world);
  assert.ok(await page.locator('#pmmBanner').isVisible());
  assert.match(await text(page, '#pmmBanner'), /^Akun Guru \(Terhubung Ruang GTK \/ PMM\) Periode bisa ditambah, duplikat dihapus, dan "Sinkro Penilaian Ruang GTK" dijalankan langsung dari sini\..*"Guru 5 Hari Kerja \(06:30 – 15:00\)"/);
  assert.deepEqual(await texts(page, '#pmmBanner button'), ['+ Tambah Periode', 'Sinkro Ruang GTK']);
  // "Triwulan I" and its like are no e-Kinerja quarter names: all four count as missing.
  assert.equal(await text(page, '#missingPeriodsBanner .banner-text'),
    'Periode Triwulan Belum Muncul: JANUARI-MARET, APRIL-JUNI, JULI-SEPTEMBER, OKTOBER-DESEMBER Klik + Tambah Periode untuk langsung membukanya lewat API resmi BKN, lalu klik Sinkro Ruang GTK bila nilai sudah final di PMM.');
  assert.deepEqual(await texts(page, '#missingPeriodsBanner button'), ['+ Tambah Periode', 'Hapus Duplikat', 'Sinkro Ruang GTK']);

  // Quarter names in any letter case and with blanks around them count; a SKP that is not a
  // teacher's has no teacher-platform banner.
  const rows = [
    { name: 'all four in odd case', periods: [' januari-maret ', 'April-Juni', 'JULI-SEPTEMBER', 'oktober-desember\t'], pmm: false, missing: null },
    { name: 'one missing, not a teacher', periods: ['JANUARI-MARET', 'APRIL-JUNI', 'JULI-SEPTEMBER'], pmm: false, missing: 'Periode Triwulan Belum Muncul: OKTOBER-DESEMBER Klik + Tambah Periode untuk langsung membukanya lewat API resmi BKN.' },
    { name: 'no periods at all', periods: [], pmm: true, missing: null },
  ];
  for (const r of rows) {
    await page.evaluate((row) => {
      state.periods = row.periods.map((nama, i) => ({ periode: `p${i}`, nama, jenis_periode: 'triwulan', stats: {} }));
      state.skpMeta = { is_pmm: row.pmm };
      renderPmmBanner();
      renderMissingPeriodsBanner();
    }, r);
    assert.equal(await page.locator('#pmmBanner').isVisible(), r.pmm, `${r.name}: teacher banner`);
    if (r.missing) assert.equal(await text(page, '#missingPeriodsBanner .banner-text'), r.missing, r.name);
    else assert.ok(await page.locator('#missingPeriodsBanner').isHidden(), `${r.name}: no missing banner`);
  }
  await page.context().close();
});

test('a switch to an account without an SKP leaves nothing of the teacher\'s SKP on screen', async () => {
  const page = await openSignedIn(chrome, world);
  assert.ok(await page.locator('#pmmBanner').isVisible());
  assert.ok(await page.locator('#missingPeriodsBanner').isVisible());
  // The second account is signed in and has no SKP on e-Kinerja yet.
  await stubRoutes(page, {
    'POST /api/accounts/switch': () => ({ json: { ok: true, account: { id: 'acc_baru', label: 'Akun Baru' } } }),
    'GET /api/skp-list': () => ({ json: { ok: true, data: { skp: [], profil: { nama: 'Budi Santoso', nip: '199202022020121002' } } } }),
  });
  const summaries = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/summary') summaries.push(r.url()); });
  await page.evaluate(() => switchAccount('acc_baru'));
  await page.waitForFunction(() => document.getElementById('wizardContent').textContent.startsWith('Belum ada SKP'));
  assert.deepEqual(summaries, [], 'no SKP, no summary');
  assert.ok(await page.locator('#pmmBanner').isHidden(), 'no teacher banner of the other account\'s SKP');
  assert.ok(await page.locator('#missingPeriodsBanner').isHidden());
  assert.ok(!(await text(page, '#heroEyebrowText')).includes('2026'), 'not the other SKP\'s year');
  await page.evaluate(() => { applyProMode(true); switchTab('overview'); });
  assert.equal(await page.locator('#periodCards .period-card').count(), 0, 'no period cards of the other SKP');
  assert.deepEqual(await texts(page, '#overviewStats .kpi'), ['Total Triwulan 0', 'Sudah Dinilai 0/0', 'Belum Diisi 0', 'Deadline Periode Aktif - -']);
  await page.context().close();
});

test('add-period dialog: the health note, the options, adding one and clearing duplicates', async () => {
  const page = await openSignedIn(chrome, world);
  const before = await page.evaluate(() => state.periods.length);
  await page.locator('#missingPeriodsBanner').getByRole('button', { name: '+ Tambah Periode' }).click();
  await page.locator('#addPeriodeList .opsi-row').first().waitFor();
  assert.equal(await text(page, '#addPeriodeModal .modal-body'), `Pilih periode resmi dari situs e-Kinerja (${host()}). Periode yang sudah terdaftar otomatis ditandai Sudah Ada.`);
  // The teacher platform lists period 9 as a duplicate.
  assert.equal(await text(page, '#addPeriodeList .health-box.err'), '⚠ Terdeteksi Periode Duplikat! Klik Hapus Duplikat di bawah sebelum sinkronisasi Ruang GTK / PMM.');
  assert.deepEqual(await texts(page, '#addPeriodeList .opsi-row'), [
    'Triwulan I Sudah Ada 2026-01-01 s.d. 2026-03-31 Terdaftar',
    'triwulan ii Sudah Ada Terdaftar',
    'Triwulan III (Harian) Sudah Ada Terdaftar',
    'Bulan September Duplikat Belum Ada 2026-09-01 s.d. 2026-09-30 · Batas: 2026-10-05 + Tambah',
    'Bulan Oktober Belum Ada + Tambah',
  ]);
  assert.equal(await page.locator('#addPeriodeList .opsi-row', { hasText: 'Triwulan I ' }).getByRole('button').count(), 0, 'no add button on a registered period');

  await page.locator('#addPeriodeList .opsi-row', { hasText: 'Bulan Oktober' }).getByRole('button', { name: '+ Tambah' }).click();
  assert.equal(await text(page, '#confirmBody'), `Periode ini akan langsung ditambahkan ke SKP aktif Anda di situs e-Kinerja (${host()}).`);
  const added = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/periode/tambah');
  await confirm(page, 'Tambah Periode "Bulan Oktober"?', 'Ya, Tambahkan');
  assert.deepEqual((await added).postDataJSON(), { skpId: 'skp-2026', periodeId: '10' });
  await toastSeen(page, 'Periode "Bulan Oktober" berhasil ditambahkan!', 'ok');
  await page.locator('#addPeriodeModal').waitFor({ state: 'hidden' });
  await page.waitForFunction((n) => state.periods.length === n + 1, before);
  assert.ok((await texts(page, '#periodPillStripHome .period-pill')).includes('Bulan Oktober Kosong'));

  // Cleaning up from the open dialog reloads its list.
  await page.locator('#pmmBanner').getByRole('button', { name: '+ Tambah Periode' }).click();
  await page.locator('#addPeriodeList .opsi-row').first().waitFor();
  let lists = 0;
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/periode/opsi') lists += 1; });
  await page.locator('#btnClearDupModal').click();
  assert.equal(await text(page, '#confirmBody'), 'BKN akan membersihkan periode penilaian ganda pada SKP aktif Anda (aman, periode asli tetap utuh).');
  await confirm(page, 'Hapus Periode Duplikat?', 'Bersihkan Duplikat');
  await toastSeen(page, 'Periode duplikat berhasil dibersihkan!', 'ok');
  await page.waitForFunction(() => document.querySelector('#addPeriodeList .health-box'));
  await page.waitForFunction(() => !document.querySelector('#addPeriodeList .health-box.err'));
  assert.equal(lists, 1);
  assert.equal(await text(page, '#addPeriodeList .health-box'), '✓ Periode Sehat & Siap Sinkro (tipe: triwulan, tidak ada duplikat).');
  assert.ok(await page.locator('#addPeriodeModal').isVisible(), 'the dialog stays open');
  await page.getByRole('button', { name: 'Tutup' }).click();
  assert.ok(await page.locator('#addPeriodeModal').isHidden());
  await page.context().close();
});

test('add-period dialog: a failing list, no options, and the structure note', async () => {
  const rows = [
    { name: 'the route fails', answer: { status: 502, json: { ok: false, error: 'Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.' } },
      list: 'Gagal Sesi login e-Kinerja BKN habis. Silakan masuk ulang di jendela Chrome.' },
    { name: 'no options and no platform', answer: { json: { ok: true, opsi: [], existingCount: 0, health: null } },
      list: 'Tidak ada opsi periode yang dikembalikan BKN untuk SKP ini.' },
    { name: 'checks not passed', answer: { json: { ok: true, opsi: [], existingCount: 0, health: { checkTipePeriodik: false, checkAngkaPeriodik: true, hasDuplicate: false, readyForSync: false, tipePeriodik: null } } },
      list: '! Periksa Struktur Periode — tipe periodik: Belum sesuai, urutan angka: OK Tidak ada opsi periode yang dikembalikan BKN untuk SKP ini.' },
  ];
  for (const r of rows) {
    const page = await chrome.newPage();
    await stubRoutes(page, { 'GET /api/periode/opsi': () => r.answer });
    await page.goto(`${world.url}/`);
    await page.waitForFunction(() => state.periods.length > 0);
    await page.evaluate(() => openAddPeriodeModal());
    await page.waitForFunction(() => !document.getElementById('addPeriodeList').textContent.startsWith('Mengambil'));
    assert.equal((await texts(page, '#addPeriodeList'))[0], r.list, r.name);
    await page.context().close();
  }
});

test('the teacher-platform sync: the button waits, the outcome is a toast of its kind', async () => {
  const page = await openSignedIn(chrome, world);
  const button = page.locator('#btnSinkroPmmBanner');
  await button.click();
  assert.equal(await text(page, '#confirmBody'), 'Sistem akan menjalankan job sinkronisasi resmi BKN untuk menarik data penilaian terbaru dari Ruang GTK / PMM.');
  const reread = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/summary', { timeout: 60000 });
  await confirm(page, 'Sinkro Penilaian Ruang GTK / PMM?', 'Jalankan Sinkro');
  await toastSeen(page, 'Menjalankan Sinkro Penilaian Ruang GTK / PMM...', 'info');
  assert.equal(await button.textContent(), 'Menyinkronkan...');
  assert.ok(await button.isDisabled());
  // The fake's queue reports the job running, then done with its own message.
  await toastSeen(page, 'Sinkronisasi Ruang GTK selesai: 5 periode.', 'ok');
  await reread;
  await page.waitForFunction(() => document.getElementById('btnSinkroPmmBanner').textContent === 'Sinkro Ruang GTK');
  await page.context().close();

  // Still running on e-Kinerja (202), and a refusal: info and error.
  const rows = [
    { answer: { status: 202, json: { ok: true, jobId: 'pmm-9', status: 'running', message: 'Sinkronisasi masih berjalan di server BKN. Cek ulang sebentar lagi.' } }, toast: 'Sinkronisasi masih berjalan di server BKN. Cek ulang sebentar lagi.', kind: 'info' },
    { answer: { status: 422, json: { ok: false, error: 'Nilai PMM belum final.' } }, toast: 'Nilai PMM belum final.', kind: 'err' },
  ];
  for (const r of rows) {
    const p = await chrome.newPage();
    await stubRoutes(p, { 'POST /api/pmm/sinkro': () => r.answer });
    await p.goto(`${world.url}/`);
    await p.waitForFunction(() => state.periods.length > 0);
    await p.locator('#btnSinkroPmmMissing').click();
    await confirm(p, 'Sinkro Penilaian Ruang GTK / PMM?', 'Jalankan Sinkro');
    await toastSeen(p, r.toast, r.kind);
    await p.context().close();
  }
});

test('the long routes: the page still waits when the server\'s bound has passed', async () => {
  // Bounds from the server's side (docs/architecture.md, "Bounds of the long routes").
  const R_READ = 129, R_WRITE = 85;
  const rows = [
    { route: 'GET /api/summary', bound: (4 + 3 * 5) * R_READ, start: (p) => p.evaluate(() => { window.outcome = null; loadOverview().then(() => { window.outcome = 'done'; }); }) },
    { route: 'GET /api/periode/opsi', bound: 3 * R_READ, start: (p) => p.evaluate(() => { openAddPeriodeModal(); }) },
    { route: 'POST /api/pmm/sinkro', bound: R_WRITE + 46.4 + R_READ, start: async (p) => { await p.locator('#btnSinkroPmmBanner').click(); await confirm(p, 'Sinkro Penilaian Ruang GTK / PMM?', 'Jalankan Sinkro'); } },
    { route: 'POST /api/print/skp-html', bound: R_WRITE, start: (p) => p.evaluate(() => { state.settings.defaultLokasi = 'Bandung'; printSkpHtml(); }) },
  ];
  for (const r of rows) {
    const page = await chrome.newPage();
    let asked = 0;
    const stubs = { [r.route]: () => { asked += 1; return 'hang'; } };
    if (r.route === 'GET /api/summary') stubs['GET /api/summary'] = ({ hit }) => (hit === 1 ? { json: { ok: true, periods: [{ periode: 'a', nama: 'A' }, { periode: 'b' }, { periode: 'c' }, { periode: 'd' }, { periode: 'e' }], skpMeta: { is_pmm: true } } } : (asked += 1, 'hang'));
    await stubRoutes(page, stubs);
    await page.clock.install({ time: new Date('2026-05-04T01:00:00Z') });
    await page.goto(`${world.url}/`);
    await page.waitForFunction(() => state.periods.length > 0);
    await r.start(page);
    await page.waitForFunction(() => true);
    await page.clock.runFor(r.bound * 1000 + 1000);
    assert.equal(asked, 1, `${r.route}: asked once`);
    const errors = await page.$$eval('#toastWrap .toast.err .msg', (els) => els.map((e) => e.textContent));
    assert.deepEqual(errors, [], `${r.route}: nothing shown as failed after the server's bound`);
    await page.context().close();
  }
});

test('the link bank: add, pick from another view\'s picker, remove; refusals', async () => {
  const page = await openSignedIn(chrome, world);
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.locator('#driveBankCard').scrollIntoViewIfNeeded();
  assert.equal(await text(page, '#driveLinksBankWrap'), 'Belum ada link tersimpan. Tambahkan beberapa link dokumen biar tinggal pilih dari dropdown.');
  assert.equal(await text(page, '#driveBankCountBadge'), '0 link');
  assert.ok(await page.locator('#dailyBankPick').isHidden(), 'hidden while the bank is empty');

  const add = page.getByRole('button', { name: '+ Simpan' });
  const refusals = [
    { label: '', url: 'https://drive.google.com/x', toast: 'Isi label link dulu (mis. "Dokumentasi Foto").' },
    { label: 'Foto', url: 'drive.google.com/x', toast: 'URL harus diawali https:// atau http://' },
    { label: 'Foto', url: '   ', toast: 'URL harus diawali https:// atau http://' },
  ];
  for (const r of refusals) {
    await page.fill('#newBankLabel', r.label);
    await page.fill('#newBankUrl', r.url);
    await add.click();
    await toastSeen(page, r.toast, 'warn');
  }
  await page.fill('#newBankLabel', '  Dokumentasi Foto ');
  await page.fill('#newBankUrl', ' https://drive.google.com/drive/folders/foto ');
  await add.click();
  await toastSeen(page, '"Dokumentasi Foto" disimpan ke Bank Link!', 'ok');
  assert.equal(await page.inputValue('#newBankLabel'), '');
  assert.equal(await page.inputValue('#newBankUrl'), '');
  await page.fill('#newBankLabel', 'Surat Tugas');
  await page.fill('#newBankUrl', 'http://intranet.example/surat');
  await add.click();
  await toastSeen(page, '"Surat Tugas" disimpan ke Bank Link!', 'ok');
  assert.equal(await text(page, '#driveBankCountBadge'), '2 link');
  assert.deepEqual(await texts(page, '#driveLinksBankWrap .bank-row'), ['Dokumentasi Foto https://drive.google.com/drive/folders/foto Uji Hapus', 'Surat Tugas http://intranet.example/surat Uji Hapus']);
  const uji = page.locator('#driveLinksBankWrap .bank-row').first().getByRole('link', { name: 'Uji' });
  assert.equal(await uji.getAttribute('href'), 'https://drive.google.com/drive/folders/foto');
  assert.equal(await uji.getAttribute('rel'), 'noopener noreferrer');

  // The pickers of the daily and the evidence tabs.
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="daily"]');
  await page.waitForFunction(() => !document.getElementById('dailyExistingWrap').textContent.includes('Memuat'));
  assert.ok(await page.locator('#dailyBankPick').isVisible(), 'shown after the first link');
  assert.deepEqual(await texts(page, '#dailyBankPick option'), ['Pilih Bank Link...', 'Dokumentasi Foto', 'Surat Tugas']);
  await page.fill('#dailyDefaultLink', '');
  await page.selectOption('#dailyBankPick', 'https://drive.google.com/drive/folders/foto');
  await toastSeen(page, 'Link dari Bank Link dimasukkan!', 'ok');
  assert.equal(await page.inputValue('#dailyDefaultLink'), 'https://drive.google.com/drive/folders/foto');
  assert.equal(await page.inputValue('#dailyBankPick'), '', 'the picker goes back to its empty choice');
  assert.match(await text(page, '#dailyLinkPreview'), /^Link siap /, 'the daily tab\'s link state follows the picked link');
  await page.click('.pro-nav-btn[data-tab="eviden"]');
  await page.waitForFunction(() => !document.getElementById('evidenWrap').textContent.includes('Memuat'));
  await page.selectOption('#bulkBankPick', 'http://intranet.example/surat');
  assert.equal(await page.inputValue('#bulkEvLink'), 'http://intranet.example/surat');
  assert.equal(await text(page, '#bulkLinkSafetyHint .badge'), 'Cek', 'the hint under the filled field');

  // Stored for the account: a reload shows the same bank.
  await page.reload();
  await page.waitForFunction(() => state.connected);
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.waitForFunction(() => document.getElementById('driveBankCountBadge').textContent === '2 link');

  // A failing save keeps the list as it was.
  await stubRoutes(page, { 'POST /api/settings': () => ({ status: 500, json: { ok: false, error: 'Penyimpanan lokal gagal.' } }) });
  await page.locator('#driveLinksBankWrap .bank-row', { hasText: 'Surat Tugas' }).getByRole('button', { name: 'Hapus' }).click();
  await toastSeen(page, 'Penyimpanan lokal gagal.', 'err');
  assert.equal(await text(page, '#driveBankCountBadge'), '2 link');
  await page.unroute('**/api/**');
  await page.locator('#driveLinksBankWrap .bank-row', { hasText: 'Surat Tugas' }).getByRole('button', { name: 'Hapus' }).click();
  await toastSeen(page, '"Surat Tugas" dihapus dari Bank Link.', 'ok');
  await page.locator('#driveLinksBankWrap .bank-row', { hasText: 'Dokumentasi Foto' }).getByRole('button', { name: 'Hapus' }).click();
  await toastSeen(page, '"Dokumentasi Foto" dihapus dari Bank Link.', 'ok');
  assert.equal(await text(page, '#driveBankCountBadge'), '0 link');
  await page.context().close();
});

test('with all four quarters under their names no missing-quarter banner shows', async () => {
  const named = await startWorld({ model: realNames });
  try {
    const page = await openSignedIn(chrome, named);
    assert.ok(await page.locator('#missingPeriodsBanner').isHidden());
    assert.ok(await page.locator('#pmmBanner').isVisible());
    await page.context().close();
  } finally { await named.stop(); }
});
