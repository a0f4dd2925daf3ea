// The connection screens against the program's real routes: the login poll's bounds, the pill and
// its expiry warning, the account popover, reconnect and the profile card. The whole sign-in road
// with a launched browser and the fakes is signin.test.mjs. Stubs answer only what the program
// cannot be brought to say here: a connected account whose tokens run for hours and days at a
// fixed instant, an empty account list, and failing routes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, stubRoutes, signedInStatus, watchConnect, pollTick, eventually, countStartedRequests, startedRequests } from './support.mjs';

let server, chrome;
before(async () => { server = await startServer(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await server?.stop(); });

const NOW = new Date('2026-05-04T01:00:00Z'); // 08:00 in Jakarta
const inMinutes = (m) => new Date(NOW.getTime() + m * 60000).toISOString();
// The program's reason while no browser listens on the account's port.
const BROWSER_NOT_OPEN = 'Jendela login e-Kinerja belum terbuka. Klik tombol "Buka Chrome Login" lalu masuk pakai NIP, password, dan kode OTP Anda.';

// The page on the real program (signed out: no browser on the account's port), with the clock
// at NOW; timers run only on runFor. Stubbed routes count their hits in `hits`, every other
// local request is counted in `real`.
async function openPage(stubs = {}) {
  const page = await chrome.newPage();
  await page.clock.install({ time: new Date(NOW.getTime() - 1000) });
  await page.clock.pauseAt(NOW);
  await watchConnect(page);
  await countStartedRequests(page);
  const hits = await stubRoutes(page, stubs);
  const real = {};
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (!url.pathname.startsWith('/api/')) return;
    const key = `${r.method()} ${url.pathname}`;
    if (!stubs[key]) real[key] = (real[key] || 0) + 1;
  });
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  // The start's quiet connect draws the pill once more when its answer comes; a test that draws
  // the pill itself must come after that, or the late answer overwrites what it drew. The page
  // reads that answer as text (its bounded JSON parse), and draws it in the same turn.
  await page.waitForFunction(() => window.__connectTextsRead >= 1);
  return { page, hits, real };
}

// A local route called from the page, as the page's own requests are.
const callApi = (page, method, url, body) => page.evaluate(async ([m, u, b]) => {
  const res = await fetch(u, { method: m, headers: { 'Content-Type': 'application/json', Accept: 'application/json' }, body: b === undefined ? undefined : JSON.stringify(b) });
  return res.json();
}, [method, url, body]);

test('the login poll gives up after 72 ticks and stops when the account changes', async () => {
  const { page, real } = await openPage();
  assert.equal(real['POST /api/connect'], 1, 'the start-up connect');
  const start = real['POST /api/connect'];
  await page.evaluate(() => startLoginAutoDetect('acc_default'));
  for (let i = 1; i <= 72; i++) await pollTick(page);
  const started = await startedRequests(page, 'POST /api/connect');
  for (let i = 0; i < 3; i++) await page.clock.runFor(2500);
  assert.equal(await startedRequests(page, 'POST /api/connect'), started, 'no tick after the 72nd');
  assert.equal(real['POST /api/connect'] - start, 72);
  assert.equal(await page.evaluate(() => state.loginPollTimer), null);
  assert.equal(await page.locator('#toastWrap .toast').count(), 0, 'waiting ticks are quiet');

  await page.evaluate(() => startLoginAutoDetect('acc_default'));
  await pollTick(page);
  assert.equal(real['POST /api/connect'] - start, 73);
  const before = await startedRequests(page, 'POST /api/connect');
  await page.evaluate(() => { state.activeAccount = { id: 'acc_other' }; });
  await page.clock.runFor(2500);
  await page.clock.runFor(2500);
  assert.equal(await startedRequests(page, 'POST /api/connect'), before, 'no tick after the account changed');
  assert.equal(real['POST /api/connect'] - start, 73);
  assert.equal(await page.evaluate(() => state.loginPollTimer), null);
  await page.context().close();
});

