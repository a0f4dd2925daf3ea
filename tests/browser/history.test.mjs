// The send history and the job banner as a person meets them: a stored batch undone from the
// backup tab by the program's real undo job against the fake e-Kinerja (through the signed-in
// tab), a running undo stopped with "Hentikan", and the banner's own edge cases, where the job
// answers are stubbed because no job of the program produces them on demand.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes, countStartedRequests, startedRequests, runPausedFor } from './support.mjs';
import { startWorld, insertBatch } from './world.mjs';

const XSS = '<img src=x onerror="window.__pwned=1"> "kutip" \'satu\'';
const SLOW_IDS = ['S1', 'S2', 'S3', 'S4', 'S5', 'S6'];

let world, chrome;
before(async () => {
  world = await startWorld({
    scenario: {
      records: ['api/daily_activity/D1', 'api/daily_activity/D2'],
      // Deletes that take a while, so the user can stop the undo half-way.
      scripts: SLOW_IDS.map((id) => ({ method: 'DELETE', path: `/api/daily_activity/${id}`, answers: [{ envelope: {}, delayMs: 400 }] })),
    },
  });
  chrome = await launchBrowser();
});
after(async () => { await chrome?.close(); await world?.stop(); });

// The page's clock is installed (it flows as the real one until a test stops it) and the
// requests the page starts are counted, so that "the banner polls no more" is a count that stays
// while the test runs the stopped clock on.
async function newPage() {
  const page = await chrome.newPage();
  await page.clock.install();
  await countStartedRequests(page);
  return page;
}

async function openBackupTab() {
  const page = await newPage();
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="backup"]');
  await page.waitForFunction(() => !document.getElementById('batchesWrap').textContent.includes('Memuat'));
  return page;
}

const toasts = (page) => page.$$eval('#toastWrap .msg', (els) => els.map((e) => e.textContent));
const rowOf = (page, label) => page.locator('#batchesWrap tr', { hasText: label });

test('undo a batch from the history: confirmation, banner to its end, one end toast, SUDAH UNDO', async () => {
  insertBatch(world, { id: 'b-undo', label: `Harian ${XSS}`, ids: ['D1', 'D2'] });
  const page = await openBackupTab();
  const row = rowOf(page, 'Harian');
  assert.equal(await row.locator('td').nth(0).textContent(), '2026-05-04 01:02:03');
  assert.equal(await row.locator('td').nth(1).textContent(), `Harian ${XSS}`, 'the label is text');
  assert.equal(await row.locator('td').nth(2).textContent(), '2 item');
  assert.equal(await row.locator('td').nth(3).textContent(), 'AKTIF');

  await row.getByRole('button', { name: 'Undo Hapus Semua' }).click();
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Batalkan Kiriman Massal?');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Ya, Hapus Semua');
  await page.click('#confirmOkBtn');

  await page.waitForFunction(() => document.getElementById('jobMeta').textContent.endsWith('DONE'));
  assert.equal(await page.locator('#jobTitle').textContent(), 'Undo Batch');
  assert.equal(await page.locator('#jobMeta').textContent(), '2/2 (100%) · OK 2 · Gagal 0 · Skip 0 · DONE');
  assert.equal(await page.getAttribute('#jobBar', 'class'), 'progress-fill done');
  assert.equal(await page.$eval('#jobBar', (e) => e.style.width), '100%');
  const lines = await page.$$eval('#jobLog > div', (els) => els.map((e) => [e.className, e.textContent]));
  assert.equal(lines.length, 2);
  for (const [cls, text] of lines) { assert.equal(cls, 'job-log-ok'); assert.match(text, /^\[\d\d:\d\d:\d\d\] Dibatalkan \(daily\)$/); }
  assert.ok(await page.locator('#btnCancelJob').isDisabled());

  // The end reloads the history; later ticks would add toasts if the banner kept polling.
  await row.locator('td', { hasText: 'SUDAH UNDO' }).waitFor();
  assert.equal(await row.locator('td').nth(4).textContent(), '-');
  const polls = await startedRequests(page, 'GET /api/jobs/status');
  await runPausedFor(page, 1400); // two poll periods
  assert.equal(await startedRequests(page, 'GET /api/jobs/status'), polls, 'the banner polls no more');
  assert.equal((await toasts(page)).filter((t) => t === 'Undo Batch selesai (2 OK, 0 gagal).').length, 1);
  const deletes = (await world.ekRequests()).filter((r) => r.method === 'DELETE').map((r) => r.target);
  assert.deepEqual(deletes.filter((t) => /D[12]$/.test(t)).sort(), ['/api/daily_activity/D1', '/api/daily_activity/D2']);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('"Hentikan" stops a running undo: CANCELLED, the batch keeps what is left', async () => {
  insertBatch(world, { id: 'b-slow', label: 'Kiriman Lambat', ids: SLOW_IDS });
  const page = await openBackupTab();
  const row = rowOf(page, 'Kiriman Lambat');
  await row.getByRole('button', { name: 'Undo Hapus Semua' }).click();
  await page.click('#confirmOkBtn');
  await page.waitForFunction(() => document.getElementById('jobMeta').textContent.endsWith('RUNNING'));
  await page.click('#btnCancelJob');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === 'Menghentikan job...'));
  await page.waitForFunction(() => document.getElementById('jobMeta').textContent.endsWith('CANCELLED'), null, { timeout: 15000 });
  const meta = await page.locator('#jobMeta').textContent();
  const done = Number(/^(\d+)\/6/.exec(meta)[1]);
  assert.ok(done < 6, meta);
  assert.ok(await page.locator('#btnCancelJob').isDisabled());
  assert.ok((await page.locator('#jobLog').textContent()).includes('Pembatalan diminta oleh pengguna...'));
  const endToasts = (await toasts(page)).filter((t) => t.startsWith('Undo Batch selesai ('));
  assert.deepEqual(endToasts, [`Undo Batch selesai (${done} OK, 0 gagal).`]);
  // Records still on e-Kinerja stay undoable: the batch is not marked undone.
  await page.waitForFunction(() => !document.getElementById('batchesWrap').textContent.includes('Memuat'));
  await row.locator('td', { hasText: 'AKTIF' }).waitFor();
  assert.equal(await row.locator('td').nth(2).textContent(), `${6 - done} item`);
  await page.context().close();
});

