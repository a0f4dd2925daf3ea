// The connection screens: the sign-in road from "Buka Chrome Login" to the connected profile,
// the pill and its expiry warning, the account popover, reconnect and the profile card.
// The accounts and connection routes (status, connect, accounts, SKP list, profile) come with
// their own issue; until they are in the program these tests answer them with stubs shaped as
// those routes are specified. The launch route is stubbed too: the real one opens a browser
// window, which a machine without a display cannot show.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, stubRoutes, signedOutStatus, signedInStatus, account } from './support.mjs';

let server, chrome;
before(async () => { server = await startServer(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await server?.stop(); });

const NOW = new Date('2026-05-04T01:00:00Z'); // 08:00 in Jakarta
const profil = { nama: 'Sari Dewi', nip: '199001012020122001' };
const skpList = { ok: true, data: { skp: [{ id: 'skp-1', tahun: 2026, pegawai_jabatan: 'Analis Kebijakan', status: 'Disetujui' }], profil } };
const summary = { ok: true, periods: [{ periode: '2', nama: 'Triwulan II', jenis_periode: 'triwulan', hasil_akhir: '', stats: {} }], skpMeta: { tahun: 2026, status: 'Disetujui' } };
const inMinutes = (m) => new Date(NOW.getTime() + m * 60000).toISOString();

async function openPage(stubs, { waitFor = 'Belum Masuk' } = {}) {
  const page = await chrome.newPage();
  await page.clock.install({ time: NOW });
  await page.clock.setFixedTime(NOW); // the clock reads NOW throughout; timers still run on runFor
  const hits = await stubRoutes(page, {
    'GET /api/skp-list': () => ({ json: skpList }),
    'GET /api/summary': () => ({ json: summary }),
    'GET /api/templates': () => ({ json: { ok: true, templates: {} } }),
    ...stubs,
  });
  await page.goto(`${server.url}/`);
  await page.waitForFunction((t) => document.getElementById('connStatus').textContent.startsWith(t), waitFor);
  return { page, hits };
}

async function until(page, fn, what) {
  for (let i = 0; i < 100; i++) {
    if (await fn()) return;
    await page.waitForTimeout(20);
  }
  assert.fail(`timed out waiting for ${what}`);
}

// One tick of the login poll: its request answered and the answer handled by the page, so the
// next tick does not find the previous request still outstanding.
async function pollTick(page) {
  const answered = page.waitForResponse((r) => r.url().endsWith('/api/connect'));
  await page.clock.runFor(2500);
  await answered;
  await page.evaluate(() => null);
  await page.evaluate(() => null);
}

test('sign-in road: open the login window, wait, detect the sign-in, show profile and badge', async () => {
  let signedIn = false;
  const expIso = inMinutes(180);
  const { page, hits } = await openPage({
    'GET /api/status': () => ({ json: { ok: true, status: signedIn ? signedInStatus(expIso) : signedOutStatus, account, accounts: [account] } }),
    'POST /api/launch-browser': () => ({ json: { ok: true, launched: { port: 9223, mode: 'window' }, account } }),
    'POST /api/connect': ({ body, hit }) => {
      if (!body || body.quiet !== true) return { status: 400, json: { ok: false, error: 'Silakan masuk dulu di jendela Chrome e-Kinerja.' } };
      if (hit < 4) return { json: { ok: true, connected: false, reason: 'WAITING_SSO', status: signedOutStatus } };
      signedIn = true;
      return { json: { ok: true, connected: true, status: signedInStatus(expIso), profil, account: { ...account, nip: profil.nip, nama: profil.nama } } };
    },
  });
  assert.ok(await page.locator('#onboardingScreen').isVisible());
  assert.equal(await page.locator('#onbErrorBox').textContent(), 'Belum tersambung: Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.');
  assert.equal(hits['POST /api/connect'], 1, 'the start-up connect, once');

  await page.getByRole('button', { name: 'Buka Chrome Login' }).first().click();
  await until(page, () => hits['POST /api/launch-browser'] === 1, 'the launch');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent.startsWith('Jendela login resmi BKN dibuka!')));
  for (let tick = 2; tick <= 4; tick++) await pollTick(page);
  assert.equal(hits['POST /api/connect'], 4);
  await page.waitForFunction(() => document.getElementById('userBadge').textContent === 'Sari Dewi · 199001012020122001');
  assert.equal(await page.locator('#connStatus').textContent(), 'Terhubung · s.d. 11:00');
  assert.equal(await page.getAttribute('#connDot', 'class'), 'conn-dot ok');
  assert.ok(await page.locator('#onboardingScreen').isHidden());
  assert.ok(await page.locator('#contextBar').isVisible());
  assert.ok(await page.locator('#tab-beranda').isVisible());
  assert.match(await page.locator('#globalSkp').textContent(), /SKP 2026 · Analis Kebijakan — Disetujui/);
  assert.match(await page.locator('#globalAccount').textContent(), /199001012020122001/);
  assert.ok(await page.locator('#toastWrap .msg', { hasText: 'Login terdeteksi! Akun e-Kinerja berhasil terhubung otomatis.' }).isVisible());
  // The poll has stopped.
  const polls = hits['POST /api/connect'];
  await page.clock.runFor(10000);
  await page.waitForTimeout(50);
  assert.equal(hits['POST /api/connect'], polls);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the login poll gives up after 72 ticks and stops when the account changes', async () => {
  const other = { ...account, id: 'acc_2', label: 'Akun Kedua' };
  const { page, hits } = await openPage({
    'GET /api/status': () => ({ json: { ok: true, status: signedOutStatus, account, accounts: [account, other] } }),
    'POST /api/connect': ({ body }) => (body && body.quiet ? { json: { ok: true, connected: false, reason: 'WAITING_SSO', status: signedOutStatus } } : { status: 400, json: { ok: false, error: 'x' } }),
  });
  const start = hits['POST /api/connect'];
  await page.evaluate(() => startLoginAutoDetect('acc_1'));
  for (let i = 1; i <= 72; i++) await pollTick(page);
  for (let i = 0; i < 3; i++) await page.clock.runFor(2500);
  await page.waitForTimeout(50);
  assert.equal(hits['POST /api/connect'] - start, 72);
  assert.equal(await page.evaluate(() => state.loginPollTimer), null);

  await page.evaluate(() => startLoginAutoDetect('acc_1'));
  await pollTick(page);
  assert.equal(hits['POST /api/connect'] - start, 73);
  await page.evaluate(() => { state.activeAccount = { id: 'acc_2' }; });
  await page.clock.runFor(2500);
  await page.clock.runFor(2500);
  await page.waitForTimeout(50);
  assert.equal(hits['POST /api/connect'] - start, 73, 'no tick after the account changed');
  assert.equal(await page.evaluate(() => state.loginPollTimer), null);
  await page.context().close();
});