test('the pill: expiry warning under ten whole minutes, token mode, settings details', async () => {
  // The shapes the status route gives; the token mode's (the page unreachable, a renewed token
  // held) has no username or page address and an expiry with the +00:00 offset.
  const tokenMode = (m) => {
    const exp = Math.floor((NOW.getTime() + m * 60000) / 1000);
    return { connected: true, mode: 'token', origin: 'http://127.0.0.1:1', tokenInfo: { authenticated: true, exp, expIso: new Date(exp * 1000).toISOString().replace(/\.\d{3}Z$/, '+00:00') }, lastError: null, bgRefreshExpIso: null, hasBrowserBinary: true, dedicatedPort: 9300 };
  };
  const cases = [
    { status: signedInStatus(inMinutes(9.9)), pill: 'Terhubung · s.d. 08:09', warn: 'Sesi login tinggal 9 menit lagi.' },
    { status: signedInStatus(inMinutes(10)), pill: 'Terhubung · s.d. 08:10', warn: null },
    { status: signedInStatus(inMinutes(-1)), pill: 'Terhubung · s.d. 07:59', warn: 'Sesi login Anda habis. Silakan sambungkan ulang atau masuk lagi di Chrome.' },
    { status: tokenMode(5), pill: 'Token Aktif', warn: 'Sesi login tinggal 5 menit lagi.' },
    { status: tokenMode(30), pill: 'Token Aktif', warn: null },
    { status: { ...signedInStatus(null), tokenInfo: { authenticated: true } }, pill: 'Terhubung', warn: null },
  ];
  const { page } = await openPage();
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
  await page.evaluate((s) => updateConnUi(s), tokenMode(30));
  assert.deepEqual(JSON.parse(await page.locator('#settingsConnInfo').textContent()), {
    connected: true, mode: 'token', cdpSource: null, dedicatedPort: 9300, username: null, tokenExpWib: '08:30 WIB (04 Mei)', tokenExpIso: '2026-05-04T01:30:00+00:00', lastError: null,
  });
  await page.context().close();
});

test('the popover lists the program\'s accounts with their sign-in state, as text; sign-in for another account', async () => {
  const { page, real } = await openPage();
  const xss = await callApi(page, 'POST', '/api/accounts', { label: '<img src=x onerror="window.pwned=1">' });
  const spare = await callApi(page, 'POST', '/api/accounts', { label: 'Cadangan', nip: '12' });
  assert.equal(xss.ok && spare.ok, true, JSON.stringify([xss, spare]));
  assert.equal((await callApi(page, 'PUT', '/api/accounts', { id: spare.account.id, bgRefreshEnabled: true })).ok, true);

  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelectorAll('#sessionPopoverBody .session-row').length === 3);
  assert.equal(await page.getAttribute('#btnConnPill', 'aria-expanded'), 'true');
  const rows = await page.locator('#sessionPopoverBody .session-row').allInnerTexts();
  assert.match(rows[0], /^Akun Utama Aktif\n/);
  assert.match(rows[0], /Belum terhubung/);
  assert.ok(!/Pakai/.test(rows[0]), 'no "Pakai" on the active account');
  assert.match(rows[1], /^<img src=x onerror="window.pwned=1">\n/, 'a label is shown as text, without a NIP suffix');
  assert.match(rows[1], /Auto-Refresh: Mati \(ikut tab Chrome\)/);
  assert.match(rows[1], /Pakai/);
  assert.match(rows[2], /^Cadangan …12\n/);
  assert.match(rows[2], /Auto-Refresh: Aktif/);
  assert.equal(await page.locator('#sessionPopoverBody img').count(), 0);
  assert.deepEqual(await page.locator('#sessionPopoverBody .conn-dot').evaluateAll((d) => d.map((x) => x.className)), ['conn-dot err', 'conn-dot err', 'conn-dot warn']);

  // "Login Chrome" on another account: the program starts that account's browser; no poll.
  const launched = page.waitForResponse((r) => r.url().endsWith('/api/launch-browser'));
  await page.locator('#sessionPopoverBody .session-row').nth(2).getByRole('button', { name: 'Login Chrome' }).click();
  const launch = await (await launched).json();
  assert.equal(launch.ok, true, JSON.stringify(launch));
  assert.equal(launch.launched.port, spare.account.cdpPort);
  assert.equal(launch.account.id, spare.account.id);
  assert.ok(await page.locator('#sessionPopover').isHidden());
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === 'Jendela login dibuka untuk akun "Cadangan". Setelah selesai login, buka popover ini lalu klik Pakai.'));
  assert.equal(await page.evaluate(() => state.loginPollTimer), null, 'no poll for another account');
  assert.equal(real['POST /api/launch-browser'], 1);

  // "Pakai" makes that account the active one through the program's switch.
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelectorAll('#sessionPopoverBody .session-row').length === 3);
  const switched = page.waitForResponse((r) => r.url().endsWith('/api/accounts/switch'));
  await page.locator('#sessionPopoverBody .session-row').nth(1).getByRole('button', { name: 'Pakai' }).click();
  assert.equal((await (await switched).json()).account.id, xss.account.id);
  assert.ok(await page.locator('#sessionPopover').isHidden());
  await page.waitForFunction((id) => state.activeAccount && state.activeAccount.id === id && document.getElementById('onbAccountSelect').value === id, xss.account.id);
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelectorAll('#sessionPopoverBody .session-row').length === 3);
  const after = await page.locator('#sessionPopoverBody .session-row').allInnerTexts();
  assert.match(after[0], /Pakai/);
  assert.match(after[1], /Aktif/);
  assert.ok(!/Pakai/.test(after[1]));
  await page.click('#mainContent', { position: { x: 5, y: 5 } });
  assert.ok(await page.locator('#sessionPopover').isHidden(), 'a click outside closes it');
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  await page.context().close();
});

