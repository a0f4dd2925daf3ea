// The sign-in road as a person walks it, against the program's real routes and the fakes: the
// page opens the sign-in browser (a real headless Chromium the launch route starts on the
// account's own port and profile), waits while the person is on the sign-on form, detects the
// finished sign-in, and shows the profile, the badge and the SKP; then the reconnect after the
// e-Kinerja page lost its sign-in, and a second launch that reuses the running browser. Nothing
// is stubbed: every case here is one the fakes produce.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { startRealm, launchBrowser, watchConnect, pollTick, eventually } from './support.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const BROWSER_NOT_OPEN = 'Jendela login e-Kinerja belum terbuka. Klik tombol "Buka Chrome Login" lalu masuk pakai NIP, password, dan kode OTP Anda.';
const STILL_ON_SIGN_IN = 'Anda masih di halaman login BKN. Silakan selesaikan NIP, password, dan kode OTP dulu di jendela Chrome.';
const SIGNED_OUT = 'Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.';
// What the fixture's employee is on the fake e-Kinerja.
const NAMA = 'Siti Rahmawati, S.Pd.';
const NIP = '199001012020121001';

let realm, chrome;
before(async () => { realm = await startRealm(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await realm?.stop(); });

const hasToast = (page, text, kind = '') => page.waitForFunction(([t, k]) => [...document.querySelectorAll(`#toastWrap .toast${k ? `.${k}` : ''} .msg`)].some((m) => m.textContent === t), [text, kind]);

// The hour:minute in Jakarta of a Unix time, as the pill shows it.
const jakartaTime = (unixSeconds) => new Intl.DateTimeFormat('id-ID', { timeZone: 'Asia/Jakarta', hour: '2-digit', minute: '2-digit', hour12: false }).format(new Date(unixSeconds * 1000)).replace('.', ':');

// The person at the sign-on form in the browser the program started: NIP, password, OTP, submit;
// the sign-on sends the browser back to the e-Kinerja page, now signed in.
async function signInInLaunchedBrowser() {
  const remote = await eventually(() => chromium.connectOverCDP(`http://127.0.0.1:${realm.server.cdpPort}`), 'the launched browser');
  try {
    const form = await eventually(async () => remote.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith(realm.ssoOrigin)), 'the sign-on form in the launched browser');
    await form.waitForSelector('#username');
    await form.fill('#username', NIP);
    await form.fill('#password', 'rahasia');
    await form.fill('#otp', '123456');
    await Promise.all([form.waitForURL(`${realm.ekOrigin}/skp**`), form.locator('#kc-form-login [type=submit], #kc-form-login button').first().click()]);
  } finally {
    await remote.close(); // disconnects; the browser stays, as the person's window would
  }
}

