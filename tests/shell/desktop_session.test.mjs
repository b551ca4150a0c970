// The real program on a desktop session of its own: a virtual X display, a private session bus
// with a recording notification service, and a microphone the webview can open. The pages'
// permission requests are answered by the program: the onboarding's microphone check confirms at
// once, notifications follow the Notifications setting and the switch stays on, and a finished
// take's "Transcription Complete", dropped or recorded through the microphone, reaches the
// desktop's notification service. A take from the shortcut pastes into another program's text
// field, which the program reads over the accessibility bus, and "scratch that" takes it out
// again; the command line a desktop binds as a custom shortcut starts and stops a take too. With FERROWHISTLE_SCREENSHOTS naming a folder, the onboarding's microphone step is saved
// there as a PNG.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as later } from 'node:timers/promises';

import { appPath, call, clickOn, homeFolders, startApp, stopApp, stretched, untilSettled, themeShots } from './app_harness.mjs';
import { ACCESSIBILITY_BUS, privateBusArguments } from './private_bus.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
const notificationServer = process.env.FERROWHISTLE_NOTIFICATION_SERVER;
const textFieldApp = process.env.FERROWHISTLE_TEXT_FIELD_APP;
const x11Desk = process.env.FERROWHISTLE_X11_DESK;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
assert.ok(notificationServer && existsSync(notificationServer), 'FERROWHISTLE_NOTIFICATION_SERVER must name the recorder');
assert.ok(textFieldApp && existsSync(textFieldApp), 'FERROWHISTLE_TEXT_FIELD_APP must name the text field program');
assert.ok(x11Desk && existsSync(x11Desk), 'FERROWHISTLE_X11_DESK must name the desktop stand-in');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-session-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const shown = path.join(home, 'notifications.jsonl');
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const children = [];
let env;
let app;
let speaker;
let main;

// Starts a program and resolves with it and its first line of output.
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

const notices = () => (existsSync(shown) ? readFileSync(shown, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : []);
const text = (selector) => main.evaluate((selector) => document.querySelector(selector)?.textContent ?? '', selector);

const click = (selector, label) => clickOn(app, main, selector, label);

// Home for a user past the onboarding, with Auto-paste on or off (off: no application to paste
// into, the result stays in the window), once the engine is ready. Settings stored before stay.
// Auto-paste is the core's setting: a page's own copy never replaces it.
async function atHome({ autoPaste }) {
  await main.evaluate((key) => {
    if (!JSON.parse(localStorage.getItem(key) ?? 'null')?.state?.hasCompletedOnboarding) {
      localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 }));
    }
  }, STORE_KEY);
  const set = await call(main, 'set_auto_paste_enabled', { enabled: autoPaste });
  assert.ok(set.ok, set.error);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);
}

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));

  const { xvfb, display } = await startDisplay(xvfbPath);
  children.push(xvfb);
  env = { ...process.env, DISPLAY: `:${display}` };
  const bus = await startWithFirstLine('dbus-daemon', privateBusArguments(path.join(home, 'bus'), [ACCESSIBILITY_BUS]), env);
  env.DBUS_SESSION_BUS_ADDRESS = bus;
  assert.equal(await startWithFirstLine(notificationServer, [shown], env), 'ready');

  app = await startApp(home, {
    QT_QPA_PLATFORM: 'xcb',
    DISPLAY: `:${display}`,
    DBUS_SESSION_BUS_ADDRESS: bus,
    // A camera-and-microphone stand-in inside the webview; the permission is still asked for.
    QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream',
    OMP_WAIT_POLICY: 'passive',
  });
  main = app.pages.main;
  const visible = await call(main, 'test:show_window', { window: 'main' });
  assert.ok(visible.ok, visible.error);
});

after(async () => {
  if (app) await stopApp(app);
  speaker?.stop();
  for (const child of children.reverse()) if (child.exitCode === null) child.kill('SIGTERM');
  rmSync(home, { recursive: true, force: true });
});

test("the onboarding's microphone step confirms access without waiting", async () => {
  await app.until('the onboarding', () => main.evaluate(() => Boolean(document.querySelector('.onboarding-foot .button.primary'))));
  await click('.onboarding-foot .button.primary');
  await app.until('the microphone step', async () => (await text('.onboarding-title')) === 'Microphone access');
  const started = Date.now();
  // The check gives up after 20 s when nobody answers; an answered request confirms well before.
  await app.until('the microphone check', async () => (await text('.onboarding')).includes('Microphone access confirmed'), 15_000);
  assert.ok(Date.now() - started < 15_000);
  assert.doesNotMatch(await text('.onboarding'), /system prompt/);
  if (shots) {
    await untilSettled(app, main);
    await main.screenshot({ path: path.join(shots, 'onboarding-microphone.png') });
  }
  // On X11 the "Other apps" step says what the display must offer, and that it asks no permission.
  await click('.onboarding-foot .button.primary');
  await app.until('the other apps step', async () => (await text('.onboarding-title')) === 'Other apps');
  await app.until('the paste check', async () => (await text('.onboarding')).includes('Available'));
  assert.match(await text('.onboarding'), /X11 asks no permission for them/);
  assert.match(await text('.onboarding'), /need an X11 session that lets programs press keys/);
  await pageShots('x11-onboarding-other-apps');
});

