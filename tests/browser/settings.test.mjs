// The settings and backup screens as a person meets them, against the program's real routes and
// the fakes: accounts added, renamed, switched and deleted; the evidence and preferences cards
// over a reload; the Gemini card; the sign-in renewal switch with a session of the fake single
// sign-on; the portable profile file out and back in; the update card against the fake
// configuration server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser } from './support.mjs';
import { startWorld, realmToken } from './world.mjs';

const XSS = '<img src=x onerror="window.__pwned=1"> "Q"';

let world, chrome;
before(async () => { world = await startWorld(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

async function openSettings(w = world, { connected = true, fixedTime } = {}) {
  const page = await chrome.newPage();
  if (fixedTime) await page.clock.setFixedTime(fixedTime);
  await page.goto(`${w.url}/`);
  await page.waitForFunction((c) => document.getElementById('connStatus').textContent.startsWith(c ? 'Terhubung' : 'Belum'), connected);
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.waitForFunction(() => !document.getElementById('accountsListWrap').textContent.includes('Memuat'));
  return page;
}

const toastSeen = (page, text) => page.waitForFunction((t) => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === t), text);
const rows = (page) => page.$$eval('#accountsListWrap .account-row', (els) => els.map((r) => ({
  label: r.querySelector('.account-label').textContent,
  active: r.classList.contains('is-active'),
  sub: r.querySelector('.account-sub').textContent,
  buttons: [...r.querySelectorAll('button')].map((b) => b.textContent),
})));
const selects = (page) => page.evaluate(() => ['globalAccount', 'onbAccountSelect'].map((id) => {
  const s = document.getElementById(id);
  return { value: s.value, texts: [...s.options].map((o) => o.textContent) };
}));

test('accounts: add, rename, switch and delete through the screens; both selectors follow', async () => {
  const page = await openSettings();
  let list = await rows(page);
  assert.deepEqual(list.map((r) => [r.label, r.active, r.buttons]), [['Akun Utama', true, ['Ubah Label']]], 'one account: no Pakai, no Hapus');
  assert.match(list[0].sub, /^Siti Rahmawati, S\.Pd\. · NIP 199001012020121001 · Jam kerja: ASN 5 Hari \(07:30\)$/);
  assert.equal(await page.locator('#dbModeBadge').textContent(), 'Tersimpan Aman');
  assert.match(await page.getAttribute('#dbModeBadge', 'title'), /^Lokasi penyimpanan lokal: .*sembrani\.db$/);
  assert.match(await page.locator('#dbInfoStats').textContent(), /Cadangan lokal \(\d+ KB\)\s*1 akun\s*0 template\s*\d+ riwayat kirim\s*0 cadangan/);

  await page.getByRole('button', { name: '+ Tambah Akun' }).click();
  await toastSeen(page, 'Isi label akun dulu (mis. "Akun Kedua · Guru").');

  await page.fill('#newAccLabel', `Kedua ${XSS}`);
  await page.selectOption('#newAccPreset', 'guru_0630');
  await page.getByRole('button', { name: '+ Tambah Akun' }).click();
  await toastSeen(page, `Akun "Kedua ${XSS}" dibuat! Klik Pakai lalu Buka Chrome Login.`);
  await page.waitForFunction(() => document.querySelectorAll('#accountsListWrap .account-row').length === 2);
  list = await rows(page);
  assert.deepEqual(list.map((r) => [r.label, r.active, r.buttons]), [
    ['Akun Utama', true, ['Ubah Label', 'Hapus']],
    [`Kedua ${XSS}`, false, ['Pakai', 'Ubah Label', 'Hapus']],
  ]);
  assert.equal(list[1].sub, 'Belum terhubung ke NIP · Jam kerja: Guru 5 Hari (06:30)');
  assert.equal(await page.inputValue('#newAccLabel'), '');
  const [g] = await selects(page);
  assert.deepEqual(g.texts, ['Akun Utama (1001)', `Kedua ${XSS}`], 'the NIP\'s last four only where there is one');

  await page.locator('.account-row', { hasText: 'Kedua' }).getByRole('button', { name: 'Ubah Label' }).click();
  assert.equal(await page.locator('#promptTitle').textContent(), 'Ubah Label Akun');
  assert.equal(await page.inputValue('#promptInput'), `Kedua ${XSS}`);
  await page.fill('#promptInput', 'Akun Guru');
  await page.click('#promptOkBtn');
  await toastSeen(page, 'Label akun diperbarui!');
  await page.waitForFunction(() => document.getElementById('accountsListWrap').textContent.includes('Akun Guru'));

  const secondId = await page.evaluate(() => state.accounts.find((a) => a.label === 'Akun Guru').id);
  await page.locator('.account-row', { hasText: 'Akun Guru' }).getByRole('button', { name: 'Pakai' }).click();
  await toastSeen(page, 'Aktif di akun "Akun Guru"!');
  await page.waitForFunction(() => document.querySelector('#accountsListWrap .account-row.is-active .account-label')?.textContent === 'Akun Guru');
  assert.deepEqual((await selects(page)).map((s) => s.value), [secondId, secondId]);
  assert.equal(await page.locator('#connStatus').textContent(), 'Belum Masuk', 'the second account has no signed-in tab');

  // Choosing the active account again sends nothing.
  let switches = 0;
  page.on('request', (r) => { if (r.url().endsWith('/api/accounts/switch')) switches += 1; });
  await page.evaluate((id) => switchAccount(id), secondId);
  assert.equal(switches, 0);

  await page.locator('.account-row', { hasText: 'Akun Guru' }).getByRole('button', { name: 'Hapus' }).click();
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Hapus Akun "Akun Guru"?');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Akun "Akun Guru" berhasil dihapus.');
  await page.waitForFunction(() => document.querySelectorAll('#accountsListWrap .account-row').length === 1);
  list = await rows(page);
  assert.deepEqual(list.map((r) => [r.label, r.active, r.buttons]), [['Akun Utama', true, ['Ubah Label']]]);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  const firstId = await page.evaluate(() => state.activeAccount.id);
  assert.deepEqual((await selects(page)).map((s) => s.value), [firstId, firstId]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.context().close();
});

test('evidence and preferences cards are kept over a reload; the Gemini card', async () => {
  let page = await openSettings();
  assert.equal(await page.inputValue('#cfgDefaultName'), 'bukti dukung');
  await page.fill('#cfgDefaultLink', 'javascript:alert(1)');
  await page.click('#btnSaveBuktiLokasi');
  await toastSeen(page, 'Link Google Drive harus diawali https:// atau http://');

  await page.fill('#cfgDefaultLink', 'https://drive.google.com/drive/folders/abc');
  assert.equal(await page.locator('#cfgLinkSafetyHint .badge').textContent(), 'Aman');
  await page.fill('#cfgDefaultName', '   ');
  await page.fill('#cfgDefaultLokasi', ' Sukabumi ');
  await page.click('#btnSaveBuktiLokasi');
  await toastSeen(page, 'Bukti dukung & lokasi cetak disimpan!');

  assert.equal(await page.locator('#geminiStatusBox').textContent(), '○ Belum ada API Key — memakai mode otomatis offline (template lokal).');
  assert.ok(await page.locator('#btnTestGemini').isDisabled());
  assert.ok(await page.locator('#btnClearGemini').isHidden());
  await page.selectOption('#cfgDefaultPreset', 'guru_0630');
  await page.selectOption('#cfgGeminiModel', 'gemini-4-argon');
  await page.fill('#cfgGeminiKey', 'AIzaFakeKeyForTests9876');
  await page.getByRole('button', { name: 'Simpan Pengaturan' }).click();
  await toastSeen(page, 'Pengaturan disimpan!');
  assert.equal(await page.inputValue('#cfgGeminiKey'), '', 'the key leaves the field');
  assert.equal(await page.inputValue('#dailyPreset'), 'guru_0630');
  await page.context().close();

  page = await openSettings();
  assert.equal(await page.inputValue('#cfgDefaultLink'), 'https://drive.google.com/drive/folders/abc');
  assert.equal(await page.inputValue('#cfgDefaultName'), 'bukti dukung', 'an empty name is sent as the default');
  assert.equal(await page.inputValue('#cfgDefaultLokasi'), 'Sukabumi');
  assert.equal(await page.inputValue('#cfgDefaultPreset'), 'guru_0630');
  assert.equal(await page.inputValue('#cfgGeminiModel'), 'gemini-4-argon');
  const box = await page.locator('#geminiStatusBox').textContent();
  assert.match(box, /^● Aktif & Tersimpan · \S+gemini-4-argon · Tersimpan di Aplikasi$/);
  assert.ok(!box.includes('AIzaFakeKeyForTests9876'), 'only the mask is shown');
  assert.equal(await page.locator('#aiBadge').textContent(), 'AI Aktif · 4-argon');
  assert.ok(await page.locator('#btnTestGemini').isEnabled());
  assert.match(await page.getAttribute('#cfgGeminiKey', 'placeholder'), /^Sudah tersimpan \(.+\) — ketik baru untuk mengganti$/);

  // Gemini itself is out of reach of the tests: the card shows the failed test.
  await page.click('#btnTestGemini');
  await page.waitForFunction(() => document.querySelector('#geminiTestResult .badge')?.textContent === 'Gagal');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent.startsWith('Uji Gemini gagal: ')));

  await page.click('#btnClearGemini');
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Hapus Kunci AI Gemini?');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Gemini API Key dihapus.');
  assert.ok(await page.locator('#aiBadge').isHidden());
  assert.ok(await page.locator('#btnClearGemini').isHidden());
  assert.equal(await page.locator('#geminiTestResult').textContent(), '');
  await page.context().close();
});

