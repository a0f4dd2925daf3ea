// The page frame as a person meets it: requests that fail in the ways the network and the server
// fail, messages, dialogs, themes and modes over a reload, the date picker, dates at fixed
// instants, and the phone width. Local routes are stubbed where a case needs a given answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, stubRoutes, signedOutStatus, account, eventually } from './support.mjs';

let server, chrome;
before(async () => { server = await startServer(); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await server?.stop(); });

// A page on the frame that stays on the onboarding screen: status answers signed out.
async function framePage(stubs = {}, options = {}) {
  const page = await chrome.newPage(options);
  const hits = await stubRoutes(page, {
    'GET /api/status': () => ({ json: { ok: true, status: signedOutStatus, account, accounts: [account] } }),
    'POST /api/connect': () => ({ status: 400, json: { ok: false, error: 'Silakan masuk dulu di jendela Chrome e-Kinerja.' } }),
    ...stubs,
  });
  if (options.clock) await page.clock.install({ time: options.clock });
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  return { page, hits };
}

const SLOW = 'Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda tetap aman — coba ulang sebentar lagi.';
const RATE = 'Server e-Kinerja BKN sedang membatasi permintaan. Tunggu sebentar lalu coba lagi.';
const envelope = (status, error) => ({ status, json: { ok: false, error } });
const html = (status) => ({ status, text: '<html><body>Bad Gateway</body></html>', contentType: 'text/html' });

test('api: retries, messages and the outage banner by kind of failure', async () => {
  const cases = [
    { name: 'GET 503 three times', method: 'GET', answers: [envelope(503, 'x'), envelope(503, 'x'), envelope(503, 'x')], hits: 3, message: SLOW, status: 503, banner: 'Server e-Kinerja BKN sedang lambat atau gangguan' },
    { name: 'GET 502 in the envelope: the runner\'s own message', method: 'GET', answers: [envelope(502, 'Sesi e-Kinerja berakhir. Silakan masuk lagi.')], hits: 1, message: 'Sesi e-Kinerja berakhir. Silakan masuk lagi.', status: 502, banner: null },
    { name: 'GET 502 from something that is not the program', method: 'GET', answers: [html(502), html(502), html(502)], hits: 3, message: SLOW, status: 502, banner: 'Server e-Kinerja BKN sedang lambat atau gangguan' },
    { name: 'GET 400: the server\'s message, once', method: 'GET', answers: [envelope(400, 'Pilih SKP dulu.')], hits: 1, message: 'Pilih SKP dulu.', status: 400, banner: null },
    { name: 'GET 200 that is not JSON', method: 'GET', answers: [html(200), html(200), html(200)], hits: 3, message: 'Respons tidak valid (kode 200)', status: 200, banner: 'Server e-Kinerja BKN sedang lambat atau gangguan' },
    { name: 'GET without any answer', method: 'GET', answers: ['abort', 'abort', 'abort'], hits: 3, message: SLOW, status: 503, banner: 'Server e-Kinerja BKN sedang lambat atau gangguan' },
    { name: 'GET 503 then a success', method: 'GET', answers: [envelope(503, 'x'), { json: { ok: true, value: 7 } }], hits: 2, result: 7 },
    { name: 'POST 429 then a success', method: 'POST', answers: [envelope(429, 'x'), { json: { ok: true, value: 8 } }], hits: 2, result: 8 },
    { name: 'POST 429 twice', method: 'POST', answers: [envelope(429, 'x'), envelope(429, 'x')], hits: 2, message: RATE, status: 429, banner: 'Server e-Kinerja BKN sedang sibuk' },
    { name: 'POST 503 is never sent again', method: 'POST', answers: [envelope(503, 'x'), { json: { ok: true } }], hits: 1, message: SLOW, status: 503, banner: 'Server e-Kinerja BKN sedang lambat atau gangguan' },
    { name: 'POST 502 in the envelope', method: 'POST', answers: [envelope(502, 'BKN REJECT (422): tanggal di luar periode')], hits: 1, message: 'BKN REJECT (422): tanggal di luar periode', status: 502, banner: null },
  ];
  await Promise.all(cases.map(async (c) => {
    const { page, hits } = await framePage({
      [`${c.method} /api/probe`]: ({ hit }) => c.answers[Math.min(hit, c.answers.length) - 1],
    });
    const outcome = await page.evaluate(async (method) => {
      try {
        const r = await api('/api/probe', { method, body: method === 'GET' ? undefined : { a: 1 } });
        return { result: r.value };
      } catch (e) { return { message: e.message, status: e.status }; }
    }, c.method);
    assert.equal(hits[`${c.method} /api/probe`], c.hits, `${c.name}: attempts`);
    if ('result' in c) {
      assert.equal(outcome.result, c.result, c.name);
    } else {
      assert.equal(outcome.message, c.message, `${c.name}: message`);
      assert.equal(outcome.status, c.status, `${c.name}: status`);
    }
    const banner = page.locator('#bknDownBanner');
    if (c.banner) {
      assert.ok(await banner.isVisible(), `${c.name}: banner`);
      assert.equal(await page.locator('#bknDownTitle').textContent(), c.banner, `${c.name}: banner title`);
    } else {
      assert.ok(!(await banner.isVisible()), `${c.name}: no banner`);
    }
    await page.context().close();
  }));
});