const pageShots = (name) => themeShots(app, main, shots, name);

// Another program's text field, in front and empty; its text is read from the file it keeps.
async function emptyFieldInFront(stateName) {
  const stateFile = path.join(home, stateName);
  const fieldText = () => (existsSync(stateFile) ? readFileSync(stateFile, 'utf8').split('\t')[0] : null);
  const fieldWindow = await startWithFirstLine(textFieldApp, [stateFile], { ...env, QT_QPA_PLATFORM: 'xcb' });
  execFileSync(x11Desk, ['activate', fieldWindow], { env });
  await app.until('the empty field', () => fieldText() === '');
  return { fieldText };
}

// The model on disk was loaded at launch: a take from the shortcut during the welcome steps is
// recognised and pasted into the program in front while the steps still show.
test('a take pressed during the welcome steps reaches the field without waiting for them', async () => {
  const inTheSteps = () => main.evaluate(() => Boolean(document.querySelector('.onboarding')));
  assert.ok(await inTheSteps());
  const set = await call(main, 'set_auto_paste_enabled', { enabled: true });
  assert.ok(set.ok, set.error);
  const { fieldText } = await emptyFieldInFront('welcome-field.state');

  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  const shortcut = () => execFileSync(x11Desk, ['press', 'Control_L', 'Shift_L', 'space'], { env });
  shortcut();
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  shortcut();
  await app.until('the paste', () => (fieldText() ?? '').trim() !== '', 120_000);
  assert.ok(await inTheSteps(), 'the welcome steps still show');
});

test('the Notifications switch, once turned on, stays on', async () => {
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 }));
    // No application to paste into here: the result stays in the window.
    localStorage.setItem('fw-orb-auto-paste', 'off');
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  assert.equal(await main.evaluate(() => Notification.permission), 'default');
  await click('.shell-nav-button', 'Settings');
  await click('.settings-tab', 'General');
  // The program grabs its own chord on X11: the keys and Change, no command to bind.
  await app.until('the shortcut row', async () => (await text('.settings-sheet')).includes('Start and stop dictation from any app'));
  assert.equal(await main.evaluate(() => [...document.querySelectorAll('button')].filter((button) => button.textContent === 'Change').length), 1);
  assert.doesNotMatch(await text('.settings-sheet'), /--toggle-recording/);
  await pageShots('x11-settings-general');
  const notificationsSwitch = () => main.evaluate(() => document.querySelector('[role="switch"][aria-label="Notifications"]')?.getAttribute('aria-checked'));
  assert.equal(await notificationsSwitch(), 'true');
  await click('[role="switch"]', 'Notifications');
  assert.equal(await notificationsSwitch(), 'false');
  // With the setting off the program refuses notifications, but not for good.
  const answer = main.evaluate(() => Notification.requestPermission());
  assert.equal(await Promise.race([answer, later(10_000, 'no answer')]), 'denied');
  assert.equal(await main.evaluate(() => Notification.permission), 'default');
  await click('[role="switch"]', 'Notifications');
  await app.until('the permission', async () => (await main.evaluate(() => Notification.permission)) === 'granted');
  assert.equal(await notificationsSwitch(), 'true');
  const stored = JSON.parse(await main.evaluate((key) => localStorage.getItem(key), STORE_KEY));
  assert.equal(stored.state.settings.notifications, true);
  await main.reload();
  await app.until('the main page again', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
});

