// Static wiring: every id a script of the page looks up stands exactly once in index.html.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const PUBLIC = path.resolve('public');

test('every id the scripts look up exists exactly once in the page', () => {
  const html = readFileSync(path.join(PUBLIC, 'index.html'), 'utf8');
  const counts = new Map();
  for (const m of html.matchAll(/\sid="([^"]+)"/g)) counts.set(m[1], (counts.get(m[1]) || 0) + 1);
  const duplicates = [...counts].filter(([, n]) => n > 1).map(([id]) => id);
  assert.deepEqual(duplicates, [], 'ids that stand more than once');

  const wanted = new Set();
  // Elements a view draws itself (the print step's date and place) stand in its markup.
  const rendered = new Set();
  for (const file of readdirSync(path.join(PUBLIC, 'js')).filter((f) => f.endsWith('.js'))) {
    const js = readFileSync(path.join(PUBLIC, 'js', file), 'utf8');
    for (const m of js.matchAll(/\sid="([A-Za-z][\w-]*)"/g)) rendered.add(m[1]);
    for (const m of js.matchAll(/(?:\$|getElementById)\(\s*'([^']+)'\s*\)/g)) wanted.add(m[1]);
    // Lists of ids walked with (id) => $(id).
    for (const m of js.matchAll(/\[((?:\s*'[^']+',?)+)\]\.forEach\(\(id\)/g)) {
      for (const id of m[1].matchAll(/'([^']+)'/g)) wanted.add(id[1]);
    }
  }
  // Ids handed to the buttons' functions by name (launchBrowserLogin with 'btnOnbLaunch').
  for (const m of html.matchAll(/data-arg="((?:btn|cfg|wiz)[A-Z][A-Za-z]*)"/g)) wanted.add(m[1]);
  // The token bookmarklet runs on the e-Kinerja page, whose element it reads.
  wanted.delete('app');
  assert.ok(wanted.size > 60, `found only ${wanted.size} looked-up ids`);
  const missing = [...wanted].filter((id) => !counts.has(id) && !rendered.has(id));
  assert.deepEqual(missing, [], 'ids looked up by a script but missing from index.html');
});

test('the page loads its scripts from its own origin, core first and guide-init last', () => {
  const html = readFileSync(path.join(PUBLIC, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  assert.equal(scripts[0], '/js/core.js');
  assert.equal(scripts[scripts.length - 1], '/js/guide-init.js');
  assert.ok(!/https?:\/\//.test(html.replace(/href="https:\/\/kinerja\.bkn\.go\.id\/skp"/, '').replace(/placeholder="[^"]*"/g, '')), 'no outside origin is loaded');
});

// Markup the scripts build carries no inline handler: a handler attribute put together from a
// server's or a user's text would run that text. Rows get data attributes and listeners instead.
test('no script builds an inline event handler into markup', () => {
  const offenders = [];
  for (const file of readdirSync(path.join(PUBLIC, 'js')).filter((f) => f.endsWith('.js'))) {
    const js = readFileSync(path.join(PUBLIC, 'js', file), 'utf8');
    js.split('\n').forEach((line, i) => {
      if (/\bon[a-z]+\s*=\s*(\\?["'`]|\$\{)/i.test(line)) offenders.push(`${file}:${i + 1}: ${line.trim()}`);
      if (/setAttribute\(\s*['"]on[a-z]+['"]/i.test(line)) offenders.push(`${file}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(offenders, []);
});
