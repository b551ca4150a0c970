// Starts the real program headless, attaches to its webview over the DevTools protocol and drives
// the pages' bridge: commands through the dispatcher, events from the core, window closing and exit.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const appPath = process.env.FERROWHISTLE_APP;
const uiDir = process.env.FERROWHISTLE_UI_DIR;
assert.ok(appPath && existsSync(appPath), 'FERROWHISTLE_APP must name the built program');
assert.ok(uiDir, 'FERROWHISTLE_UI_DIR must name the pages folder (for playwright-core)');
const { chromium } = createRequire(path.join(uiDir, 'package.json'))('playwright-core');

const STARTUP_MS = 60_000;
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-e2e-'));
const logFile = path.join(home, 'state', 'ferrowhistle', 'logs', 'ferrowhistle.log');
let child;
let childExit;
let output = '';
let browser;
const pages = {};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function until(what, check, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (child.exitCode !== null || child.signalCode !== null) {
      throw new Error(`the program ended while waiting for ${what}:\n${output}`);
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}:\n${output}`);
    await sleep(100);
  }
}

// Runs a bridge call in a page; gives {ok, value} or {ok: false, error}.
function call(page, command, args) {
  return page.evaluate(
    ([command, args]) =>
      window.__FERROWHISTLE__.invoke(command, args).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error }),
      ),
    [command, args],
  );
}

// Starts recording the named events in a page (into window.__received).
function record(page, events) {
  return page.evaluate((events) => {
    window.__received = [];
    for (const name of events) {
      window.__FERROWHISTLE__.listen(name, (payload) => window.__received.push({ name, payload }));
    }
  }, events);
}

const received = (page) => page.evaluate(() => window.__received);

before(async () => {
  const port = await freePort();
  mkdirSync(path.join(home, 'runtime'), { mode: 0o700 });
  child = spawn(appPath, [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_STATE_HOME: path.join(home, 'state'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_RUNTIME_DIR: path.join(home, 'runtime'),
      QT_QPA_PLATFORM: 'offscreen',
      QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu',
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      FERROWHISTLE_TEST_HOOKS: '1',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (data) => (output += data));
  child.stderr.on('data', (data) => (output += data));
  childExit = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  const endpoint = `http://127.0.0.1:${port}`;
  await until(
    'the DevTools endpoint',
    () => fetch(`${endpoint}/json/version`).then((r) => r.ok, () => false),
    STARTUP_MS,
  );
  // noDefaults: the webview has no browser-context management, so Playwright must not touch it.
  browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
  for (const [label, file] of [['main', 'index.html'], ['overlay', 'overlay.html'], ['recall', 'recall.html']]) {
    pages[label] = await until(`the ${label} page`, () =>
      browser.contexts().flatMap((context) => context.pages()).find((page) => page.url() === `ferrowhistle://app/${file}`),
    );
    await until(`the ${label} page's bridge`, () => pages[label].evaluate(() => Boolean(window.__FERROWHISTLE__)));
  }
});

after(async () => {
  await browser?.close().catch(() => {});
  if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
});

test('the main page shows the product and reached the core on its own', async () => {
  // Plain evaluation only: Playwright's element helpers need a newer engine than the webview's.
  const main = pages.main;
  const core = await until('the core status on the main page', () =>
    main.evaluate(() => document.querySelector('[data-core]')?.getAttribute('data-core')),
  );
  assert.equal(core, 'ready');
  assert.match(await main.evaluate(() => document.body.textContent), /Ferrowhistle — Insurance Edition/);
  assert.equal(await main.title(), 'Ferrowhistle — Insurance Edition');
});

test('an inline command answers through the dispatcher', async () => {
  const answer = await call(pages.main, 'get_windows_engine_status', {});
  assert.equal(answer.ok, true);
  assert.equal(answer.value.supported, false);
  assert.equal(answer.value.upgrade_state, 'idle');
  // Members arrive in the order the core wrote them.
  assert.deepEqual(Object.keys(answer.value).slice(0, 3), ['supported', 'ready', 'uses_gpu']);
});

test('task commands answer from the worker pool, successes and argument errors alike', async () => {
  const [retry, missing] = await Promise.all([
    call(pages.recall, 'retry_windows_engine_download', {}),
    call(pages.recall, 'set_windows_engine_force_cpu', {}),
  ]);
  assert.deepEqual(retry, { ok: true, value: null });
  assert.deepEqual(missing, { ok: false, error: 'command set_windows_engine_force_cpu missing required key forceCpu' });
});

test('unknown commands and plugin commands outside the shell are rejected with the shell text', async () => {
  assert.deepEqual(await call(pages.main, 'not_a_command_at_all', {}), {
    ok: false,
    error: 'command not_a_command_at_all not found',
  });
  assert.deepEqual(await call(pages.main, 'Get_windows_engine_status', {}), {
    ok: false,
    error: 'command Get_windows_engine_status not found',
  });
  assert.deepEqual(await call(pages.main, 'plugin:shell|open', { path: 'file:///etc/passwd' }), {
    ok: false,
    error: 'not allowed to open file:///etc/passwd',
  });
});

