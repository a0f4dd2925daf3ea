// Shared pieces of the browser tests: the program's test entry point on a fresh data folder,
// Debian's Chromium driven by playwright-core (never a downloaded browser), and stubs of local
// routes for the cases a test sets up itself. Every process started here is ended by its pid.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

export const BIN_DIR = process.env.SEMBRANI_TEST_BIN_DIR || path.resolve('build/tests');
export const CHROMIUM = process.env.SEMBRANI_CHROMIUM || '/usr/bin/chromium';
// Any zone but Jakarta's: the page must show Jakarta days whatever the computer's zone is.
export const TIME_ZONE = 'America/Los_Angeles';

function waitForLine(child, pattern, what, limitMs = 20000) {
  return new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no "${pattern}" within ${limitMs} ms`)), limitMs);
    const onData = (chunk) => {
      buffer += chunk.toString();
      const m = pattern.exec(buffer);
      if (m) { clearTimeout(timer); child.stdout.off('data', onData); resolve(m); }
    };
    child.stdout.on('data', onData);
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`${what} ended with ${code} before "${pattern}"`)); });
  });
}

// The program's real start-up and server on a fresh data folder (test_server).
export async function startServer(extraArgs = []) {
  const dir = mkdtempSync(path.join(tmpdir(), 'sembrani-browser-'));
  const child = spawn(path.join(BIN_DIR, 'test_server'), ['--data-dir', path.join(dir, 'data'), ...extraArgs], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, HOME: dir },
  });
  const m = await waitForLine(child, /PORT (\d+)/, 'test_server');
  const port = Number(m[1]);
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const dir = mkdtempSync(path.join(tmpdir(), 'sembrani-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args, env: { ...process.env, HOME: dir } });
  return {
    browser,
    async newPage(options = {}) {
      const context = await browser.newContext({ timezoneId: TIME_ZONE, locale: 'id-ID', viewport: { width: 1280, height: 820 }, ...options });
      const page = await context.newPage();
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(String(e)));
      return page;
    },
    async close() {
      await browser.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Stubs of local routes: handlers by "METHOD /path" (query ignored) that answer {status, body}
// (an object is sent as JSON) and count their hits. Routes without a stub reach the server.
export async function stubRoutes(page, handlers) {
  const hits = {};
  await page.route('**/api/**', async (route) => {
    const req = route.request();
    const url = new URL(req.url());
    const key = `${req.method()} ${url.pathname}`;
    const handler = handlers[key];
    if (!handler) return route.continue();
    hits[key] = (hits[key] || 0) + 1;
    let body = null;
    try { body = req.postDataJSON(); } catch (_) { body = req.postData(); }
    const answer = await handler({ body, url, hit: hits[key] });
    if (answer === 'abort') return route.abort('failed');
    if (answer === 'hang') return; // never answered: the page's own time-out decides
    const { status = 200, json, text, contentType } = answer;
    return route.fulfill({
      status,
      contentType: json !== undefined ? 'application/json' : contentType || 'text/plain',
      body: json !== undefined ? JSON.stringify(json) : text || '',
    });
  });
  return hits;
}

export const signedOutStatus = { connected: false, mode: 'cdp', origin: 'http://127.0.0.1:1', tokenInfo: null, lastError: 'Halaman e-Kinerja terbuka, tapi Anda belum masuk akun BKN.', hasBrowserBinary: true, dedicatedPort: 9223 };
export function signedInStatus(expIso, extra = {}) {
  return { connected: true, mode: 'cdp', origin: 'http://127.0.0.1:1', tokenInfo: { authenticated: true, exp: Math.floor(Date.parse(expIso) / 1000), expIso, username: '199001012020121001' }, lastError: null, hasBrowserBinary: true, dedicatedPort: 9223, ...extra };
}
export const account = { id: 'acc_1', label: 'Akun Utama', nip: null, nama: null, cdpPort: 9223, bgRefreshEnabled: false };