test('api: a later success takes the outage banner down', async () => {
  const { page } = await framePage({
    'GET /api/flaky': ({ hit }) => (hit <= 3 ? envelope(503, 'x') : { json: { ok: true } }),
  });
  await page.evaluate(() => api('/api/flaky').catch(() => null));
  assert.ok(await page.locator('#bknDownBanner').isVisible());
  await page.evaluate(() => api('/api/flaky', { silent: true }));
  assert.ok(!(await page.locator('#bknDownBanner').isVisible()));
  await page.context().close();
});

test('api: waits longer than the server for a write and never sends it twice', async () => {
  const { page, hits } = await framePage({ 'POST /api/slow-write': () => 'hang', 'GET /api/slow-read': () => 'hang' }, { clock: new Date('2026-03-02T03:00:00Z') });
  await page.evaluate(() => {
    window.outcomes = {};
    const keep = (name) => [() => { window.outcomes[name] = 'ok'; }, (e) => { window.outcomes[name] = `${e.status} ${e.message}`; }];
    api('/api/slow-write', { method: 'POST', body: {} }).then(...keep('write'));
    api('/api/slow-read').then(...keep('read'));
  });
  await page.waitForFunction(() => true);
  // The request runner may take up to about 85 s for a write (two attempts with their DevTools
  // bounds) and about 100 s for a read: the page is still waiting then.
  await page.clock.runFor(90000);
  assert.deepEqual(await page.evaluate(() => window.outcomes), {});
  await page.clock.runFor(6000);
  await page.waitForFunction(() => window.outcomes.write !== undefined);
  assert.equal(await page.evaluate(() => window.outcomes.write), `504 ${SLOW}`);
  assert.equal(hits['POST /api/slow-write'], 1, 'a write that timed out is not sent again');
  assert.equal(await page.evaluate(() => window.outcomes.read), undefined, 'the read still waits');
  await page.clock.runFor(16000); // its first attempt ends at 110 s, then the pause
  await page.waitForFunction(() => true);
  await page.clock.runFor(2000);
  await eventually(() => hits['GET /api/slow-read'] === 2, 'the read tried again');
  await page.context().close();
});

test('the loading bar and the slow-request notice follow the requests in flight', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const { page } = await framePage({ 'GET /api/held': async () => { await held; return { json: { ok: true } }; } }, { clock: new Date('2026-03-02T03:00:00Z') });
  await page.evaluate(() => { window.done = false; api('/api/held').then(() => { window.done = true; }); });
  assert.match(await page.getAttribute('#bknLoadingBar', 'class'), /is-active/);
  assert.ok(await page.locator('#bknSlowPill').isHidden(), 'nothing said before 1.5 s');
  await page.clock.runFor(1600);
  assert.equal(await page.locator('#bknSlowPillText').textContent(), 'Menunggu jawaban server e-Kinerja... (1 dtk)');
  await page.clock.runFor(2000);
  assert.equal(await page.locator('#bknSlowPillText').textContent(), 'Menunggu jawaban server e-Kinerja... (3 dtk)');
  release();
  await page.waitForFunction(() => window.done);
  assert.ok(await page.locator('#bknSlowPill').isHidden());
  assert.doesNotMatch(await page.getAttribute('#bknLoadingBar', 'class'), /is-active/);
  await page.context().close();
});

