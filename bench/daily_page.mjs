// The daily tab's tables in Chromium, side by side with a bare page that sets the same cells with
// one innerHTML string (no escaping, no state, no listeners): the yardstick of what the browser
// itself needs to show them.
//
//   node bench/daily_page.mjs [runs]        (from the project folder; default 15 runs)
//
// Measured, medians over the runs, the two pages interleaved:
// - the preview of a plan of 400 dates x 3 slots (1,200 rows) and of 400 x 24 (9,600 rows, the
//   largest the planner allows), from the plan in hand to the painted table;
// - one sentence edit in the 1,200-row preview (the input event's handler and the layout after
//   it), against the same preview drawn again in full (drawing and layout, no paint);
// - the list of 2,000 activities filtered by one typed character (1,000 rows match), shown 50 a
//   page (the default) and all on one page, from the keystroke to the painted table.
// The page is served from public/ by a small loopback server; its API calls get a signed-out
// answer, so nothing else runs while it is measured.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { createRequire } from 'node:module';
import { CHROMIUM, chromiumArgs } from '../tests/browser/support.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const RUNS = Number(process.argv[2]) || 15;
const PUBLIC = path.resolve('public');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
const BARE = '<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="/style.css"></head><body><main><div class="card" id="wrap"></div></main></body></html>';

function serve() {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/bare.html') { res.writeHead(200, { 'Content-Type': 'text/html' }); res.end(BARE); return; }
    if (url.pathname.startsWith('/api/')) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(url.pathname === '/api/status' ? { ok: true, status: { connected: false }, accounts: [] } : { ok: true }));
      return;
    }
    const file = path.join(PUBLIC, url.pathname === '/' ? 'index.html' : url.pathname);
    if (!file.startsWith(PUBLIC)) { res.writeHead(404); res.end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch (_) { res.writeHead(404); res.end(); }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const DAYS = ['Minggu', 'Senin', 'Selasa', 'Rabu', 'Kamis', 'Jumat', 'Sabtu'];
const PLANS = [
  ['ra-1', 'individu', 'Menyusun kajian kebijakan perencanaan pembangunan daerah', '1', 'Dokumen'],
  ['ra-2', 'individu', 'Memantau ketepatan waktu layanan konsultasi perencanaan', '0', 'persen'],
  ['ra-3', 'organisasi', 'Memberikan konsultasi perencanaan kepada perangkat daerah', '', 'Kali'],
  ['ra-4', 'individu', 'Mengolah data indikator kinerja utama daerah', '1', 'Laporan'],
  ['ra-5', 'individu', 'Menyiapkan bahan rapat koordinasi perencanaan', '0', 'persen'],
];

function dateOf(i) { return new Date(Date.UTC(2026, 0, 1) + i * 86400000); }

function planOf(dates, slots) {
  const rows = [], calendar = [];
  for (let d = 0; d < dates; d++) {
    const day = dateOf(d), date = day.toISOString().slice(0, 10);
    calendar.push({ date, day: DAYS[day.getUTCDay()].slice(0, 3), status: 'planned', note: `${slots} blok` });
    for (let s = 0; s < slots; s++) {
      const c = rows.length, [id, bagian, label, traj, unit] = PLANS[c % PLANS.length];
      const m = 420 + s * 20;
      rows.push({
        temp_id: `plan_${c}`, selected: true, skp_id: 'skp-b', periode_id: '3', date, date_formatted: date, day_name: DAYS[day.getUTCDay()],
        start: `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`, end: `${String(Math.floor((m + 20) / 60)).padStart(2, '0')}:${String((m + 20) % 60).padStart(2, '0')}`,
        minutes: 20, bagian, renaksi_id: bagian === 'organisasi' ? null : id, renaksi_organisasi_id: bagian === 'organisasi' ? id : null, renaksi_label: label,
        is_trajectory: traj || '1', kegiatan: `Melaksanakan ${label.toLowerCase()} sesuai arahan pimpinan dan jadwal kerja ke-${c}`,
        bukti_eviden: 'https://drive.google.com/drive/folders/bukti-dukung-triwulan', realisasi_activity: '1', satuan_activity: unit, satuan_label: unit, is_selesai: '0', is_cuti: '0',
      });
    }
  }
  return { skpId: 'skp-b', periode: '2026-3', slotPreset: 'custom', workingDays: dates, totalMinutesPerDay: slots * 20, existingCount: 0, filledDates: [], renaksis: [], calendar, rows, skipped: [] };
}

function activitiesOf(n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    const [id, bagian] = PLANS[i % PLANS.length];
    const date = dateOf(Math.floor(i / 3)).toISOString().slice(0, 10);
    out.push({
      id: `da-${i}`, skp_id: 'skp-b', periode_id: '3', date, date_formatted: date, start: '07:30:00', end: '10:00:00',
      kegiatan: i % 2 ? `Rapat koordinasi unit perencanaan nomor ${i}` : `Menyusun laporan bulanan bidang nomor ${i}`,
      renaksi_id: bagian === 'organisasi' ? null : id, renaksi_organisasi_id: bagian === 'organisasi' ? id : null,
      realisasi_activity: '1', is_selesai: i % 3 ? '0' : '1', is_cuti: '0', bukti_eviden: 'https://drive.google.com/drive/folders/x',
    });
  }
  return out;
}