test('sign-in renewal: switched on with its confirmation and countdown, off removes the stored session', async () => {
  const now = Math.floor(Date.now() / 60000) * 60000;
  const refreshExp = now / 1000 + 5 * 3600;
  const refresh = realmToken('Refresh', refreshExp);
  await world.control({ token: realmToken('Bearer', now / 1000 + 1800), refreshToken: refresh });
  await fetch(`http://localhost:${world.ssoPort}/__fake/control`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ refreshTokens: [refresh] }) });

  const page = await openSettings(world, { fixedTime: now });
  const desc = () => page.locator('#bgRefreshDesc').textContent();
  assert.match(await desc(), /^Mati secara bawaan \(sesi mengikuti tab Chrome yang terbuka\)\./);
  assert.equal(await page.locator('#btnBgRefreshToggle').textContent(), 'Aktifkan');

  await page.click('#btnBgRefreshToggle');
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Aktifkan Perpanjang Sesi Saat Chrome Ditutup?');
  await page.click('#confirmCancelBtn');
  assert.equal(world.sql('SELECT count(*) FROM token_vault'), '0', 'declined: nothing stored');

  await page.click('#btnBgRefreshToggle');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Saya Paham, Aktifkan');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Perpanjang sesi otomatis diaktifkan!');
  await page.waitForFunction(() => document.getElementById('btnBgRefreshToggle').textContent === 'Matikan & Hapus Token');
  const wib = new Date((refreshExp + 7 * 3600) * 1000);
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'Mei', 'Jun', 'Jul', 'Agu', 'Sep', 'Okt', 'Nov', 'Des'];
  const p2 = (n) => String(n).padStart(2, '0');
  const expText = `${p2(wib.getUTCHours())}:${p2(wib.getUTCMinutes())} WIB (${p2(wib.getUTCDate())} ${months[wib.getUTCMonth()]})`;
  assert.equal(await desc(), `Aktif — sesi login tetap diperpanjang otomatis secara aman di komputer ini. Perkiraan wajib masuk ulang paling lambat: ${expText} (5 jam lagi)`);
  assert.ok(await page.locator('#bgRefreshBox').evaluate((e) => e.classList.contains('is-on')));
  assert.match(await page.locator('#dbInfoStats').textContent(), /1 sesi otomatis/);
  assert.ok((await rows(page))[0].buttons && (await page.locator('#accountsListWrap').textContent()).includes('Auto-Refresh: Aktif'));
  assert.notEqual(world.sql('SELECT count(*) FROM token_vault'), '0');

  await page.click('#btnBgRefreshToggle');
  await toastSeen(page, 'Perpanjang sesi otomatis dimatikan & sesi tersimpan dihapus.');
  await page.waitForFunction(() => document.getElementById('btnBgRefreshToggle').textContent === 'Aktifkan');
  assert.equal(world.sql('SELECT count(*) FROM token_vault'), '0', 'the stored session is removed');
  assert.ok(!(await page.locator('#dbInfoStats').textContent()).includes('sesi otomatis'));
  assert.ok((await page.locator('#accountsListWrap').textContent()).includes('Auto-Refresh: Mati'));
  await page.context().close();
});

