// The existing-activities half of the daily tab as a person uses it, against the program and the
// fake e-Kinerja's model of tests/fakes/fixtures/harian.json with 66 more activities of the
// period "2026-3" (three a day on twenty working days from 3 August, six on 10 September): the figures, the
// calendar, the filters and pages, one row edited, re-mapped and deleted, a selection re-mapped
// and deleted by the bulk jobs, a bulk job stopped part-way, and a failing read.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support.mjs';
import { startWorld } from './world.mjs';
import { openTab, showTab, toastSeen, clearToasts, ekCalls, nextRequestBody, markElement, closeClean } from './views.mjs';

const DH_1 = 'Menyusun kerangka kajian <img src=x onerror="window.__pwned=7"> "awal"';
const STOP_IDS = ['dh-s1', 'dh-s2', 'dh-s3', 'dh-s4', 'dh-s5', 'dh-s6'];

// Twenty working days from 3 August 2026 on (past the two holidays of August): the last is
// 1 September.
function workingDays() {
  const days = [];
  for (let t = Date.parse('2026-08-03T00:00:00Z'); days.length < 20; t += 86400000) {
    const d = new Date(t), date = d.toISOString().slice(0, 10);
    if (d.getUTCDay() % 6 !== 0 && date !== '2026-08-17' && date !== '2026-08-25') days.push(date);
  }
  return days;
}

function activity(id, date, start, end, kegiatan) {
  return { id, skp_id: 'skp-h', periode_id: '3', date, date_formatted: date, start, end, kegiatan, renaksi_id: 'ra-32', renaksi_organisasi_id: null,
    realisasi_activity: '1', satuan_activity: 'persen', is_selesai: '0', is_cuti: '0', bukti_eviden: 'https://drive.google.com/drive/folders/rapat', sumber: 'ekinerja', timezone: 'Asia/Jakarta' };
}

let world, chrome;
before(async () => {
  world = await startWorld({
    fixture: 'harian.json',
    model: (store) => {
      let n = 0;
      for (const date of workingDays()) {
        for (const [start, end] of [['07:30', '10:00'], ['10:00', '12:00'], ['13:00', '16:00']]) {
          n += 1;
          store.daily.push(activity(`dh-r${n}`, date, start, end, `Rapat koordinasi ${n}`));
        }
      }
      STOP_IDS.forEach((id, i) => store.daily.push(activity(id, '2026-09-10', `0${i + 1}:00`, `0${i + 1}:30`, `Rapat evaluasi ${i + 1}`)));
      return store;
    },
    // One re-map of the stoppable selection takes a while: long enough to press "Hentikan" during it.
    scenario: { scripts: [{ method: 'PUT', path: '/api/daily_activity/dh-s2/petakan', answers: [{ envelope: { id: 'dh-s2' }, delayMs: 4000 }] }] },
  });
  chrome = await launchBrowser();
});
after(async () => { await chrome?.close(); await world?.stop(); });

const rowOf = (page, text) => page.locator('#dailyExistingWrap tr[data-n]').filter({ has: page.locator(`input.ex-keg[value="${text.replace(/"/g, '\\"')}"]`) });
const shownTexts = (page) => page.$$eval('#dailyExistingWrap .ex-keg', (is) => is.map((i) => i.value));
const badge = (page) => page.locator('#existingCountBadge').textContent();
async function selectAllOn(page, date, count) {
  await page.fill('#exFilterDate', date);
  await page.check('#dailyExistingWrap .ex-all');
  assert.equal(await page.locator('#exSelectedCount').textContent(), String(count));
}


