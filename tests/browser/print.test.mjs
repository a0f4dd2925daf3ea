// The print and export controls as a person uses them, on the program signed in to the fake
// employee: the signature place and date, the print previews opening the server's sandboxed
// delivery in a new page, the assessment PDF arriving with its bytes, and the CSV downloads
// equal to the server's bytes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes } from './support.mjs';
import { startWorld } from './world.mjs';
import { realNames, openSignedIn, text, toastSeen } from './views.mjs';

let world, chrome;
before(async () => { world = await startWorld({ model: realNames }); chrome = await launchBrowser(); });
after(async () => { await chrome?.close(); await world?.stop(); });

const AT = new Date('2026-05-04T01:00:00Z');
const PRINT_ROUTES = ['/api/print/skp-html', '/api/print/evaluasi-html', '/api/print/penilaian-pdf'];

// The wizard's print step of the first quarter; the request bodies of the print routes in `sent`.
async function printStep({ before: prepare } = {}) {
  const page = await openSignedIn(chrome, world, {
    at: AT,
    before: async (p) => {
      // The bytes of the PDF as the page reads them into its object URL.
      await p.addInitScript(() => {
        const make = URL.createObjectURL.bind(URL);
        window.madeBlobs = [];
        URL.createObjectURL = (blob) => { window.madeBlobs.push(blob); return make(blob); };
      });
      if (prepare) await prepare(p);
    },
  });
  const sent = [];
  page.on('request', (r) => { const u = new URL(r.url()); if (PRINT_ROUTES.includes(u.pathname)) sent.push({ path: u.pathname, body: r.postDataJSON() }); });
  await page.click('.top-nav-btn[data-tab="wizard"]');
  await page.locator('#periodPillStripWizard .period-pill', { hasText: 'Q1' }).click();
  await page.locator('#wizPrintDate').waitFor();
  return { page, sent };
}

const blobBase64 = (page) => page.evaluate(async () => {
  const bytes = new Uint8Array(await window.madeBlobs[window.madeBlobs.length - 1].arrayBuffer());
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
});

test('no place typed and none stored: nothing is sent, the warning says where to set it', async () => {
  world.sql("UPDATE accounts SET default_lokasi = ''");
  const { page, sent } = await printStep();
  let popups = 0;
  page.on('popup', () => { popups += 1; });
  for (const button of ['Cetak Evaluasi JANUARI-MARET', 'Unduh PDF Resmi', 'Cetak SKP Tahunan']) {
    await page.evaluate(() => { document.getElementById('toastWrap').innerHTML = ''; });
    await page.getByRole('button', { name: button }).click();
    await toastSeen(page, 'Isi Kota / Lokasi Tanda Tangan dulu (atau atur permanen di Pengaturan → Bukti Dukung & Lokasi Cetak).', 'warn');
  }
  // A field of blanks is no place either.
  await page.fill('#wizPrintCity', '   ');
  await page.getByRole('button', { name: 'Cetak SKP Tahunan' }).click();
  await page.waitForFunction(() => document.querySelectorAll('#toastWrap .toast.warn').length === 2);
  assert.deepEqual(sent, []);
  assert.equal(popups, 0);
  await page.context().close();
});

test('print previews open the sandboxed delivery; an empty page closes its window again', async () => {
  world.sql("UPDATE accounts SET default_lokasi = ''");
  const { page, sent } = await printStep();
  await page.fill('#wizPrintCity', '  Bandung  ');

  let popup = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'Cetak SKP Tahunan' }).click();
  let win = await popup;
  await toastSeen(page, 'Pratinjau cetak SKP Tahunan dibuka!', 'ok');
  await win.waitForURL(/\/api\/print\/preview\?id=/);
  await win.waitForLoadState();
  assert.match(await win.locator('body').innerText(), /SASARAN KINERJA PEGAWAI/);
  // The service's page runs in an origin of its own, not the page's, and has no opener.
  assert.equal(await win.evaluate(() => window.origin), 'null');
  assert.equal(await win.evaluate(() => window.opener), null);
  assert.deepEqual(sent.pop(), { path: '/api/print/skp-html', body: { skpId: 'skp-2026', tanggal_pegawai: '2026-03-31', lokasi: 'Bandung' } });
  await win.close();

  await page.fill('#wizPrintDate', '2026-04-03');
  popup = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'Cetak Evaluasi JANUARI-MARET' }).click();
  win = await popup;
  await win.waitForURL(/\/api\/print\/preview\?id=/);
  assert.match(await win.locator('body').innerText(), /Evaluasi Triwulan I/);
  assert.deepEqual(sent.pop(), { path: '/api/print/evaluasi-html', body: { skpId: 'skp-2026', periode: '2026-1', tanggal_pegawai: '2026-04-03', tanggal_atasan: '2026-04-03', lokasi_pegawai: 'Bandung', lokasi_atasan: 'Bandung' } });
  await toastSeen(page, 'Pratinjau cetak Evaluasi dibuka!', 'ok');
  await win.close();

  // The fourth quarter has no evaluation page on e-Kinerja.
  popup = page.waitForEvent('popup');
  await page.evaluate(() => printEvaluasiHtml('2026-4'));
  win = await popup;
  await toastSeen(page, 'Respons HTML Evaluasi kosong dari BKN (pastikan penilaian/data sudah tersedia).', 'err');
  if (!win.isClosed()) await win.waitForEvent('close');
  assert.ok(win.isClosed());
  await page.context().close();
});