test("a finished take's notice reaches the desktop's notification service", async () => {
  await atHome({ autoPaste: false });
  const recording = path.join(home, 'visit.wav');
  execFileSync('espeak-ng', ['-w', recording, 'The insured reported hail damage to the roof.']);
  await main.evaluate((uri) => {
    const data = new DataTransfer();
    data.setData('text/uri-list', uri);
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, `file://${recording}`);
  await app.until('the result', () => main.evaluate(() => document.querySelector('.home')?.dataset.orbState === 'result'), 120_000);
  const result = await text('.home-result-text');
  assert.notEqual(result.trim(), '', 'the tiny model gives some text');
  await app.until('the notice', () => notices().length > 0);
  const [notice] = notices();
  assert.equal(notice.summary, 'Transcription Complete');
  assert.notEqual(notice.body, '');
  assert.equal(notice.desktop_entry, APP_FOLDER);
  assert.match(notice.app, /^Ferrowhistle/);
});

test("a take recorded through the microphone shows its notice too", async () => {
  await atHome({ autoPaste: false });
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  const orbState = () => main.evaluate(() => document.querySelector('.home')?.dataset.orbState);
  await app.until('the orb idle', async () => (await orbState()) === 'idle');
  const before = notices().length;
  await main.evaluate(() => document.querySelector('.home-orb').click());
  await app.until('the orb recording', async () => (await orbState()) === 'recording');
  // A second of the take's clock is plenty: the speaking device says its words from the start.
  await app.until('a second of recording', async () => !['', '0:00'].includes(await text('.home-timer')));
  await main.evaluate(() => document.querySelector('.home-orb').click());
  await app.until('the result', async () => (await orbState()) === 'result', 120_000);
  assert.notEqual((await text('.home-result-text')).trim(), '');
  await app.until('the notice', () => notices().length > before);
  const notice = notices()[before];
  assert.equal(notice.summary, 'Transcription Complete');
  assert.notEqual(notice.body, '');
});

test("the command line bound in the desktop's keyboard settings starts and stops a take", async () => {
  await atHome({ autoPaste: false });
  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  const before = notices().length;
  // Each one hands the action to the running program and ends with 0 once it was taken.
  const toggle = () => execFileSync(appPath, ['--toggle-recording'], { env: app.env, timeout: stretched(30_000) });
  toggle();
  await app.until('the take', async () => (await text('.home')).includes('Recording from any app'));
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  toggle();
  await app.until("the take's notice", () => notices().length > before, 120_000);
  assert.equal(notices()[before].summary, 'Transcription Complete');
  assert.match(app.output, /Running in an X11 session/);
});

test('a dictation pasted into another program\'s field is taken out again by "scratch that"', async () => {
  // Takes from the shortcut paste into the program in front.
  await atHome({ autoPaste: true });
  const { fieldText } = await emptyFieldInFront('field.state');

  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  const shortcut = () => execFileSync(x11Desk, ['press', 'Control_L', 'Shift_L', 'space'], { env });
  shortcut();
  await app.until('the take', async () => (await text('.home')).includes('Recording from any app'));
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  shortcut();
  await app.until('the paste', () => (fieldText() ?? '').trim() !== '', 120_000);

  // The tiny model cannot say "scratch that": the call its take ends in stands for it. A spoken
  // take lasts longer than the moment the program takes to read the field after the paste; until
  // then the answer is that the field cannot be checked yet, and nothing is sent.
  let scratched;
  await app.until('"scratch that" to remove the dictation', async () => {
    scratched = await call(main, 'scratch_last_dictation');
    assert.ok(scratched.ok, scratched.error);
    return scratched.value.removed === true;
  });
  assert.equal(scratched.value.message, 'Removed the last dictation');
  await app.until('the field emptied', () => fieldText() === '');
});

// The tray's item changes the core's setting, which a shortcut take reads: the next take is only
// copied, and the page shows the switch off, at once and after a reload. The title bar's switch
// turns it on again in the core.
test("the tray's Auto-paste item turns it off for the next take and for the page", async () => {
  await atHome({ autoPaste: true });
  const switchState = () => main.evaluate(() => document.querySelector('.shell-auto-paste')?.getAttribute('aria-checked'));
  await app.until('the switch on', async () => (await switchState()) === 'true');
  const { fieldText } = await emptyFieldInFront('tray-field.state');

  const clicked = await call(main, 'test:tray_click', { id: 'toggle-auto-paste' });
  assert.ok(clicked.ok, clicked.error);
  await app.until('the tray showing off', async () => {
    const menu = await call(main, 'test:tray_menu');
    return menu.ok && menu.value.some((item) => item.id === 'toggle-auto-paste' && item.text === 'Auto-paste: OFF');
  });
  await app.until('the switch off', async () => (await switchState()) === 'false');

  await main.evaluate(() => {
    window.heard = false;
    window.finished = null;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
    window.__FERROWHISTLE__.listen('shortcut-take-finished', (outcome) => (window.finished = outcome));
  });
  const shortcut = () => execFileSync(x11Desk, ['press', 'Control_L', 'Shift_L', 'space'], { env });
  shortcut();
  await app.until('the take', async () => (await text('.home')).includes('Recording from any app'));
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  shortcut();
  await app.until('the take finished', () => main.evaluate(() => window.finished !== null), 120_000);
  const outcome = await main.evaluate(() => window.finished);
  assert.notEqual(outcome.text.trim(), '', 'the tiny model gives some text');
  assert.equal(outcome.pasted, false);
  assert.equal(fieldText(), '', 'nothing was pasted');

  // A copy the page kept from before does not override the core's setting.
  await main.evaluate(() => localStorage.setItem('fw-orb-auto-paste', 'on'));
  await main.reload();
  await app.until('the main page again', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the switch still off', async () => (await switchState()) === 'false');
  await main.evaluate(() => document.querySelector('.shell-auto-paste').click());
  await app.until('the core on again', async () => (await call(main, 'get_auto_paste_enabled')).value === true);
});
