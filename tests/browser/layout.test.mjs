// The frame as a new user meets it, by geometry and by keyboard: at the phone width, the
// window's minimum, and two desktop widths, no element is wider than the window and every
// masthead control stays inside it, in every view; the account popover scrolls on its own; the
// outage banner hides nothing clickable; dialogs keep the focus and give it back; the focus ring
// stands out on both themes; a signed-out start logs no failed request; the sign-in wait shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, stubRoutes, freePort } from './support.mjs';
import { startWorld, insertBatch } from './world.mjs';
import { realNames, openSignedIn, text, toastSeen, settled } from './views.mjs';

let world, chrome;
const LONG = `Laporan${'Kegiatan'.repeat(14)}`;
before(async () => {
  world = await startWorld({ model: realNames });
  chrome = await launchBrowser();
  await fetch(`${world.url}/api/settings`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ driveLinks: [{ label: LONG.slice(0, 60), url: `https://drive.google.com/drive/folders/${'x'.repeat(180)}` }] }) });
  for (let i = 2; i <= 5; i += 1) {
    await fetch(`${world.url}/api/accounts`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ label: i === 5 ? LONG.slice(0, 60) : `Akun ${i}`, nip: `19900101202012100${i}` }) });
  }
  insertBatch(world, { id: 'b-long', label: `Kirim 60 Kegiatan Harian ${LONG}`, ids: ['da-1', 'da-2'] });
});
after(async () => { await chrome?.close(); await world?.stop(); });

// Elements that stick out of the window sideways (skipping what is not rendered), and how far
// the page itself scrolls sideways.
function overflow() {
  const w = document.documentElement.clientWidth;
  const out = [];
  for (const el of document.querySelectorAll('body *')) {
    if (!el.getClientRects().length) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    if (r.right > w + 1 || r.left < -1) out.push(`${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}.${el.className} [${Math.round(r.left)}, ${Math.round(r.right)}]`);
  }
  return { sideways: document.documentElement.scrollWidth - w, out: out.slice(0, 5) };
}
// The words of an element in the order a reader meets them on screen (line by line, left to
// right), beside their order in the text: the two differ when parts of one label stand in
// columns of their own.
function wordOrder(selector) {
  const el = document.querySelector(selector);
  const words = [];
  const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) {
    for (const m of n.nodeValue.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(n, m.index);
      range.setEnd(n, m.index + m[0].length);
      const r = range.getClientRects()[0];
      words.push({ word: m[0], top: Math.round(r.top), left: r.left });
    }
  }
  const text = words.map((w) => w.word);
  const screen = [...words].sort((a, b) => (Math.abs(a.top - b.top) > 4 ? a.top - b.top : a.left - b.left)).map((w) => w.word);
  return { text, screen };
}
// Every rendered control of the masthead, and whether it lies inside the window.
function mastheadOutside() {
  const w = document.documentElement.clientWidth;
  return [...document.querySelectorAll('#masthead button, #masthead a')].filter((el) => el.getClientRects().length).filter((el) => {
    const r = el.getBoundingClientRect();
    return r.left < 0 || r.right > w + 0.5 || r.top < 0;
  }).map((el) => el.textContent.trim() || el.id);
}

const VIEWS = [
  ['home', async () => {}],
  ['wizard, print step', (p) => p.evaluate(() => { switchTab('wizard'); state.periode = '2026-1'; state.openWizardStep = 5; renderWizard(); })],
  ['year-end recap', (p) => p.evaluate(() => { setWizardMode('final'); state.openWizardStep = 4; renderWizard(); })],
  ['overview', (p) => p.evaluate(() => { applyProMode(true); switchTab('overview'); })],
  ['settings with a long link', (p) => p.evaluate(() => switchTab('settings'))],
  ['send history', (p) => p.evaluate(() => switchTab('backup'))],
  ['add-period dialog', (p) => p.evaluate(() => { switchTab('beranda'); return openAddPeriodeModal(); })],
  ['account popover', async (p) => { await p.evaluate(() => closeAddPeriodeModal()); await p.click('#btnConnPill'); await p.locator('#sessionPopoverBody .session-row').nth(4).waitFor(); }],
  ['outage banner', (p) => p.evaluate(() => { closeSessionPopover(); applyProMode(true); showDownBanner(503, 'Server e-Kinerja BKN sedang lambat atau gangguan sementara.'); })],
];