test('figures, the completeness calendar and the filters', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  assert.deepEqual(await page.$$eval('#dailyStats .kpi', (ks) => ks.map((k) => [...k.children].map((c) => c.textContent))), [
    ['Kegiatan Terisi', '70', 'Total baris activity'], ['Hari Terisi', '24', 'Tanggal unik'],
    ['Rencana Aksi Aktif', '3', 'Siap dipetakan'], ['Preset Jam Kerja', 'SUKABUMI', 'Fleksibel Sen-Kam / Jum'],
  ]);
  assert.equal(await badge(page), '70 / 70 baris');
  assert.deepEqual(await page.$$eval('.hm-title', (ts) => ts.map((t) => t.textContent)), ['Juli 20263/23 hr', 'Agustus 202619/19 hr', 'September 20262/22 hr']);
  const day = (date) => page.locator(`.hm-day[data-date="${date}"]`);
  assert.equal(await day('2026-07-06').getAttribute('title'), '2026-07-06 — 2 kegiatan terisi (klik untuk filter tabel)');
  assert.equal(await day('2026-08-17').getAttribute('title'), '2026-08-17 — Libur: Hari Kemerdekaan RI');
  assert.equal(await day('2026-07-04').getAttribute('title'), '2026-07-04 — Akhir pekan');
  assert.equal(await day('2026-07-09').getAttribute('title'), '2026-07-09 — Hari kerja kosong (klik untuk atur tanggal input)');
  assert.equal(await rowOf(page, DH_1).count(), 1, 'the activity text is a value, not markup');

  await day('2026-07-06').click();
  await toastSeen(page, 'Menampilkan kegiatan tanggal 2026-07-06.');
  assert.equal(await page.inputValue('#exFilterDate'), '2026-07-06');
  assert.deepEqual(await shownTexts(page), [DH_1, 'Memantau layanan harian']);
  assert.equal(await badge(page), '2 / 70 baris');
  for (const [date, what] of [['2026-07-04', 'akhir pekan'], ['2026-08-17', 'libur nasional']]) {
    await day(date).click();
    await toastSeen(page, `${date} termasuk ${what} (dilewati otomatis).`);
  }
  await day('2026-07-09').click();
  await toastSeen(page, 'Tanggal input diatur ke 2026-07-09 (Shift+klik tanggal lain untuk rentang).', 'ok');
  assert.deepEqual([await page.inputValue('#dailyStart'), await page.inputValue('#dailyEnd')], ['2026-07-09', '2026-07-09']);
  await day('2026-07-16').click({ modifiers: ['Shift'] });
  await toastSeen(page, 'Rentang tanggal diatur: 2026-07-09 s.d. 2026-07-16.', 'ok');
  assert.deepEqual([await page.inputValue('#dailyStart'), await page.inputValue('#dailyEnd')], ['2026-07-09', '2026-07-16']);
  await day('2026-07-02').click({ modifiers: ['Shift'] });
  assert.deepEqual([await page.inputValue('#dailyStart'), await page.inputValue('#dailyEnd')], ['2026-07-02', '2026-07-02'], 'a Shift+click before the start sets both');

  await page.click('#btnExReset');
  assert.equal(await badge(page), '70 / 70 baris');
  await page.fill('#exSearch', 'KERANGKA');
  assert.deepEqual(await shownTexts(page), [DH_1]);
  await page.fill('#exSearch', '2026-07-0');
  assert.equal(await badge(page), '4 / 70 baris', 'the search looks at the date too');
  await page.fill('#exSearch', '');
  // An activity mapped on the organisation side is found by its plan.
  await page.selectOption('#exFilterRa', 'ra:33');
  assert.deepEqual(await shownTexts(page), ['Konsultasi perencanaan desa']);
  await page.selectOption('#exFilterRa', 'ra-31');
  await page.fill('#exFilterDate', '2026-07-07');
  assert.equal(await page.locator('#dailyExistingWrap').textContent(), 'Tidak ada kegiatan yang cocok dengan filter saat ini.');
  assert.ok(await page.locator('#exPagerBar').isHidden());
  await page.click('#btnExReset');
  assert.deepEqual([await page.inputValue('#exSearch'), await page.inputValue('#exFilterDate'), await page.inputValue('#exFilterRa')], ['', '', '']);
  assert.equal(await badge(page), '70 / 70 baris');
  await closeClean(page, assert);
});

