// Shared pieces of the feature views' browser tests: the fake employee with the period names
// e-Kinerja gives its quarters, the hostile texts, opening the signed-in page, and reading what
// a person reads (toasts, texts with their blanks collapsed).

// The quarters under e-Kinerja's own names, the first one assessed with a work result above and
// a behaviour below expectation.
export function realNames(model) {
  const skp = model.skp[0];
  const names = { '2026-1': 'JANUARI-MARET', '2026-2': 'APRIL-JUNI', '2026-3-h': 'JULI-SEPTEMBER', '2026-4': 'OKTOBER-DESEMBER', '2026-final': 'JANUARI-DESEMBER' };
  for (const p of skp.periods) p.nama = names[p.periode];
  const assessed = skp.penilaian.find((e) => e.id_penilaian === 'pn-1');
  assessed.hasil_kerja = 'Di Atas Ekspektasi';
  assessed.perilaku_kerja = 'Di Bawah Ekspektasi';
  return model;
}

// Markup, quotes and right-to-left text in every text the views show, and in one period key.
export const HOSTILE = '<img src=x onerror="window.__pwned=1">"\'&';
export const RTL = 'تقرير الأداء 2026';
export const HOSTILE_KEY = '2026-1"><img src=x onerror="window.__pwned=2">';

export function hostileTexts(model) {
  const skp = model.skp[0];
  const rename = (key) => (key === '2026-1' ? HOSTILE_KEY : key);
  for (const p of skp.periods) {
    p.nama = `${p.nama} ${HOSTILE}`;
    p.periode = rename(p.periode);
    p.id = rename(p.id);
    p.batas_pengisian = p.batas_pengisian && `${p.batas_pengisian}${HOSTILE}`;
  }
  skp.periods[1].nama = RTL;
  for (const e of skp.penilaian) {
    e.periode = rename(e.periode);
    if (e.pegawai_atasan_nama) { e.pegawai_atasan_nama = `${HOSTILE} ${RTL}`; e.pegawai_atasan_jabatan = HOSTILE; }
    if (e.hasil_akhir === 'Baik') e.hasil_akhir = `Baik ${HOSTILE}`;
  }
  skp.periodData[HOSTILE_KEY] = skp.periodData['2026-1'];
  delete skp.periodData['2026-1'];
  skp.info.pegawai_jabatan = `Guru ${HOSTILE}`;
  skp.info.status = `Disetujui ${HOSTILE}`;
  skp.status = `Disetujui ${HOSTILE}`;
  model.profil.nama = `${HOSTILE} Siti`;
  model.profilSingkat.nama = `${HOSTILE} Siti`;
  for (const o of model.periodeOpsi['skp-2026']) {
    if (o && typeof o === 'object') { o.nama = `${o.nama} ${HOSTILE}`; o.periode_awal = HOSTILE; }
  }
  model.periodeOpsi['skp-2026'].push({ id: '11', nama: RTL, jenis_periode: 'final' });
  model.pmm['skp-2026'].tipe_periodik = HOSTILE;
  return model;
}

export const collapse = (t) => String(t || '').replace(/\s+/g, ' ').trim();
// What a person reads, blanks collapsed: an element's texts, those of separate elements apart
// (a label and its figure, a name and its badge), without the style sheet's capitals.
export const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => {
  const parts = [];
  const walk = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) parts.push(n.nodeValue);
  return parts.join(' ').replace(/\s+/g, ' ').trim();
}));
// One element's text as it runs (inline parts joined as they stand).
export const text = async (page, selector) => collapse(await page.locator(selector).first().textContent());
export const toastSeen = (page, message, kind = null) => page.waitForFunction(([t, k]) =>
  [...document.querySelectorAll('#toastWrap .toast')].some((el) => el.querySelector('.msg').textContent === t && (!k || el.classList.contains(k) || (k === 'info' && el.className === 'toast'))), [message, kind]);

// The page at rest after a step: no request of its own under way (the loading bar's count, which
// drops just before the caller draws the answer) and every animation that ends has ended (a
// dialog popping in, a toast). Instead of a pause that hopes the page is done.
export async function settled(page) {
  await page.waitForFunction(() => loading.count === 0);
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect && a.effect.getComputedTiming().endTime !== Infinity)
    .map((a) => a.finished.catch(() => {}))));
}