test('job banner: ends on every status but running, empty jobs, lost jobs, failing ticks, log text', async () => {
  const cases = [
    { name: 'total 0', answers: [{ status: 'done', total: 0, done: 0 }], meta: '0/0 (100%) · OK 0 · Gagal 0 · Skip 0 · DONE', toast: 'Uji selesai (0 OK, 0 gagal).', ended: true },
    { name: 'error ends like done', answers: [{ status: 'running', total: 4, done: 1, okCount: 1 }, { status: 'error', total: 4, done: 3, okCount: 2, failCount: 1 }], meta: '3/4 (75%) · OK 2 · Gagal 1 · Skip 0 · ERROR', toast: 'Uji selesai (2 OK, 1 gagal).', kind: 'toast warn', ended: true },
    { name: 'a failing tick is ignored', answers: ['abort', { status: 'cancelled', total: 3, done: 1, okCount: 1, skipCount: 2 }], meta: '1/3 (33%) · OK 1 · Gagal 0 · Skip 2 · CANCELLED', toast: 'Uji selesai (1 OK, 0 gagal).', ended: true },
    { name: 'a job gone from the registry', answers: [{ status: 'running', total: 2, done: 1, okCount: 1 }, null], meta: '1/2 (50%) · OK 1 · Gagal 0 · Skip 0 · RUNNING', toast: null, ended: false },
  ];
  for (const c of cases) {
    const page = await newPage();
    await stubRoutes(page, {
      'GET /api/jobs/status': ({ hit }) => {
        const a = c.answers[Math.min(hit, c.answers.length) - 1];
        if (a === 'abort') return 'abort';
        return { json: { ok: true, job: a && { id: 'j1', okCount: 0, failCount: 0, skipCount: 0, logs: [{ t: '08:00:01', level: 'warn', message: XSS }], ...a } } };
      },
    });
    await page.goto(`${world.url}/`);
    await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
    let callbacks = 0;
    await page.exposeFunction('jobEnded', () => { callbacks += 1; });
    await page.evaluate(() => startJobPoll('j1', 'Uji', () => window.jobEnded()));
    await page.waitForFunction(() => state.jobTimer === null, null, { timeout: 10000 });
    const settled = await startedRequests(page, 'GET /api/jobs/status');
    await runPausedFor(page, 1400);
    assert.equal(await startedRequests(page, 'GET /api/jobs/status'), settled, `${c.name}: polling stopped`);
    assert.equal(await page.locator('#jobMeta').textContent(), c.meta, c.name);
    assert.equal(await page.locator('#jobLog .job-log-warn').textContent(), `[08:00:01] ${XSS}`, `${c.name}: log as text`);
    const ends = await page.$$eval('#toastWrap .toast', (els) => els.map((e) => [e.className, e.querySelector('.msg').textContent]).filter(([, t]) => t.startsWith('Uji selesai')));
    assert.deepEqual(ends.map(([, t]) => t), c.toast ? [c.toast] : [], `${c.name}: end toast`);
    if (c.kind) assert.equal(ends[0][0], c.kind);
    assert.equal(callbacks, c.ended ? 1 : 0, `${c.name}: callback`);
    assert.equal(await page.locator('#btnCancelJob').isDisabled(), c.ended, `${c.name}: cancel button`);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.click('#jobBanner >> text=Tutup');
    assert.ok(await page.locator('#jobBanner').isHidden());
    await page.context().close();
  }
});

test('snapshot: saved and downloaded from the backup tab, listed; stored names shown as text', async () => {
  const page = await openBackupTab();
  assert.equal(await page.locator('#dbBackupsWrap').textContent(), 'Belum ada cadangan file tersimpan untuk akun ini.');
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Simpan Cadangan File' }).click();
  const dl = await download;
  assert.match(dl.suggestedFilename(), /^skp_skp-2026_\d{8}_\d{6}\.json$/);
  await page.waitForFunction((f) => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent === `Cadangan tersimpan di komputer & diunduh (${f})`), dl.suggestedFilename());
  await page.locator('#dbBackupsWrap td', { hasText: dl.suggestedFilename() }).waitFor();

  const account = world.sql('SELECT id FROM accounts ORDER BY created_at LIMIT 1');
  world.sql(`INSERT INTO backups (id, account_id, skp_id, filename, created_at, snapshot_json) VALUES ('a&b/c d', '${account}', 'skp-2026', '${XSS.replace(/'/g, "''")}.json', '2027-01-01T00:00:00Z', '{"periods": []}')`);
  await page.locator('#tab-backup .card', { hasText: 'Cadangan File SKP' }).getByRole('button', { name: 'Perbarui' }).click();
  const row = page.locator('#dbBackupsWrap tr', { hasText: 'kutip' });
  await row.waitFor();
  assert.equal(await row.locator('td').nth(0).textContent(), '2027-01-01 00:00:00');
  assert.equal(await row.locator('td').nth(1).textContent(), `${XSS}.json`);
  assert.equal(await row.getByRole('link', { name: 'Unduh JSON' }).getAttribute('href'), '/api/backups/download?id=a%26b%2Fc%20d');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.context().close();
});
