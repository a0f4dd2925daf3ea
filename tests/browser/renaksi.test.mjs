// The action-plan and evidence tabs and the pull dialog as a person uses them, against the
// program and the fake e-Kinerja's model of tests/fakes/fixtures/harian.json: "2026-2" a period of
// plain evidence on indicators, "2026-3" a period that takes daily activities (evidence on the
// action plans), with e-Kinerja's texts holding markup and quotes, and a plan id holding ":".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes } from './support.mjs';
import { startWorld } from './world.mjs';
import { openTab, showTab, waitForStart, toastSeen, clearToasts, toastTexts, ekCalls, clearEkRequests, nextRequestBody, closeClean, RA_31, SLOW_MSG } from './views.mjs';

const RHK_A = 'Tersusunnya kajian <img src=x onerror="window.__pwned=1"> "kebijakan" \'daerah\'';
const IND_A1 = 'Jumlah kajian <img src=x onerror="window.__pwned=2"> "tersusun"';
const SINGLE_MSG = 'URL bukti dukung wajib diawali https:// atau http://';

let world, chrome;
before(async () => { world = await startWorld({ fixture: 'harian.json' }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

const cellTexts = (rows) => rows.evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent.trim())));
const pick = (obj, keys) => Object.fromEntries(keys.map((k) => [k, obj[k]]));


