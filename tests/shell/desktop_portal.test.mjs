// The real program on a Wayland session whose desktop portal offers global shortcuts and a remote
// desktop keyboard: a recording stand-in portal on a private session bus, the windows on a virtual
// X display, a private headless sway as the session's compositor (its keyboard layout tells which
// characters the portal's keys make). Onboarding and Settings show the triggers the desktop assigned; the desktop's trigger
// starts and stops a take; the text reaches the program through the keyboard session allowed once,
// and its restore token is kept owner-only; where the desktop refuses the keyboard, the take waits
// on the clipboard and the pill says so; a portal that starts after the program still gets the
// shortcuts. With FERROWHISTLE_SCREENSHOTS naming a folder, the
// onboarding step and the Settings row are saved there in both themes.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, clickOn, homeFolders, startApp, stopApp, untilSettled, themeShots } from './app_harness.mjs';
import { privateBusArguments } from './private_bus.mjs';
import { startSway, swayInstalled } from './headless_sway.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
const portalStandin = process.env.FERROWHISTLE_PORTAL_STANDIN;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
assert.ok(portalStandin && existsSync(portalStandin), 'FERROWHISTLE_PORTAL_STANDIN must name the stand-in portal');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-portal-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
let record = path.join(home, 'portal.jsonl');
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const children = [];
let env;
let app;
let speaker;
let main;
let portal;
let appEnv;
let sway;

function startWithFirstLine(program, args, env) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    child.once('exit', () => reject(new Error(`${program} ended before it was ready`)));
  });
}

const portalCalls = (name) =>
  (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : []).filter(
    (entry) => entry.call === name,
  );
const text = (selector) => main.evaluate((selector) => document.querySelector(selector)?.textContent ?? '', selector);
const click = (selector, label) => clickOn(app, main, selector, label);

// The user presses the trigger the desktop assigned: the portal says Activated, then Deactivated.
function pressOnDesktop(id) {
  execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop',
    'org.ferrowhistle.test.PortalStandin.Activate', `string:${id}`], { env });
}

// The portal leaves the bus; its name is free once it has ended.
async function stopPortal() {
  if (portal.exitCode !== null || portal.signalCode !== null) return;
  const ended = new Promise((resolve) => portal.once('exit', resolve));
  portal.kill('SIGTERM');
  await ended;
}

const screenshot = (name) => themeShots(app, main, shots, name);

async function start() {
  app = await startApp(home, appEnv);
  main = app.pages.main;
  const visible = await call(main, 'test:show_window', { window: 'main' });
  assert.ok(visible.ok, visible.error);
}

// A take from the desktop's trigger, stopped while another program has the focus.
async function takeFromTheDesktop() {
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);
  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  pressOnDesktop('toggle-recording');
  await app.until('the take', async () => (await text('.home')).includes('Recording from any app'));
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  // The user is typing in another program, not in this one.
  const hidden = await call(main, 'hide_window');
  assert.ok(hidden.ok, hidden.error);
  await app.until('the window hidden', async () => (await call(main, 'test:window_visible', { window: 'main' })).value === false);
  pressOnDesktop('toggle-recording');
}

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));

  const { xvfb, display } = await startDisplay(xvfbPath);
  children.push(xvfb);
  assert.ok(swayInstalled(), 'sway is not installed (Debian: sway)');
  sway = await startSway(mkdtempSync(path.join(os.tmpdir(), 'fw-portal-sway-')));
  children.push(sway.child);
  env = { ...process.env, DISPLAY: `:${display}` };
  env.DBUS_SESSION_BUS_ADDRESS = await startWithFirstLine('dbus-daemon', privateBusArguments(path.join(home, 'bus')), env);
  assert.equal(await startWithFirstLine(portalStandin, [record], env), 'ready');
  portal = children.at(-1);

  appEnv = {
    QT_QPA_PLATFORM: 'xcb',
    DISPLAY: env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS,
    // A Wayland session as the desktop announces it; the windows still open on the X display.
    XDG_SESSION_TYPE: 'wayland',
    WAYLAND_DISPLAY: sway.wayland,
    QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream',
    OMP_WAIT_POLICY: 'passive',
  };
  await start();
});

after(async () => {
  if (app) await stopApp(app);
  speaker?.stop();
  for (const child of children.reverse()) if (child.exitCode === null) child.kill('SIGTERM');
  rmSync(home, { recursive: true, force: true });
});

test('onboarding and Settings show the triggers the desktop assigned, not commands to bind', async () => {
  await app.until('the onboarding', () => main.evaluate(() => Boolean(document.querySelector('.onboarding-foot .button.primary'))));
  await click('.onboarding-foot .button.primary');
  await app.until('the microphone step', async () => (await text('.onboarding-title')) === 'Microphone access');
  await click('.onboarding-foot .button.primary');
  await app.until('the other apps step', async () => (await text('.onboarding-title')) === 'Other apps');
  await app.until('the assigned triggers', async () => (await text('.onboarding')).includes('Alt+toggle-recording'));
  assert.match(await text('.onboarding'), /Your desktop runs these shortcuts/);
  assert.doesNotMatch(await text('.onboarding'), /--toggle-recording/);
  await screenshot('onboarding-other-apps');

  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until("Home naming the desktop's trigger", async () => (await text('.home-status')).includes('use Alt+toggle-recording from any app'));
  await click('.shell-nav-button', 'Settings');
  await click('.settings-tab', 'General');
  await app.until('the session row', async () => (await text('body')).includes('Alt+quick-recall'));
  await main.evaluate(() => [...document.querySelectorAll('.settings-row-label')].find((label) => label.textContent === 'Desktop session')?.scrollIntoView());
  await screenshot('settings-shortcuts');

  const bound = portalCalls('GlobalShortcuts.BindShortcuts');
  assert.equal(bound.length, 1);
  assert.deepEqual(bound[0].shortcuts.map((shortcut) => shortcut.id), ['toggle-recording', 'quick-recall']);
  assert.match(app.output, /global shortcuts through the desktop portal/);
});