test('the pill: expiry warning under ten whole minutes, token mode, settings details', async () => {
  const cases = [
    { status: signedInStatus(inMinutes(9.9)), pill: 'Terhubung · s.d. 08:09', warn: 'Sesi login tinggal 9 menit lagi.' },
    { status: signedInStatus(inMinutes(10)), pill: 'Terhubung · s.d. 08:10', warn: null },
    { status: signedInStatus(inMinutes(-1)), pill: 'Terhubung · s.d. 07:59', warn: 'Sesi login Anda habis. Silakan sambungkan ulang atau masuk lagi di Chrome.' },
    { status: { ...signedInStatus(inMinutes(5)), mode: 'token' }, pill: 'Token Aktif', warn: 'Sesi login tinggal 5 menit lagi.' },
    { status: { ...signedInStatus(null), tokenInfo: { authenticated: true } }, pill: 'Terhubung', warn: null },
  ];
  const { page } = await openPage({
    'GET /api/status': () => ({ json: { ok: true, status: signedOutStatus, account, accounts: [account] } }),
    'POST /api/connect': () => ({ status: 400, json: { ok: false, error: 'x' } }),
  });
  for (const c of cases) {
    await page.evaluate((s) => updateConnUi(s), c.status);
    assert.equal(await page.locator('#connStatus').textContent(), c.pill);
    const box = page.locator('#tokenWarnBox');
    if (c.warn) {
      assert.ok(await box.isVisible(), c.pill);
      assert.equal(await box.locator('span').textContent(), c.warn);
      assert.equal(await box.locator('button').textContent(), 'Perpanjang Sesi');
    } else {
      assert.ok(await box.isHidden(), c.pill);
    }
  }
  const details = JSON.parse(await page.locator('#settingsConnInfo').textContent());
  assert.deepEqual(details, { connected: true, mode: 'cdp', cdpSource: null, dedicatedPort: 9223, username: null, tokenExpWib: null, tokenExpIso: null, lastError: null });
  await page.context().close();
});

