// The first start of the real program for a new user, on a virtual display of its own: the log
// gets no warning or error, and the terminal shows nothing but the program's own log records
// (the sound system's probing, Qt's and the webview's diagnostics included, at debug level). The
// pages are watched over the webview's DevTools port, whose one announcement (a log record too, as
// everything the web engine prints) is the test's own doing.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { attachToPages, freePort, noSessionBus } from './app_harness.mjs';
import { loadDeadline } from './machine_load.mjs';
import { startDisplay } from './xvfb.mjs';

const appPath = process.env.FERROWHISTLE_APP;
const xvfbPath = process.env.FERROWHISTLE_XVFB;
assert.ok(appPath && existsSync(appPath), 'FERROWHISTLE_APP must name the built program');
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');

const STARTUP_MS = 60_000;
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-first-start-'));
const logFile = path.join(home, '.local', 'state', 'ferrowhistle', 'logs', 'ferrowhistle.log');
const children = [];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

async function until(what, check, child, output, timeoutMs = STARTUP_MS) {
  const deadline = loadDeadline(timeoutMs);
  for (;;) {
    const value = await check();
    if (value) return value;
    if (exited(child)) throw new Error(`the program ended while waiting for ${what}:\n${output()}`);
    if (deadline.passed()) throw new Error(`timed out waiting for ${what}:\n${output()}`);
    await sleep(100);
  }
}

// Starts Xvfb on a free display and gives its number.
async function startXvfb() {
  const { xvfb, display } = await startDisplay(xvfbPath);
  children.push(xvfb);
  return display;
}

const readLog = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');

after(() => {
  for (const child of children.reverse()) if (!exited(child)) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
});

test('a clean first start logs no warning or error and prints only its own log records', async () => {
  const display = await startXvfb();
  // What a new user's session has: a home folder and a display, no settings of ours.
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    DISPLAY: `:${display}`,
    SPDLOG_LEVEL: 'debug',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...noSessionBus(home),
  };
  // A sanitizer build's options (its suppressions and the checks left out for the whole program)
  // belong to the test run, not to the session.
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS']) if (process.env[name]) env[name] = process.env[name];
  // Chromium's sandbox refuses to run as root (containers, CI machines), as in scripts/run.sh.
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  const app = spawn(appPath, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(app);
  let output = '';
  app.stdout.on('data', (data) => (output += data));
  app.stderr.on('data', (data) => (output += data));
  const appExit = new Promise((resolve) => app.once('exit', (code, signal) => resolve({ code, signal })));

  await until('the setup step', () => readLog().includes('[SETUP] Returning Ok from setup'), app, () => output);
  for (const page of ['index.html', 'overlay.html', 'recall.html']) {
    await until(`the ${page} page`, () => readLog().includes(`Loaded ferrowhistle://app/${page}`), app, () => output);
  }
  // The pages' first calls to the core, and anything the pages report about them, come after
  // loading: wait until every page has answered a call of its own through the core and Quick
  // Recall has its first list (it says "Loading..." until the core answered).
  const { browser, pages } = await attachToPages(port, app.pid, (what, check, timeoutMs) => until(what, check, app, () => output, timeoutMs));
  for (const page of Object.values(pages)) {
    await page.evaluate(() => window.__FERROWHISTLE__.invoke('plugin:os|platform'));
  }
  await until(
    "Quick Recall's first list",
    () => pages.recall.evaluate(() => document.querySelector('.recall-empty')?.textContent === 'No transcriptions yet'),
    app,
    () => output,
  );
  await until('the first onboarding step', () => pages.main.evaluate(() => document.querySelector('.onboarding') !== null), app, () => output);
  await browser.close();
  app.kill('SIGTERM');
  assert.deepEqual(await appExit, { code: 0, signal: null }, output);

  const log = readLog();
  const complaints = log.split('\n').filter((line) => /^\[\S+ (WARN |ERROR) /.test(line));
  assert.deepEqual(complaints, [], log);
  assert.match(log, /Clean exit/);

  // What the web engine prints on the error output comes as the log's records too.
  const record = /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (TRACE|DEBUG|INFO |WARN |ERROR) ferrowhistle(::\w+)*\] /;
  const foreign = output.split('\n').filter((line) => line !== '' && !record.test(line) && !line.startsWith('    '));
  const announcement = `ferrowhistle::error_output] DevTools listening on ws://127.0.0.1:${port}/devtools/browser/`;
  assert.equal(output.split('\n').filter((line) => line.includes(announcement)).length, 1, output);
  assert.deepEqual(foreign, [], output);
  assert.match(output, /\[SETUP\] Setup complete!/);
});
