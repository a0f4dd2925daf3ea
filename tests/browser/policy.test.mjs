// What the page's policy holds against, on the program signed in to a fake employee whose texts
// carry markup, quotes and right-to-left script (and one period key that does): the served
// Content-Security-Policy runs no inline script; no element of the page, nor of any markup the
// views draw, carries an inline handler; hostile texts show as text; and every function the
// frame or a button calls by name exists.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser } from './support.mjs';
import { startWorld, insertBatch } from './world.mjs';
import { hostileTexts, HOSTILE, HOSTILE_KEY, RTL, openSignedIn, texts, settled } from './views.mjs';

// Names the frame calls that belong to views not built on this branch yet; each is skipped here
// until its view lands, and then must leave this list (the test says so). Every view is on the
// page now.
const NOT_YET_BUILT = new Set();

let world, chrome;
before(async () => {
  world = await startWorld({ model: hostileTexts });
  chrome = await launchBrowser();
  // An account's bank and send history with hostile texts too.
  await fetch(`${world.url}/api/settings`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ driveLinks: [{ label: HOSTILE, url: `https://drive.example/x"><img src=x onerror="window.__pwned=3">` }, { label: RTL, url: 'https://drive.example/rtl' }] }) });
  insertBatch(world, { id: 'b-1', label: `Kirim ${HOSTILE}`, ids: ['da-1'] });
});
after(async () => { await chrome?.close(); await world?.stop(); });

// Walks every element of the document: attributes that are inline handlers, javascript: links,
// images the hostile texts would have made, and the names in data-action.
function collect() {
  const out = { handlers: [], scriptLinks: [], images: 0, actions: [] };
  for (const el of document.querySelectorAll('*')) {
    for (const a of el.attributes) {
      if (/^on/i.test(a.name)) out.handlers.push(`${el.tagName}#${el.id} ${a.name}`);
      if ((a.name === 'href' || a.name === 'src') && /^\s*javascript:/i.test(a.value)) out.scriptLinks.push(`${el.tagName} ${a.value}`);
    }
    if (el.dataset && el.dataset.action) out.actions.push(el.dataset.action);
  }
  out.images = document.querySelectorAll('img[src="x"]').length;
  return out;
}

// Every view in every state a person can bring it to, the DOM walked after each.
async function walkAllViews(page) {
  const seen = { handlers: new Set(), scriptLinks: new Set(), images: 0, actions: new Set() };
  const take = async () => {
    const got = await page.evaluate(collect);
    got.handlers.forEach((h) => seen.handlers.add(h));
    got.scriptLinks.forEach((h) => seen.scriptLinks.add(h));
    got.actions.forEach((a) => seen.actions.add(a));
    seen.images += got.images;
  };
  await take();
  // Home and wizard for every period, both modes, every step open in turn.
  const keys = await page.evaluate(() => state.periods.map((p) => String(p.periode)));
  for (const mode of ['triwulan', 'final']) {
    for (const key of keys) {
      for (let step = 1; step <= 5; step += 1) {
        await page.evaluate(([k, m, n]) => {
          state.periode = k;
          state.wizardMode = m;
          state.openWizardStep = n;
          renderBeranda();
          renderWizard();
          renderOverview();
        }, [key, mode, step]);
        await take();
      }
    }
  }
  for (const tab of ['beranda', 'wizard', 'overview', 'settings', 'backup', 'guide']) {
    await page.evaluate((t) => switchTab(t), tab);
    await settled(page);
    await take();
  }
  await page.evaluate(() => openAddPeriodeModal());
  await take();
  await page.evaluate(() => closeAddPeriodeModal());
  await page.evaluate(() => toggleSessionPopover());
  await page.waitForFunction(() => !document.getElementById('sessionPopoverBody').textContent.startsWith('Memeriksa'));
  await take();
  await page.evaluate(() => { closeSessionPopover(); runFullAudit(); });
  await page.waitForFunction(() => document.getElementById('auditSummary').textContent.startsWith('Skor'));
  await take();
  await page.evaluate(() => { closeAuditModal(); openCmdPalette(); });
  await take();
  await page.evaluate(() => closeCmdPalette());
  return seen;
}

test('the served policy runs scripts from the page\'s own files only, and an inline handler does not run', async () => {
  for (const target of ['/', '/index.html']) {
    const csp = (await fetch(`${world.url}${target}`)).headers.get('content-security-policy');
    const directives = Object.fromEntries(csp.split(';').map((d) => d.trim()).filter(Boolean).map((d) => { const [k, ...v] = d.split(/\s+/); return [k, v]; }));
    assert.deepEqual(directives['script-src'], ["'self'"], target);
    assert.ok(!/unsafe-inline/.test(directives['default-src'].join(' ')), target);
  }
  const page = await openSignedIn(chrome, world);
  // The policy's refusal is reported by its own event; a handler that ran would have run within
  // the click.
  const outcome = await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('securitypolicyviolation', (e) => resolve({ ran: window.__inlineRan === 1, violation: e.violatedDirective }), { once: true });
    document.body.insertAdjacentHTML('beforeend', '<button type="button" id="probeInline" onclick="window.__inlineRan = 1">x</button>');
    document.getElementById('probeInline').click();
    if (window.__inlineRan === 1) resolve({ ran: true, violation: null });
  }));
  assert.deepEqual(outcome, { ran: false, violation: 'script-src-attr' });
  await page.context().close();
});