test('the popover lists every account with its sign-in state, as text', async () => {
  const accounts = [
    { id: 'acc_1', label: 'Akun Utama', nip: '199001012020122001', connected: true, bgRefreshEnabled: true, tokenExpIso: inMinutes(90), bgRefreshExpIso: inMinutes(50 * 60), mode: 'cdp' },
    { id: 'acc_2', label: '<img src=x onerror="window.pwned=1">', nip: null, connected: false, bgRefreshEnabled: false, tokenExpIso: null, bgRefreshExpIso: null },
    { id: 'acc_3', label: 'Cadangan', nip: '12', connected: false, bgRefreshEnabled: true, tokenExpIso: null, bgRefreshExpIso: null },
  ];
  let list = accounts;
  const { page, hits } = await openPage({
    'GET /api/status': () => ({ json: { ok: true, status: signedOutStatus, account, accounts: [account] } }),
    'POST /api/connect': () => ({ status: 400, json: { ok: false, error: 'x' } }),
    'GET /api/accounts': () => ({ json: { ok: true, activeAccountId: 'acc_1', accounts: list } }),
    'POST /api/launch-browser': () => ({ json: { ok: true, account: accounts[2] } }),
  });
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelectorAll('#sessionPopoverBody .session-row').length === 3);
  assert.equal(await page.getAttribute('#btnConnPill', 'aria-expanded'), 'true');
  const rows = await page.locator('#sessionPopoverBody .session-row').allInnerTexts();
  assert.match(rows[0], /Akun Utama …2001 Aktif/);
  assert.match(rows[0], /Token s\.d\. 09:30 WIB \(04 Mei\) \(1 jam 30 mnt lagi\)/);
  assert.match(rows[0], /Login ulang maks: 10:00 WIB \(06 Mei\) \(2 hari 2 jam lagi\)/);
  assert.ok(!/Pakai/.test(rows[0]), 'no "Pakai" on the active account');
  assert.match(rows[1], /^<img src=x onerror="window.pwned=1">\n/, 'a label is shown as text, without a NIP suffix');
  assert.match(rows[1], /Belum terhubung/);
  assert.match(rows[1], /Auto-Refresh: Mati \(ikut tab Chrome\)/);
  assert.match(rows[2], /Cadangan …12/);
  assert.match(rows[2], /Auto-Refresh: Aktif/);
  assert.equal(await page.locator('#sessionPopoverBody img').count(), 0);
  assert.deepEqual(await page.locator('#sessionPopoverBody .conn-dot').evaluateAll((d) => d.map((x) => x.className)), ['conn-dot ok', 'conn-dot err', 'conn-dot warn']);

  await page.locator('#sessionPopoverBody .session-row').nth(2).getByRole('button', { name: 'Login Chrome' }).click();
  await until(page, () => hits['POST /api/launch-browser'] === 1, 'the launch for another account');
  assert.ok(await page.locator('#sessionPopover').isHidden());
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === 'Jendela login dibuka untuk akun "Cadangan". Setelah selesai login, buka popover ini lalu klik Pakai.'));
  assert.equal(await page.evaluate(() => state.loginPollTimer), null, 'no poll for another account');

  list = [];
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.getElementById('sessionPopoverBody').textContent === 'Belum ada akun terdaftar.');
  await page.click('#mainContent', { position: { x: 5, y: 5 } });
  assert.ok(await page.locator('#sessionPopover').isHidden(), 'a click outside closes it');
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  await page.context().close();
});

test('reconnect shows the route\'s own message and then the status; the profile card', async () => {
  const detail = { ok: true, pegawai: { gelar_depan: 'Dr.', nama: 'Sari Dewi', gelar_belakang: '', nip: '199001012020122001', golongan: 'III/c', pangkat: 'Penata', unit_kerja: '<b>Bappeda</b>', atasan_nama: 'Budi', atasan_jabatan: 'Kepala Bidang', jabatan: '' } };
  let detilAnswer = { json: detail };
  const { page, hits } = await openPage({
    'GET /api/status': () => ({ json: { ok: true, status: signedOutStatus, account, accounts: [account] } }),
    'POST /api/connect': () => ({ status: 400, json: { ok: false, error: 'Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.' } }),
    'GET /api/pegawai/detil': () => detilAnswer,
  });
  const statusBefore = hits['GET /api/status'];
  await page.getByRole('button', { name: 'Mulai Sekarang →' }).click();
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .toast.err .msg')].some((m) => m.textContent === 'Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.'));
  await until(page, () => hits['GET /api/status'] === statusBefore + 1, 'the status after a failed reconnect');

  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.click('#btnLoadPegawaiDetil');
  await page.waitForFunction(() => document.querySelectorAll('#pegawaiDetilWrap .kv-cell').length > 0);
  const cells = await page.locator('#pegawaiDetilWrap .kv-cell').allInnerTexts();
  assert.deepEqual(cells.map((c) => c.replace('\n', ': ')), [
    'Nama: Dr. Sari Dewi', 'NIP: 199001012020122001', 'Golongan / Pangkat: III/c · Penata', 'Unit Kerja: <b>Bappeda</b>', 'Atasan Penilai: Budi — Kepala Bidang',
  ]);
  assert.equal(await page.locator('#btnLoadPegawaiDetil').textContent(), 'Muat Profil Lengkap');
  detilAnswer = { json: { ok: true, pegawai: { nama: '', nip: null } } };
  await page.click('#btnLoadPegawaiDetil');
  await page.waitForFunction(() => document.getElementById('pegawaiDetilWrap').textContent.startsWith('Belum ada detail profil'));
  detilAnswer = { status: 502, json: { ok: false, error: 'Sesi e-Kinerja berakhir. Silakan masuk lagi.' } };
  await page.click('#btnLoadPegawaiDetil');
  await page.waitForFunction(() => document.getElementById('pegawaiDetilWrap').textContent === 'Gagal Sesi e-Kinerja berakhir. Silakan masuk lagi.');
  assert.equal(hits['GET /api/pegawai/detil'], 3, 'a 502 from the runner is not retried by the page');
  assert.ok(await page.locator('#bknDownBanner').isHidden());
  await page.context().close();
});