// The page signed in to the world's fake employee, its first SKP loaded; the clock at `at` when
// given (timers then run only when the test runs them).
export async function openSignedIn(chrome, world, { at = null, viewport = null, before = null } = {}) {
  const page = await chrome.newPage(viewport ? { viewport } : {});
  if (at) await page.clock.install({ time: at });
  if (before) await before(page);
  await page.goto(`${world.url}/`);
  await page.waitForFunction(() => state.connected && state.skpId !== '' && state.periods.length > 0, null, { timeout: 20000 });
  return page;
}

// ---- The action-plan, evidence and daily tabs (fixture tests/fakes/fixtures/harian.json)

// Texts of that fixture the journeys read back, and the page's message for a request that
// outlived its time-out.
export const RA_31 = 'Menyusun kajian <img src=x onerror="window.__pwned=5"> "triwulan" \'tiga\'';
export const SLOW_MSG = 'Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda tetap aman — coba ulang sebentar lagi.';

// Waits until the start has loaded the SKP and its periods (nothing of the start is on its way
// any more, so no late answer resets what a test types).
export async function waitForStart(page) {
  await page.waitForFunction(() => state.connected && state.skpId !== '' && state.periods.length > 0, null, { timeout: 20000 });
}

// A page of the world in full mode on `tab` for the period `periode`, once the tab has loaded.
export async function openTab(chrome, world, tab, periode) {
  const page = await openSignedIn(chrome, world);
  await page.click('#btnModeToggle');
  await showTab(page, tab, periode);
  return page;
}

const LOADED = {
  renaksi: () => !document.getElementById('renaksiWrap').textContent.includes('Memuat'),
  eviden: () => !document.getElementById('evidenWrap').textContent.includes('Memuat'),
  daily: () => !document.getElementById('dailyExistingWrap').textContent.includes('Memuat')
    && !document.getElementById('holidaysListWrap').textContent.includes('Memuat'),
};

// Shows the tab, then switches the period (when given), and waits for the tab's content. In this
// order the period change reloads the tab itself: on the home tab it would reload the summary,
// whose late answer sets the daily tab's dates again after the test has typed its own.
export async function showTab(page, tab, periode) {
  await page.click(`.pro-nav-btn[data-tab="${tab}"]`);
  if (periode) {
    await page.waitForSelector(`#globalPeriode option[value="${periode}"]`, { state: 'attached' });
    await page.selectOption('#globalPeriode', periode);
  }
  await page.waitForFunction(LOADED[tab]);
}

export const toastTexts = (page) => page.$$eval('#toastWrap .toast:not(.is-leaving) .msg', (els) => els.map((e) => e.textContent));

// Takes the toasts off the page, so that the next wait sees only what comes after.
export async function clearToasts(page) {
  await page.evaluate(() => document.getElementById('toastWrap').replaceChildren());
}

// The requests the fake e-Kinerja received for a method and a path (its decoded segments joined
// by "/", as "api/daily_activity/dh-1") matching `pathRe`, with their JSON bodies.
export async function ekCalls(world, method, pathRe) {
  return (await world.ekRequests())
    .filter((r) => r.method === method && pathRe.test(r.segments.join('/')))
    .map((r) => ({ path: r.segments.join('/'), query: r.query, body: r.body ? JSON.parse(r.body) : null }));
}

export async function clearEkRequests(world) {
  await fetch(`${world.ekOrigin}/__fake/requests`, { method: 'DELETE' });
}

// Resolves with the JSON body of the next request of the page to a local route.
export function nextRequestBody(page, method, pathname) {
  return page.waitForRequest((r) => r.method() === method && new URL(r.url()).pathname === pathname).then((r) => r.postDataJSON());
}

// Records what the page sends to the local routes from now on, as {what: "POST /api/...", body}
// in page.sent; sentTo lists those of one method and path.
export function recordSent(page) {
  page.sent = [];
  page.on('request', (r) => {
    if (!r.url().includes('/api/')) return;
    let body = null;
    try { body = r.postDataJSON(); } catch (_) { body = null; }
    page.sent.push({ what: `${r.method()} ${new URL(r.url()).pathname}`, body });
  });
}
export const sentTo = (page, what) => page.sent.filter((s) => s.what === what);

// A marker on an element that a re-render would drop: true while the same element stands.
export async function markElement(page, selector) {
  await page.$eval(selector, (el) => { el.dataset.testMark = 'kept'; });
  return async () => page.$eval(selector, (el) => el.dataset.testMark === 'kept').catch(() => false);
}

// The end of a journey: no markup of the fixture ran as script, the page raised nothing.
export async function closeClean(page, assert) {
  assert.ok(await page.evaluate(() => window.__pwned === undefined), 'markup ran as script');
  assert.deepEqual(page.errors, []);
  await page.context().close();
}