test('no element carries an inline handler and hostile texts stay text, in every view', async () => {
  const page = await openSignedIn(chrome, world);
  const seen = await walkAllViews(page);
  assert.deepEqual([...seen.handlers], [], 'inline handlers');
  assert.deepEqual([...seen.scriptLinks], [], 'javascript: links');
  assert.equal(seen.images, 0, 'no image made of a text');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  // What a person reads is the text as e-Kinerja sent it.
  await page.evaluate(() => { switchTab('beranda'); });
  await page.locator('#periodPillStripHome .period-pill').first().click();
  assert.equal(await page.evaluate(() => state.periode), HOSTILE_KEY);
  assert.ok((await texts(page, '#homeRatingHeading'))[0].includes(HOSTILE));
  assert.ok((await texts(page, '#heroEyebrowText'))[0].startsWith(`Guru ${HOSTILE}`));
  assert.ok((await texts(page, '#homeRatingLayout .kv-cell'))[2].includes(HOSTILE));
  await page.evaluate(() => openAddPeriodeModal());
  await page.locator('#addPeriodeList .opsi-row').first().waitFor();
  assert.ok((await texts(page, '#addPeriodeList .opsi-row strong'))[0].endsWith(HOSTILE));
  // The hostile link of the bank is a link to the drive host, its quotes and brackets escaped.
  await page.evaluate(() => { closeAddPeriodeModal(); switchTab('settings'); });
  const uji = await page.locator('#driveLinksBankWrap .bank-row').first().getByRole('link', { name: 'Uji' }).getAttribute('href');
  assert.equal(new URL(uji).host, 'drive.example');
  assert.ok(!uji.includes('"') && !uji.includes('<'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('right-to-left texts keep what stands beside them in its place', async () => {
  await fetch(`${world.url}/api/accounts`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ label: RTL, nip: '199001012020129999' }) });
  const page = await openSignedIn(chrome, world);
  // The popover row of an account named in Arabic script: the end of its NIP after the name.
  await page.click('#btnConnPill');
  const row = page.locator('#sessionPopoverBody .session-row', { hasText: RTL });
  await row.waitFor();
  const [name, nip] = await Promise.all([row.locator('strong').boundingBox(), row.locator('.muted', { hasText: '…9999' }).boundingBox()]);
  assert.ok(name.x + name.width <= nip.x + 0.5, `the NIP stays after the name (${name.x}+${name.width} / ${nip.x})`);
  // A quarter named so in the year-end recap: its counts after its name.
  await page.evaluate(() => { state.wizardMode = 'final'; state.openWizardStep = 2; renderWizard(); });
  const badge = page.locator('.wiz-step.is-open .badge-wrap .badge', { hasText: RTL });
  const box = await badge.evaluate((el) => {
    const bdi = el.querySelector('bdi').getBoundingClientRect();
    const rest = el.querySelector('bdi').nextSibling;
    const range = document.createRange();
    range.setStart(rest, 0);
    range.setEnd(rest, rest.length);
    return { nameRight: bdi.right, restLeft: range.getBoundingClientRect().left };
  });
  assert.ok(box.nameRight <= box.restLeft + 0.5, 'the counts follow the name');
  await page.context().close();
});

test('every function the frame and the buttons call by name exists', async () => {
  const page = await openSignedIn(chrome, world);
  const seen = await walkAllViews(page);
  const names = new Set(seen.actions);
  const scripts = await page.$$eval('script[src]', (els) => els.map((e) => e.getAttribute('src')));
  for (const src of [...scripts, '/']) {
    const source = await (await fetch(`${world.url}${src}`)).text();
    const patterns = [/callIfDefined\(\s*'([A-Za-z]\w*)'/g, /typeof window\.([A-Za-z]\w*)/g, /window\[\s*'([A-Za-z]\w*)'\s*\]/g,
      /data-action="([A-Za-z]\w*)"/g, /actionBtn\([^,]+,\s*'([A-Za-z]\w*)'/g];
    for (const re of patterns) for (const m of source.matchAll(re)) names.add(m[1]);
  }
  // Refreshes named in a table and run through callIfDefined.
  for (const n of await page.evaluate(() => Object.values(DRIVE_BANK_PICKERS).map((v) => v[2]).filter(Boolean))) names.add(n);
  assert.ok(names.size > 60, `found only ${names.size} names`);
  const undefinedNames = await page.evaluate((list) => list.filter((n) => typeof window[n] !== 'function'), [...names]);
  const missing = undefinedNames.filter((n) => !NOT_YET_BUILT.has(n));
  assert.deepEqual(missing, [], 'called by name but defined nowhere');
  const nowBuilt = [...NOT_YET_BUILT].filter((n) => !undefinedNames.includes(n) && names.has(n));
  assert.deepEqual(nowBuilt, [], 'defined now: take them out of NOT_YET_BUILT');
  await page.context().close();
});