test('action plans of a daily period: listed with their mode, added with the suggested kind, edited, deleted', async () => {
  const page = await openTab(chrome, world, 'renaksi', '2026-3');
  const first = page.locator('.ra-card').nth(0), second = page.locator('.ra-card').nth(1);
  assert.equal(await first.locator('.ra-head strong').textContent(), RHK_A);
  assert.equal(await first.locator('.ra-head .small').textContent(), `Indikator: ${IND_A1} · Target: 12 Dokumen`);
  assert.deepEqual(await first.locator('thead th').allTextContents(), ['Deskripsi Rencana Aksi', 'Target', 'Satuan', 'Mode', 'Aksi']);
  assert.deepEqual((await cellTexts(first.locator('tbody tr'))).map((r) => r.slice(0, 4)), [
    [RA_31, '2', 'Dokumen', 'Trajectory'],
    ['Memantau ketepatan layanan', '100', 'persen', 'Checklist'],
  ]);
  assert.deepEqual((await cellTexts(second.locator('tbody tr'))).map((r) => r.slice(0, 4)), [['Memberikan konsultasi perencanaan', '2', 'Kali', 'Legacy']]);
  // The add row starts from the first indicator: its wording, its unit, the kind its target suggests.
  assert.equal(await page.inputValue('#newRaDesc_0'), IND_A1);
  assert.equal(await page.inputValue('#newRaUnit_0'), 'Dokumen');
  assert.equal(await page.inputValue('#newRaTraj_0'), '1');
  assert.equal(await page.inputValue('#newRaUnit_1'), 'kali');
  assert.equal(await page.inputValue('#newRaTraj_1'), '1');

  await clearEkRequests(world);
  await page.fill('#newRaDesc_1', '   ');
  await second.getByRole('button', { name: '+ Tambah' }).click();
  await toastSeen(page, 'Deskripsi rencana aksi wajib diisi.', 'warn');

  await page.fill('#newRaDesc_0', 'Menulis ringkasan kebijakan');
  await page.fill('#newRaTgt_0', '3');
  await page.fill('#newRaUnit_0', 'Laporan');
  await page.selectOption('#newRaTraj_0', '0');
  await first.getByRole('button', { name: '+ Tambah' }).click();
  await toastSeen(page, 'Rencana Aksi ditambahkan!', 'ok');
  const added = first.locator('tbody tr', { hasText: 'Menulis ringkasan kebijakan' });
  await added.waitFor();
  assert.deepEqual((await cellTexts(added)).map((r) => r.slice(0, 4)), [['Menulis ringkasan kebijakan', '3', 'Laporan', 'Checklist']]);
  const posts = await ekCalls(world, 'POST', /^api\/skp\/skp-h\/penilaian\/2026-3\/rencana_aksi$/);
  assert.deepEqual(posts.map((p) => pick(p.body, ['mode', 'bagian', 'skp_rhk_id', 'skp_indikator_id', 'deskripsi', 'target', 'target_renaksi', 'satuan_renaksi', 'is_trajectory'])), [
    { mode: 'add', bagian: 'individu', skp_rhk_id: 'rhk-a', skp_indikator_id: 'ind-a1', deskripsi: 'Menulis ringkasan kebijakan', target: '3', target_renaksi: '3', satuan_renaksi: 'Laporan', is_trajectory: '0' },
  ], 'one add, nothing for the refused empty description');

  // The edit form stays open across "Perbarui"; saving sends the plan's own indicator.
  await added.getByRole('button', { name: 'Edit' }).click();
  await page.click('#btnRenaksiRefresh');
  const editing = page.locator('tr.is-editing');
  await editing.waitFor();
  assert.equal(await editing.getByLabel('Deskripsi rencana aksi').inputValue(), 'Menulis ringkasan kebijakan');
  await editing.getByLabel('Target').fill(' 5 ');
  await editing.getByLabel('Mode').selectOption('1');
  await editing.getByRole('button', { name: 'Simpan' }).click();
  await toastSeen(page, 'Rencana Aksi diperbarui!', 'ok');
  const edited = first.locator('tbody tr', { hasText: 'Menulis ringkasan kebijakan' }).filter({ hasText: 'Trajectory' });
  await edited.waitFor();
  assert.equal(await page.locator('tr.is-editing').count(), 0);
  assert.deepEqual((await cellTexts(edited)).map((r) => r.slice(0, 4)), [['Menulis ringkasan kebijakan', '5', 'Laporan', 'Trajectory']]);
  const [put] = await ekCalls(world, 'PUT', /^api\/skp\/skp-h\/penilaian\/2026-3\/rencana_aksi\/ra-n\d+$/);
  assert.deepEqual(pick(put.body, ['mode', 'skp_indikator_id', 'target', 'target_renaksi', 'is_trajectory']), { mode: 'edit', skp_indikator_id: 'ind-a1', target: '5', target_renaksi: '5', is_trajectory: '1' });

  await first.locator('tbody tr', { hasText: 'Menulis ringkasan kebijakan' }).getByRole('button', { name: 'Hapus' }).click();
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Hapus Rencana Kerja?');
  assert.equal(await page.locator('#confirmBody').textContent(), 'Pastikan rencana kerja ini tidak sedang dipakai oleh kegiatan harian.');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Ya, Hapus');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Rencana kerja dihapus.', 'ok');
  await first.locator('tbody tr', { hasText: 'Menulis ringkasan kebijakan' }).waitFor({ state: 'detached' });
  assert.equal((await ekCalls(world, 'DELETE', /rencana_aksi\/ra-n\d+$/)).length, 1);
  await closeClean(page, assert);
});

test('a period without daily activities: no mode column, edits send no kind and the first indicator for a plan without one', async () => {
  const page = await openTab(chrome, world, 'renaksi', '2026-2');
  const second = page.locator('.ra-card').nth(1);
  assert.deepEqual(await second.locator('thead th').allTextContents(), ['Deskripsi Rencana Aksi', 'Target', 'Satuan', 'Aksi']);
  assert.equal(await page.locator('#newRaTraj_0').count(), 0);
  await clearEkRequests(world);
  await second.getByRole('button', { name: 'Edit' }).click();
  const editing = page.locator('tr.is-editing');
  await editing.getByLabel('Deskripsi rencana aksi').fill('  Melayani konsultasi daerah  ');
  await editing.getByLabel('Deskripsi rencana aksi').press('Enter');
  await toastSeen(page, 'Rencana Aksi diperbarui!', 'ok');
  const [put] = await ekCalls(world, 'PUT', /^api\/skp\/skp-h\/penilaian\/2026-2\/rencana_aksi\/ra-22$/);
  assert.deepEqual(pick(put.body, ['bagian', 'skp_rhk_id', 'skp_indikator_id', 'deskripsi', 'target', 'satuan_renaksi', 'is_trajectory']), {
    bagian: 'organisasi', skp_rhk_id: 'rhk-b', skp_indikator_id: 'ind-b1', deskripsi: 'Melayani konsultasi daerah', target: '1', satuan_renaksi: 'kali', is_trajectory: null,
  });
  await closeClean(page, assert);
});