test('pages of 50, a selection that survives a filter change, "Semua" on one page', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  const pager = page.locator('#exPagerBar');
  assert.equal(await pager.locator('.muted').textContent(), 'Menampilkan 1–50 dari 70 baris (Halaman 1/2)');
  assert.ok(await pager.getByRole('button', { name: '← Sebelumnya' }).isDisabled());
  await pager.getByRole('button', { name: 'Berikutnya →' }).click();
  assert.equal(await pager.locator('.muted').textContent(), 'Menampilkan 51–70 dari 70 baris (Halaman 2/2)');
  assert.ok(await pager.getByRole('button', { name: 'Berikutnya →' }).isDisabled());
  assert.ok(await page.locator('#exBulkBar').isHidden());
  await page.check('#dailyExistingWrap .ex-all');
  assert.equal(await page.locator('#exSelectedCount').textContent(), '20');
  assert.ok(await page.locator('#exBulkBar').isVisible());
  await page.fill('#exSearch', 'rapat evaluasi');
  assert.equal(await page.locator('#exSelectedCount').textContent(), '20', 'the selection outlives the filter');
  assert.ok(await page.locator('#dailyExistingWrap .ex-all').isChecked(), 'the six shown are all selected');
  await page.fill('#exSearch', '');
  await page.selectOption('#exPageSize', '99999');
  assert.equal(await page.locator('#dailyExistingWrap tr[data-n]').count(), 70);
  assert.ok(await pager.isHidden());
  await page.click('#btnExClearSel');
  assert.ok(await page.locator('#exBulkBar').isHidden());
  assert.equal(await page.locator('#dailyExistingWrap .ex-sel:checked').count(), 0);
  await closeClean(page, assert);
});

test('one activity edited and re-mapped in place, then deleted', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await page.fill('#exFilterDate', '2026-07-08');
  const stillThere = await markElement(page, '#dailyExistingWrap table');
  const leave = rowOf(page, 'Cuti tahunan');
  assert.ok(await leave.getByLabel('Cuti').isChecked());
  await leave.locator('.ex-keg').fill('  Cuti tahunan (disetujui)  ');
  await leave.getByLabel('Cuti').uncheck();
  await leave.getByLabel('Selesai').check();
  const sent = [];
  for (let i = 0; i < 2; i++) {
    await clearToasts(page);
    const body = nextRequestBody(page, 'PUT', '/api/daily');
    await page.locator('#dailyExistingWrap tr[data-n]').getByRole('button', { name: 'Simpan' }).click();
    sent.push(await body);
    await toastSeen(page, 'Baris harian disimpan!', 'ok');
  }
  // A second save sends the activity's own period id again, not the period's key.
  for (const body of sent) {
    assert.equal(body.id, 'dh-4');
    assert.deepEqual([body.item.kegiatan, body.item.is_cuti, body.item.is_selesai, body.item.periode_id, body.item.skp_id, body.item.renaksi_id], ['Cuti tahunan (disetujui)', '0', '1', '3', 'skp-h', 'ra-32']);
  }
  const puts = await ekCalls(world, 'PUT', /^api\/daily_activity\/dh-4$/);
  assert.deepEqual(puts.map((p) => [p.body.kegiatan, p.body.periode_id, p.body.is_cuti, p.body.is_selesai]), [['Cuti tahunan (disetujui)', '3', '0', '1'], ['Cuti tahunan (disetujui)', '3', '0', '1']]);
  assert.ok(await stillThere(), 'a save does not redraw the table');

  // Re-mapped to a trajectory plan: the row's status becomes its badge; no redraw either.
  const row = page.locator('#dailyExistingWrap tr[data-n]');
  await row.locator('select').selectOption('');
  await row.getByRole('button', { name: 'Petakan' }).click();
  await toastSeen(page, 'Pilih renaksi tujuan dulu.', 'warn');
  let body = nextRequestBody(page, 'PUT', '/api/daily/petakan');
  await row.locator('select').selectOption('individu:ra-31');
  await row.getByRole('button', { name: 'Petakan' }).click();
  assert.deepEqual(await body, { id: 'dh-4', renaksi_id: 'ra-31', renaksi_organisasi_id: null });
  await toastSeen(page, 'Mapping renaksi diperbarui!', 'ok');
  await row.locator('.ex-done .badge', { hasText: 'Trajectory · Dokumen' }).waitFor();
  await clearToasts(page);
  body = nextRequestBody(page, 'PUT', '/api/daily/petakan');
  await row.locator('select').selectOption('organisasi:ra:33');
  await row.getByRole('button', { name: 'Petakan' }).click();
  assert.deepEqual(await body, { id: 'dh-4', renaksi_id: null, renaksi_organisasi_id: 'ra:33' });
  await toastSeen(page, 'Mapping renaksi diperbarui!', 'ok');
  await row.getByLabel('Selesai').waitFor();
  assert.ok(await row.getByLabel('Selesai').isChecked(), 'the box keeps what the user ticked');
  assert.ok(await stillThere(), 'a re-map does not redraw the table');
  const maps = await ekCalls(world, 'PUT', /^api\/daily_activity\/dh-4\/petakan$/);
  assert.deepEqual(maps.map((m) => m.body), [{ renaksi_id: 'ra-31', renaksi_organisasi_id: null }, { renaksi_id: null, renaksi_organisasi_id: 'ra:33' }]);

  await row.getByRole('button', { name: 'Hapus' }).click();
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Hapus Kegiatan Harian?');
  assert.equal(await page.locator('#confirmBody').textContent(), 'Kegiatan ini akan dihapus dari e-Kinerja BKN.');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Kegiatan dihapus.', 'ok');
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '0 / 69 baris');
  assert.equal((await ekCalls(world, 'DELETE', /^api\/daily_activity\/dh-4$/)).length, 1);
  await closeClean(page, assert);
});