test('the popover: countdowns of hours and days, an empty list, a failed list', async () => {
  const accounts = [
    { id: 'acc_1', label: 'Akun Utama', nip: '199001012020122001', connected: true, bgRefreshEnabled: true, tokenExpIso: inMinutes(90), bgRefreshExpIso: inMinutes(50 * 60), mode: 'cdp' },
  ];
  let answer = { json: { ok: true, activeAccountId: 'acc_1', accounts } };
  const { page } = await openPage({ 'GET /api/accounts': () => answer });
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelectorAll('#sessionPopoverBody .session-row').length === 1);
  const row = await page.locator('#sessionPopoverBody .session-row').innerText();
  assert.match(row, /Token s\.d\. 09:30 WIB \(04 Mei\) \(1 jam 30 mnt lagi\)/);
  assert.match(row, /Login ulang maks: 10:00 WIB \(06 Mei\) \(2 hari 2 jam lagi\)/);
  assert.equal(await page.locator('#sessionPopoverBody .conn-dot').getAttribute('class'), 'conn-dot ok');
  await page.click('#btnConnPill');

  answer = { json: { ok: true, activeAccountId: null, accounts: [] } };
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.getElementById('sessionPopoverBody').textContent === 'Belum ada akun terdaftar.');
  await page.click('#btnConnPill');
  answer = { status: 500, json: { ok: false, error: 'Tidak ada akun tersimpan.' } };
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelector('#sessionPopoverBody .badge-err')?.textContent === 'Tidak ada akun tersimpan.');
  await page.context().close();
});

test('reconnect shows the route\'s own message and then the status; the profile card', async () => {
  const { page, real } = await openPage();
  assert.equal(await page.locator('#onbErrorBox').textContent(), `Belum tersambung: ${BROWSER_NOT_OPEN}`);
  const statusBefore = real['GET /api/status'];
  await page.getByRole('button', { name: 'Mulai Sekarang →' }).click();
  await page.waitForFunction((t) => [...document.querySelectorAll('#toastWrap .toast.err .msg')].some((m) => m.textContent === t), BROWSER_NOT_OPEN);
  await eventually(() => real['GET /api/status'] === statusBefore + 1, 'the status after a failed reconnect');
  assert.equal(await page.locator('#connStatus').textContent(), 'Belum Masuk');

  // The manual-token box reaches the connect route, which refuses a text that is no whole JWT
  // (its signature part is no base64url) and says why; the pasted text stays to be corrected.
  await page.click('#btnModeToggle');
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.click('#tab-settings >> text=Pakai Token');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .toast.warn .msg')].some((m) => m.textContent === 'Tempel JWT token dulu.'));
  const connects = real['POST /api/connect'];
  await page.fill('#manualTokenInput', '  eyJhbGciOiJIUzI1NiJ9.e30.x  ');
  await page.click('#tab-settings >> text=Pakai Token');
  await page.waitForFunction((t) => [...document.querySelectorAll('#toastWrap .toast.err .msg')].some((m) => m.textContent === t),
    'Token tidak dikenali. Tempel token JWT e-Kinerja utuh (tiga bagian dipisah titik) tanpa kata Bearer.');
  assert.equal(real['POST /api/connect'], connects + 1);
  assert.equal(await page.inputValue('#manualTokenInput'), '  eyJhbGciOiJIUzI1NiJ9.e30.x  ');
  assert.equal(await page.locator('#connStatus').textContent(), 'Belum Masuk');

  // Signed out, the program's profile route answers a record of empty texts.
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.click('#btnLoadPegawaiDetil');
  await page.waitForFunction(() => document.getElementById('pegawaiDetilWrap').textContent.startsWith('Belum ada detail profil'));
  assert.equal(await page.locator('#pegawaiDetilWrap').textContent(), 'Belum ada detail profil yang dikembalikan e-Kinerja. Pastikan akun sudah login.');
  assert.equal(await page.locator('#btnLoadPegawaiDetil').textContent(), 'Muat Profil Lengkap');
  assert.equal(real['GET /api/pegawai/detil'], 1);
  await page.context().close();
});

test('the profile card shows a failure in place, and a 502 from the runner is not retried', async () => {
  let hits = 0;
  const { page } = await openPage({
    'GET /api/pegawai/detil': () => { hits += 1; return { status: 502, json: { ok: false, error: 'Sesi e-Kinerja berakhir. Silakan masuk lagi.' } }; },
  });
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.click('#btnLoadPegawaiDetil');
  await page.waitForFunction(() => document.getElementById('pegawaiDetilWrap').textContent === 'Gagal Sesi e-Kinerja berakhir. Silakan masuk lagi.');
  assert.equal(hits, 1);
  assert.ok(await page.locator('#bknDownBanner').isHidden());
  await page.context().close();
});