test('the kind suggested for a new plan follows the first indicator\'s target', async () => {
  const page = await openTab(chrome, world, 'renaksi', '2026-3');
  const cases = [
    ['12 Dokumen', 12, 'Dokumen', '1'], ['100 persen', 100, 'persen', '0'], ['75 %', 75, '%', '0'],
    ['2 kali', 2, 'kali', '1'], ['3 Laporan', 3, 'Laporan', '0'], ['2,5 Kegiatan', 2.5, 'Kegiatan', '1'],
    ['2 kalimat', 2, 'kalimat', '0'], ['1 Orang', 1, 'Orang', '0'], ['4', 4, 'Dokumen', '1'], ['Dokumen', 1, 'Dokumen', '0'], ['', 1, 'Dokumen', '0'],
  ];
  for (const [target, number, unit, kind] of cases) {
    const got = await page.evaluate((t) => { const s = splitTargetUnit(t); return [s.number, s.unit, suggestedTrajectory(s)]; }, target);
    assert.deepEqual(got, [number, unit, kind], target);
  }
  await closeClean(page, assert);
});

test('indicator evidence: added with the server\'s link rule checked first, deleted; the realisation saved', async () => {
  const page = await openTab(chrome, world, 'eviden', '2026-2');
  assert.equal(await page.inputValue('#bulkEvMode'), 'indikator');
  const card = page.locator('.ev-card').nth(0);
  assert.equal(await card.locator('.badge', { hasText: 'MODE' }).textContent(), 'MODE BIASA (Eviden Indikator)');
  const row = card.locator('tbody tr').nth(0);
  assert.equal(await row.locator('td').nth(0).textContent(), IND_A1);
  const link = row.locator('.ev-entry a');
  assert.equal(await link.textContent(), 'Laporan "kajian" <img src=x onerror="window.__pwned=4">');
  assert.equal(await link.getAttribute('href'), new URL('https://drive.google.com/drive/folders/laporan-tw2?a="b"&c=\'d\'').href);
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.equal(await page.locator('.ev-ra-box').count(), 0, 'no plan boxes outside daily mode');
  assert.equal(await page.inputValue('#addIndEvName_0_0'), 'bukti dukung');

  await clearEkRequests(world);
  const refused = [
    ['drive.google.com/drive/folders/x', SINGLE_MSG],
    ['HTTPS://drive.google.com/drive/folders/x', SINGLE_MSG],
    ['   ', SINGLE_MSG],
    [`https://drive.google.com/${'a'.repeat(576)}`, 'Link bukti dukung terlalu panjang (601 karakter); paling banyak 600 karakter.'],
  ];
  for (const [text, msg] of refused) {
    await clearToasts(page);
    await page.fill('#addIndEvLink_0_0', text);
    await row.getByRole('button', { name: '+ Tambah' }).click();
    await toastSeen(page, msg, 'warn');
  }
  assert.deepEqual(await ekCalls(world, 'POST', /\/eviden$/), [], 'a refused link sends nothing');

  // Unicode blanks around a link are the server's to trim as well: the page sends it trimmed.
  await page.fill('#addIndEvName_0_0', ' Bukti baru ');
  await page.fill('#addIndEvLink_0_0', '\u00a0https://drive.google.com/drive/folders/baru\u3000');
  await row.getByRole('button', { name: '+ Tambah' }).click();
  await toastSeen(page, 'Eviden indikator ditambahkan!', 'ok');
  await card.locator('.ev-entry a', { hasText: 'Bukti baru' }).waitFor();
  const [post] = await ekCalls(world, 'POST', /^api\/skp\/skp-h\/penilaian\/2026-2\/eviden$/);
  assert.deepEqual(pick(post.body, ['mode', 'bagian', 'skp_indikator_id', 'eviden', 'bukti_eviden']), { mode: 'add', bagian: 'individu', skp_indikator_id: 'ind-a1', eviden: 'Bukti baru', bukti_eviden: 'https://drive.google.com/drive/folders/baru' });

  const second = card.locator('tbody tr').nth(1);
  await second.locator('.ev-entry', { hasText: 'Rekap layanan' }).getByRole('button', { name: 'Hapus bukti dukung ini' }).click();
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Hapus Bukti Dukung?');
  assert.equal(await page.locator('#confirmBody').textContent(), 'Link bukti dukung ini akan dihapus dari indikator terkait.');
  await page.click('#confirmOkBtn');
  await toastSeen(page, 'Bukti dukung dihapus.', 'ok');
  await card.locator('.ev-entry', { hasText: 'Rekap layanan' }).waitFor({ state: 'detached' });
  assert.equal((await ekCalls(world, 'DELETE', /^api\/skp\/skp-h\/penilaian\/2026-2\/eviden\/ev-22\/individu$/)).length, 1);

  // The realisation keeps the indicator's own data source and the period's assessment id.
  assert.equal(await page.inputValue('#edReal_0_0'), '3 Dokumen');
  await page.fill('#edReal_0_1', '  ');
  await card.locator('tbody tr').nth(1).locator('.ev-real').getByRole('button', { name: 'Simpan' }).click();
  await toastSeen(page, 'Isi teks realisasi dulu (mis. SESUAI atau 4 Dokumen).', 'warn');
  await page.fill('#edReal_0_0', ' 4 Dokumen ');
  await card.locator('tbody tr').nth(0).locator('.ev-real').getByRole('button', { name: 'Simpan' }).click();
  await toastSeen(page, 'Realisasi disimpan!', 'ok');
  await page.waitForFunction(() => document.getElementById('edReal_0_0') && document.getElementById('edReal_0_0').value === '4 Dokumen');
  const puts = await ekCalls(world, 'PUT', /\/realisasi\//);
  assert.deepEqual(puts.map((p) => [p.path, pick(p.body, ['realisasi', 'sumber_data', 'skp_penilaian_id', 'bagian'])]), [
    ['api/skp/skp-h/penilaian/2026-2/realisasi/ind-a1', { realisasi: '4 Dokumen', sumber_data: 'MANUAL', skp_penilaian_id: 'spn-2', bagian: 'individu' }],
  ]);
  await closeClean(page, assert);
});

test('evidence of a daily period sits on the action plans: saved per plan, recalculated one by one and all together', async () => {
  const page = await openTab(chrome, world, 'eviden', '2026-3');
  assert.equal(await page.inputValue('#bulkEvMode'), 'renaksi');
  const card = page.locator('.ev-card').nth(0);
  assert.equal(await card.locator('.badge', { hasText: 'MODE' }).textContent(), 'MODE HARIAN (Eviden Renaksi)');
  assert.equal(await page.locator('.ev-table button', { hasText: '+ Tambah' }).count(), 0, 'no indicator add rows in daily mode');
  const box31 = card.locator('tbody tr').nth(0).locator('.ev-ra-box');
  assert.equal(await box31.count(), 1);
  assert.equal(await box31.locator('div').first().textContent().then((t) => t.replace(/\s+/g, ' ').trim()), `Renaksi ${RA_31} Buka Link`);
  const box32 = card.locator('tbody tr').nth(1).locator('.ev-ra-box');

  await clearEkRequests(world);
  for (const [text, msg] of [['ftp://drive.google.com/x', SINGLE_MSG], [`https://drive.google.com/${'b'.repeat(231)}`, 'Link bukti dukung terlalu panjang (256 karakter); paling banyak 255 karakter.']]) {
    await clearToasts(page);
    await box32.getByLabel('Link bukti dukung').fill(text);
    await box32.getByRole('button', { name: 'Simpan' }).click();
    await toastSeen(page, msg, 'warn');
  }
  assert.deepEqual(await ekCalls(world, 'POST', /\/eviden$/), []);
  await box32.getByLabel('Nama eviden').fill('Rekap ketepatan');
  await box32.getByLabel('Link bukti dukung').fill(`https://drive.google.com/${'b'.repeat(230)}`);
  await box32.getByRole('button', { name: 'Simpan' }).click();
  await toastSeen(page, 'Eviden Rencana Aksi disimpan!', 'ok');
  const [post] = await ekCalls(world, 'POST', /^api\/skp\/skp-h\/penilaian\/2026-3\/rencana_aksi\/ra-32\/eviden$/);
  assert.deepEqual(post.body, { bagian: 'individu', eviden: 'Rekap ketepatan', bukti_eviden: `https://drive.google.com/${'b'.repeat(230)}` });

  // One plan's count from its daily activities, then every plan of the period in turn.
  await box31.getByRole('button', { name: 'Hitung' }).click();
  await toastSeen(page, 'Realisasi renaksi dihitung ulang!', 'ok');
  await card.locator('tbody tr').nth(0).locator('.ev-real', { hasText: 'Capaian RA: 1/2 Dokumen' }).waitFor();
  await page.click('#btnRecalcAll');
  await toastSeen(page, 'Hitung realisasi selesai! OK: 3, Gagal: 0', 'ok');
  const recalcs = (await ekCalls(world, 'POST', /hitung_realisasi$/)).map((c) => c.path);
  assert.deepEqual(recalcs, [
    'api/daily_activity/renaksi/individu/ra-31/hitung_realisasi',
    'api/daily_activity/renaksi/individu/ra-31/hitung_realisasi',
    'api/daily_activity/renaksi/individu/ra-32/hitung_realisasi',
    'api/daily_activity/renaksi/organisasi/ra:33/hitung_realisasi',
  ]);
  await closeClean(page, assert);
});

test('pull evidence in a daily period: suggestions as text, the ones already there unticked, copied to the chosen plan', async () => {
  const page = await openTab(chrome, world, 'eviden', '2026-3');
  await page.click('#btnOpenPullEviden');
  await page.locator('#pullEvidenList .pull-ev-item').first().waitFor();
  assert.equal(await page.locator('#pullEvidenTargetRow label').textContent(), 'Terapkan ke Rencana Aksi (Mode Harian)');
  assert.deepEqual(await page.$$eval('#pullEvidenTargetRow option', (os) => os.map((o) => [o.value, o.textContent])), [
    ['ra:individu:ra-31', RA_31], ['ra:individu:ra-32', 'Memantau ketepatan layanan'], ['ra:organisasi:ra:33', 'Memberikan konsultasi perencanaan'],
  ]);
  const arsip = page.locator('.pull-ev-item', { hasText: 'Arsip' });
  assert.equal(await arsip.locator('strong').textContent(), 'Arsip <img src=x onerror="window.__pwned=6"> "BKN"');
  assert.ok(await arsip.locator('input').isChecked());
  const there = page.locator('.pull-ev-item', { hasText: 'Kajian TW3 lama' });
  assert.ok(!(await there.locator('input').isChecked()), 'a link the period has is not ticked');
  assert.match(await there.getAttribute('class'), /is-exists/);
  assert.equal(await there.locator('.badge-warn').textContent(), 'Sudah Ada');

  for (const box of await page.locator('.pull-ev-chk').all()) await box.uncheck();
  await page.click('#btnExecPullEviden');
  await toastSeen(page, 'Pilih minimal 1 bukti dukung untuk ditarik.', 'warn');
  await arsip.locator('input').check();
  // The plan id holds ":": the target keeps it whole.
  await page.selectOption('#pullEvidenTargetRow select', 'ra:organisasi:ra:33');
  const sent = nextRequestBody(page, 'POST', '/api/eviden/pull');
  await page.click('#btnExecPullEviden');
  assert.deepEqual(await sent, { skpId: 'skp-h', periode: '2026-3', items: [{ eviden: 'Arsip <img src=x onerror="window.__pwned=6"> "BKN"', bukti_eviden: 'https://drive.google.com/drive/folders/arsip-bkn', bagian: 'organisasi', renaksiId: 'ra:33' }] });
  await toastSeen(page, 'Tarik bukti selesai! OK: 1, Skip: 0, Gagal: 0', 'ok');
  assert.ok(await page.locator('#pullEvidenModal').isHidden());
  await page.waitForFunction(() => [...document.querySelectorAll('.ev-ra-box input[type="url"]')].some((i) => i.value === 'https://drive.google.com/drive/folders/arsip-bkn'));

  // A dialog like the frame's: Tab stays inside, Escape closes it and gives the focus back.
  await page.locator('#btnOpenPullEviden').focus();
  await page.keyboard.press('Enter');
  await page.locator('#pullEvidenList .pull-ev-item').first().waitFor();
  for (let i = 0; i < 12; i += 1) {
    await page.keyboard.press(i % 4 === 3 ? 'Shift+Tab' : 'Tab');
    assert.ok(await page.evaluate(() => document.getElementById('pullEvidenModal').contains(document.activeElement)), `Tab ${i} stays in the dialog`);
  }
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#pullEvidenModal').isHidden());
  assert.ok(await page.evaluate(() => document.activeElement === document.getElementById('btnOpenPullEviden')), 'the focus is back on the opening button');
  await closeClean(page, assert);
});

test('pull evidence in a plain period: "auto" sends each link to the indicator it came from', async () => {
  const page = await openTab(chrome, world, 'eviden', '2026-2');
  await page.click('#btnOpenPullEviden');
  await page.locator('#pullEvidenList .pull-ev-item').first().waitFor();
  assert.equal(await page.locator('#pullEvidenTargetRow label').textContent(), 'Terapkan ke Indikator Tujuan (Mode Biasa)');
  assert.deepEqual(await page.$$eval('#pullEvidenTargetRow option', (os) => os.map((o) => o.value)), ['auto', 'ind:individu:ind-a1', 'ind:individu:ind-a2', 'ind:organisasi:ind-b1']);
  for (const box of await page.locator('.pull-ev-chk').all()) await box.uncheck();
  await page.locator('.pull-ev-item', { hasText: 'Kajian TW3' }).locator('input').check();
  const sent = nextRequestBody(page, 'POST', '/api/eviden/pull');
  await page.click('#btnExecPullEviden');
  assert.deepEqual((await sent).items, [{ eviden: 'Kajian TW3', bukti_eviden: 'https://drive.google.com/drive/folders/kajian-tw3', bagian: 'individu', indikatorId: 'ind-a1' }]);
  await toastSeen(page, 'Tarik bukti selesai! OK: 1, Skip: 0, Gagal: 0', 'ok');
  await page.locator('.ev-card').nth(0).locator('tbody tr').nth(0).locator('.ev-entry a', { hasText: 'Kajian TW3' }).waitFor();
  await closeClean(page, assert);
});

test('bulk apply: links checked by the server\'s rule before anything goes, the preflight, the counts', async () => {
  const page = await openTab(chrome, world, 'eviden', '2026-3');
  const applied = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname === '/api/eviden/bulk-apply') applied.push(r.postDataJSON()); });
  await page.click('#btnBulkApply');
  await toastSeen(page, 'Isi minimal Link Bukti Dukung atau Realisasi.', 'warn');
  await page.fill('#bulkEvLink', 'HTTPS://drive.google.com/drive/folders/x');
  // The hint under the link reads it as the apply does.
  assert.equal(await page.locator('#bulkLinkSafetyHint').textContent(), 'Invalid Link bukti dukung wajib diawali https:// atau http://');
  await page.click('#btnBulkApply');
  await toastSeen(page, 'Link Bukti Dukung harus diawali https:// atau http://', 'warn');
  // Action plans hold 255 characters, indicators 600: the target decides which applies.
  await page.fill('#bulkEvLink', `https://drive.google.com/${'c'.repeat(231)}`);
  await page.click('#btnBulkApply');
  await toastSeen(page, 'Link bukti dukung terlalu panjang (256 karakter); paling banyak 255 karakter.', 'warn');
  assert.equal(await page.locator('#bulkLinkSafetyHint').textContent(), 'Invalid Link bukti dukung terlalu panjang (256 karakter); paling banyak 255 karakter.');
  await page.selectOption('#bulkEvMode', 'indikator');
  assert.match(await page.locator('#bulkLinkSafetyHint').textContent(), /^Aman /, 'indicators hold the longer link');
  await page.click('#btnBulkApply');
  await page.locator('#preflightModal').waitFor();
  await page.click('#preflightCancelBtn');

  await page.fill('#bulkEvLink', '');
  await page.fill('#bulkRealisasi', 'SESUAI');
  await page.click('#btnBulkApply');
  await page.locator('#preflightModal').waitFor();
  assert.equal(await page.locator('#preflightTitle').textContent(), 'Cek Sebelum Isi Massal Bukti Dukung');
  assert.deepEqual(await page.$$eval('#preflightGrid .kv-cell', (cs) => cs.map((c) => [c.querySelector('.k').textContent, c.querySelector('.v').textContent])), [
    ['Periode', 'Triwulan III'], ['Target Penerapan', 'Indikator saja (Mode Biasa)'], ['Nama Bukti', 'bukti dukung'], ['Status Link', 'Tidak Diubah'],
  ]);
  await page.click('#preflightCancelBtn');
  assert.deepEqual(applied, [], 'nothing was applied before a confirmation');

  await page.fill('#bulkRealisasi', '');
  await page.fill('#bulkEvLink', 'http://arsip.example/tw3');
  await page.selectOption('#bulkEvMode', 'renaksi');
  await page.click('#btnBulkApply');
  await page.locator('#preflightModal').waitFor();
  assert.equal(await page.locator('#preflightGrid .kv-cell').nth(3).locator('.v').textContent(), 'Perlu Cek');
  assert.equal(await page.locator('#preflightWarnings').textContent(), '⚠ Disarankan pakai https:// agar lebih aman dan tidak diblokir browser.');
  await page.click('#preflightOkBtn');
  await toastSeen(page, 'Selesai! OK: 3, Skip: 0, Gagal: 0', 'ok');
  assert.deepEqual(applied, [{ skpId: 'skp-h', periode: '2026-3', link: 'http://arsip.example/tw3', evidenName: 'bukti dukung', realisasi: '', mode: 'renaksi' }]);
  await page.waitForFunction(() => [...document.querySelectorAll('.ev-ra-box input[type="url"]')].every((i) => i.value === 'http://arsip.example/tw3'));
  assert.ok(!(await toastTexts(page)).some((t) => t.includes('gagal')));
  await closeClean(page, assert);
});

