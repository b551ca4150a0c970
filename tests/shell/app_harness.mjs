// Starts the real program headless with a home folder of its own and attaches playwright-core to
// its webview over the DevTools protocol. Shared by the end-to-end tests of the shell and pages.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import path from 'node:path';

import { loadDeadline, stretched } from './machine_load.mjs';

export { stretched };
export const appPath = process.env.FERROWHISTLE_APP;
const uiDir = process.env.FERROWHISTLE_UI_DIR;
assert.ok(appPath && existsSync(appPath), 'FERROWHISTLE_APP must name the built program');
assert.ok(uiDir, 'FERROWHISTLE_UI_DIR must name the pages folder (for playwright-core)');
const { chromium } = createRequire(path.join(uiDir, 'package.json'))('playwright-core');

// Every wait here is its time on a quiet machine, stretched as the machine needs (machine_load.mjs).
const STARTUP_MS = 60_000;
// Playwright's own default for a page action or a reload.
const PAGE_ACTION_MS = 30_000;
export const PAGES = { main: 'index.html', overlay: 'overlay.html', recall: 'recall.html' };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The folders of a home: data, state, cache, config and runtime under it.
export function homeFolders(home) {
  return {
    data: path.join(home, 'data'),
    state: path.join(home, 'state'),
    cache: path.join(home, 'cache'),
    config: path.join(home, 'config'),
    runtime: path.join(home, 'runtime'),
  };
}

// A bus address that leads nowhere. Without one, libdbus forks a launcher for a bus from the
// threaded program, whose child can hang in the address-checked build before it runs anything,
// and on a desktop the tests would reach the machine's own session.
export const noSessionBus = (home) => ({ DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, 'no-session-bus')}` });

// The environment the program runs in with `home` as its home: its folders, no download source,
// the web engine without sandbox or GPU, and no session bus unless a test starts its own.
export function homeEnvironment(home) {
  const folders = homeFolders(home);
  return {
    ...process.env,
    HOME: home,
    ...noSessionBus(home),
    XDG_DATA_HOME: folders.data,
    XDG_STATE_HOME: folders.state,
    XDG_CACHE_HOME: folders.cache,
    XDG_CONFIG_HOME: folders.config,
    XDG_RUNTIME_DIR: folders.runtime,
    QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu',
    FERROWHISTLE_MODEL_CATALOG: path.join(home, 'model_catalog.json'),
  };
}

// Starts the program; resolves with its process, the browser and the three pages once every
// page's bridge is up. With FERROWHISTLE_DISPLAY naming an X display (such as a virtual one) the
// windows open there for real, else the program runs without a display. `env` adds to or replaces
// the environment it runs in; `program` replaces the built program (a copy of it elsewhere).
export async function startApp(home, env = {}, program = appPath) {
  const folders = homeFolders(home);
  mkdirSync(folders.runtime, { recursive: true, mode: 0o700 });
  // No download source: the speech engine fails at once instead of reaching out.
  writeFileSync(
    homeEnvironment(home).FERROWHISTLE_MODEL_CATALOG,
    JSON.stringify({ download_server: '', model_hub: { address: '', owner: '', commit: '' }, sha256: {}, bytes: {} }),
  );
  // A test beside this one may take the picked port first: the program then starts again on another.
  for (let attempt = 1; ; attempt++) {
    const app = launch(home, env, program, await freePort());
    try {
      return Object.assign(app, await attachToPages(app.port, app.child.pid, app.until));
    } catch (error) {
      if (!(error instanceof PortTaken) || attempt === 3) throw error;
      await stopApp(app);
    }
  }
}

// Starts the program as the user starts it: no DevTools port, nothing attached. Resolves once its
// output has the line `ready` (such as the engine's or the window's mark), with the process, its
// environment and output, `exit` and `until`, as startApp gives them, so that stopApp ends it too; `env`
// adds to the home's environment, `args` are the program's arguments.
export async function startAlone(home, env, program, ready, args = []) {
  const app = { output: '', env: { ...homeEnvironment(home), ...env } };
  mkdirSync(homeFolders(home).runtime, { recursive: true, mode: 0o700 });
  app.child = spawn(program, args, { env: app.env, stdio: ['ignore', 'pipe', 'pipe'] });
  app.exit = new Promise((resolve) => app.child.once('exit', (code, signal) => resolve({ code, signal })));
  app.until = (what, check, timeoutMs = 15_000) => until(app, what, check, timeoutMs);
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no "${ready}" in time:\n${app.output}`)), stretched(2 * STARTUP_MS));
    const take = (data) => {
      app.output += data;
      if (!app.output.includes(ready)) return;
      clearTimeout(timer);
      resolve();
    };
    app.child.stdout.on('data', take);
    app.child.stderr.on('data', take);
    app.exit.then(() => {
      clearTimeout(timer);
      reject(new Error(`the program ended:\n${app.output}`));
    });
  });
  return app;
}

function launch(home, env, program, port) {
  const app = { output: '', port };
  // Kept so that a test can launch the program again in the same session.
  app.env = {
    ...homeEnvironment(home),
    ...(process.env.FERROWHISTLE_DISPLAY
      ? { QT_QPA_PLATFORM: 'xcb', DISPLAY: process.env.FERROWHISTLE_DISPLAY }
      : { QT_QPA_PLATFORM: 'offscreen' }),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...env,
  };
  app.child = spawn(program, [], { env: app.env, stdio: ['ignore', 'pipe', 'pipe'] });
  app.child.stdout.on('data', (data) => (app.output += data));
  app.child.stderr.on('data', (data) => (app.output += data));
  app.exit = new Promise((resolve) => app.child.once('exit', (code, signal) => resolve({ code, signal })));
  app.until = (what, check, timeoutMs = 15_000) => until(app, what, check, timeoutMs);
  return app;
}