test('toasts: at most four stand, the fifth pushes out the oldest; a click closes one', async () => {
  const { page } = await framePage();
  await page.evaluate(() => { for (let i = 1; i <= 5; i++) toast(`Pesan ${i}`, i % 2 ? 'ok' : 'err'); });
  const texts = await page.locator('#toastWrap .toast .msg').allTextContents();
  assert.deepEqual(texts, ['Pesan 2', 'Pesan 3', 'Pesan 4', 'Pesan 5']);
  await page.evaluate(() => toast('<b>tebal</b>', 'warn'));
  assert.equal(await page.locator('#toastWrap .toast.warn .msg').textContent(), '<b>tebal</b>', 'a message is text, never markup');
  await page.locator('#toastWrap .toast', { hasText: 'Pesan 3' }).click();
  await page.waitForFunction(() => ![...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === 'Pesan 3'));
  await page.context().close();
});

test('dialogs: Escape, Enter on the focused button, danger focus, a required prompt', async () => {
  const { page } = await framePage();
  const ask = (fn) => page.evaluate((f) => { window.answer = undefined; eval(f).then((a) => { window.answer = a; }); }, fn);
  const answer = async () => { await page.waitForFunction(() => window.answer !== undefined); return page.evaluate(() => window.answer); };

  await ask("askConfirm('Hapus?', 'Tidak bisa dibatalkan.')");
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'confirmOkBtn');
  await page.keyboard.press('Escape');
  assert.equal(await answer(), false);
  assert.ok(await page.locator('#confirmModal').isHidden());

  await ask("askConfirm('Kirim?', 'Lanjut.')");
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'confirmOkBtn');
  await page.keyboard.press('Enter');
  assert.equal(await answer(), true);

  await ask("askConfirm('Hapus semua?', 'Bahaya.', { danger: true, okLabel: 'Hapus' })");
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'confirmCancelBtn');
  assert.match(await page.locator('#confirmOkBtn').getAttribute('class'), /btn-danger/);
  await page.keyboard.press('Enter');
  assert.equal(await answer(), false, 'Enter on a danger dialog answers with the focused cancel');

  await ask("askPrompt('Label akun', '', { defaultValue: '' })");
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'promptInput');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#promptErr').textContent(), 'Wajib diisi, tidak boleh kosong.');
  assert.ok(await page.locator('#promptModal').isVisible());
  await page.keyboard.type('  Kantor  ');
  assert.ok(await page.locator('#promptErr').isHidden());
  await page.keyboard.press('Enter');
  assert.equal(await answer(), 'Kantor');

  await ask("askPreflight('', '', [['Jumlah', '<i>12</i>']], ['Tanggal libur dilewati'])");
  assert.equal(await page.locator('#preflightGrid .v').textContent(), '<i>12</i>');
  assert.equal(await page.locator('#preflightWarnings').textContent(), '⚠ Tanggal libur dilewati');
  await page.locator('#preflightModal').click({ position: { x: 5, y: 5 } });
  assert.equal(await answer(), false, 'a click on the backdrop answers no');
  await page.context().close();
});

test('theme and mode persist over a reload', async () => {
  const { page } = await framePage();
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.click('#btnThemeToggle');
  await page.click('#btnModeToggle');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.getAttribute('#btnThemeToggle', 'title'), 'Pindah ke Tema Kertas (Terang)');
  assert.equal(await page.locator('#btnModeToggle').textContent(), 'Mode Simpel');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.getAttribute('#btnThemeToggle', 'aria-checked'), 'true');
  assert.ok(await page.evaluate(() => document.body.classList.contains('mode-pro')));
  assert.equal(await page.locator('#footerModeLabel').textContent(), 'Mode Lengkap');
  assert.equal(await page.getAttribute('#mascotImg', 'src'), '/hero-mascot-dark.svg');
  await page.context().close();
});