test('bulk apply and pull wait longer than the server may take before calling a run failed', async () => {
  const cases = [
    { name: 'bulk apply', route: '/api/eviden/bulk-apply', bound: 258000, timeout: 300000, start: async (page) => {
      await page.fill('#bulkEvLink', 'https://drive.google.com/drive/folders/lambat');
      await page.click('#btnBulkApply');
      await page.click('#preflightOkBtn');
    } },
    { name: 'pull', route: '/api/eviden/pull', bound: 206000, timeout: 240000, start: async (page) => {
      await page.click('#btnOpenPullEviden');
      await page.locator('#pullEvidenList .pull-ev-item').first().waitFor();
      await page.click('#btnExecPullEviden');
    } },
  ];
  for (const c of cases) {
    const page = await chrome.newPage();
    await page.clock.install();
    await stubRoutes(page, { [`POST ${c.route}`]: () => 'hang' });
    await page.goto(`${world.url}/`);
    await waitForStart(page);
    await page.click('#btnModeToggle');
    await showTab(page, 'eviden', '2026-3');
    const asked = page.waitForRequest((r) => new URL(r.url()).pathname === c.route);
    await c.start(page);
    await asked;
    await page.clock.runFor(c.bound + 1000);
    assert.ok(!(await toastTexts(page)).includes(SLOW_MSG), `${c.name}: still waiting past the server's bound`);
    // Past the page's own limit (not so far that the error toast has gone again).
    await page.clock.runFor(c.timeout - c.bound);
    await toastSeen(page, SLOW_MSG, 'err');
    await page.context().close();
  }
});