test('sign-in road: open the login window, wait on the sign-on form, detect the sign-in, profile and badge, reconnect', async () => {
  const page = await chrome.newPage();
  const start = Date.now();
  await page.clock.install({ time: start });
  await page.clock.pauseAt(start + 1000); // the poll's interval runs only when the test says
  await watchConnect(page);
  const requests = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/api/')) requests.push(`${r.method()} ${new URL(r.url()).pathname}`); });
  const count = (key) => requests.filter((r) => r === key).length;

  await page.goto(`${realm.server.url}/`);
  // No browser on the account's port yet: signed out, with the route's own reason.
  await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  await page.waitForFunction(() => !document.getElementById('onbErrorBox').classList.contains('hidden'));
  assert.equal(await page.locator('#onbErrorBox').textContent(), `Belum tersambung: ${BROWSER_NOT_OPEN}`);
  assert.ok(await page.locator('#onboardingScreen').isVisible());
  assert.equal(count('POST /api/connect'), 1, 'the start-up connect, once');
  assert.equal(await page.locator('#toastWrap .toast.err').count(), 0, 'the failed start-up connect is silent');

  // "Buka Chrome Login": the program starts a browser on the account's port and profile.
  const launched = page.waitForResponse((r) => r.url().endsWith('/api/launch-browser'));
  await page.locator('#onboardingScreen').getByRole('button', { name: 'Buka Chrome Login' }).click();
  const launch = await (await launched).json();
  assert.equal(launch.ok, true, JSON.stringify(launch));
  assert.equal(launch.launched.mode, 'window');
  assert.equal(launch.launched.port, realm.server.cdpPort);
  assert.equal(launch.account.id, 'acc_default');
  await hasToast(page, 'Jendela login resmi BKN dibuka! Silakan masuk NIP, password, & OTP — app akan otomatis tersambung begitu selesai.', 'ok');
  await eventually(() => realm.server.browserPids().length === 1, 'the started browser\'s pid');
  assert.notEqual(await page.evaluate(() => state.loginPollTimer), null, 'the poll runs');

  // While the person is on the sign-on form the poll waits, quietly.
  await eventually(async () => (await fetch(`http://127.0.0.1:${realm.server.cdpPort}/json/list`)).json().then((l) => l.some((t) => t.url.startsWith(realm.ssoOrigin))), 'the launched page on the sign-on form');
  const waiting = await pollTick(page);
  assert.equal(waiting.ok, true);
  assert.equal(waiting.connected, false);
  assert.equal(waiting.reason, 'WAITING_SSO');
  assert.equal(waiting.status.lastError, STILL_ON_SIGN_IN);
  assert.equal(await page.locator('#connStatus').textContent(), 'Belum Masuk');
  assert.equal(await page.locator('#onbErrorBox').textContent(), `Belum tersambung: ${STILL_ON_SIGN_IN}`, 'the reason of now, not "open the window"');
  assert.equal(await page.locator('#toastWrap .toast.err').count(), 0);

  await signInInLaunchedBrowser();
  const done = await pollTick(page);
  assert.equal(done.connected, true, JSON.stringify(done));
  await hasToast(page, 'Login terdeteksi! Akun e-Kinerja berhasil terhubung otomatis.', 'ok');
  await page.waitForFunction((t) => document.getElementById('userBadge').textContent === t, `${NAMA} · ${NIP}`);
  await page.waitForFunction(() => document.querySelectorAll('#globalSkp option').length === 2);
  assert.equal(await page.evaluate(() => state.loginPollTimer), null, 'the poll stopped');

  // The pill and the expiry warning follow the page's own token (the fake's lasts five minutes).
  const { tokenParsed } = await realm.keycloakState();
  assert.equal(await page.locator('#connStatus').textContent(), `Terhubung · s.d. ${jakartaTime(tokenParsed.exp)}`);
  assert.equal(await page.getAttribute('#connDot', 'class'), 'conn-dot ok');
  const minutesLeft = Math.floor((tokenParsed.exp * 1000 - (await page.evaluate(() => Date.now()))) / 60000);
  assert.equal(await page.locator('#tokenWarnBox span').textContent(), `Sesi login tinggal ${minutesLeft} menit lagi.`);
  assert.ok(await page.locator('#onboardingScreen').isHidden());
  assert.ok(await page.locator('#contextBar').isVisible());
  assert.ok(await page.locator('#tab-beranda').isVisible());
  assert.equal(await page.locator('#globalSkp option').first().textContent(), 'SKP 2026 · Guru Ahli Pertama — Disetujui');
  // The account selector names an account by its label and the NIP's last four digits.
  assert.equal(await page.locator('#globalAccount option:checked').textContent(), `Akun Utama (${NIP.slice(-4)})`);
  assert.equal(count('GET /api/skp-list'), 1);
  assert.ok(count('GET /api/summary') >= 1);

  // The account popover reads the real list: the signed-in account with its token's expiry.
  await page.click('#btnConnPill');
  await page.waitForFunction(() => document.querySelectorAll('#sessionPopoverBody .session-row').length === 1);
  const row = await page.locator('#sessionPopoverBody .session-row').innerText();
  assert.match(row, new RegExp(`Akun Utama …${NIP.slice(-4)} Aktif`));
  assert.match(row, new RegExp(`Token s\\.d\\. ${jakartaTime(tokenParsed.exp)} WIB \\(\\d\\d \\w+\\) \\(${minutesLeft} mnt lagi\\)`));
  assert.match(row, /Auto-Refresh: Mati \(ikut tab Chrome\)/);
  assert.equal(await page.locator('#sessionPopoverBody .conn-dot').getAttribute('class'), 'conn-dot ok');
  await page.click('#btnConnPill');

  // The profile card: the fake's detail record and short profile, read-only.
  await realm.control({ scripts: [{ method: 'GET', path: '/api/pegawai/detil', answers: [{ envelope: { data: { gelar_depan: '', nama: NAMA, nip: NIP, jabatan_nama: ' Guru Ahli Pertama ', gol_akhir_nama: 'III/a', pangkat_akhir: 'Penata Muda', unor_induk_nama: 'Dinas Pendidikan', instansi_induk_nama: 'Pemerintah Kabupaten Sukamaju', atasan_nama: 'Budi <Santoso>', atasan_jabatan: 'Kepala Sekolah' } } }] }] });
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.click('#btnLoadPegawaiDetil');
  await page.waitForFunction(() => document.querySelectorAll('#pegawaiDetilWrap .kv-cell').length > 0);
  const cells = (await page.locator('#pegawaiDetilWrap .kv-cell').allInnerTexts()).map((c) => c.replace('\n', ': '));
  assert.deepEqual(cells, [
    `Nama: ${NAMA}`, `NIP: ${NIP}`, 'Jabatan: Guru Ahli Pertama', 'Golongan / Pangkat: III/a · Penata Muda', 'Unit Kerja: SD Negeri 1 Sukamaju',
    'Unit Induk: Dinas Pendidikan', 'Instansi: Pemerintah Kabupaten Sukamaju', 'Atasan Penilai: Budi <Santoso> — Kepala Sekolah',
  ]);

  // The e-Kinerja page loses its sign-in: "Cek & Sambungkan" shows the route's reason, then the
  // status.
  await realm.control({ state: 'signed-out' });
  await page.getByRole('button', { name: 'Cek & Sambungkan' }).click();
  await hasToast(page, SIGNED_OUT, 'err');
  await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  assert.ok(await page.locator('#tokenWarnBox').isHidden());
  // Signed in again: from the home tab's onboarding screen, "Mulai Sekarang →".
  await realm.control({ state: 'signed-in' });
  await page.click('.top-nav-btn[data-tab="beranda"]');
  assert.ok(await page.locator('#onboardingScreen').isVisible());
  assert.equal(await page.locator('#onbErrorBox').textContent(), `Belum tersambung: ${SIGNED_OUT}`);
  await page.getByRole('button', { name: 'Mulai Sekarang →' }).click();
  await hasToast(page, 'Berhasil terhubung ke e-Kinerja!', 'ok');
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  assert.ok(await page.locator('#onboardingScreen').isHidden());

  // A second "Buka Chrome Login" finds the browser on the account's port: a new tab in it, no
  // second browser; the poll then sees the sign-in at its first tick.
  await page.click('.top-nav-btn[data-tab="settings"]');
  const relaunched = page.waitForResponse((r) => r.url().endsWith('/api/launch-browser'));
  await page.locator('#tab-settings').getByRole('button', { name: 'Buka Chrome Login' }).click();
  const again = await (await relaunched).json();
  assert.deepEqual(again.launched, { port: realm.server.cdpPort, reused: true, mode: 'new-tab' });
  assert.equal(realm.server.browserPids().length, 1);
  const seen = await pollTick(page);
  assert.equal(seen.connected, true);
  assert.equal(await page.evaluate(() => state.loginPollTimer), null);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