test('portable profile: exported as a download, fed back in, a foreign file refused', async () => {
  world.sql(`UPDATE accounts SET default_lokasi = 'Kota ${XSS.replace(/'/g, "''")}'`);
  const page = await openSettings();
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="backup"]');
  // The export opens in a new window; the browser reports the download on the page that asked.
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Ekspor Setelan & Template (.json)' }).click();
  const dl = await download;
  assert.match(dl.suggestedFilename(), /^sembrani_data_\d{4}-\d{2}-\d{2}\.json$/);
  const file = JSON.parse(readFileSync(await dl.path(), 'utf8'));
  assert.equal(file.format, 'sembrani-portable-profile');
  assert.ok(!JSON.stringify(file).includes('AIza'), 'no key in the file');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent.startsWith('Mengunduh file data kerja portabel')));

  file.settings.driveLinks = [{ label: XSS, url: 'https://drive.google.com/drive/folders/x' }];
  file.settings.customHolidays = ['2026-06-01', '2026-06-02'];
  const edited = path.join(world.dir, 'edited.json');
  writeFileSync(edited, JSON.stringify(file));
  await page.setInputFiles('#importProfileFile', edited);
  await page.locator('#confirmModal').waitFor({ state: 'visible' }); // the file is read first
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Impor Data Kerja ke Akun Aktif?');
  assert.match(await page.locator('#confirmBody').textContent(), /^Isi file: 0 bank template · 1 link cepat · 2 libur manual\.\nToken login tidak disentuh\. Lanjutkan\?$/);
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Impor sukses! (0 template, 1 link, 2 libur)');
  await page.waitForFunction(() => document.getElementById('importProfileFile').value === '');
  assert.equal(world.sql('SELECT custom_holidays_json FROM accounts LIMIT 1').replace(/\s/g, ''), '["2026-06-01","2026-06-02"]');

  const foreign = path.join(world.dir, 'foreign.json');
  writeFileSync(foreign, JSON.stringify({ format: 'something-else' }));
  await page.setInputFiles('#importProfileFile', foreign);
  await toastSeen(page, 'Gagal impor: File bukan ekspor portabel Sembrani yang valid.');
  await page.waitForFunction(() => document.getElementById('importProfileFile').value === '');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.context().close();
});

