// The window's own engine: the frame and the home view in WebKitGTK, which the Chromium tests do
// not cover. Debian's WebKitWebDriver starts the MiniBrowser of libwebkit2gtk-4.1 under an Xvfb
// of its own and is spoken to over W3C WebDriver from node's fetch, against the program signed
// in to the fake employee. Skipped only where the driver is not installed (scripts/setup
// installs it); everything started here is ended by its pid.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { freePort, stopChild } from './support.mjs';
import { startWorld } from './world.mjs';
import { realNames } from './views.mjs';

const DRIVER = '/usr/bin/WebKitWebDriver';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const XVFB = '/usr/bin/Xvfb';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const haveDriver = existsSync(DRIVER);

let world, xvfb, driver, base, session;

// Polls until fn gives a value that is not undefined, failing after the limit.
async function until(fn, what, limitMs = 30000) {
  const end = Date.now() + limitMs;
  for (;;) {
    let value;
    try { value = await fn(); } catch (_) { value = undefined; }
    if (value !== undefined) return value;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function wd(method, path, body) {
  const res = await fetch(`${base}${path}`, { method, headers: { 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json.value)}`);
  return json.value;
}
const run = (script, ...args) => wd('POST', `/session/${session}/execute/sync`, { script, args });

before(async () => {
  if (!haveDriver) return;
  assert.ok(existsSync(MINIBROWSER), `${MINIBROWSER} is missing (libwebkit2gtk-4.1)`);
  assert.ok(existsSync(XVFB), `${XVFB} is missing`);
  world = await startWorld({ model: realNames });
  xvfb = spawn(XVFB, ['-displayfd', '1', '-screen', '0', '1366x900x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    xvfb.stdout.once('data', (d) => resolve(String(d).trim()));
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = spawn(DRIVER, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, DISPLAY: `:${display}`, TZ: 'America/Los_Angeles' } });
  await until(async () => ((await (await fetch(`${base}/status`)).json()).value.ready ? true : undefined), 'the driver');
  const created = await wd('POST', '/session', { capabilities: { alwaysMatch: {
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation', '--javascript-can-open-windows-automatically=true'] },
  } } });
  session = created.sessionId;
});

after(async () => {
  if (session) await wd('DELETE', `/session/${session}`).catch(() => {});
  if (driver) await stopChild(driver);
  if (xvfb) await stopChild(xvfb);
  await world?.stop();
});

const collapse = (t) => String(t).replace(/\s+/g, ' ').trim();

test('WebKitGTK: the page loads, the signed-in home view shows the fixture\'s figures, no script error', { skip: !haveDriver && 'webkit2gtk-driver is not installed' }, async () => {
  await wd('POST', `/session/${session}/url`, { url: `${world.url}/` });
  await until(async () => ((await run('return !!(typeof state === "object" && state.connected && state.periods.length > 0 && document.querySelectorAll("#homeKpiStrip .kpi").length === 4);')) ? true : undefined), 'the home view');
  // Every script of the page ran to its end (the last one starts the page).
  assert.deepEqual(await run('return ["api", "loadOverview", "renderBeranda", "printSkpHtml", "renderGeminiStatusUi", "runFullAudit"].filter((n) => typeof window[n] !== "function");'), []);
  // Errors from here on are kept: the page's own handler shows rejections as error toasts.
  await run('window.__errors = []; window.addEventListener("error", (e) => window.__errors.push(String(e.message)));');

  assert.equal(collapse(await run('return document.getElementById("heroGreeting").textContent;')), 'Halo, Siti.');
  const pills = await run('return [...document.querySelectorAll("#periodPillStripHome .period-pill")].map((e) => e.textContent);');
  assert.deepEqual(pills.map(collapse), ['Q1 · Jan–MarBaik', 'Q2 · Apr–JunKosong', 'Q3 · Jul–SepMenunggu', 'Q4 · Okt–DesKosong', 'Final · SetahunMenunggu']);
  const cell = (i) => run(`return [...document.querySelectorAll("#homeKpiStrip .kpi")[${i}].children].map((c) => c.textContent);`);
  assert.deepEqual((await cell(0)).map(collapse), ['Periode Dipilih', 'Q2 · Apr–Jun', 'Tanpa kegiatan harian']);
  assert.deepEqual((await cell(3)).map(collapse), ['Data Terisi', '0 Target', '0 bukti dukung · 0/3 realisasi']);

  // A person's click on the first quarter's pill.
  const pill = await wd('POST', `/session/${session}/element`, { using: 'css selector', value: '#periodPillStripHome .period-pill' });
  await wd('POST', `/session/${session}/element/${pill[ELEMENT]}/click`, {});
  await until(async () => ((await run('return state.periode;')) === '2026-1' ? true : undefined), 'the chosen period');
  assert.deepEqual((await cell(1)).map(collapse), ['Status Penilaian', 'Baik', 'Dinilai 15 April 2026']);
  assert.equal(collapse(await run('return document.getElementById("homeRatingLockBadge").textContent;')), 'Sudah Dinilai Atasan (Terkunci)');
  assert.equal(await run('return document.querySelectorAll("#homeRatingLayout .quad-cell.is-here").length;'), 1);

  // The wizard through the masthead's button.
  const nav = await wd('POST', `/session/${session}/element`, { using: 'css selector', value: '.top-nav-btn[data-tab="wizard"]' });
  await wd('POST', `/session/${session}/element/${nav[ELEMENT]}/click`, {});
  await until(async () => ((await run('return !document.getElementById("tab-wizard").classList.contains("hidden") && !!document.querySelector(".wiz-step.is-open");')) ? true : undefined), 'the wizard');
  assert.equal(collapse(await run('return document.querySelector(".wiz-step.is-open .wiz-step-title").textContent;')), 'Cetak & Unduh Dokumen Resmi');

  assert.deepEqual(await run('return window.__errors;'), []);
  assert.deepEqual(await run('return [...document.querySelectorAll("#toastWrap .toast.err .msg")].map((e) => e.textContent);'), []);
});