const renaksisOf = () => PLANS.map(([id, bagian, deskripsi, traj, unit]) => ({ id, bagian, deskripsi, is_trajectory: traj, satuan_renaksi: unit, rhk_text: 'RHK' }));

// The bare page's builders: the same cells as the tab's, one string, nothing escaped or kept.
function installBare() {
  window.barePlan = (plan) => {
    let html = '<div class="plan-cal">';
    for (const c of plan.calendar) html += `<span class="cal-chip ${c.status}" title="${c.date} — ${c.note}">${c.date.slice(5)} ${c.day}</span>`;
    html += `</div><div class="card-head plan-head"><div><h3>Preview: ${plan.workingDays} Hari Kerja · ${plan.rows.length} Kegiatan</h3></div></div>`
      + '<div class="table-scroll plan-scroll"><table class="data-table plan-table"><thead><tr><th>✓</th><th>Tanggal</th><th>Jam</th><th>Kegiatan</th><th>Realisasi</th></tr></thead><tbody>';
    plan.rows.forEach((r, i) => {
      html += `<tr data-i="${i}"><td><input type="checkbox" class="pl-sel" checked></td><td class="nowrap">${r.date}<div class="small muted">${r.day_name}</div></td><td class="mono nowrap">${r.start}-${r.end}</td>`
        + `<td class="pl-main"><input type="text" class="pl-keg" maxlength="255" value="${r.kegiatan}"><div class="small muted">→ ${r.renaksi_label}</div><div class="pl-link-row"><input type="url" class="pl-link" id="plLink_${i}" value="${r.bukti_eviden}"><button type="button" class="btn btn-sm">Buka</button></div></td>`
        + `<td class="pl-real-cell"><input type="text" class="pl-real" value="${r.realisasi_activity}"> <span class="badge">${r.satuan_label}</span></td></tr>`;
    });
    document.getElementById('wrap').innerHTML = `${html}</tbody></table></div>`;
  };
  window.bareList = (entries, plans) => {
    let html = '<div class="table-scroll ex-scroll"><table class="data-table ex-table"><thead><tr><th><input type="checkbox"></th><th>Tanggal</th><th>Jam</th><th>Kegiatan</th><th>Status</th><th>Aksi</th></tr></thead><tbody>';
    for (const { a, n } of entries) {
      const mapped = a.renaksi_id || a.renaksi_organisasi_id;
      let opts = '';
      for (const p of plans) opts += `<option value="${p.bagian}:${p.id}"${p.id === mapped ? ' selected' : ''}>${p.deskripsi}</option>`;
      html += `<tr data-n="${n}"><td><input type="checkbox" class="ex-sel"></td><td class="nowrap">${a.date}</td><td class="mono nowrap">${a.start.slice(0, 5)}-${a.end.slice(0, 5)}</td>`
        + `<td class="ex-main"><input type="text" id="exKeg_${n}" class="ex-keg" value="${a.kegiatan}"><div class="ex-map"><select id="exMap_${n}"><option value="">-- Pilih Renaksi --</option>${opts}</select><button type="button" class="btn btn-sm">Petakan</button></div></td>`
        + `<td class="ex-status"><label class="check"><input type="checkbox" id="exSel_${n}"> Selesai</label> <label class="check"><input type="checkbox" id="exCut_${n}"> Cuti</label></td>`
        + '<td class="nowrap"><button type="button" class="btn btn-sm btn-primary">Simpan</button> <button type="button" class="btn btn-sm btn-ghost">Hapus</button></td></tr>';
    }
    document.getElementById('wrap').innerHTML = `${html}</tbody></table></div>`;
  };
  window.bareFilter = (list, q, size) => {
    const out = [];
    list.forEach((a, n) => { if (a.kegiatan.toLowerCase().includes(q) || a.date.includes(q)) out.push({ a, n }); });
    return out.slice(0, size);
  };
}

// Resolves once the frame with the new content has been painted.
const PAINTED = 'new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))';

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };
const ms = (v) => `${v.toFixed(v < 10 ? 2 : 1)} ms`;