test('date picker: Monday first, weekends and holidays marked, choosing writes the input', async () => {
  const { page } = await framePage({}, { clock: new Date('2026-02-10T02:00:00Z') });
  await page.evaluate(() => { state.holidays = { defaults: { '2026-02-17': 'Tahun Baru Imlek' }, custom: [] }; });
  // The field as the wizard's print step draws it.
  await page.evaluate(() => document.getElementById('mainContent').insertAdjacentHTML('beforeend', '<input type="date" id="wizPrintDate">'));
  await page.evaluate(() => { window.changes = 0; document.getElementById('wizPrintDate').addEventListener('change', () => { window.changes += 1; }); });
  await page.evaluate(() => openDatePicker('wizPrintDate'));
  assert.equal(await page.locator('#dpickMonthLabel').textContent(), 'Februari 2026');
  // 1 February 2026 is a Sunday: six blank cells before it.
  assert.equal(await page.locator('#dpickGrid .dpick-blank').count(), 6);
  assert.equal(await page.getAttribute('#dpickGrid [data-date="2026-02-17"]', 'title'), '2026-02-17 — Libur: Tahun Baru Imlek');
  assert.match(await page.getAttribute('#dpickGrid [data-date="2026-02-14"]', 'class'), /is-weekend/);
  assert.match(await page.getAttribute('#dpickGrid [data-date="2026-02-10"]', 'class'), /is-today/);
  await page.click('#dpickGrid [data-date="2026-02-13"]');
  assert.equal(await page.inputValue('#wizPrintDate'), '2026-02-13');
  assert.equal(await page.evaluate(() => [state.wizPrintDateVal, window.changes]).then((v) => v.join()), '2026-02-13,1');
  assert.ok(await page.locator('#datePickerModal').isHidden());
  await page.evaluate(() => { document.getElementById('wizPrintDate').value = '2026-12-05'; });
  await page.evaluate(() => openDatePicker('wizPrintDate'));
  await page.evaluate(() => shiftDatePickerMonth(1));
  assert.equal(await page.locator('#dpickMonthLabel').textContent(), 'Januari 2027');
  await page.context().close();
});

test('dates and texts at fixed instants, in a time zone that is not Jakarta', async () => {
  // 18:30 UTC on 31 March is already 1 April in Jakarta, still 31 March on this computer.
  const { page } = await framePage({}, { clock: new Date('2026-03-31T18:30:00Z') });
  await page.clock.setFixedTime(new Date('2026-03-31T18:30:00Z'));
  const got = await page.evaluate(() => {
    const inMin = (m) => new Date(Date.now() + m * 60000).toISOString();
    return {
      today: todayWib(),
      daysLeft: ['2026-04-01', '2026-03-31', '2026-04-03', '', 'bukan tanggal'].map(fmtDaysLeft),
      tanggal: ['2026-03-31 20:00:00', '2026-03-31T20:00:00Z', '2026-01-05', 'kemarin', null].map(fmtTanggalIndo),
      exp: [fmtExpWib('2026-03-31T18:30:00.000Z'), fmtExpWib(''), fmtExpWib('x')],
      countdown: [90, 120, 3000, 59, -1].map((m) => fmtCountdownIndo(inMin(m))).concat(fmtCountdownIndo(null)),
      esc: esc(`<img src=x onerror="alert('1')">&`),
      escNull: [esc(null), esc(undefined), esc(0)],
      ones: [true, 1, '1', ' TRUE ', 'ya', 0].map(isOne),
      zeros: [false, 0, '0', 'False', '', null].map(isZero),
      presets: ['guru_0630', 'ramadan', 'standard', 'sukabumi', 'lain', ''].map(slotPresetLabel),
      links: ['', 'drive.google.com/x', 'ftp://files.example.org/a', 'http://drive.google.com/x', 'https://files.example.org/a', 'https://drive.google.com/drive/folders/1', 'https://bkd.kabupaten.go.id/bukti'].map((u) => getLinkSafetyInfo(u).level),
      valid: [isValidHttpUrl(''), isValidHttpUrl('javascript:alert(1)'), safeHref('javascript:alert(1)'), safeHref(' https://a.example/x ')],
    };
  });
  assert.equal(got.today, '2026-04-01');
  assert.deepEqual(got.daysLeft, ['Hari ini!', 'Lewat 1 hr', '2 hari lagi', '-', '-']);
  assert.deepEqual(got.tanggal, ['31 Maret 2026', '01 April 2026', '05 Januari 2026', 'kemarin', '-']);
  assert.deepEqual(got.exp, ['01:30 WIB (01 Apr)', '', '']);
  assert.deepEqual(got.countdown, ['1 jam 30 mnt lagi', '2 jam lagi', '2 hari 2 jam lagi', '59 mnt lagi', 'sudah habis', '']);
  assert.equal(got.esc, '&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;&amp;');
  assert.deepEqual(got.escNull, ['', '', '0']);
  assert.deepEqual(got.ones, [true, true, true, true, false, false]);
  assert.deepEqual(got.zeros, [true, true, true, true, false, false]);
  assert.deepEqual(got.presets, ['Guru 5 Hari (06:30)', 'Ramadan (08:00)', 'Standar (08:00)', 'ASN 5 Hari (07:30)', 'lain', 'ASN 5 Hari (07:30)']);
  assert.deepEqual(got.links, ['empty', 'err', 'err', 'warn', 'warn', 'ok', 'ok']);
  assert.deepEqual(got.valid, [true, false, '#', 'https://a.example/x']);
  await page.context().close();
});

