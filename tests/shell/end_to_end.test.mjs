// Starts the real program headless, attaches to its webview over the DevTools protocol and drives
// the pages' bridge: commands through the dispatcher, events from the core, window closing and exit.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, startApp, stopApp } from './app_harness.mjs';

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-e2e-'));
const logFile = path.join(home, 'state', 'ferrowhistle', 'logs', 'ferrowhistle.log');
let app;
let pages = {};
const until = (...args) => app.until(...args);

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
  app = await startApp(home);
  pages = app.pages;
});

after(async () => {
  if (app) await stopApp(app);
  rmSync(home, { recursive: true, force: true });
});

test('the main page shows the edition and, for a new user, the start of onboarding', async () => {
  // Plain evaluation only: Playwright's element helpers need a newer engine than the webview's.
  const main = pages.main;
  const start = await until('the onboarding on the main page', () =>
    main.evaluate(() => document.querySelector('.onboarding button')?.textContent),
  );
  assert.equal(start, 'Get Started');
  assert.match(await main.evaluate(() => document.body.textContent), /Insurance Edition · On Device/);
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

// The program's peak resident memory so far, in bytes.
const peakResidentBytes = (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

test('a message on the page channel longer than the program takes is refused before the program reads it', async () => {
  const before = peakResidentBytes(app.child.pid);
  const refusal = await pages.main.evaluate(() => {
    try {
      window.qt.webChannelTransport.send('x'.repeat(100_000_000));
      return 'sent';
    } catch (error) {
      return error.message;
    }
  });
  assert.equal(refusal, 'The message is too long for Ferrowhistle (100000000 characters; at most 83886080).');
  // The page has no other way to the transport.
  assert.equal(
    await pages.main.evaluate(() => {
      window.qt = { webChannelTransport: { send() {} } };
      return Object.isFrozen(window.qt) && Object.isFrozen(window.qt.webChannelTransport);
    }),
    true,
  );
  assert.equal((await call(pages.main, 'get_windows_engine_status', {})).ok, true);
  // Had the program received it, it would hold the message several times over.
  const grown = peakResidentBytes(app.child.pid) - before;
  assert.ok(grown < 64 * 1024 * 1024, `the program grew by ${grown} bytes`);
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
  assert.deepEqual(await stopApp(app), { code: 0, signal: null });
  assert.match(readFileSync(logFile, 'utf8'), /Clean exit: bypassing C\+\+ destructor phase via _exit\(0\)/);
});
