// The home view's render of a large SKP's summary in Chromium, beside a bare page that sets the
// same cells with one innerHTML string, interleaved in one run.
//
//   node bench/home_render.mjs [build dir, default build-test] [runs, default 200]
//
// The summary is the summary benchmark's large SKP (12 work results, 24 periods, 300 plans a
// period), as GET /api/summary answers it (bench_summary_bench writes it). The home view runs in
// the program's own page (test_server, signed out: nothing but the render is called), choosing
// one of two periods in turn; the bare page gets, in turn, the home panel's markup as the view
// left it for each, in one assignment. Both times include the style and layout the change
// causes (a read of the document's height), not the painting.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const buildDir = path.resolve(process.argv[2] || 'build-test');
const runs = Math.max(10, Number(process.argv[3]) || 200);
const dir = mkdtempSync(path.join(tmpdir(), 'sembrani-home-bench-'));
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

const summaryFile = path.join(dir, 'summary.json');
execFileSync(path.join(buildDir, 'bench', 'bench_summary_bench'), ['1', '24', '300', summaryFile], { stdio: 'ignore' });
const summary = JSON.parse(readFileSync(summaryFile, 'utf8'));

const server = spawn(path.join(buildDir, 'tests', 'test_server'), ['--data-dir', path.join(dir, 'data')], { stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, HOME: dir } });
const port = await new Promise((resolve, reject) => {
  let buf = '';
  server.stdout.on('data', (c) => { buf += c; const m = /PORT (\d+)/.exec(buf); if (m) resolve(Number(m[1])); });
  server.once('exit', (code) => reject(new Error(`test_server ended with ${code}`)));
});
const url = `http://127.0.0.1:${port}`;
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });

try {
  const ctx = await browser.newContext({ viewport: { width: 1366, height: 900 } });
  const home = await ctx.newPage();
  await home.goto(`${url}/`);
  await home.waitForFunction(() => document.getElementById('connStatus').textContent === 'Belum Masuk');
  // The page as a summary load leaves it, on the home tab.
  const keys = await home.evaluate((s) => {
    state.connected = true;
    state.skpId = 'skp-besar';
    state.periods = s.periods;
    state.skpMeta = s.skpMeta;
    state.profil = s.profil;
    switchTab('beranda');
    syncOnboardingVisibility();
    populatePeriodeSelects();
    const nonFinal = s.periods.filter((p) => p.jenis_periode !== 'final');
    return [nonFinal[0].periode, nonFinal[nonFinal.length - 1].periode];
  }, summary);
  const markup = [];
  for (const key of keys) markup.push(await home.evaluate((k) => { state.periode = k; renderBeranda(); return document.getElementById('tab-beranda').innerHTML; }, key));

  // The bare page: the same origin and style sheet, one empty panel, nothing else.
  const bare = await ctx.newPage();
  await bare.route(`${url}/bare.html`, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><html lang="id" data-theme="light"><head><link rel="stylesheet" href="/style.css"></head><body><main><section class="tab-panel" id="bare"></section></main></body></html>' }));
  await bare.goto(`${url}/bare.html`);
  await bare.waitForFunction(() => [...document.styleSheets].some((s) => s.href && s.href.endsWith('/style.css')));

  const homeTimes = [], bareTimes = [];
  for (let i = 0; i < runs + 10; i += 1) {
    const t1 = await home.evaluate((k) => {
      const t0 = performance.now();
      state.periode = k;
      renderBeranda();
      void document.documentElement.offsetHeight;
      return performance.now() - t0;
    }, keys[i % 2]);
    const t2 = await bare.evaluate((html) => {
      const t0 = performance.now();
      document.getElementById('bare').innerHTML = html;
      void document.documentElement.offsetHeight;
      return performance.now() - t0;
    }, markup[i % 2]);
    if (i >= 10) { homeTimes.push(t1); bareTimes.push(t2); } // the first ten warm the engines up
  }
  const h = median(homeTimes), b = median(bareTimes);
  const pills = await home.evaluate(() => document.querySelectorAll('#periodPillStripHome .period-pill').length);
  console.log(`periods ${summary.periods.length} (${pills} pills, ${pills} quarter cards), markup ${markup[0].length} characters`);
  console.log(`home view render  median ${h.toFixed(2)} ms   (${runs} runs, interleaved)`);
  console.log(`bare innerHTML    median ${b.toFixed(2)} ms`);
  console.log(`ratio             ${(h / b).toFixed(2)} (goal: at most 2)`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await new Promise((r) => server.once('exit', r));
  rmSync(dir, { recursive: true, force: true });
}