test('the assessment PDF arrives with its bytes; failures say why', async () => {
  world.sql("UPDATE accounts SET default_lokasi = 'Sukabumi'");
  const { page, sent } = await printStep();
  // The stored place stands in for a field of blanks.
  await page.fill('#wizPrintCity', '  ');
  const popup = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'Unduh PDF Resmi' }).click();
  await toastSeen(page, 'Membuat PDF resmi di antrean server BKN (tunggu 3–15 detik)...', 'info');
  await toastSeen(page, 'PDF Penilaian BKN siap dicetak!', 'ok');
  const win = await popup;
  assert.match(win.url(), /^blob:/);
  // The fixture's PDF of the first quarter, binary bytes included.
  assert.equal(await blobBase64(page), 'JVBERi0xLjQKJeLjz9MKMSAwIG9iago8PCAvVHlwZSAvQ2F0YWxvZyA+PgplbmRvYmoKc3RyZWFtCgABAv/+gA0KH4sgYmluYXJ5CmVuZHN0cmVhbQp0cmFpbGVyCjw8IC9Sb290IDEgMCBSID4+CiUlRU9GCg==');
  assert.deepEqual(sent.pop(), { path: '/api/print/penilaian-pdf', body: { skpId: 'skp-2026', periode: '2026-1', tanggal_pegawai: '2026-03-31', lokasi: 'Sukabumi' } });

  // A web page instead of the file: the server's message.
  await page.evaluate(() => downloadPenilaianPdf('2026-2'));
  await toastSeen(page, 'File unduhan rusak.', 'err');
  // A failure that is no JSON: its status.
  await stubRoutes(page, { 'POST /api/print/penilaian-pdf': () => ({ status: 500, text: '<html>kacau</html>', contentType: 'text/html' }) });
  await page.evaluate(() => downloadPenilaianPdf('2026-1'));
  await toastSeen(page, 'HTTP 500', 'err');
  await page.context().close();
});

test('year-end mode: the year-end PDF goes for the year-end period whatever quarter is chosen', async () => {
  world.sql("UPDATE accounts SET default_lokasi = 'Sukabumi'");
  const { page, sent } = await printStep();
  await page.click('#wizBtnFinal');
  assert.equal(await page.evaluate(() => state.periode), '2026-1');
  await page.getByRole('button', { name: /Cetak & Simpan Arsip Tahunan/ }).click();
  let request = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/print/penilaian-pdf');
  await page.getByRole('button', { name: 'Unduh PDF Akhir' }).click();
  assert.equal((await request).postDataJSON().periode, '2026-final');
  // Without a period given, the year-end mode's documents are the year-end period's too.
  request = page.waitForRequest((r) => new URL(r.url()).pathname === '/api/print/penilaian-pdf');
  await page.evaluate(() => { downloadPenilaianPdf(); });
  assert.equal((await request).postDataJSON().periode, '2026-final');
  assert.equal(sent.length, 2);
  await page.context().close();
});

test('CSV downloads are the server\'s bytes', async () => {
  world.sql("UPDATE accounts SET default_lokasi = ''");
  const { page } = await printStep();
  const rows = [
    { name: 'SKP recap from the print step', run: () => page.getByRole('button', { name: 'Unduh Excel/CSV' }).click(), url: '/api/export/skp-csv?skpId=skp-2026&periode=2026-1' },
    { name: 'daily activities', run: () => page.evaluate(() => { state.periode = '2026-3-h'; exportDailyCsv(); }), url: '/api/export/daily-csv?skpId=skp-2026&periode=2026-3-h' },
  ];
  for (const r of rows) {
    // The new window of an attachment closes at once; its download is caught as it opens.
    const download = new Promise((resolve) => {
      page.once('download', resolve);
      page.context().once('page', (p) => p.once('download', resolve));
    });
    await r.run();
    const file = await download;
    assert.equal(file.url(), `${world.url}${r.url}`, r.name);
    const stream = await file.createReadStream();
    const chunks = [];
    for await (const c of stream) chunks.push(c);
    const got = Buffer.concat(chunks);
    const want = Buffer.from(await (await fetch(`${world.url}${r.url}`)).arrayBuffer());
    assert.ok(want.length > 20, `${r.name}: a real file`);
    assert.ok(got.equals(want), `${r.name}: the same bytes`);
  }
  await page.context().close();
});
