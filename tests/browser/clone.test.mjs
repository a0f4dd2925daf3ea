// The quarter-clone tab as a person meets it, against the program's real routes, the fake
// e-Kinerja's employee model (fixtures/planners.json, whose texts hold markup and quotes) and the
// signed-in tab: preview, untick and edit rows, "Saran AI Hitungan", send, follow the job to its
// end, the copies in the model, undo from the send history; and the tab's refusals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support.mjs';
import { startWorld } from './world.mjs';
import { collapse, toastSeen } from './views.mjs';

const HOSTILE_RHK = 'Penilaian <img src=x onerror="window.__pwned=1"> "kutip" \'satu\'';
const HOSTILE_PLAN = 'Menilai <img src=x onerror="window.__pwned=3"> "hasil" \'belajar\'';

let world, chrome;
before(async () => { world = await startWorld({ fixture: 'planners.json' }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

const plansOf = async (periode) => (await world.ekGet(`/api/skp/skp-2026/penilaian/${periode}/rencana_aksi`)).rencana_aksi
  .flatMap((r) => [...r.rencana_aksi, ...r.indikators.flatMap((i) => i.rencana_aksi)]);
const indicatorsOf = async (periode) => (await world.ekGet(`/api/skp/skp-2026/penilaian/${periode}/eviden`)).kinerja.flatMap((r) => r.indikators);

async function openCloneTab() {
  const page = await chrome.newPage();
  page.sent = [];
  page.on('request', (r) => { if (r.url().includes('/api/')) page.sent.push(`${r.method()} ${new URL(r.url()).pathname}`); });
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.waitForFunction(() => document.querySelectorAll('#globalPeriode option').length > 1);
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="clone"]');
  await page.waitForFunction(() => document.querySelectorAll('#cloneSrc option').length > 0);
  return page;
}

async function preview(page, src, dst) {
  await page.selectOption('#cloneSrc', src);
  await page.selectOption('#cloneDst', dst);
  await page.click('#btnPreviewClone');
  await page.waitForFunction(() => document.querySelector('#clonePreviewWrap .clone-item') && !document.getElementById('btnExecClone').disabled);
}

const rowOf = (page, rhkIndex, text) => page.locator('.clone-item').nth(rhkIndex).locator('tbody tr', { has: page.locator(`input[value="${text.replace(/"/g, '\\"')}"]`) });

test('copy Triwulan I into Triwulan IV: preview, untick and edit rows, send, the job, the copies, undo', async () => {
  const page = await openCloneTab();
  const options = await page.$$eval('#cloneSrc option', (els) => els.map((o) => [o.value, o.textContent]));
  assert.deepEqual(options, [
    ['2026-1', 'Triwulan I (RA:3 · Ev:2)'], ['2026-2', 'Triwulan II (RA:0 · Ev:0)'],
    ['2026-3', 'Triwulan III (RA:0 · Ev:0 · Harian)'], ['2026-4', 'Triwulan IV (RA:1 · Ev:0)'],
  ], 'the final period is not offered');
  assert.equal(await page.inputValue('#cloneSrc'), '2026-4', 'the last period with plans is the source');
  assert.equal(await page.inputValue('#cloneDst'), '2026-2', 'the first period without plans is the destination');
  assert.ok(await page.locator('#btnExecClone').isDisabled(), 'nothing to send before a preview');

  await preview(page, '2026-1', '2026-4');
  assert.equal(collapse(await page.locator('#cloneSummaryBox').textContent()),
    'Preview Dry-Run: 2026-1 → 2026-4 SIAP EKSEKUSI Mode tujuan: BIASA Renaksi baru: 2 (skip 1) · Eviden baru: 2 · Realisasi baru: 1');
  assert.equal(await page.inputValue('#cloneEvidenTarget'), 'indikator', 'a destination without daily activities takes evidence on its indicators');
  assert.deepEqual(await page.$$eval('.clone-item >> nth=0 >> thead th', (ths) => ths.map((t) => t.textContent)), ['Pilih', 'Jenis', 'Deskripsi / Eviden', 'Target', 'Satuan', 'Status']);
  assert.deepEqual(await page.$$eval('.clone-item-head strong', (els) => els.map((e) => e.textContent)), ['Terlaksananya pembelajaran yang berpusat pada murid', HOSTILE_RHK]);

  // The plan already in Triwulan IV (other case and blanks) is skipped and cannot be ticked.
  const skipped = rowOf(page, 0, 'Menyusun modul ajar');
  assert.equal(await skipped.locator('td').last().textContent(), 'SKIP');
  assert.ok(await skipped.locator('input[type="checkbox"]').isDisabled());
  assert.ok(!(await skipped.locator('input[type="checkbox"]').isChecked()));
  assert.ok(await skipped.locator('input[data-field="deskripsi"]').isDisabled());
  const realisasi = page.locator('.clone-item').nth(0).locator('tbody tr', { hasText: 'Realisasi:' });
  assert.equal(collapse(await realisasi.textContent()), 'REALISASI Realisasi: 3 Dokumen · Sumber: INTERNAL SALIN');

  // Edits and ticks change their rows only: the tables on screen stay the same elements.
  const table = await page.$('#clonePreviewWrap table');
  await rowOf(page, 0, 'Melaksanakan pembelajaran').locator('input[type="checkbox"]').uncheck();
  const hostile = rowOf(page, 1, HOSTILE_PLAN);
  assert.equal(await hostile.locator('td').last().textContent(), 'BARU');
  await hostile.locator('input[data-field="target"]').fill('6');
  await hostile.locator('input[data-field="satuan_renaksi"]').fill('Laporan');
  await hostile.locator('input[data-field="deskripsi"]').fill('Menilai hasil belajar siswa');
  await rowOf(page, 1, 'Rekap <b>nilai</b>').locator('input[data-field="eviden"]').fill('Rekap nilai TW4');
  assert.ok(await table.evaluate((t) => t.isConnected), 'the table was not drawn again');
  assert.equal(await page.$eval('.clone-row-renaksi.row-off input[data-field="deskripsi"]', (i) => i.value), 'Melaksanakan pembelajaran');
  await page.check('#cloneChkRealisasi');

  // Declining the summary sends nothing (counted with the sends below).
  await page.click('#btnExecClone');
  await page.click('#preflightCancelBtn');
  await page.waitForFunction(() => !document.getElementById('btnExecClone').disabled);
  await page.click('#btnExecClone');
  assert.equal(await page.locator('#preflightTitle').textContent(), 'Cek Sebelum Salin Triwulan');
  const grid = await page.$$eval('#preflightGrid .kv-cell', (cells) => cells.map((c) => [c.querySelector('.k').textContent, c.querySelector('.v').textContent]));
  assert.deepEqual(grid, [['Periode Tujuan', 'Triwulan IV'], ['Rencana Kerja Baru', '1 item'], ['Bukti Dukung', '2 link'], ['Target Bukti', 'indikator']]);
  assert.equal(await page.locator('#preflightWarnings').textContent(), '⚠ Link bukti: Disarankan pakai https:// agar lebih aman dan tidak diblokir browser.');
  await page.click('#preflightOkBtn');

  await toastSeen(page, 'Clone Triwulan selesai (4 OK, 0 gagal).');
  assert.equal(await page.locator('#jobTitle').textContent(), 'Clone Triwulan');
  assert.equal(await page.locator('#jobMeta').textContent(), '4/4 (100%) · OK 4 · Gagal 0 · Skip 2 · DONE');
  assert.equal(page.sent.filter((s) => s === 'POST /api/clone/execute').length, 1, 'one send: the declined summary sent nothing');

  // In the model: the edited plan, not the unticked one; both links on their indicators; the realisation.
  const plans = await plansOf('2026-4');
  const copied = plans.find((p) => p.deskripsi === 'Menilai hasil belajar siswa');
  assert.ok(copied, JSON.stringify(plans));
  assert.equal(copied.target_renaksi, '6');
  assert.equal(copied.satuan_renaksi, 'Laporan');
  assert.equal(copied.skp_indikator_id, 'ind-3');
  assert.ok(!plans.some((p) => p.deskripsi === 'Melaksanakan pembelajaran'), 'the unticked row was not sent');
  let indicators = await indicatorsOf('2026-4');
  const links = (id) => indicators.find((i) => i.id === id).eviden.map((e) => [e.eviden, e.bukti_eviden]);
  assert.deepEqual(links('ind-1'), [['Modul ajar', 'https://drive.google.com/drive/folders/modul']]);
  assert.deepEqual(links('ind-3'), [['Rekap nilai TW4', 'http://arsip.example/rekap']]);
  assert.equal(indicators.find((i) => i.id === 'ind-1').realisasi.realisasi, '3 Dokumen');

  // The end of the job rebuilds the preview: what was written now shows as skipped.
  await page.waitForFunction(() => document.querySelectorAll('#clonePreviewWrap .badge-warn').length === 4);
  assert.equal(await rowOf(page, 0, 'Modul ajar').locator('td').last().textContent(), 'SKIP');
  assert.equal(await rowOf(page, 0, 'Melaksanakan pembelajaran').locator('td').last().textContent(), 'BARU');
  assert.ok(!(await page.locator('#btnExecClone').isDisabled()));

  // Undo from the send history deletes the copied plan and the indicator links again.
  await page.click('.pro-nav-btn[data-tab="backup"]');
  const batch = page.locator('#batchesWrap tr', { hasText: 'Salin Triwulan (3 data)' });
  await batch.getByRole('button', { name: 'Undo Hapus Semua' }).click();
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Undo Batch selesai (3 OK, 0 gagal).');
  await batch.locator('td', { hasText: 'SUDAH UNDO' }).waitFor();
  assert.ok(!(await plansOf('2026-4')).some((p) => p.deskripsi === 'Menilai hasil belajar siswa'));
  indicators = await indicatorsOf('2026-4');
  assert.deepEqual(links('ind-1'), []);
  assert.deepEqual(links('ind-3'), []);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a destination with daily activities: trajectory column, "Saran AI Hitungan", evidence on the new plans', async () => {
  const page = await openCloneTab();
  await page.selectOption('#cloneTrajectory', '0');
  await preview(page, '2026-1', '2026-3');
  assert.match(collapse(await page.locator('#cloneSummaryBox').textContent()), /Mode tujuan: HARIAN \(auto-upgrade\)/);
  assert.equal(await page.inputValue('#cloneEvidenTarget'), 'renaksi');
  assert.deepEqual(await page.$$eval('.clone-item >> nth=0 >> thead th', (ths) => ths.map((t) => t.textContent)), ['Pilih', 'Jenis', 'Deskripsi / Eviden', 'Target', 'Satuan', 'Trajectory', 'Status']);
  assert.equal(await page.getAttribute('.clone-row-eviden td.col-main >> nth=0', 'colspan'), '4', 'evidence spans the four middle columns');
  const modes = () => page.$$eval('.clone-row-renaksi', (trs) => trs.map((tr) => [tr.querySelector('select').value, tr.querySelector('.col-traj .small')?.textContent || '']));
  // The chosen default fills every plan without a mode of its own.
  assert.deepEqual(await modes(), [['0', 'Pilihan manual default'], ['0', 'Pilihan manual default'], ['0', 'Pilihan manual default']]);

  await page.click('#btnAiCloneTrajectory');
  await toastSeen(page, 'Rekomendasi rule engine selesai!');
  assert.deepEqual(await modes(), [
    ['0', 'Rule: Target kecil (3 Dokumen) → Mode Checklist (0)'],
    ['0', 'Rule: Satuan persen → Mode Checklist (0)'],
    ['1', 'Rule: Target berulang (12 Kali) → Mode Terukur (1)'],
  ]);
  // A mode chosen by hand goes out as chosen.
  await page.locator('.clone-row-renaksi').first().locator('select').selectOption('1');
  await page.click('#btnExecClone');
  assert.deepEqual(await page.$$eval('#preflightGrid .kv-cell .v', (v) => v.map((e) => e.textContent)), ['Triwulan III', '3 item', '2 link', 'renaksi']);
  await page.click('#preflightOkBtn');
  await toastSeen(page, 'Clone Triwulan selesai (5 OK, 0 gagal).');

  const plans = await plansOf('2026-3');
  const mode = (d) => plans.find((p) => p.deskripsi === d)?.is_trajectory;
  assert.deepEqual([mode('Menyusun modul ajar'), mode('Melaksanakan pembelajaran'), mode(HOSTILE_PLAN)], ['1', '0', '1']);
  // Evidence went to the plans created in the same run, none to the indicators.
  const onPlans = plans.filter((p) => p.bukti_eviden).map((p) => [p.deskripsi, p.bukti_eviden]).sort();
  assert.deepEqual(onPlans, [
    ['Melaksanakan pembelajaran', 'https://drive.google.com/drive/folders/modul'],
    [HOSTILE_PLAN, 'http://arsip.example/rekap'],
    ['Menyusun modul ajar', 'https://drive.google.com/drive/folders/modul'],
  ]);
  assert.ok((await indicatorsOf('2026-3')).every((i) => i.eviden.length === 0));
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('refusals and overrides: same period, a link without http, one link and name for all evidence, nothing to advise, a failing read, a late answer after a change of SKP, an SKP with only its final period', async () => {
  const page = await openCloneTab();
  const previews = () => page.sent.filter((s) => s === 'POST /api/clone/preview').length;
  const cases = [
    { name: 'source equals destination', src: '2026-2', dst: '2026-2', link: '', toast: 'Sumber dan tujuan tidak boleh sama.' },
    { name: 'a link without http', src: '2026-1', dst: '2026-2', link: 'drive.google.com/x', toast: 'Link Bukti Dukung harus diawali https:// atau http://' },
  ];
  for (const c of cases) {
    await page.selectOption('#cloneSrc', c.src);
    await page.selectOption('#cloneDst', c.dst);
    await page.fill('#cloneOverrideLink', c.link);
    await page.click('#btnPreviewClone');
    await toastSeen(page, c.toast);
    assert.equal(previews(), 0, `${c.name}: no request`);
  }
  assert.equal(collapse(await page.locator('#cloneLinkSafetyHint').textContent()), 'Invalid Format URL belum valid (contoh: https://drive.google.com/drive/folders/xxxx).');

  // One link and one name for all evidence go out trimmed and replace those of every row.
  await page.fill('#cloneOverrideLink', '  https://drive.google.com/drive/folders/tw2  ');
  await page.fill('#cloneOverrideName', ' Bukti TW II ');
  await preview(page, '2026-1', '2026-2');
  assert.deepEqual(await page.$$eval('.clone-row-eviden', (trs) => trs.map((tr) => [...tr.querySelectorAll('input[type="text"], input[type="url"]')].map((i) => i.value))), [
    ['Bukti TW II', 'https://drive.google.com/drive/folders/tw2'], ['Bukti TW II', 'https://drive.google.com/drive/folders/tw2'],
  ]);
  await page.fill('#cloneOverrideLink', '');
  await page.fill('#cloneOverrideName', '');

  // Every plan of Triwulan IV is already in Triwulan I: nothing to advise, nothing sent.
  await preview(page, '2026-4', '2026-1');
  await page.click('#btnAiCloneTrajectory');
  await toastSeen(page, 'Tidak ada renaksi baru untuk dievaluasi.');
  assert.ok(!page.sent.includes('POST /api/ai/recommend-trajectory'));

  // A failing read: the message in place of the tables, nothing left to send.
  await world.control({ scripts: [{ method: 'GET', path: '/api/skp/skp-2026/penilaian/2026-2/rencana_aksi', answers: [{ status: 422, json: { success: false, data: null, message: 'Periode <b>terkunci</b>.' } }] }] });
  try {
    await page.selectOption('#cloneSrc', '2026-1');
    await page.selectOption('#cloneDst', '2026-2');
    await page.click('#btnPreviewClone');
    await page.waitForSelector('#clonePreviewWrap .notice');
    const message = await page.locator('#clonePreviewWrap .notice').textContent();
    assert.match(message, /Periode <b>terkunci<\/b>\./);
    await toastSeen(page, message);
    assert.ok(await page.locator('#btnExecClone').isDisabled());
    assert.ok(await page.locator('#cloneSummaryBox').isHidden());
  } finally {
    await world.control({ scripts: [{ method: 'GET', path: '/api/skp/skp-2026/penilaian/2026-2/rencana_aksi', answers: [] }] });
  }

  // Another SKP chosen while a preview is on its way: the answer that arrives after the switch
  // belongs to the SKP before and brings nothing back that could be sent.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/api/clone/preview', async (route) => { await held; await route.continue(); });
  await page.selectOption('#cloneSrc', '2026-1');
  await page.selectOption('#cloneDst', '2026-2');
  await page.click('#btnPreviewClone');
  await page.waitForFunction(() => document.getElementById('btnPreviewClone').getAttribute('aria-busy') === 'true');
  // Then another SKP whose only period is the final one: no periods to copy between, no request.
  await page.selectOption('#globalSkp', 'skp-akhir');
  await page.waitForFunction(() => document.getElementById('cloneSrc').options.length === 0);
  release();
  await page.waitForFunction(() => !document.getElementById('btnPreviewClone').hasAttribute('aria-busy'));
  await page.unroute('**/api/clone/preview');
  assert.equal(await page.locator('#clonePreviewWrap').textContent(), '');
  assert.ok(await page.locator('#cloneSummaryBox').isHidden());
  assert.ok(await page.locator('#btnExecClone').isDisabled());
  assert.equal(await page.evaluate(() => state.clonePlan), null);
  const before = previews();
  await page.click('#btnPreviewClone');
  await page.click('#btnAiCloneTrajectory');
  // A request after the clicks: any preview they had sent would have been seen before it.
  await page.evaluate(() => api('/api/health', { silent: true }).catch(() => null));
  assert.equal(previews(), before);
  assert.equal(await page.locator('#clonePreviewWrap').textContent(), '');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