test('a selection re-mapped and deleted by the bulk jobs, each followed to its end', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await selectAllOn(page, '2026-08-04', 3);
  await page.click('#btnExBulkRemap');
  await toastSeen(page, 'Pilih Rencana Aksi tujuan dulu.', 'warn');
  await page.selectOption('#exBulkRaSelect', 'organisasi:ra:33');
  const remap = nextRequestBody(page, 'POST', '/api/daily/bulk-petakan');
  await page.click('#btnExBulkRemap');
  const ids = (await remap).ids;
  assert.equal(ids.length, 3);
  assert.deepEqual(await remap, { ids, renaksi_id: null, renaksi_organisasi_id: 'ra:33' });
  await toastSeen(page, 'Bulk Petakan 3 Kegiatan selesai (3 OK, 0 gagal).', 'ok');
  assert.equal(await page.locator('#jobTitle').textContent(), 'Bulk Petakan 3 Kegiatan');
  // The end reloads the tab: the filter stays, the selection is gone, the mapping shows.
  await page.waitForFunction(() => {
    const maps = [...document.querySelectorAll('#dailyExistingWrap select')];
    return maps.length === 3 && maps.every((m) => m.value === 'organisasi:ra:33');
  });
  assert.ok(await page.locator('#exBulkBar').isHidden());
  await page.selectOption('#exFilterRa', 'ra:33');
  assert.equal(await badge(page), '3 / 69 baris');

  await page.selectOption('#exFilterRa', '');
  await selectAllOn(page, '2026-08-05', 3);
  await page.click('#btnExBulkDelete');
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Hapus 3 Kegiatan?');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Ya, Hapus Semua');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Bulk Hapus 3 Kegiatan selesai (3 OK, 0 gagal).', 'ok');
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '0 / 66 baris');
  assert.equal(await page.locator('#dailyExistingWrap').textContent(), 'Tidak ada kegiatan yang cocok dengan filter saat ini.');
  await closeClean(page, assert);
});

test('"Hentikan" stops a bulk re-map part-way: the rest stays as it was', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await selectAllOn(page, '2026-09-10', 6);
  await page.selectOption('#exBulkRaSelect', 'individu:ra-31');
  await clearToasts(page);
  await page.click('#btnExBulkRemap');
  // The second re-map is slow on e-Kinerja: the job is inside it when the user stops it.
  for (let i = 0; i < 100 && !(await ekCalls(world, 'PUT', /^api\/daily_activity\/dh-s2\/petakan$/)).length; i++) await page.waitForTimeout(100);
  assert.equal((await ekCalls(world, 'PUT', /^api\/daily_activity\/dh-s2\/petakan$/)).length, 1, 'the slow re-map was asked for');
  await page.click('#btnCancelJob');
  await toastSeen(page, 'Menghentikan job...', 'warn');
  await page.waitForFunction(() => document.getElementById('jobMeta').textContent.endsWith('CANCELLED'), null, { timeout: 20000 });
  assert.equal(await page.locator('#jobMeta').textContent(), '2/6 (33%) · OK 2 · Gagal 0 · Skip 0 · CANCELLED');
  await toastSeen(page, 'Bulk Petakan 6 Kegiatan selesai (2 OK, 0 gagal).', 'ok');
  const asked = (await ekCalls(world, 'PUT', /^api\/daily_activity\/dh-s\d\/petakan$/)).map((c) => c.path);
  assert.deepEqual(asked, ['api/daily_activity/dh-s1/petakan', 'api/daily_activity/dh-s2/petakan']);
  // The end reloads the tab: the first one shows its new plan.
  await page.waitForFunction(() => [...document.querySelectorAll('#dailyExistingWrap tr[data-n]')]
    .some((tr) => tr.querySelector('.ex-keg').value === 'Rapat evaluasi 1' && tr.querySelector('select').value === 'individu:ra-31'));
  assert.ok(await page.locator('#exBulkBar').isHidden());
  await page.selectOption('#exFilterRa', 'ra-32');
  assert.deepEqual(await shownTexts(page), ['Rapat evaluasi 2', 'Rapat evaluasi 3', 'Rapat evaluasi 4', 'Rapat evaluasi 5', 'Rapat evaluasi 6'],
    'the slow answer came from a script, so only the first moved in the model');
  await closeClean(page, assert);
});

