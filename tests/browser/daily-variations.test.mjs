// The daily tab's button "Buat Variasi Kalimat Otomatis" as a person uses it, against the
// program, the fake e-Kinerja's model of tests/fakes/fixtures/harian.json ("2026-3" has three
// action plans, the first with markup and quotes in its text and the third with a colon in its
// id; "2026-2" has two; "2026-4" none) and the fake Gemini: the built-in sentences without a key,
// Gemini's with one (its markup stays text), the boxes stored, one request however often it is
// clicked, and an answer that comes back after another period was chosen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support.mjs';
import { startWorld } from './world.mjs';
import { openTab, showTab, waitForStart, toastSeen, toastTexts, closeClean, recordSent, sentTo, RA_31 } from './views.mjs';

const ROUTE = '/api/ai/generate-templates';
const PLAN_IDS = ['ra-31', 'ra-32', 'ra:33'];

let world, chrome;
before(async () => { world = await startWorld({ fixture: 'harian.json', gemini: true }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

// The daily tab for a period with its options block open (the boxes and the button are in it),
// recording what the page sends to the local routes.
async function openDaily(periode) {
  const page = await openTab(chrome, world, 'daily', periode);
  recordSent(page);
  await page.click('.daily-options summary');
  return page;
}
const boxes = (page) => page.$$eval('#dailyTemplatesBox textarea', (ts) => ts.map((t) => [t.id, t.value]));
const stored = async (page) => (await page.evaluate(() => api('/api/templates'))).templates;
const variationsButton = (page) => page.getByRole('button', { name: 'Buat Variasi Kalimat Otomatis' });

// The answer of the program on its way back to the page is held until `release` is called; the
// program (and Gemini) have been asked once when `asked` resolves.
async function holdAnswer(page) {
  let release, answered;
  const held = new Promise((resolve) => { release = resolve; });
  const asked = new Promise((resolve) => { answered = resolve; });
  await page.route(`**${ROUTE}`, async (route) => {
    const response = await route.fetch();
    answered(await response.json());
    await held;
    await route.fulfill({ response });
  });
  return { asked, release };
}

test('without a key: a period without action plans asks nothing; the built-in sentences fill every box and are stored', async () => {
  const page = await openDaily('2026-4');
  await variationsButton(page).click();
  await toastSeen(page, 'Belum ada Rencana Aksi di periode ini.', 'warn');
  assert.equal(sentTo(page, `POST ${ROUTE}`).length, 0);

  await showTab(page, 'daily', '2026-3');
  assert.deepEqual((await boxes(page)).map(([id]) => id), PLAN_IDS.map((id) => `tpl_${id}`));
  assert.equal(await page.locator('#savedDraftSummary').textContent(), 'Belum ada draft tersimpan');
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === ROUTE);
  await variationsButton(page).click();
  const answer = await (await answered).json();
  await toastSeen(page, 'Membuat variasi kalimat kegiatan...', 'info');
  await toastSeen(page, 'Draft template kegiatan disimpan lokal.', 'ok');
  await toastSeen(page, 'Mode offline: template lokal berhasil dibuat!', 'ok');

  // The tab's own list of the period's plans goes out as it stands, with eight variants asked.
  const asked = sentTo(page, `POST ${ROUTE}`)[0].body;
  assert.equal(asked.count, 8);
  assert.deepEqual(asked.renaksis, await page.evaluate(() => state.dailyRenaksis));
  assert.deepEqual(asked.renaksis.map((r) => [r.id, r.deskripsi, r.bagian]), [
    ['ra-31', RA_31, 'individu'], ['ra-32', 'Memantau ketepatan layanan', 'individu'], ['ra:33', 'Memberikan konsultasi perencanaan', 'organisasi']]);
  assert.ok(asked.renaksis.every((r) => typeof r.rhk_text === 'string' && r.rhk_text !== ''), 'each plan carries its work result');

  assert.equal(answer.source, 'local-smart');
  assert.deepEqual(Object.keys(answer.templates).sort(), [...PLAN_IDS].sort());
  for (const id of PLAN_IDS) assert.equal(answer.templates[id].length, 8, id);
  assert.deepEqual(await boxes(page), PLAN_IDS.map((id) => [`tpl_${id}`, answer.templates[id].join('\n')]));
  assert.deepEqual(sentTo(page, 'POST /api/templates').map((s) => s.body.templates), [answer.templates], 'the boxes are saved once, as shown');
  assert.deepEqual(await stored(page), answer.templates);
  assert.equal(await page.locator('#savedDraftSummary').textContent(), 'Draft tersimpan: 3 RHK/Renaksi · 24 kalimat variasi');
  assert.equal(await variationsButton(page).textContent(), 'Buat Variasi Kalimat Otomatis');

  // They are the account's: a new page shows them in the boxes.
  await page.reload();
  await waitForStart(page);
  await showTab(page, 'daily', '2026-3');
  assert.deepEqual(await boxes(page), PLAN_IDS.map((id) => [`tpl_${id}`, answer.templates[id].join('\n')]));
  assert.equal(await page.locator('#dailyTemplatesBox img').count(), 0);
  await closeClean(page, assert);
});

test('an answer that comes back after another period was chosen fills no box and stores nothing', async () => {
  const page = await openDaily('2026-3');
  const { asked, release } = await holdAnswer(page);
  await variationsButton(page).click();
  await asked;
  await showTab(page, 'daily', '2026-2');
  const before = await boxes(page);
  assert.deepEqual(before.map(([id]) => id), ['tpl_ra-21', 'tpl_ra-22']);
  release();
  await page.waitForFunction(() => !document.getElementById('btnAiTemplates').hasAttribute('aria-busy'));
  await page.unroute(`**${ROUTE}`);
  assert.deepEqual(await boxes(page), before);
  assert.equal(sentTo(page, 'POST /api/templates').length, 0);
  assert.ok(!(await toastTexts(page)).includes('Mode offline: template lokal berhasil dibuat!'));
  assert.deepEqual(Object.keys(await stored(page)).sort(), [...PLAN_IDS].sort(), 'the earlier lines alone');
  await closeClean(page, assert);
});

test('with a key: Gemini\'s sentences fill their boxes as text and are stored; a second click while it answers asks nothing', async () => {
  const page = await openDaily('2026-3');
  await page.click('.top-nav-btn[data-tab="settings"]');
  await page.waitForFunction(() => !document.getElementById('accountsListWrap').textContent.includes('Memuat'));
  await page.fill('#cfgGeminiKey', 'AIzaSy-test-key-0001');
  await page.getByRole('button', { name: 'Simpan Pengaturan' }).click();
  await toastSeen(page, 'Pengaturan disimpan!');
  await showTab(page, 'daily');
  const earlier = await stored(page);

  // A line the user typed into a box that the answer leaves alone is saved with the others.
  const typed = 'Memantau layanan <b>harian</b> "sendiri"';
  await page.fill('#tpl_ra-32', typed);
  const LINES_31 = ['<img src=x onerror="window.__pwned=7">Menyusun kajian', '  Kalimat "dua" \'tiga\' & <b>empat</b>  ', 7];
  const LINES_33 = ['Melayani konsultasi <script>window.__pwned=8</script>'];
  await world.geminiControl({ clearRequests: true, answers: [{ status: 200, json: { id: 'interaction-1', output_text: JSON.stringify({
    'ra-31': LINES_31, 'ra:33': LINES_33, 'ra-32': 'bukan daftar', 'ra-99': ['tanpa kotak'],
  }) } }] });

  const { asked, release } = await holdAnswer(page);
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === ROUTE);
  await variationsButton(page).click();
  await asked;
  await page.waitForFunction(() => document.getElementById('btnAiTemplates').getAttribute('aria-busy') === 'true');
  assert.ok(await page.locator('#btnAiTemplates').isDisabled());
  assert.match(await page.locator('#btnAiTemplates').textContent(), /^Membuat variasi\.\.\./);
  await page.click('#btnAiTemplates', { force: true });
  await page.evaluate(() => { generateAiTemplates(); });
  assert.equal((await world.geminiRequests()).length, 1);
  release();
  const answer = await (await answered).json();
  await page.unroute(`**${ROUTE}`);
  await toastSeen(page, `Template dibuat via ${answer.model}!`, 'ok');
  assert.equal(answer.source, 'gemini');
  assert.equal(sentTo(page, `POST ${ROUTE}`).length, 1, 'one request to the program');
  assert.equal((await world.geminiRequests()).length, 1, 'one request to Gemini');
  assert.equal(await variationsButton(page).textContent(), 'Buat Variasi Kalimat Otomatis');
  assert.ok(await variationsButton(page).isEnabled());

  assert.deepEqual(await boxes(page), [
    ['tpl_ra-31', `${LINES_31[0]}\n${LINES_31[1]}\n7`],
    ['tpl_ra-32', typed],
    ['tpl_ra:33', LINES_33[0]],
  ]);
  assert.equal(await page.locator('#dailyTemplatesBox img, #dailyTemplatesBox script, #dailyTemplatesBox b').count(), 0);
  assert.deepEqual(await stored(page), {
    ...earlier,
    'ra-31': [LINES_31[0], 'Kalimat "dua" \'tiga\' & <b>empat</b>', '7'],
    'ra-32': [typed],
    'ra:33': LINES_33,
  }, 'every box stored, lines trimmed; nothing under a key without a box');
  assert.equal(await page.locator('#savedDraftSummary').textContent(), 'Draft tersimpan: 3 RHK/Renaksi · 5 kalimat variasi');
  await closeClean(page, assert);
});