export class PortTaken extends Error {}

// Whether the process `pid` listens on 127.0.0.1:`port`: null while nothing does, false when
// another process does. The port was free when it was picked, but a test running beside this one
// may take it first; its pages must never be taken for this program's.
function listensOn(pid, port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  const LISTEN = '0A';
  const sockets = readFileSync('/proc/net/tcp', 'utf8')
    .split('\n')
    .slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields[1] === local && fields[3] === LISTEN)
    .map((fields) => `socket:[${fields[9]}]`);
  if (sockets.length === 0) return null;
  const folder = `/proc/${pid}/fd`;
  const held = (fd) => {
    try {
      return sockets.includes(readlinkSync(path.join(folder, fd)));
    } catch {
      return false; // closed meanwhile
    }
  };
  return existsSync(folder) && readdirSync(folder).some(held);
}

// Attaches playwright-core to the webview's DevTools port of the program `pid`; resolves with the
// browser and the three pages once every page's bridge is up. until(what, check, timeoutMs) waits
// for check to hold.
export async function attachToPages(port, pid, until) {
  const endpoint = `http://127.0.0.1:${port}`;
  await until(
    'the DevTools endpoint',
    () => {
      const ours = listensOn(pid, port);
      if (ours === false) throw new PortTaken(`another process took the DevTools port ${port} before the program did`);
      return ours && fetch(`${endpoint}/json/version`).then((r) => r.ok, () => false);
    },
    STARTUP_MS,
  );
  // noDefaults: the webview has no browser-context management, so Playwright must not touch it.
  const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
  const pages = {};
  for (const [label, file] of Object.entries(PAGES)) {
    pages[label] = await until(`the ${label} page`, () =>
      browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((page) => page.url() === `ferrowhistle://app/${file}`),
    );
    pages[label].setDefaultTimeout(stretched(PAGE_ACTION_MS));
    await until(`the ${label} page's bridge`, () => pages[label].evaluate(() => Boolean(window.__FERROWHISTLE__)));
  }
  return { browser, pages };
}

// A check that never answers (a page stuck in a script, a lost DevTools reply) counts as not yet,
// so the wait still ends at its deadline.
const NO_ANSWER = Symbol('no answer');
function answerBy(promise, deadline) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(NO_ANSWER), Math.max(0, deadline - Date.now()))));
  return Promise.race([Promise.resolve(promise), late]).finally(() => clearTimeout(timer));
}

// Waits for `check` to answer truthy, polling, until the deadline or the end of `app.child`.
// `timeoutMs` is the wait on a quiet machine; the deadline moves as the machine gets busier.
export async function until(app, what, check, timeoutMs) {
  const deadline = loadDeadline(timeoutMs);
  for (;;) {
    const value = await answerBy(check(), deadline.at());
    if (value && value !== NO_ANSWER) return value;
    if (app.child.exitCode !== null || app.child.signalCode !== null) {
      throw new Error(`the program ended while waiting for ${what}:\n${app.output}`);
    }
    if (deadline.passed()) {
      const waited = `${timeoutMs / 1000} s × ${deadline.scale().toFixed(1)} for the machine's load`;
      throw new Error(`timed out waiting for ${what} (${waited}):\n${app.output}`);
    }
    await sleep(100);
  }
}

// Ends the program the way the desktop does and waits for it.
export async function stopApp(app) {
  await app.browser?.close().catch(() => {});
  app.browser = undefined;
  if (app.child.exitCode === null && app.child.signalCode === null) app.child.kill('SIGTERM');
  let timer;
  const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve('timeout'), stretched(15_000))));
  const result = await Promise.race([app.exit, timeout]);
  clearTimeout(timer);
  if (result === 'timeout') app.child.kill('SIGKILL');
  return result;
}

// Waits until the page has no animation or transition running that will end (endless ones such as a
// spinner never do): what a screenshot of it should show.
export function untilSettled(app, page) {
  return app.until('the page to settle', () =>
    page.evaluate(
      () =>
        !document
          .getAnimations()
          .some((animation) => animation.playState === 'running' && animation.effect?.getComputedTiming().endTime !== Infinity),
    ),
  );
}

// The page once settled, in both themes: `${name}-light.png` and `${name}-dark.png` in `folder`
// (nothing without a folder).
export async function themeShots(app, page, folder, name) {
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await untilSettled(app, page);
  for (const theme of ['light', 'dark']) {
    await page.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), theme);
    await page.screenshot({ path: path.join(folder, `${name}-${theme}.png`) });
  }
}

// Runs a bridge call in a page; gives {ok, value} or {ok: false, error}.
export function call(page, command, args) {
  return page.evaluate(
    ([command, args]) =>
      window.__FERROWHISTLE__.invoke(command, args).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, error }),
      ),
    [command, args],
  );
}

// The value of a command that must succeed; a failure fails the test with the core's sentence.
export async function answerOf(page, command, args = {}) {
  const answer = await call(page, command, args);
  assert.ok(answer.ok, `${command}: ${answer.error}`);
  return answer.value;
}

// Clicks the first element of the page matching selector whose text (or aria-label) is label,
// once there is one.
export function clickOn(app, page, selector, label) {
  return app.until(`${selector} ${label ?? ''}`, () =>
    page.evaluate(
      ([selector, label]) => {
        // A disabled control ignores the click: wait until it can take one.
        const element = [...document.querySelectorAll(selector)].find(
          (item) =>
            !item.disabled &&
            (label === undefined || item.textContent.trim() === label || item.getAttribute('aria-label') === label),
        );
        element?.click();
        return Boolean(element);
      },
      [selector, label],
    ),
  );
}