test('update card against the configuration server: none, available, unsafe link, failed check', async () => {
  const cases = [
    { name: 'no update', config: { config: { latestVersion: '1.0.0', notice: `Catatan ${XSS}` } },
      badge: ['v8.1.0', 'badge badge-ok'], sub: 'Sudah versi terbaru · v8.1.0', body: [`Info: Catatan ${XSS}`], link: null, toast: 'Aplikasi & config sudah paling baru.', banner: `Info: Catatan ${XSS}` },
    { name: 'update with a download page', config: { config: { latestVersion: '99.0.0', changelog: `Lebih cepat ${XSS}`, downloadPageUrl: 'https://sembrani.example/unduh' } },
      badge: ['Update v99.0.0', 'badge badge-warn'], sub: 'Tersedia versi baru v99.0.0 (sekarang v8.1.0).', body: [`Perubahan: Lebih cepat ${XSS}`], link: 'https://sembrani.example/unduh', toast: 'Update v99.0.0 tersedia!', banner: `Update v99.0.0 tersedia! Lebih cepat ${XSS}` },
    { name: 'an unsafe download link stays hidden', config: { config: { latestVersion: '99.0.0', downloadPageUrl: 'javascript:window.__pwned=1' } },
      badge: ['Update v99.0.0', 'badge badge-warn'], sub: 'Tersedia versi baru v99.0.0 (sekarang v8.1.0).', body: [], link: null, toast: 'Update v99.0.0 tersedia!', banner: 'Update v99.0.0 tersedia! Klik untuk memperbarui dengan aman.' },
    { name: 'a failed check', config: { reply: 'busy' },
      badge: ['v8.1.0', 'badge badge-ok'], sub: 'Sudah versi terbaru · v8.1.0', body: ['Gagal cek: '], link: null, toastPrefix: 'Gagal cek remote config: ', banner: null },
  ];
  for (const c of cases) {
    const w = await startWorld({ signedIn: false, config: c.config });
    try {
      const page = await openSettings(w, { connected: false });
      await page.click('#btnCheckUpdate');
      if (c.toast) await toastSeen(page, c.toast);
      else await page.waitForFunction((t) => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent.startsWith(t)), c.toastPrefix);
      assert.deepEqual([await page.locator('#updateCardBadge').textContent(), await page.getAttribute('#updateCardBadge', 'class')], c.badge, c.name);
      assert.equal(await page.locator('#updateCardSub').textContent(), c.sub, c.name);
      const body = await page.$$eval('#updateCardBody > div', (els) => els.map((e) => e.textContent));
      for (const line of c.body) assert.ok(body.some((b) => b.startsWith(line)), `${c.name}: ${line} in ${JSON.stringify(body)}`);
      assert.ok(body.some((b) => /^Libur SKB remote: \d+ · Rewrite endpoint BKN: \d+$/.test(b)), c.name);
      assert.ok(await page.locator('#btnApplyUpdate').isHidden(), `${c.name}: no auto-patch from this server`);
      const link = page.locator('#btnManualDownloadUpdate');
      if (c.link) {
        assert.ok(await link.isVisible(), c.name);
        assert.equal(await link.getAttribute('href'), c.link);
        assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
        assert.equal(await link.getAttribute('target'), '_blank');
      } else assert.ok(await link.isHidden(), `${c.name}: link hidden`);
      const banner = await page.locator('#berandaUpdateBanner').isVisible() || !(await page.locator('#berandaUpdateBanner').evaluate((e) => e.classList.contains('hidden')));
      assert.equal(banner, c.banner !== null, `${c.name}: home banner`);
      if (c.banner) assert.equal(await page.locator('#berandaUpdateText').textContent(), c.banner);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      await page.context().close();
    } finally {
      await w.stop();
    }
  }
});

