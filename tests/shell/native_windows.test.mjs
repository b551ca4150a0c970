// The three native windows, the overlay pill and the tray menu in the real program on a
// virtual X display: the window flags as Qt has them, the pill placed, shown and hidden by the
// core, and the menu's model and actions. With FERROWHISTLE_SCREENSHOTS naming a folder, the main
// window and the pill in each state are saved there as PNG files.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-windows-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS || path.join(home, 'shots');
let xvfb;
let app;

before(async () => {
  mkdirSync(shots, { recursive: true });
  let display;
  ({ xvfb, display } = await startDisplay(xvfbPath));
  app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}` });
});

after(async () => {
  if (app) await stopApp(app);
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
});

const ok = (command, args) => answerOf(app.pages.main, command, args);

const info = (window) => ok('test:window_info', { window });

async function screenshot(window, name) {
  const file = path.join(shots, `${name}.png`);
  await untilSettled(app, app.pages[window]);
  assert.equal(await ok('test:screenshot', { window, path: file }), true);
  assert.ok(statSync(file).size > 0);
}

test('the windows are made as the table says', async () => {
  const main = await info('main');
  const overlay = await info('overlay');
  const recall = await info('recall');
  assert.deepEqual(
    [main.title, main.width, main.height, main.minimum_width, main.minimum_height],
    ['Ferrowhistle Insurance', 800, 600, 320, 300],
  );
  assert.deepEqual(
    [main.resizable, main.frameless, main.translucent, main.stays_on_top, main.skip_taskbar, main.no_shadow],
    [true, true, true, false, false, false],
  );
  assert.equal(main.visible, true); // shown by the setup step
  // Centred on the screen (the one with the pointer), not in its top left corner.
  assert.deepEqual([main.x, main.y], [(1280 - 800) / 2, (800 - 600) / 2]);
  assert.deepEqual(
    [overlay.title, overlay.width, overlay.height, overlay.resizable, overlay.frameless, overlay.translucent],
    ['Dictation status', 480, 56, false, true, true],
  );
  assert.deepEqual(
    [overlay.stays_on_top, overlay.skip_taskbar, overlay.no_shadow, overlay.takes_focus_when_shown, overlay.visible],
    [true, true, true, false, false],
  );
  assert.deepEqual(
    [recall.title, recall.width, recall.height, recall.resizable, recall.stays_on_top, recall.skip_taskbar],
    ['Quick Recall', 400, 480, false, true, true],
  );
  assert.deepEqual([recall.no_shadow, recall.takes_focus_when_shown, recall.visible], [false, true, false]);
  for (const window of [main, overlay, recall]) assert.equal(window.accepts_drops, true, window.label);
  await app.until('the main page drawn', () =>
    app.pages.main.evaluate(() => Boolean(document.querySelector('.onboarding button, .shell-titlebar'))),
  );
  await screenshot('main', 'main-window');
});

test('the pill is placed on the screen under the pointer, shown, driven and hidden', async () => {
  const overlay = app.pages.overlay;
  const pillClasses = () => overlay.evaluate(() => document.querySelector('.pill')?.className ?? '');
  assert.equal(await ok('show_overlay'), null);
  await app.until('the pill shown', async () => (await info('overlay')).visible);
  const shown = await info('overlay');
  assert.deepEqual([shown.x, shown.y], [(1280 - 480) / 2, 80]);
  await app.until('recording', async () => (await pillClasses()).includes('recording'));
  await screenshot('overlay', 'overlay-recording');

  assert.equal(await ok('overlay_processing'), null);
  await app.until('processing', async () => (await pillClasses()).includes('processing'));
  await screenshot('overlay', 'overlay-processing');

  assert.equal(await ok('overlay_result', { success: true, words: 12, targetApp: 'Editor' }), null);
  await app.until('the result', async () => !(await pillClasses()).includes('processing'));
  await screenshot('overlay', 'overlay-result');
  // Hidden by the core 1.5 s after the result.
  await app.until('the pill hidden', async () => !(await info('overlay')).visible, 5_000);

  assert.equal(await ok('overlay_result', { success: false, words: 0, reason: 'accessibility', copied: true }), null);
  await app.until('the failure', async () => (await pillClasses()).includes('fail'));
  await screenshot('overlay', 'overlay-failed');
  assert.equal(await ok('hide_overlay'), null);
  await app.until('the pill hidden again', async () => !(await info('overlay')).visible, 5_000);
});

test('the tray menu is built from its model and its items act', async () => {
  const menu = await ok('test:tray_menu');
  assert.deepEqual(
    menu.filter((item) => item.kind !== 'separator').map((item) => item.id),
    ['status', 'last-transcription', 'words-today', 'time-saved', 'streak', 'toggle-auto-paste', 'toggle', 'show', 'quit'],
  );
  assert.equal(menu.find((item) => item.id === 'status').enabled, false);

  assert.equal(await ok('toggle_window'), null);
  await app.until('the main window hidden', async () => !(await info('main')).visible);
  assert.equal(await ok('test:tray_click', { id: 'show' }), null);
  await app.until('the main window shown from the menu', async () => (await info('main')).visible);
  const pageShown = async () => (await app.pages.main.evaluate(() => document.visibilityState)) === 'visible';
  await app.until('the main page shown again', pageShown);
  // Shown again while it was still on its way off the screen: the window stays and so does its page.
  assert.equal(await ok('toggle_window'), null);
  assert.equal(await ok('toggle_window'), null);
  await app.until('the main window kept, its page shown', async () => (await info('main')).visible && (await pageShown()));

  assert.equal(await ok('set_update_available', { version: ' 2.0.1 ' }), null);
  const updated = await ok('test:tray_menu');
  assert.deepEqual(updated.slice(0, 2).map((item) => [item.kind, item.text]), [
    ['text', 'Update available: 2.0.1'],
    ['separator', ''],
  ]);
  assert.equal(await ok('update_tray_status', { recording: true }), null);
  const recording = await ok('test:tray_menu');
  assert.ok(recording.some((item) => item.id === 'toggle' && item.text === 'Stop Recording'));
  assert.equal(await ok('update_tray_status', { recording: false }), null);
  assert.equal(await ok('set_update_available', { version: null }), null);
});
