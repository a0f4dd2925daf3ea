// Shared pieces of the browser tests: the program's test entry point on a fresh data folder,
// Debian's Chromium driven by playwright-core (never a downloaded browser), and stubs of local
// routes for the cases a test sets up itself. Every process started here is ended by its pid.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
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

// A TCP port on 127.0.0.1 that nothing listens on right now.
export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A bounded wait on something outside the page (a process, a route's count, a launched
// browser): looks every 50 ms until fn gives a true value (which it returns), fails the test
// after `tries` looks.
export async function eventually(fn, what, tries = 200) {
  let last;
  for (let i = 0; i < tries; i++) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) { last = e; }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}
function alive(pid) {
  try { process.kill(pid, 0); return true; } catch (e) { return e.code === 'EPERM'; }
}

// Ends a process that is not our child (a browser the launch route started detached) by its
// pid: SIGTERM, then SIGKILL after a grace period; waits until it is gone.
async function endByPid(pid) {
  if (!alive(pid)) return;
  try { process.kill(pid, 'SIGTERM'); } catch (_) { return; }
  for (let i = 0; i < 100 && alive(pid); i++) await sleep(50);
  if (alive(pid)) { try { process.kill(pid, 'SIGKILL'); } catch (_) { /* gone */ } }
  for (let i = 0; i < 100 && alive(pid); i++) await sleep(50);
}

export async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
}

// A program of the build that prints "PORT <n>" once it listens (test_server, the fakes).
async function startListening(name, args, env = {}) {
  const child = spawn(path.join(BIN_DIR, name), args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  let stderr = '';
  child.stderr.on('data', (c) => { stderr += c.toString(); });
  try {
    const m = await waitForLine(child, /PORT (\d+)/, name);
    return { child, port: Number(m[1]) };
  } catch (e) {
    await stopChild(child);
    throw new Error(`${e.message}\n${stderr}`);
  }
}

// The program's real start-up and server on a fresh data folder (test_server). The first
// account's DevTools port is a free one (never 9223, where another test's or the user's browser
// may listen), and the launch route starts Debian's Chromium headless through the test entry
// point's wrapper, which records every started browser's pid: stop() ends them by it.
export async function startServer(extraArgs = []) {
  const dir = mkdtempSync(path.join(tmpdir(), 'sembrani-browser-'));
  const cdpPort = await freePort();
  const pidFile = path.join(dir, 'browser-pids');
  let started;
  try {
    started = await startListening('test_server', [
      '--data-dir', path.join(dir, 'data'), '--cdp-port', String(cdpPort),
      '--headless-browser', CHROMIUM, '--browser-pids', pidFile, ...extraArgs,
    ], { HOME: dir });
  } catch (e) {
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  const browserPids = () => (existsSync(pidFile) ? readFileSync(pidFile, 'utf8').split('\n').filter(Boolean).map(Number) : []);
  return {
    port: started.port,
    url: `http://127.0.0.1:${started.port}`,
    cdpPort,
    browserPids,
    async stop() {
      for (const pid of browserPids()) await endByPid(pid);
      await stopChild(started.child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'fakes', 'fixtures');

// The sign-in realm: the fake single sign-on, the fake e-Kinerja (its page signed out, sending
// a signed-out page to the sign-on form, and the stateful model of one employee behind its API)
// and the program pointed at both. control() changes the fake e-Kinerja while it runs.
export async function startRealm({ model = 'pegawai.json', state = 'signed-out' } = {}) {
  const sso = await startListening('fake_sso', []);
  let ek;
  try {
    const signIn = `http://localhost:${sso.port}/auth/realms/public-siasn/protocol/openid-connect/auth`;
    ek = await startListening('fake_ekinerja', ['--state', state, '--sign-in-url', signIn, '--model', path.join(FIXTURES, model)]);
    const ekOrigin = `http://127.0.0.1:${ek.port}`;
    const server = await startServer(['--ekinerja-origin', ekOrigin, '--ekinerja-domain', '127.0.0.1',
      '--sso-origin', `http://localhost:${sso.port}`, '--sso-host', 'localhost']);
    return {
      server,
      ekOrigin,
      ssoOrigin: `http://localhost:${sso.port}`,
      async control(body) {
        const res = await fetch(`${ekOrigin}/__fake/control`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
        if (!res.ok) throw new Error(`fake control ${res.status}: ${await res.text()}`);
        return res.json();
      },
      async keycloakState() { return (await fetch(`${ekOrigin}/__fake/keycloak/state`)).json(); },
      async stop() {
        await server.stop();
        await stopChild(ek.child);
        await stopChild(sso.child);
      },
    };
  } catch (e) {
    if (ek) await stopChild(ek.child);
    await stopChild(sso.child);
    throw e;
  }
}

// The switches of every headless Chromium of the tests: nothing reaches out on its own.
export function chromiumArgs(extra = []) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

export async function launchBrowser() {
  const dir = mkdtempSync(path.join(tmpdir(), 'sembrani-chromium-'));
  const args = chromiumArgs();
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

// The login poll skips a tick while its previous request is outstanding, which lasts until the
// page has read the answer's body: a test that drives the poll's clock must wait for that read,
// not only for the answer. Call before the page loads; pollTick then runs one tick and gives the
// connect's answer once the page has it. The page's other connects (through api, which reads the
// body as text for its bounded parse) are counted apart, in __connectTextsRead.
export async function watchConnect(page) {
  await page.addInitScript(() => {
    for (const [method, counter] of [['json', '__connectAnswersRead'], ['text', '__connectTextsRead']]) {
      const read = Response.prototype[method];
      window[counter] = 0;
      Response.prototype[method] = async function () {
        try { return await read.call(this); } finally { if (new URL(this.url).pathname === '/api/connect') window[counter] += 1; }
      };
    }
  });
}

// Counts the local requests the page starts, by "METHOD /path", at the moment it calls fetch.
// With the page's clock driven by the test (page.clock), what its timers did is then known as
// soon as runFor returns, without waiting for a request to arrive anywhere: "no further tick" is
// a count that stayed, not a pause that hopes. Call before the page loads.
export async function countStartedRequests(page) {
  await page.addInitScript(() => {
    const send = window.fetch.bind(window);
    window.__startedRequests = {};
    window.fetch = (input, init) => {
      const request = input instanceof Request ? input : null;
      const url = new URL(request ? request.url : String(input), location.href);
      const method = String((init && init.method) || (request && request.method) || 'GET').toUpperCase();
      const key = `${method} ${url.pathname}`;
      window.__startedRequests[key] = (window.__startedRequests[key] || 0) + 1;
      return send(input, init);
    };
  });
}
export const startedRequests = (page, key) => page.evaluate((k) => window.__startedRequests[k] || 0, key);

// Stops the page's clock (installed before the page loaded, flowing until now) a moment from
// now and runs it on by ms: every timer due in that span fires, and nothing else moves.
export async function runPausedFor(page, ms) {
  for (let tries = 0; ; tries++) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + 100);
      break;
    } catch (e) {
      // The flowing clock passed that moment before the call arrived: a moment further on.
      if (tries >= 20 || !/to the past/.test(e.message)) throw e;
    }
  }
  await page.clock.runFor(ms);
}

export async function pollTick(page) {
  const before = await page.evaluate(() => window.__connectAnswersRead);
  const answered = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/connect' && r.request().method() === 'POST');
  await page.clock.runFor(2500);
  const body = await (await answered).json();
  await page.waitForFunction((n) => window.__connectAnswersRead > n, before);
  await page.evaluate(() => null);
  return body;
}