// This program's server never offers the automatic patch; the card's buttons for it are checked
// with a stubbed status, and their request reaches the real route.
test('update card with the automatic patch offered: both apply buttons, the confirmation, the answer', async () => {
  const { stubRoutes } = await import('./support.mjs');
  const page = await chrome.newPage();
  const real = await (await fetch(`${world.url}/api/status`)).json();
  const update = { ...real.update, updateAvailable: true, latestVersion: '99.0.0', canAutoPatch: true, changelog: '', downloadPageUrl: 'http://sembrani.example/unduh' };
  await stubRoutes(page, {
    'GET /api/status': () => ({ json: { ...real, update } }),
    'POST /api/update/apply': () => ({ json: { ok: true, alreadyLatest: true } }),
  });
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => !document.getElementById('berandaUpdateBanner').classList.contains('hidden'));
  assert.equal(await page.locator('#berandaUpdateText').textContent(), 'Update v99.0.0 tersedia! Klik untuk memperbarui dengan aman.');
  assert.ok(await page.locator('#btnBerandaApplyUpdate').isVisible());
  await page.click('#berandaUpdateBanner >> text=Lihat Detail');
  await page.waitForFunction(() => !document.getElementById('tab-settings').classList.contains('hidden'));
  assert.ok(await page.locator('#btnApplyUpdate').isVisible());
  assert.ok(await page.locator('#btnManualDownloadUpdate').isHidden(), 'a plain http download page is not offered');
  await page.click('#btnApplyUpdate');
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Pasang Pembaruan Sekarang?');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Unduh & Pasang');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Sudah versi terbaru.');
  await page.context().close();
});

test('switching accounts while a followed job runs asks first; declining keeps the selectors', async () => {
  const { stubRoutes } = await import('./support.mjs');
  const made = await (await fetch(`${world.url}/api/accounts`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ label: 'Akun Lain', defaultSlotPreset: 'sukabumi' }) })).json();
  const page = await chrome.newPage();
  const hits = await stubRoutes(page, {
    'GET /api/jobs/status': () => ({ json: { ok: true, job: { id: 'j1', status: 'running', total: 5, done: 1, okCount: 1, failCount: 0, skipCount: 0, logs: [] } } }),
    'POST /api/accounts/switch': () => ({ status: 500, json: { ok: false, error: 'must not be sent' } }),
  });
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.evaluate(() => startJobPoll('j1', 'Push Progress Harian'));
  await page.waitForFunction(() => document.getElementById('jobMeta').textContent.endsWith('RUNNING'));
  const activeId = await page.evaluate(() => state.activeAccount.id);
  await page.selectOption('#globalAccount', made.account.id);
  await page.locator('#confirmModal').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Sedang Ada Pengiriman Berjalan');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Tetap Pindah Akun');
  await page.click('#confirmCancelBtn');
  await page.waitForFunction((id) => document.getElementById('globalAccount').value === id, activeId);
  assert.equal(hits['POST /api/accounts/switch'], undefined);
  await page.context().close();
  await fetch(`${world.url}/api/accounts`, { method: 'DELETE', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ id: made.account.id }) });
});