// The print date's quick choices are the wizard's (wizard.test.mjs).
test('ratings, SKP status labels and the mascot', async () => {
  const { page } = await framePage({}, { clock: new Date('2026-06-20T05:00:00Z') });
  const got = await page.evaluate(() => {
    const rating = (p) => { const m = getRatingMeta(p); return `${m.label}|${m.short}|${m.tone}|${m.rated}`; };
    const out = {
      ratings: [
        { hasil_akhir: ' Sangat Baik ' }, { hasil_akhir: 'baik' }, { hasil_akhir: 'Butuh Perbaikan' }, { hasil_akhir: 'sangat kurang' }, { hasil_akhir: 'Istimewa' },
        { stats: { renaksiCount: 3, evidenCount: 2 } }, { stats: { renaksiCount: 3, evidenCount: 0 } },
        { jenis_periode: 'final', stats: { realisasiCount: 1 } }, { jenis_periode: 'final', stats: { renaksiCount: 9, evidenCount: 0 } },
      ].map(rating),
      statuses: ['Disetujui', 'Menunggu Persetujuan', 'Diajukan', 'Ditolak atasan', '', 'DRAFT', 'arsip lama'].map((s) => getSkpStatusMeta(s).label),
    };
    state.periods = [{ periode: '2', nama: 'Triwulan II', jenis_periode: 'triwulan', periode_akhir: '2026-06-30', hasil_akhir: '', stats: { renaksiCount: 2, evidenCount: 2 } }];
    state.periode = '2';
    updateMascotVisual(getRatingMeta(getActivePeriod()));
    out.bubble = document.getElementById('mascotBubble').textContent;
    setMascotMood('chill');
    out.chill = document.getElementById('mascotBubble').textContent;
    state.mascotIdx = 0;
    boopMascot();
    out.boop = document.getElementById('mascotBubble').textContent;
    return out;
  });
  assert.deepEqual(got.ratings, [
    'Sangat Baik|Sangat Baik|gold|true', 'Baik|Baik|ok|true', 'Butuh Perbaikan|Perbaikan|warn|true', 'Sangat Kurang|S. Kurang|err|true', 'Istimewa|Istimewa|ok|true',
    'Menunggu Dinilai|Menunggu|wait|false', 'Belum Diisi|Kosong|warn|false', 'Menunggu Dinilai|Menunggu|wait|false', 'Belum Diisi|Kosong|warn|false',
  ]);
  assert.deepEqual(got.statuses, ['Disetujui', 'Disetujui', 'Menunggu Disetujui', 'Perlu Revisi', 'Draft', 'Draft', 'Arsip lama']);
  assert.equal(got.bubble, 'Data sudah lengkap, tinggal tunggu dinilai atasan.');
  assert.equal(got.chill, 'Siap bantu bereskan SKP hari ini!');
  assert.equal(got.boop, 'Jangan lupa tempel link Google Drive bukti dukung ya!');
  await page.context().close();
});

test('without an answer from the status route the page shows the signed-out screen', async () => {
  const page = await chrome.newPage();
  await stubRoutes(page, { 'GET /api/status': () => envelope(500, 'Gagal membaca akun aktif.') });
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  assert.ok(await page.locator('#onboardingScreen').isVisible());
  assert.equal(await page.locator('#toastWrap .toast.err .msg').textContent(), 'Gagal membaca akun aktif.');
  await page.context().close();
});

test('phone width: the bottom navigation replaces the top one and switches the same tabs', async () => {
  const { page } = await framePage({}, { viewport: { width: 800, height: 900 } });
  assert.ok(await page.locator('.desktop-nav').isHidden());
  assert.ok(await page.locator('.mobile-bottom-nav').isVisible());
  assert.ok(await page.locator('#onboardingScreen').isVisible(), 'not signed in: the onboarding screen');
  await page.click('.mnav-btn[data-tab="settings"]');
  assert.ok(await page.locator('#tab-settings').isVisible(), 'settings stay reachable while not signed in');
  assert.ok(await page.locator('#onboardingScreen').isHidden());
  assert.match(await page.getAttribute('.mnav-btn[data-tab="settings"]', 'class'), /active/);
  await page.click('.mnav-btn[data-tab="wizard"]');
  assert.ok(await page.locator('#onboardingScreen').isVisible());
  assert.ok(await page.locator('#tab-wizard').isHidden());
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