// The program in front pastes when the desktop passes it Ctrl+V: the test reads the clipboard
// then, as that program would (V is evdev code 47).
async function pasteAsTheProgramInFront() {
  const pressedV = () => portalCalls('RemoteDesktop.NotifyKeyboardKeycode').some((entry) => entry.code === 47 && entry.state === 1);
  await app.until('Ctrl+V through the portal', pressedV, 120_000);
  const runtime = mkdtempSync(path.join(os.tmpdir(), 'fw-paste-runtime-'));
  const pasteEnv = { ...process.env, WAYLAND_DISPLAY: sway.wayland, XDG_RUNTIME_DIR: runtime };
  delete pasteEnv.DISPLAY;
  const pasted = execFileSync('wl-paste', ['--no-newline'], { env: pasteEnv, timeout: 10_000 }).toString();
  rmSync(runtime, { recursive: true, force: true });
  return pasted;
}

test("the desktop's trigger takes a take, pasted through the keyboard session allowed once", async () => {
  await takeFromTheDesktop();
  assert.notEqual((await pasteAsTheProgramInFront()).trim(), '');
  await app.until('the take pasted', async () => /Pasted/.test(await app.pages.overlay.evaluate(() => document.body.textContent)), 120_000);
  // The headless seat has no keyboard, so no layout tells which characters keys would make: the
  // text goes through the clipboard and the portal's Ctrl+V, never typed with characters missing.
  // (Keysyms typed through the portal: DesktopPortalTest and the real KDE portal's suite.)
  assert.match(app.output, /its layout is unknown/);
  assert.match(app.output, /\(typed route\): characters the keys cannot make; pasting it from the clipboard/);
  const pressed = portalCalls('RemoteDesktop.NotifyKeyboardKeycode').filter((entry) => entry.state === 1);
  assert.ok(pressed.length >= 2, 'Ctrl and V pressed through the portal');
  assert.equal(portalCalls('RemoteDesktop.NotifyKeyboardKeysym').length, 0, 'nothing typed key by key');

  assert.equal(portalCalls('RemoteDesktop.Start').length, 1, 'the user is asked once');
  const token = path.join(homeFolders(home).data, APP_FOLDER, 'desktop-portal', 'remote-desktop-restore-token');
  assert.equal(statSync(token).mode & 0o777, 0o600);
  assert.doesNotMatch(app.output, /restore-1/, 'the token is never logged');
});

test('a keyboard the desktop refuses leaves the take on the clipboard, and the pill says so', async () => {
  await stopApp(app);
  app = null;
  await stopPortal();
  record = path.join(home, 'refusing-portal.jsonl');
  assert.equal(await startWithFirstLine(portalStandin, [record, '--refuse=2'], env), 'ready');
  portal = children.at(-1);
  await start();
  await takeFromTheDesktop();
  // "Copied: press Ctrl+V to paste", as the pill lays it out: a title and its detail.
  const pill = () => app.pages.overlay.evaluate(() => document.body.textContent);
  await app.until('the pill', async () => /Copied[\s\S]*Press Ctrl\+V to paste/.test(await pill()), 120_000);
  assert.equal(portalCalls('RemoteDesktop.Start').length, 1);
  assert.equal(portalCalls('RemoteDesktop.NotifyKeyboardKeysym').length, 0, 'no key was sent');
  assert.match(app.output, /the program in front takes no keys from Ferrowhistle on this Wayland session; text copied, not pasted/);
});

// At login the desktop's portal often starts beside the program, after its first question: the
// program keeps running and takes the portal's shortcuts once its name appears on the bus.
test('a portal that starts after the program still runs the shortcuts, and the pages show its triggers', async () => {
  await stopApp(app);
  app = null;
  await stopPortal();
  record = path.join(home, 'late-portal.jsonl');
  await start();
  await app.until('the shortcuts waiting for the portal', async () => /global shortcuts through \S+ until the desktop portal offers them/.test(app.output));
  await app.until('Home asking for a command', async () => (await text('.home-status')).includes('bind the command in Settings'));

  assert.equal(await startWithFirstLine(portalStandin, [record], env), 'ready');
  portal = children.at(-1);
  await app.until('the portal taking over', async () => /the desktop portal started after the program: global shortcuts through the desktop portal from now on/.test(app.output));
  await app.until("Home naming the desktop's trigger", async () => (await text('.home-status')).includes('use Alt+toggle-recording from any app'));
  assert.match(app.output, /\[SETUP\] The desktop runs the shortcuts another way now: registering them again/);
  assert.equal(portalCalls('GlobalShortcuts.BindShortcuts').length, 1);

  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);
  pressOnDesktop('toggle-recording');
  await app.until('the take', async () => (await text('.home')).includes('Recording from any app'));
  // A second of speech, as a user's: a stop within 100 ms of the start's press is a key's bounce.
  const recording = performance.now();
  await app.until('a second of recording', async () => performance.now() - recording >= 1000);
  pressOnDesktop('toggle-recording');
  await app.until('the take stopped', async () => !(await text('.home')).includes('Recording from any app'));

  await click('.shell-nav-button', 'Settings');
  await click('.settings-tab', 'General');
  await app.until('the session row', async () => (await text('body')).includes('Alt+quick-recall'));
  assert.doesNotMatch(await text('body'), /--toggle-recording/);
});