test('a failing read shows the service\'s message, and "Coba Lagi" loads the tab once it answers', async () => {
  await world.control({ scripts: [{ method: 'GET', path: '/api/daily_activity', answers: [{ status: 500, json: { success: false, message: 'Layanan harian sedang perawatan' } }] }] });
  const page = await openTab(chrome, world, 'daily', '2026-3');
  const notice = page.locator('#dailyExistingWrap .notice');
  assert.equal(await notice.locator('p').textContent(), 'Layanan harian sedang perawatan');
  assert.ok(await page.locator('#exPagerBar').isHidden());
  await world.control({ scripts: [{ method: 'GET', path: '/api/daily_activity', answers: [] }] });
  await notice.getByRole('button', { name: 'Coba Lagi' }).click();
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '66 / 66 baris');
  await closeClean(page, assert);
});

test('a reload drops the selection at once: a failing read leaves no bulk bar over rows no longer shown', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  await selectAllOn(page, '2026-08-06', 3);
  await world.control({ scripts: [{ method: 'GET', path: '/api/daily_activity', answers: [{ status: 500, json: { success: false, message: 'Layanan harian sedang perawatan' } }] }] });
  await page.click('#btnDailyRefresh');
  await page.locator('#dailyExistingWrap .notice').waitFor();
  assert.ok(await page.locator('#exBulkBar').isHidden(), 'nothing selected can be deleted or moved from behind the notice');
  assert.equal(await page.evaluate(() => state.existingSelectedIds.size), 0);
  await world.control({ scripts: [{ method: 'GET', path: '/api/daily_activity', answers: [] }] });
  await page.locator('#dailyExistingWrap .notice').getByRole('button', { name: 'Coba Lagi' }).click();
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent.startsWith('3 / '));
  await closeClean(page, assert);
});

test('while the list of another period loads, or after its read failed, a search draws none of the rows shown before', async () => {
  const page = await openTab(chrome, world, 'daily', '2026-3');
  assert.ok(await page.locator('#exPagerBar').isVisible());
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const hold = async (route) => { await held; await route.continue(); };
  await page.route('**/api/daily?*', hold);
  const asked = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/daily' && r.url().includes('periode=2026-4'));
  await page.selectOption('#globalPeriode', '2026-4');
  await asked;
  await page.fill('#exSearch', 'Rapat');
  assert.equal(await page.locator('#dailyExistingWrap').textContent(), 'Memuat data harian...', 'the third quarter\'s rows stay off the screen');
  assert.ok(await page.locator('#exPagerBar').isHidden());
  release();
  await page.waitForFunction(() => document.getElementById('existingCountBadge').textContent === '0 / 0 baris');
  assert.equal(await page.locator('#dailyExistingWrap').textContent(), 'Belum ada kegiatan harian di periode ini.');
  await page.unroute('**/api/daily?*', hold);

  await world.control({ scripts: [{ method: 'GET', path: '/api/daily_activity', answers: [{ status: 500, json: { success: false, message: 'Layanan harian sedang perawatan' } }] }] });
  await page.selectOption('#globalPeriode', '2026-3');
  await page.fill('#exSearch', '');
  await page.locator('#dailyExistingWrap .notice').waitFor();
  await page.fill('#exSearch', 'Rapat');
  assert.equal(await page.locator('#dailyExistingWrap .notice p').textContent(), 'Layanan harian sedang perawatan', 'the notice stays');
  await world.control({ scripts: [{ method: 'GET', path: '/api/daily_activity', answers: [] }] });
  await closeClean(page, assert);
});