test('a page can read no local file and open no connection to another server', async () => {
  let connections = 0;
  const server = net.createServer((socket) => {
    connections += 1;
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  try {
    const outcome = await pages.main.evaluate(async (port) => {
      const attempt = (work) => work().then(() => 'reached', () => 'refused');
      const socket = () =>
        new Promise((resolve, reject) => {
          const ws = new WebSocket(`ws://127.0.0.1:${port}/`);
          ws.onopen = resolve;
          ws.onerror = reject;
        });
      return {
        file: await attempt(() => fetch('file:///etc/hostname')),
        http: await attempt(() => fetch(`http://127.0.0.1:${port}/`)),
        websocket: await attempt(socket),
      };
    }, port);
    assert.deepEqual(outcome, { file: 'refused', http: 'refused', websocket: 'refused' });
    assert.equal(connections, 0);
    const policy = await pages.main.evaluate(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
    );
    assert.match(policy, /^default-src 'self';/);
  } finally {
    server.close();
  }
});

test('oversized arguments are refused with a sentence and the program keeps answering', async () => {
  const answer = await pages.main.evaluate(() =>
    window.__FERROWHISTLE__
      .invoke('set_whisper_language', { language: 'x'.repeat(9 * 1024 * 1024) })
      .then(() => 'accepted', (error) => error),
  );
  assert.match(answer, /^The arguments of command set_whisper_language are too long \(\d+ characters; at most 8388608\)\.$/);
  assert.equal((await call(pages.main, 'get_windows_engine_status', {})).ok, true);
});

test('a FIFO among the running-instance markers holds nothing up', async () => {
  const markers = path.join(home, 'data', 'Ferrowhistle-Shared', 'hotkeys');
  mkdirSync(markers, { recursive: true });
  execFileSync('mkfifo', [path.join(markers, '999999.json')]);
  const [conflicts, status] = await Promise.all([
    call(pages.main, 'get_hotkey_conflicts', {}),
    call(pages.main, 'get_windows_engine_status', {}),
  ]);
  assert.deepEqual(conflicts, { ok: true, value: [] });
  assert.equal(status.ok, true);
});

test('events from the core reach every page, or only the page they are sent to', async () => {
  for (const page of Object.values(pages)) await record(page, ['system-wake', 'recall-shown']);

  await call(pages.main, 'test:emit_event', { event: 'recall-shown', window: 'recall', payload: { n: 1 } });
  await until('recall-shown in the recall page', async () => (await received(pages.recall)).length === 1);

  await call(pages.main, 'test:emit_event', { event: 'system-wake', payload: null });
  for (const label of ['main', 'overlay']) {
    await until(`system-wake in the ${label} page`, async () => (await received(pages[label])).length > 0);
    // Events reach a page in the order they were sent, so nothing sent to recall alone came before.
    assert.deepEqual(await received(pages[label]), [{ name: 'system-wake', payload: null }]);
  }
  await until('system-wake in the recall page', async () => (await received(pages.recall)).length === 2);
  assert.deepEqual(await received(pages.recall), [
    { name: 'recall-shown', payload: { n: 1 } },
    { name: 'system-wake', payload: null },
  ]);
});

test('the core can run script in one page', async () => {
  await call(pages.main, 'test:eval_script', { window: 'overlay', script: 'window.__evaluated = "from the core";' });
  await until('the script to run in the overlay page', () => pages.overlay.evaluate(() => window.__evaluated));
  assert.equal(await pages.overlay.evaluate(() => window.__evaluated), 'from the core');
  assert.equal(await pages.main.evaluate(() => window.__evaluated), undefined);
});

test('closing the main window hides it and the program keeps running', async () => {
  const visible = async (window) => (await call(pages.recall, 'test:window_visible', { window })).value;
  assert.equal(await visible('main'), true);
  assert.equal(await visible('recall'), false);
  assert.deepEqual(await call(pages.recall, 'test:close_window', { window: 'main' }), { ok: true, value: null });
  assert.equal(await visible('main'), false);
  assert.match(readFileSync(logFile, 'utf8'), /Close requested for 'main': hidden instead/);
  assert.deepEqual((await call(pages.main, 'get_windows_engine_status', {})).ok, true);
});

test('an exit request ends the program with status 0', async () => {
  await browser.close();
  browser = undefined;
  child.kill('SIGTERM');
  let timer;
  const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve('timeout'), 15_000)));
  const result = await Promise.race([childExit, timeout]);
  clearTimeout(timer);
  assert.deepEqual(result, { code: 0, signal: null });
  assert.match(readFileSync(logFile, 'utf8'), /Clean exit: bypassing C\+\+ destructor phase via _exit\(0\)/);
});
