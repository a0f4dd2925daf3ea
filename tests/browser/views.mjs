// What the tests of the action-plan, evidence and daily tabs share: opening a tab of a period as a
// person does (full mode, the period select, the tab's button), reading and awaiting toasts, and
// the requests the fake e-Kinerja received.

// Texts of tests/fakes/fixtures/harian.json the journeys read back, and the page's message for a
// request that outlived its time-out.
export const RA_31 = 'Menyusun kajian <img src=x onerror="window.__pwned=5"> "triwulan" \'tiga\'';
export const SLOW_MSG = 'Server e-Kinerja BKN sedang lambat atau gangguan sementara. Data Anda tetap aman — coba ulang sebentar lagi.';

// Waits until the start has loaded the SKP and its periods (nothing of the start is on its way
// any more, so no late answer resets what a test types).
export async function waitForStart(page) {
  await page.waitForFunction(() => document.getElementById('connStatus').textContent.startsWith('Terhubung'));
  await page.waitForSelector('#globalPeriode option[value]:not([value=""])', { state: 'attached' });
}

// A page of the world on `tab` for the period `periode`, once the tab has loaded.
export async function openTab(chrome, world, tab, periode, options = {}) {
  const page = await chrome.newPage(options);
  await page.goto(`${world.url}/`);
  await waitForStart(page);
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

// Waits for a toast with exactly this text (and kind, when given: "ok", "err", "warn").
export async function waitToast(page, text, kind) {
  await page.waitForFunction(([t, k]) => [...document.querySelectorAll('#toastWrap .toast')].some((el) => el.querySelector('.msg').textContent === t && (!k || el.classList.contains(k))), [text, kind]);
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
