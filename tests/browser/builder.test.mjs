// The SKP builder tab as a person meets it, against the program's real routes, the fake
// e-Kinerja's employee model (fixtures/planners.json, whose texts hold markup and quotes), the
// signed-in tab and the fake Gemini: the preview from this year's SKP, edits, the build job and
// the new SKP in the model, submitting and withdrawing it, undo; the superior's cascade; the AI
// draft without a key (built-in) and with one (Gemini, whose answer holds markup). The daily
// tab's sentence variations are in daily-variations.test.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support.mjs';
import { startWorld } from './world.mjs';
import { recordSent, sentTo, toastSeen } from './views.mjs';

const HOSTILE_RHK = 'Penilaian <img src=x onerror="window.__pwned=1"> "kutip" \'satu\'';
const HOSTILE_IND = 'Laporan <script>window.__pwned=2</script>';

let world, chrome;
before(async () => { world = await startWorld({ fixture: 'planners.json', gemini: true }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

const skpOfYear = async (year) => ((await world.ekGet('/api/skp_awal')).skp || []).find((s) => s.tahun === year) || null;
const masterOf = (id) => world.ekGet(`/api/skp/${encodeURIComponent(id)}`);

async function openBuilderTab({ pro = false, clock } = {}) {
  const page = await chrome.newPage();
  if (clock) await page.clock.setFixedTime(clock);
  recordSent(page);
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.waitForFunction(() => document.querySelectorAll('#globalPeriode option').length > 1);
  if (pro) await page.click('#btnModeToggle');
  await page.click('.top-nav-btn[data-tab="skp2027"]');
  await page.waitForFunction(() => document.querySelectorAll('#builderSrcSkp option').length > 0);
  return page;
}

async function loadSource(page, year) {
  await page.fill('#builderTargetYear', String(year));
  await page.click('#btnPreviewBuilder');
  await page.waitForSelector('#builderPreviewWrap .builder-rhk');
}

const rhk = (page, i) => page.locator('#builderPreviewWrap .builder-rhk').nth(i);
const indRows = (page, i) => rhk(page, i).locator('tbody tr[data-ii]');
// What the draft shows, block by block.
const draftOnScreen = (page) => page.$$eval('#builderPreviewWrap .builder-rhk', (blocks) => blocks.map((b) => ({
  on: b.querySelector('.builder-rhk-head input').checked,
  jenis: b.querySelector('select[data-field="jenis"]').value,
  deskripsi: b.querySelector('textarea').value,
  indikators: [...b.querySelectorAll('tbody tr[data-ii]')].map((tr) => [
    tr.querySelector('input[type="checkbox"]').checked, tr.querySelector('select').value,
    tr.querySelector('input[data-field="deskripsi"]').value, tr.querySelector('input[data-field="target"]').value,
    tr.querySelector('.col-traj').textContent]),
})));
const draftHead = (page) => page.$$eval('.builder-draft .card-head', ([head]) => [head.querySelector('h2').textContent, head.querySelector('.muted').textContent, head.querySelector('.badge').textContent]);
const lampiranOnScreen = (page) => page.$$eval('#builderPreviewWrap textarea[data-lampiran]', (ts) => ts.map((t) => [t.dataset.lampiran, t.value]));

// The banner's figures once the job has ended (its one end toast has been shown).
async function waitJob(page, title) {
  await page.waitForFunction((t) => [...document.querySelectorAll('#toastWrap .msg')].some((m) => m.textContent.startsWith(`${t} selesai (`)), title, { timeout: 30000 });
  assert.equal(await page.locator('#jobTitle').textContent(), title);
  return page.locator('#jobMeta').textContent();
}

test('build SKP 2027 from this year\'s: preview, edit, the job, the new SKP in the model, submit, withdraw, undo', async () => {
  const page = await openBuilderTab();
  assert.equal(await page.locator('#builderSrcSkp option:checked').textContent(), 'SKP 2026 · Guru Ahli Pertama (Disetujui)');
  assert.ok(await page.locator('#btnExecBuilder').isDisabled());
  assert.ok(await page.locator('#btnDiagnosaAtasan').isHidden(), 'the cascade check is for full mode');
  assert.equal(await page.locator('#skpApprovalBadge').textContent(), 'Disetujui');
  assert.ok(await page.locator('#btnSubmitSkp').isHidden());

  await loadSource(page, 2027);
  assert.deepEqual(await draftHead(page), ['Draft SKP 2027 (2027-01-01 s.d. 2027-12-31)', 'Guru Ahli Pertama · SD Negeri 1 Sukamaju · 2 RHK', 'EDITABLE DRAFT']);
  assert.deepEqual(await draftOnScreen(page), [
    { on: true, jenis: 'utama', deskripsi: 'Terlaksananya pembelajaran yang berpusat pada murid', indikators: [
      [true, 'kuantitas', 'Jumlah modul ajar', '12 Dokumen', '1·TerukurTarget ≥ 4 (12) → Mode Terukur (1)'],
      [true, 'kualitas', 'Persentase kehadiran mengajar', '100 Persen', '0·ChecklistSatuan persen → Mode Checklist (0)']] },
    { on: true, jenis: 'tambahan', deskripsi: HOSTILE_RHK, indikators: [
      [true, 'kuantitas', HOSTILE_IND, '4 Laporan', '1·TerukurTarget ≥ 4 (4) → Mode Terukur (1)']] },
  ]);
  assert.deepEqual(await lampiranOnScreen(page), [['dukungan', 'Ruang kelas dan LCD'], ['pertanggungjawaban', 'Laporan <b>bulanan</b> & "kutip"'], ['konsekuensi', '']]);
  assert.ok(!(await page.locator('#btnExecBuilder').isDisabled()));

  // Edits and ticks change their own rows: the tables stay the same elements.
  const table = await page.$('#builderPreviewWrap table');
  await rhk(page, 0).locator('textarea').fill('Terlaksananya pembelajaran berdiferensiasi');
  await indRows(page, 0).nth(1).locator('input[type="checkbox"]').uncheck();
  await rhk(page, 1).locator('select[data-field="jenis"]').selectOption('utama');
  await page.fill('#builderLampiran_konsekuensi', 'Teguran tertulis');
  assert.ok(await table.evaluate((t) => t.isConnected), 'the table was not drawn again');
  assert.equal(await indRows(page, 0).nth(1).getAttribute('class'), 'row-off');

  // Adding and removing rows redraws the draft and keeps what was typed.
  await rhk(page, 1).getByRole('button', { name: '+ Indikator' }).click();
  const added = indRows(page, 1).nth(1);
  assert.equal(await added.locator('.col-traj').textContent(), '0·ChecklistTarget kecil → Non-Trajectory (0)');
  assert.equal(await added.locator('input[data-field="target"]').inputValue(), '1 Laporan');
  await added.locator('select').selectOption('waktu');
  await added.locator('input[data-field="deskripsi"]').fill('Jumlah rapor "tepat waktu"');
  await added.locator('input[data-field="target"]').fill('2 Dokumen');
  await page.getByRole('button', { name: '+ RHK' }).click();
  assert.equal(await page.locator('#builderPreviewWrap .builder-rhk').count(), 3);
  assert.equal(await indRows(page, 2).locator('input[data-field="target"]').inputValue(), '4 Dokumen');
  await rhk(page, 2).getByRole('button', { name: 'Hapus RHK' }).click();
  const draft = await draftOnScreen(page);
  assert.deepEqual(draft.map((r) => [r.jenis, r.deskripsi, r.indikators.map((i) => i[0])]), [
    ['utama', 'Terlaksananya pembelajaran berdiferensiasi', [true, false]],
    ['utama', HOSTILE_RHK, [true, true]],
  ]);

  // Declining the question sends nothing (counted with the sends below).
  await page.click('#btnExecBuilder');
  await page.click('#confirmCancelBtn');
  await page.waitForFunction(() => !document.getElementById('btnExecBuilder').disabled);
  await page.click('#btnExecBuilder');
  assert.equal(await page.locator('#confirmTitle').textContent(), 'Simpan SKP 2027?');
  assert.equal(await page.locator('#confirmBody').textContent(), 'Buat draft SKP 2027 di e-Kinerja BKN?');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Simpan Draft');
  await page.click('#confirmOkBtn');
  assert.equal(await waitJob(page, 'Buat SKP 2027'), '9/9 (100%) · OK 9 · Gagal 0 · Skip 0 · DONE');
  assert.equal(sentTo(page, 'POST /api/skp-builder/execute').length, 1, 'one send: the declined question sent nothing');
  await toastSeen(page, 'Buat SKP 2027 selesai (9 OK, 0 gagal).');

  const created = await skpOfYear(2027);
  assert.equal(created.status, 'Draft');
  const master = await masterOf(created.id);
  assert.deepEqual(master.kinerja.map((r) => ({
    rhk: r.rhk, jenis: r.jenis, atasan: [r.rhk_atasan_jenis, r.rhk_atasan_id], org: r.skp_organisasi_id,
    indikators: r.indikators.map((i) => [i.indikator, i.target, i.aspek]),
  })), [
    { rhk: 'Terlaksananya pembelajaran berdiferensiasi', jenis: 'utama', atasan: ['rhk', 'atasan-rhk-1'], org: 'org-1', indikators: [['Jumlah modul ajar', '12 Dokumen', 'kuantitas']] },
    { rhk: HOSTILE_RHK, jenis: 'utama', atasan: [null, null], org: 'org-1', indikators: [[HOSTILE_IND, '4 Laporan', 'kuantitas'], ['Jumlah rapor "tepat waktu"', '2 Dokumen', 'waktu']] },
  ]);
  assert.deepEqual([master.info.periode_awal, master.info.dukungan, master.info.pertanggungjawaban, master.info.konsekuensi],
    ['2027-01-01', 'Ruang kelas dan LCD', 'Laporan <b>bulanan</b> & "kutip"', 'Teguran tertulis']);

  // The list is reloaded: the new SKP can be chosen and submitted, then withdrawn.
  await page.waitForFunction((id) => [...document.querySelectorAll('#globalSkp option')].some((o) => o.value === id), created.id);
  await page.selectOption('#globalSkp', created.id);
  await page.waitForFunction(() => state.skpMeta && state.skpMeta.tahun === 2027);
  await page.click('.top-nav-btn[data-tab="skp2027"]');
  await page.waitForFunction(() => document.getElementById('skpApprovalBadge').textContent === 'Draft');
  const steps = [
    { button: '#btnSubmitSkp', label: 'Ajukan ke Atasan', title: 'Ajukan SKP ke Atasan?', body: 'SKP aktif akan dikirim ke atasan penilai untuk disetujui.', ok: 'Ya, Ajukan', danger: false, toast: 'SKP berhasil diajukan ke atasan!', badge: 'Menunggu Disetujui', model: 'Diajukan', visible: '#btnCancelSkp' },
    { button: '#btnCancelSkp', label: 'Batalkan Pengajuan', title: 'Batalkan Pengajuan SKP?', body: 'Pengajuan SKP aktif akan dikembalikan menjadi draft.', ok: 'Ya, Batalkan', danger: true, toast: 'Pengajuan SKP dibatalkan.', badge: 'Draft', model: 'Draft', visible: '#btnSubmitSkp' },
  ];
  for (const s of steps) {
    assert.equal(await page.locator(s.button).textContent(), s.label);
    // Declined first: nothing is sent (the bodies sent are compared after the loop).
    await page.click(s.button);
    await page.click('#confirmCancelBtn');
    await page.waitForFunction((b) => !document.querySelector(b).disabled, s.button);
    await page.click(s.button);
    assert.equal(await page.locator('#confirmTitle').textContent(), s.title);
    assert.equal(await page.locator('#confirmBody').textContent(), s.body);
    assert.equal(await page.locator('#confirmOkBtn').textContent(), s.ok);
    assert.equal(await page.locator('#confirmCard').evaluate((c) => c.classList.contains('is-danger')), s.danger);
    await page.click('#confirmOkBtn');
    await toastSeen(page, s.toast);
    await page.waitForFunction((b) => document.getElementById('skpApprovalBadge').textContent === b, s.badge);
    assert.ok(await page.locator(s.visible).isVisible(), s.label);
    assert.equal((await skpOfYear(2027)).status, s.model);
  }
  assert.deepEqual(sentTo(page, 'POST /api/skp-builder/ajukan').map((s) => s.body), [{ skpId: created.id, batal: false }, { skpId: created.id, batal: true }]);

  // Undo from the send history deletes the new SKP again.
  await page.selectOption('#globalSkp', 'skp-2026');
  await page.click('#btnModeToggle');
  await page.click('.pro-nav-btn[data-tab="backup"]');
  const batch = page.locator('#batchesWrap tr', { hasText: 'SKP 2027 Builder' });
  await batch.getByRole('button', { name: 'Undo Hapus Semua' }).click();
  await page.click('#confirmOkBtn');
  assert.equal(await waitJob(page, 'Undo Batch'), '1/1 (100%) · OK 1 · Gagal 0 · Skip 0 · DONE');
  await batch.locator('td', { hasText: 'SUDAH UNDO' }).waitFor();
  assert.equal(await skpOfYear(2027), null);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the AI draft without a key: the source is loaded first, the built-in draft replaces the RHKs', async () => {
  const page = await openBuilderTab();
  await page.fill('#builderTargetYear', '2029');
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/ai/generate-skp');
  await page.click('#btnAiPolishBuilder');
  const answer = await (await answered).json();
  await toastSeen(page, 'Mode offline: lampiran standar & rekomendasi trajectory diisi.');
  assert.equal(answer.source, 'local-smart');
  assert.deepEqual(page.sent.map((s) => s.what).filter((w) => w.startsWith('POST /api/skp-builder') || w.startsWith('POST /api/ai')),
    ['POST /api/skp-builder/preview', 'POST /api/ai/generate-skp'], 'the source first, then the AI');
  const asked = sentTo(page, 'POST /api/ai/generate-skp')[0].body;
  assert.deepEqual([asked.jabatan, asked.unitKerja, asked.year, asked.referenceText, asked.existingRhks.map((r) => r.deskripsi)],
    ['Guru Ahli Pertama', 'SD Negeri 1 Sukamaju', 2029, '', ['Terlaksananya pembelajaran yang berpusat pada murid', HOSTILE_RHK]]);
  const draft = await draftOnScreen(page);
  assert.ok(answer.suggestion.rhks.length > 0);
  assert.deepEqual(draft.map((r) => r.deskripsi), answer.suggestion.rhks.map((r) => r.deskripsi));
  assert.deepEqual(draft.map((r) => r.indikators.map((i) => i[3])), answer.suggestion.rhks.map((r) => r.indikators.map((i) => i.target)));
  const lampiran = Object.fromEntries(await lampiranOnScreen(page));
  for (const key of ['dukungan', 'pertanggungjawaban', 'konsekuensi']) assert.equal(lampiran[key], answer.suggestion.lampiran[key], key);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the cascade check of the chosen SKP: the service\'s answer as text, "Tutup", a refusal', async () => {
  const page = await openBuilderTab({ pro: true });
  await page.click('#btnDiagnosaAtasan');
  await page.waitForSelector('#diagnosaWrap pre');
  assert.equal(await page.locator('#diagnosaWrap h2').textContent(), 'Diagnosa Cascading Atasan');
  const shown = await page.locator('#diagnosaWrap pre').textContent();
  assert.deepEqual(JSON.parse(shown), { belum_cascading: 1, skp_id: 'skp-2026', rhk: [
    { rhk: 'Terlaksananya pembelajaran yang berpusat pada murid', rhk_id: 'rhk-1', status: 'Sudah Cascading' },
    { rhk: HOSTILE_RHK, rhk_id: 'rhk-2', status: 'Belum Cascading' },
  ] });
  assert.match(shown, /^\{\n {2}"belum_cascading": 1,\n/, 'indented by two blanks');
  await page.getByRole('button', { name: 'Tutup' }).click();
  assert.ok(await page.locator('#diagnosaWrap').isHidden());

  const path = '/api/skp/skp-2026/rhk_atasan/diagnosa';
  await world.control({ scripts: [{ method: 'GET', path, answers: [{ status: 422, json: { success: false, data: null, message: 'Atasan <i>belum</i> punya SKP.' } }] }] });
  try {
    await page.click('#btnDiagnosaAtasan');
    await page.waitForFunction(() => /Atasan <i>belum<\/i> punya SKP\./.test(document.getElementById('diagnosaWrap').textContent));
    assert.equal(await page.locator('#diagnosaWrap pre').count(), 0);
    assert.equal(await page.locator('#diagnosaWrap p.muted').count(), 1);
  } finally {
    await world.control({ scripts: [{ method: 'GET', path, answers: [] }] });
  }
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('edges: the year field, a late source after a change of SKP, a draft started by hand, an AI draft from a note alone, a draft without RHKs', async () => {
  const page = await openBuilderTab({ clock: '2026-05-04T10:00:00+07:00' });
  assert.equal(await page.inputValue('#builderTargetYear'), '2027', 'next year by the browser clock');
  const cases = [
    { typed: '2019', sent: 2027, field: '2019' },
    { typed: '', sent: 2027, field: '2027' },
    { typed: '2031', sent: 2031, field: '2031' },
    { typed: '2030.0', sent: 2030, field: '2030.0' },
  ];
  for (const c of cases) {
    await page.fill('#builderTargetYear', c.typed);
    const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/skp-builder/preview');
    await page.click('#btnPreviewBuilder');
    const res = await answered;
    assert.equal(res.request().postDataJSON().targetYear, c.sent, `typed "${c.typed}"`);
    await page.waitForFunction((y) => (document.querySelector('.builder-draft h2') || {}).textContent?.startsWith(`Draft SKP ${y} `), c.sent);
    assert.equal(await page.inputValue('#builderTargetYear'), c.field, `typed "${c.typed}": the field`);
  }

  // Another SKP chosen while the source is on its way: the answer that arrives after the switch
  // brings no draft back.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/api/skp-builder/preview', async (route) => { await held; await route.continue(); });
  await page.click('#btnPreviewBuilder');
  await page.waitForFunction(() => document.getElementById('btnPreviewBuilder').getAttribute('aria-busy') === 'true');
  await page.selectOption('#globalSkp', 'skp-akhir');
  await page.waitForFunction(() => document.getElementById('builderPreviewWrap').textContent === '');
  release();
  await page.waitForFunction(() => !document.getElementById('btnPreviewBuilder').hasAttribute('aria-busy'));
  await page.unroute('**/api/skp-builder/preview');
  assert.equal(await page.locator('#builderPreviewWrap').textContent(), '');
  assert.ok(await page.locator('#btnExecBuilder').isDisabled());
  assert.equal(await page.evaluate(() => state.skpBuilderPlan), null);
  await page.context().close();

  // A draft started by hand: one RHK with the measured default indicator.
  const hand = await openBuilderTab({ clock: '2026-05-04T10:00:00+07:00' });
  await hand.click('#btnAddBuilderRhk');
  assert.deepEqual(await draftHead(hand), ['Draft SKP 2027 (2027-01-01 s.d. 2027-12-31)', 'Guru Ahli Pertama · SD Negeri 1 Sukamaju · 1 RHK', 'EDITABLE DRAFT']);
  assert.deepEqual((await draftOnScreen(hand)).map((r) => [r.jenis, r.deskripsi, r.indikators]), [
    ['utama', '', [[true, 'kuantitas', '', '4 Dokumen', '1·TerukurTarget ≥ 4 → Trajectory (1)']]],
  ]);
  assert.ok(!(await hand.locator('#btnExecBuilder').isDisabled()));
  assert.equal(sentTo(hand, 'POST /api/skp-builder/preview').length, 0);
  await hand.context().close();

  // A note alone and no draft: the AI is asked without loading the source, for the profile's
  // position and unit.
  const note = await openBuilderTab({ clock: '2026-05-04T10:00:00+07:00' });
  await note.fill('#builderRefText', '  Tugas baru: arsip "digital" <b>sekolah</b>  ');
  await note.fill('#builderAiNote', ' tambah target arsip ');
  await note.click('#btnAiPolishBuilder');
  await toastSeen(note, 'Mode offline: lampiran standar & rekomendasi trajectory diisi.');
  assert.equal(sentTo(note, 'POST /api/skp-builder/preview').length, 0);
  assert.deepEqual(sentTo(note, 'POST /api/ai/generate-skp')[0].body, {
    jabatan: 'Guru Ahli Pertama', unitKerja: 'SD Negeri 1 Sukamaju', year: 2027, existingRhks: [],
    referenceText: 'Tugas baru: arsip "digital" <b>sekolah</b>', note: 'tambah target arsip',
  });
  assert.ok((await draftOnScreen(note)).length > 0);
  await note.context().close();

  // Every RHK removed: the SKP is still created, with its attachments and no RHK.
  const empty = await openBuilderTab();
  await loadSource(empty, 2030);
  await rhk(empty, 1).getByRole('button', { name: 'Hapus RHK' }).click();
  await rhk(empty, 0).getByRole('button', { name: 'Hapus RHK' }).click();
  assert.equal((await draftHead(empty))[1], 'Guru Ahli Pertama · SD Negeri 1 Sukamaju · 0 RHK');
  await empty.click('#btnExecBuilder');
  await empty.click('#confirmOkBtn');
  assert.equal(await waitJob(empty, 'Buat SKP 2030'), '3/3 (100%) · OK 3 · Gagal 0 · Skip 0 · DONE');
  const created = await skpOfYear(2030);
  assert.deepEqual((await masterOf(created.id)).kinerja, []);
  assert.deepEqual(empty.errors, []);
  await empty.context().close();
});

async function storeGeminiKey(page) {
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.waitForFunction(() => !document.getElementById('accountsListWrap').textContent.includes('Memuat'));
  await page.fill('#cfgGeminiKey', 'AIzaSy-test-key-0001');
  await page.getByRole('button', { name: 'Simpan Pengaturan' }).click();
  await toastSeen(page, 'Pengaturan disimpan!');
  await page.click('.top-nav-btn[data-tab="skp2027"]');
}

// An answer of Gemini's in the steps form the program reads.
const geminiSays = (value) => world.geminiControl({ clearRequests: true, answers: [{ status: 200, json: { id: 'interaction-1', output_text: typeof value === 'string' ? value : JSON.stringify(value) } }] });

test('the AI draft with a key: Gemini\'s markup stays text, one request however often it is clicked, the merge reaches e-Kinerja', async () => {
  const page = await openBuilderTab();
  await storeGeminiKey(page);
  await loadSource(page, 2028);
  await page.fill('#builderRefText', 'Tugas baru dari kepala sekolah');
  const AI_RHK = '<img src=x onerror="window.__pwned=9"> RHK "AI" \'baru\'';
  const AI_IND = 'Indikator <script>window.__pwned=10</script>';
  await geminiSays(`Berikut usulan: ${JSON.stringify({
    rhks: [
      { jenis: 'utama', deskripsi: AI_RHK, indikators: [{ aspek: 'kualitas', deskripsi: AI_IND, target: '3 Laporan', is_trajectory: 0, trajectory_reason: '<b>alasan</b>' }] },
      { deskripsi: 'RHK kedua', indikators: [{ deskripsi: 'Jumlah kegiatan', target: 5 }] },
      { jenis: 'tambahan', deskripsi: 'RHK ketiga dari AI', indikators: [] },
    ],
    lampiran: { dukungan: 'AI <i>dukungan</i>', konsekuensi: 'Sanksi "ringan"', lain: 'tidak dipakai' },
  })} Semoga membantu.`);

  // The request is held on its way until the second and third tries have been made.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/api/ai/generate-skp', async (route) => { await held; await route.continue(); });
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/ai/generate-skp');
  await page.click('#btnAiPolishBuilder');
  await page.waitForFunction(() => document.getElementById('btnAiPolishBuilder').getAttribute('aria-busy') === 'true');
  assert.ok(await page.locator('#btnAiPolishBuilder').isDisabled());
  assert.match(await page.locator('#btnAiPolishBuilder').textContent(), /^AI sedang merapikan\.\.\./);
  await page.click('#btnAiPolishBuilder', { force: true });
  await page.evaluate(() => { aiPolishSkpBuilder(); });
  release();
  const answer = await (await answered).json();
  await page.unroute('**/api/ai/generate-skp');
  await toastSeen(page, `Draft SKP dipoles oleh ${answer.model}!`);
  assert.equal(answer.source, 'gemini');
  assert.equal(sentTo(page, 'POST /api/ai/generate-skp').length, 1, 'one request to the program');
  assert.equal((await world.geminiRequests()).length, 1, 'one request to Gemini');
  assert.equal(await page.locator('#btnAiPolishBuilder').textContent(), 'Bantu Rapikan dengan AI');
  assert.ok(!(await page.locator('#btnAiPolishBuilder').isDisabled()));

  assert.deepEqual(await draftOnScreen(page), [
    { on: true, jenis: 'utama', deskripsi: AI_RHK, indikators: [[true, 'kualitas', AI_IND, '3 Laporan', '0·Checklist<b>alasan</b>']] },
    { on: true, jenis: 'tambahan', deskripsi: 'RHK kedua', indikators: [[true, 'kuantitas', 'Jumlah kegiatan', '5', '1·Terukur']] },
    { on: true, jenis: 'tambahan', deskripsi: 'RHK ketiga dari AI', indikators: [] },
  ], 'a missing jenis keeps the old RHK\'s; a checklist written as 0 stays a checklist');
  assert.deepEqual(await lampiranOnScreen(page), [['dukungan', 'AI <i>dukungan</i>'], ['pertanggungjawaban', 'Laporan <b>bulanan</b> & "kutip"'], ['konsekuensi', 'Sanksi "ringan"']]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  // Built and submitted at once: the AI's RHKs keep the links of the RHKs they replace.
  await page.check('#builderAjukan');
  await page.click('#btnExecBuilder');
  assert.equal(await page.locator('#confirmBody').textContent(), 'Buat SKP 2028 DAN LANGSUNG AJUKAN ke atasan?');
  assert.equal(await page.locator('#confirmOkBtn').textContent(), 'Buat & Ajukan');
  await page.click('#confirmOkBtn');
  assert.equal(await waitJob(page, 'Buat SKP 2028'), '10/10 (100%) · OK 10 · Gagal 0 · Skip 0 · DONE');
  const created = await skpOfYear(2028);
  assert.equal(created.status, 'Diajukan');
  const master = await masterOf(created.id);
  assert.deepEqual(master.kinerja.map((r) => [r.rhk, r.jenis, r.bagian, r.rhk_atasan_jenis, r.rhk_atasan_id, r.skp_organisasi_id]), [
    [AI_RHK, 'utama', 'individu', 'rhk', 'atasan-rhk-1', 'org-1'],
    ['RHK kedua', 'tambahan', 'individu', 'rhk', null, 'org-1'],
    ['RHK ketiga dari AI', 'tambahan', 'individu', 'rhk', null, 'org-1'],
  ]);
  assert.equal(master.info.dukungan, 'AI <i>dukungan</i>');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