// Columns of the home view's grids per width: the frame's breakpoints (the key figures and the
// quarter strip in two columns up to 960 px and one up to 480 px, the task cards and the rating
// card in one up to 960 px), and above them the five periods of the fixture side by side.
const HOME_COLUMNS = {
  390: { homeKpiStrip: 1, homeQStrip: 1, homeActions: 1, rating: 1 },
  960: { homeKpiStrip: 2, homeQStrip: 2, homeActions: 1, rating: 1 },
  1100: { homeKpiStrip: 4, homeQStrip: 5, homeActions: 2, rating: 1 },
  1366: { homeKpiStrip: 4, homeQStrip: 5, homeActions: 4, rating: 3 },
};
const homeColumns = () => {
  // Tracks that hold something (an auto-fit grid lists its empty tracks as 0px).
  const cols = (el) => getComputedStyle(el).gridTemplateColumns.split(' ').filter((t) => parseFloat(t) > 0).length;
  const out = {};
  for (const id of ['homeKpiStrip', 'homeQStrip', 'homeActions']) out[id] = cols(document.getElementById(id));
  out.rating = cols(document.querySelector('#homeRatingLayout .rating-layout'));
  return out;
};

for (const width of [390, 960, 1100, 1366]) {
  test(`at ${width} px nothing sticks out and the masthead fits, in every view`, async () => {
    const page = await openSignedIn(chrome, world, { viewport: { width, height: width === 960 ? 640 : 820 } });
    for (const [name, open] of VIEWS) {
      await open(page);
      await settled(page);
      const o = await page.evaluate(overflow);
      assert.deepEqual(o, { sideways: 0, out: [] }, `${width}: ${name}`);
      assert.deepEqual(await page.evaluate(mastheadOutside), [], `${width}: ${name}: masthead`);
      if (name === 'home') assert.deepEqual(await page.evaluate(homeColumns), HOME_COLUMNS[width], `${width}: columns of the home view`);
      if (name === 'wizard, print step') {
        // The print button's label is one line of words, the period's name after its verb.
        const { text, screen } = await page.evaluate(wordOrder, '.print-actions .btn-primary');
        assert.deepEqual(screen, text, `${width}: the print button reads in order`);
      }
      if (name === 'account popover') {
        // Inside the window with its own scroll: the last account's buttons can be reached.
        const pop = await page.locator('#sessionPopover').boundingBox();
        assert.ok(pop.x >= 0 && pop.x + pop.width <= width && pop.y + pop.height <= (width === 960 ? 640 : 820), `${width}: popover inside the window`);
        const last = page.locator('#sessionPopoverBody .session-row').nth(4).getByRole('button', { name: 'Login Chrome' });
        await last.scrollIntoViewIfNeeded();
        assert.ok(await last.evaluate((b) => { const r = b.getBoundingClientRect(); return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === b; }), `${width}: the last row's button is reachable`);
      }
      if (name === 'outage banner') {
        // The full-mode menu under it stays clickable.
        const blocked = await page.$$eval('.pro-nav-btn', (els) => els.filter((b) => { const r = b.getBoundingClientRect(); const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2); return !b.contains(hit); }).map((b) => b.textContent));
        assert.deepEqual(blocked, [], `${width}: menu under the outage banner`);
        await page.locator('.pro-nav-btn', { hasText: 'Cadangan & Undo' }).click();
        assert.equal(await page.evaluate(() => state.activeTab), 'backup');
        // The history's undo button is on screen; at desktop widths its time stands on one line.
        const undo = page.getByRole('button', { name: 'Undo Hapus Semua' });
        await undo.waitFor(); // the history is read when its tab opens
        const box = await undo.boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= width, `${width}: undo button inside the window`);
        if (width >= 960) {
          const lines = await page.$eval('#batchesWrap td.mono', (td) => { const r = document.createRange(); r.selectNodeContents(td); return r.getClientRects().length; });
          assert.equal(lines, 1, `${width}: the time on one line`);
        }
        await page.evaluate(() => hideDownBanner());
      }
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}

test('from the phone to a wide desktop, every 5 px, the masthead fits and nothing scrolls sideways', async () => {
  // Between the table's widths too: the masthead's own breakpoints and the system's fonts decide
  // where its row wraps, and no width in between may push a control off the screen.
  const page = await openSignedIn(chrome, world, { viewport: { width: 1366, height: 820 } });
  const bad = [];
  for (const pro of [false, true]) {
    await page.evaluate((p) => applyProMode(p), pro);
    for (let width = 360; width <= 1440; width += 5) {
      await page.setViewportSize({ width, height: 820 });
      const outside = await page.evaluate(mastheadOutside);
      // Inside the masthead's own row too, not only the window: past the row's edge a control
      // stands out of line with the page, and one step narrower it is off the screen.
      const outOfRow = await page.evaluate(() => [...document.querySelectorAll('.masthead-row > *')].filter((el) => el.getClientRects().length).filter((el) => {
        const row = el.parentElement.getBoundingClientRect(), r = el.getBoundingClientRect();
        return r.left < row.left - 0.5 || r.right > row.right + 0.5;
      }).map((el) => el.className));
      const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      // The account, SKP and period bar stands in line with the cards under it (at the window's
      // minimum it once ran from edge to edge, above wider ones it stood out by 20 px a side).
      const unaligned = await page.evaluate(() => {
        const bar = document.getElementById('contextBar').getBoundingClientRect();
        const card = [...document.querySelectorAll('main .card')].find((c) => c.getClientRects().length).getBoundingClientRect();
        return Math.abs(bar.left - card.left) > 0.5 || Math.abs(bar.right - card.right) > 0.5 ? [`context bar ${bar.left}-${bar.right}, cards ${card.left}-${card.right}`] : [];
      });
      if (outside.length || outOfRow.length || unaligned.length || sideways > 0) bad.push(`${pro ? 'full' : 'simple'} ${width}: ${[...outside, ...outOfRow, ...unaligned].join(', ')} +${sideways}px`);
    }
  }
  assert.deepEqual(bad, []);
  await page.context().close();
});

test('dialogs keep the focus inside and give it back; Escape on the popover leaves it on the pill', async () => {
  const page = await openSignedIn(chrome, world);
  const inside = (id) => page.evaluate((i) => document.getElementById(i).contains(document.activeElement), id);
  const opener = page.locator('#missingPeriodsBanner').getByRole('button', { name: '+ Tambah Periode' });
  const named = await page.evaluate(() => !document.getElementById('missingPeriodsBanner').classList.contains('hidden'));
  const start = named ? opener : page.locator('#tab-overview').getByRole('button', { name: '+ Tambah Periode' });
  if (!named) await page.evaluate(() => { applyProMode(true); switchTab('overview'); });
  await start.focus();
  await page.keyboard.press('Enter');
  await page.locator('#addPeriodeList .opsi-row').first().waitFor();
  for (let i = 0; i < 12; i += 1) {
    await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
    assert.ok(await inside('addPeriodeModal'), `Tab ${i} stays in the dialog`);
  }
  // A yes/no question over the dialog takes the keys until it is answered.
  await page.locator('#addPeriodeList').getByRole('button', { name: '+ Tambah' }).first().focus();
  await page.keyboard.press('Enter');
  await page.locator('#confirmModal').waitFor({ state: 'visible' });
  for (let i = 0; i < 4; i += 1) {
    await page.keyboard.press('Tab');
    assert.ok(await inside('confirmModal'), `Tab ${i} stays in the question`);
  }
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#confirmModal').isHidden());
  assert.ok(await page.locator('#addPeriodeModal').isVisible(), 'Escape answered the question only');
  assert.ok(await inside('addPeriodeModal'), 'the focus is back on the dialog\'s button');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#addPeriodeModal').isHidden());
  assert.ok(await start.evaluate((b) => b === document.activeElement), 'back on the button that opened it');

  await page.click('#btnConnPill');
  await page.locator('#sessionPopoverBody .session-row').first().waitFor();
  await page.locator('#sessionPopoverBody').getByRole('button', { name: 'Login Chrome' }).first().focus();
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#sessionPopover').isHidden());
  assert.equal(await page.evaluate(() => document.activeElement.id), 'btnConnPill');

  // The calendar too, opened from the print step.
  const reloaded = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/summary');
  await page.evaluate(() => { state.openWizardStep = 5; switchTab('wizard'); });
  await reloaded;
  await page.getByRole('button', { name: 'Kalender' }).waitFor();
  const calendar = page.getByRole('button', { name: 'Kalender' });
  await calendar.focus();
  await page.keyboard.press('Enter');
  await page.locator('#datePickerModal').waitFor({ state: 'visible' });
  for (let i = 0; i < 40; i += 1) await page.keyboard.press('Tab');
  assert.ok(await inside('datePickerModal'));
  await page.keyboard.press('Escape');
  assert.ok(await calendar.evaluate((b) => b === document.activeElement));
  await page.context().close();
});

test('the keyboard focus ring stands out against the page on both themes', async () => {
  const luminance = ([r, g, b]) => {
    const c = [r, g, b].map((v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((m, n) => n - m); return (x + 0.05) / (y + 0.05); };
  for (const theme of ['light', 'dark']) {
    const page = await openSignedIn(chrome, world, { before: (p) => p.addInitScript((t) => localStorage.setItem('sb_theme', t), theme) });
    await page.locator('#btnModeToggle').focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    const got = await page.evaluate(() => {
      const el = document.activeElement;
      const css = getComputedStyle(el);
      const rgb = (t) => t.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
      return { id: el.id, style: css.outlineStyle, width: parseFloat(css.outlineWidth), ring: rgb(css.outlineColor), page: rgb(getComputedStyle(document.body).backgroundColor) };
    });
    assert.equal(got.id, 'btnModeToggle');
    assert.equal(got.style, 'solid', theme);
    assert.ok(got.width >= 2, theme);
    assert.ok(contrast(got.ring, got.page) >= 3, `${theme}: ${contrast(got.ring, got.page).toFixed(2)}`);
    await page.context().close();
  }
});

test('signed out: the start logs no failed request, and the sign-in wait shows while the window is open', async () => {
  const signedOut = await startWorld({ signedIn: false });
  try {
    signedOut.sql(`UPDATE accounts SET cdp_port = ${await freePort()}`);
    const page = await chrome.newPage();
    const consoleErrors = [];
    page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
    await page.clock.install({ time: new Date('2026-05-04T01:00:00Z') });
    await stubRoutes(page, { 'POST /api/launch-browser': () => ({ json: { ok: true, account: { id: 'acc_default' } } }) });
    await page.goto(`${signedOut.url}/`);
    await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
    await page.locator('#onbErrorBox').waitFor({ state: 'visible' });
    assert.deepEqual(consoleErrors, [], 'the quiet start-up connect is an answer, not a failure');

    const launch = page.locator('#btnOnbLaunch');
    await launch.click();
    await toastSeen(page, 'Jendela login resmi BKN dibuka! Silakan masuk NIP, password, & OTP — app akan otomatis tersambung begitu selesai.', 'ok');
    assert.equal(await launch.textContent(), 'Menunggu Login di Chrome...');
    assert.ok(await launch.isDisabled(), 'no second window while the first is open');
    assert.ok(await page.locator('#onbWaitBox').isVisible());
    assert.ok(await page.locator('#onbErrorBox').isHidden(), 'the reason from before the window opened is gone');
    assert.ok(await page.locator('#btnSettingsLaunch').isDisabled());
    await page.clock.runFor(2600);
    await page.waitForFunction(() => document.getElementById('onbWaitDetail').textContent.startsWith('Status terakhir: '));
    await page.getByRole('button', { name: 'Berhenti Menunggu' }).click();
    assert.equal(await launch.textContent(), 'Buka Chrome Login');
    assert.ok(await launch.isEnabled());
    assert.ok(await page.locator('#onbWaitBox').isHidden());
    assert.ok(await page.locator('#onbErrorBox').isVisible());
    assert.deepEqual(consoleErrors, []);
    await page.context().close();
  } finally { await signedOut.stop(); }
});

test('a pasted token that is a usable JWT connects through the cache and the pill says so', async () => {
  const signedOut = await startWorld({ signedIn: false, scenario: { acceptSsoTokens: true } });
  try {
    signedOut.sql(`UPDATE accounts SET cdp_port = ${await freePort()}`);
    const page = await chrome.newPage();
    await page.goto(`${signedOut.url}/`);
    await page.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
    await page.evaluate(() => { applyProMode(true); switchTab('settings'); });
    const { realmToken } = await import('./world.mjs');
    const token = realmToken('Bearer', Math.floor(Date.now() / 1000) + 3600);
    await page.fill('#manualTokenInput', token);
    await page.getByRole('button', { name: 'Pakai Token' }).click();
    await toastSeen(page, 'Token manual aktif!', 'ok');
    assert.equal(await text(page, '#connStatus'), 'Token Aktif');
    assert.equal(await page.inputValue('#manualTokenInput'), '', 'the token does not stay on screen');
    // The fake takes the realm's tokens: the SKP list comes through the direct road.
    await page.waitForFunction(() => state.skps.length > 0 && state.periods.length > 0, null, { timeout: 20000 });
    const status = await (await fetch(`${signedOut.url}/api/status`)).json();
    assert.equal(status.status.mode, 'token');
    assert.ok(!JSON.stringify(status).includes(token.split('.')[2]));
    await page.context().close();
  } finally { await signedOut.stop(); }
});