async function main() {
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: chromiumArgs() });
  try {
    const ctx = await browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await ctx.newPage();
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => typeof renderDailyPlan === 'function' && typeof renderDailyExistingTable === 'function');
    await page.evaluate(() => {
      document.querySelectorAll('.tab-panel, #onboardingScreen').forEach((p) => p.classList.add('hidden'));
      document.getElementById('tab-daily').classList.remove('hidden');
      document.getElementById('dailyExistingCard').classList.add('hidden');
      window.toast = () => {};
    });
    const bare = await ctx.newPage();
    await bare.goto(`${origin}/bare.html`);
    await bare.evaluate(installBare);

    const results = {};
    const record = (name, v) => { (results[name] = results[name] || []).push(v); };

    for (const [dates, slots] of [[400, 3], [400, 24]]) {
      const plan = planOf(dates, slots);
      const rows = plan.rows.length;
      await page.evaluate((p) => { window.benchPlan = p; }, plan);
      await bare.evaluate((p) => { window.benchPlan = p; }, plan);
      for (let i = 0; i < RUNS; i++) {
        await page.bringToFront();
        record(`preview ${rows} page`, await page.evaluate(`(async () => {
          document.getElementById('dailyPlanWrap').innerHTML = ''; await ${PAINTED};
          const plan = structuredClone(window.benchPlan);
          const t0 = performance.now();
          state.dailyPlan = plan; renderDailyPlan(); document.body.offsetHeight; await ${PAINTED};
          return performance.now() - t0; })()`));
        await bare.bringToFront();
        record(`preview ${rows} bare`, await bare.evaluate(`(async () => {
          document.getElementById('wrap').innerHTML = ''; await ${PAINTED};
          const plan = structuredClone(window.benchPlan);
          const t0 = performance.now();
          barePlan(plan); document.body.offsetHeight; await ${PAINTED};
          return performance.now() - t0; })()`));
      }
      if (rows === 1200) {
        await page.bringToFront();
        for (let i = 0; i < RUNS; i++) {
          record('redraw 1200 (no paint)', await page.evaluate(() => {
            const t0 = performance.now(); renderDailyPlan(); document.body.offsetHeight; return performance.now() - t0;
          }));
          record('sentence edit 1200', await page.evaluate((k) => {
            const input = document.querySelectorAll('.plan-table .pl-keg')[600];
            const t0 = performance.now();
            input.value = `Kalimat yang diubah ke-${k}`;
            input.dispatchEvent(new Event('input', { bubbles: true }));
            document.body.offsetHeight;
            const dt = performance.now() - t0;
            if (state.dailyPlan.rows[600].kegiatan !== input.value) throw new Error('the edit did not reach the row');
            return dt;
          }, i));
        }
      }
    }
    await page.evaluate(() => { document.getElementById('dailyPlanWrap').innerHTML = ''; state.dailyPlan = null; });

    const activities = activitiesOf(2000), plans = renaksisOf();
    await page.evaluate(({ list, rs }) => {
      document.getElementById('dailyPlannerCard').classList.add('hidden');
      document.getElementById('dailyExistingCard').classList.remove('hidden');
      state.dailyExisting = list; state.dailyRenaksis = rs; dailyListReady = true;
    }, { list: activities, rs: plans });
    await bare.evaluate(({ list, rs }) => { window.benchList = list; window.benchPlans = rs; }, { list: activities, rs: plans });
    for (const size of [50, 99999]) {
      const label = size === 50 ? 'filter 2000, 50 a page' : 'filter 2000, all shown';
      for (let i = 0; i < RUNS; i++) {
        await page.bringToFront();
        record(`${label} page`, await page.evaluate(`(async () => {
          const search = document.getElementById('exSearch'), sizeSel = document.getElementById('exPageSize');
          sizeSel.value = '${size}'; search.value = '';
          onExistingFilterChange(); await ${PAINTED};
          const t0 = performance.now();
          search.value = 'k'; search.dispatchEvent(new Event('input', { bubbles: true }));
          document.body.offsetHeight; await ${PAINTED};
          if (document.getElementById('existingCountBadge').textContent !== '1000 / 2000 baris') throw new Error('unexpected filter result');
          return performance.now() - t0; })()`));
        await bare.bringToFront();
        record(`${label} bare`, await bare.evaluate(`(async () => {
          bareList(bareFilter(window.benchList, '', ${size}), window.benchPlans); await ${PAINTED};
          const t0 = performance.now();
          bareList(bareFilter(window.benchList, 'k', ${size}), window.benchPlans);
          document.body.offsetHeight; await ${PAINTED};
          return performance.now() - t0; })()`));
      }
    }

    const m = Object.fromEntries(Object.entries(results).map(([k, v]) => [k, median(v)]));
    const version = browser.version();
    console.log(`Chromium ${version}, ${RUNS} runs, medians\n`);
    console.log('| measured | page | bare page | ratio |\n|---|---|---|---|');
    for (const name of ['preview 1200', 'preview 9600', 'filter 2000, 50 a page', 'filter 2000, all shown']) {
      console.log(`| ${name} | ${ms(m[`${name} page`])} | ${ms(m[`${name} bare`])} | ${(m[`${name} page`] / m[`${name} bare`]).toFixed(2)} |`);
    }
    console.log(`\n| one sentence edit in the 1,200-row preview | ${ms(m['sentence edit 1200'])} |\n| the same preview drawn again (no paint) | ${ms(m['redraw 1200 (no paint)'])} |\n| edit / redraw | 1/${Math.round(m['redraw 1200 (no paint)'] / m['sentence edit 1200'])} |`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
