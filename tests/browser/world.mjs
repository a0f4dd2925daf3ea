// A small world for the screens' browser tests: the fakes' programs (fake e-Kinerja, fake single
// sign-on, fake configuration server), the program's test entry point pointed at them, and a
// signed-in e-Kinerja tab in a Chromium of its own whose DevTools port the active account uses.
// Every process started here is ended by its pid.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createHmac } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { BIN_DIR, CHROMIUM, chromiumArgs, freePort, stopChild } from './support.mjs';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

function startProgram(name, args, { keepStdin = false, lines = [/PORT (\d+)/] } = {}) {
  const child = spawn(path.join(BIN_DIR, name), args, { stdio: [keepStdin ? 'pipe' : 'ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error(`${name}: no PORT line`)), 20000);
    child.stdout.on('data', (chunk) => {
      buffer += chunk.toString();
      const found = lines.map((re) => re.exec(buffer));
      if (found.every(Boolean)) { clearTimeout(timer); resolve({ child, found }); }
    });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`${name} ended with ${code}`)); });
  });
}

// A JWT of the fake realm (HS256 under its fixed test key), as the fakes mint them.
export function realmToken(typ, expSeconds, user = '199001012020121001') {
  const b64 = (v) => Buffer.from(typeof v === 'string' ? v : JSON.stringify(v)).toString('base64url');
  const now = Math.floor(Date.now() / 1000);
  const head = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({ exp: expSeconds, iat: now, typ, preferred_username: user, iss: 'fake', azp: 'si-kinerja', sub: user, jti: `${typ}-${now}-${Math.random()}` })}`;
  return `${head}.${createHmac('sha256', 'sembrani-fake-realm-signing-key').update(head).digest('base64url')}`;
}

// options: scenario (the fake e-Kinerja's scenario object), ssoArgs, config ({config, reply} for
// fake_config, or null for none), signedIn (open the signed-in tab, default true), fixture (the
// employee fixture of tests/fakes/fixtures, default pegawai.json), model (a function from the
// parsed fixture to the model the fake serves), gemini (true, or {args}: start fake_gemini and
// point the program's Gemini origin at it; world.geminiControl takes its scenario object,
// world.geminiRequests lists what it was asked).
export async function startWorld(options = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'sembrani-world-'));
  const procs = [];
  let browser = null;
  const world = {
    dir,
    dbPath: path.join(dir, 'data', 'sembrani.db'),
    sql(statement) { return execFileSync('sqlite3', ['-cmd', '.timeout 5000', this.dbPath, statement]).toString().trim(); },
    async stop() {
      if (browser) await browser.close().catch(() => {});
      for (const child of procs.reverse()) await stopChild(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
  try {
    const sso = await startProgram('fake_sso', ['--host', 'localhost', ...(options.ssoArgs || [])]);
    procs.push(sso.child);
    world.ssoPort = Number(sso.found[0][1]);
    const scenarioFile = path.join(dir, 'scenario.json');
    writeFileSync(scenarioFile, JSON.stringify(options.scenario || {}));
    // The employee model of the fixture, on a copy: the fake writes its store back. A test may
    // change its copy (options.model: the parsed fixture in, the model out).
    const modelFile = path.join(dir, 'model.json');
    const fixture = path.resolve('tests/fakes/fixtures', options.fixture || 'pegawai.json');
    if (options.model) writeFileSync(modelFile, JSON.stringify(options.model(JSON.parse(readFileSync(fixture, 'utf8')))));
    else copyFileSync(fixture, modelFile);
    const ek = await startProgram('fake_ekinerja', ['--scenario', scenarioFile, '--model', modelFile]);
    procs.push(ek.child);
    world.ekPort = Number(ek.found[0][1]);
    world.ekOrigin = `http://127.0.0.1:${world.ekPort}`;
    const args = ['--data-dir', path.join(dir, 'data'), '--ekinerja-origin', world.ekOrigin, '--ekinerja-domain', '127.0.0.1',
      '--sso-origin', `http://localhost:${world.ssoPort}`, '--sso-host', 'localhost'];
    if (options.config) {
      const cfgArgs = [];
      if (options.config.config) cfgArgs.push('--config', JSON.stringify(options.config.config));
      if (options.config.reply) cfgArgs.push('--reply', options.config.reply);
      const cfg = await startProgram('fake_config', cfgArgs, { keepStdin: true, lines: [/PORT (\d+)/, /KEY (\S+)/] });
      procs.push(cfg.child);
      args.push('--config-server', `http://127.0.0.1:${cfg.found[0][1]}`, '--config-key', cfg.found[1][1]);
    }
    if (options.gemini) {
      const gemini = await startProgram('fake_gemini', options.gemini.args || []);
      procs.push(gemini.child);
      world.geminiOrigin = `http://127.0.0.1:${Number(gemini.found[0][1])}`;
      args.push('--gemini-origin', world.geminiOrigin);
      world.geminiControl = async (body) => {
        const r = await fetch(`${world.geminiOrigin}/__fake/control`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
        if (!r.ok) throw new Error(`fake gemini control: ${r.status} ${await r.text()}`);
        return r.json();
      };
      world.geminiRequests = async () => (await fetch(`${world.geminiOrigin}/__fake/requests`)).json();
    }
    const server = await startProgram('test_server', args);
    procs.push(server.child);
    world.url = `http://127.0.0.1:${Number(server.found[0][1])}`;
    world.control = async (body) => {
      const r = await fetch(`${world.ekOrigin}/__fake/control`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      if (!r.ok) throw new Error(`fake control: ${r.status} ${await r.text()}`);
      return r.json();
    };
    world.ekRequests = async () => (await fetch(`${world.ekOrigin}/__fake/requests`)).json();
    if (options.signedIn !== false) {
      // The e-Kinerja tab lives in a browser of its own, listening on the account's DevTools port.
      const port = await freePort();
      browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: chromiumArgs([`--remote-debugging-port=${port}`]), env: { ...process.env, HOME: dir } });
      const tab = await (await browser.newContext()).newPage();
      await tab.goto(`${world.ekOrigin}/skp`);
      world.tab = tab;
      // A read of the fake's store through its API with the signed-in tab's own token: the data
      // of the answer's envelope.
      world.ekGet = (apiPath) => tab.evaluate(async (p) => {
        const k = document.getElementById('app').__vue_app__.config.globalProperties.$keycloak;
        const r = await fetch(p, { headers: { Authorization: `Bearer ${k.token}` } });
        return (await r.json()).data;
      }, apiPath);
      world.sql(`UPDATE accounts SET cdp_port = ${port}`);
      world.cdpPort = port;
    }
    return world;
  } catch (e) {
    await world.stop();
    throw e;
  }
}

// A stored batch of daily activities for the active account, as a daily push would leave it.
export function insertBatch(world, { id, label, ids, undone = false, createdAt = '2026-05-04T01:02:03Z' }) {
  const account = world.sql('SELECT id FROM accounts ORDER BY created_at LIMIT 1');
  const records = JSON.stringify(ids.map((rid) => ({ kind: 'daily', id: rid, date: '2026-05-04', start: '07:30', end: '08:30' })));
  const q = (t) => `'${String(t).replace(/'/g, "''")}'`;
  world.sql(`INSERT INTO batches (id, account_id, type, label, created_at, count, records_json, undone) VALUES (${q(id)}, ${q(account)}, 'daily_push', ${q(label)}, ${q(createdAt)}, ${ids.length}, ${q(records)}, ${undone ? 1 : 0})`);
}
