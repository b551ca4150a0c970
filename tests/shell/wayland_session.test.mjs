// The real program on a Wayland desktop of its own: a private headless sway (no X11 at all), a
// private session bus, and a native Wayland Qt text field. The command line a desktop binds as a
// custom shortcut starts and stops a take through the speaking microphone; the text is typed into
// the focused field through the compositor's virtual keyboard, and "scratch that" takes it out
// again. Skipped, saying so, where sway is not installed. With FERROWHISTLE_SCREENSHOTS naming a
// folder, the desktop is saved there as PNG files (grim, where installed), and the pages changed
// here in both themes. The desktop says it is GNOME, whose settings (GSettings' keyfile back end,
// the schemas compiled here with GNOME's ids) take the program's custom shortcuts.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, call, clickOn, startApp, stopApp, homeFolders, untilSettled, themeShots, WAIT_SCALE } from './app_harness.mjs';
import { ACCESSIBILITY_BUS, activeAccessiblePrograms, privateBusArguments } from './private_bus.mjs';
import { focusedWindow, startSway } from './headless_sway.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';

const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
const textFieldApp = process.env.FERROWHISTLE_TEXT_FIELD_APP;
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
assert.ok(textFieldApp && existsSync(textFieldApp), 'FERROWHISTLE_TEXT_FIELD_APP must name the text field program');

const installed = (program) => {
  try {
    execFileSync('sh', ['-c', `command -v ${program}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const noSway = installed('sway') ? false : 'sway is not installed (Debian: sway)';
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-wayland-'));
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const children = [];
let sway;
let app;
let speaker;
let main;

// GNOME's custom shortcut settings, with the ids and keys the desktop's own schemas have.
const GNOME_SCHEMAS = `<schemalist>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>[]</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="name" type="s"><default>''</default></key>
    <key name="command" type="s"><default>''</default></key>
    <key name="binding" type="s"><default>''</default></key>
  </schema>
</schemalist>
`;
let gnomeSettings;

const focuses = (pid) => focusedWindow(sway).pid === pid;

function screenshot(name) {
  if (!shots || !installed('grim')) return;
  mkdirSync(shots, { recursive: true });
  execFileSync('grim', [path.join(shots, name)], { env: { ...process.env, WAYLAND_DISPLAY: sway.wayland }, timeout: 10_000 });
}

function startWithFirstLine(program, args, env) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve({ child, line: text.split('\n')[0] });
    });
    child.once('exit', () => reject(new Error(`${program} ended before it was ready`)));
  });
}

before(async () => {
  if (noSway) return;
  speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  sway = await startSway(mkdtempSync(path.join(os.tmpdir(), 'fw-sway-')));
  children.push(sway.child);
  const env = { ...process.env, WAYLAND_DISPLAY: sway.wayland };
  delete env.DISPLAY;
  const bus = (await startWithFirstLine('dbus-daemon', privateBusArguments(path.join(home, 'bus'), [ACCESSIBILITY_BUS]), env)).line;
  const schemas = path.join(home, 'schemas');
  mkdirSync(schemas, { recursive: true });
  writeFileSync(path.join(schemas, 'media-keys.gschema.xml'), GNOME_SCHEMAS);
  execFileSync('glib-compile-schemas', [schemas]);
  gnomeSettings = { GSETTINGS_SCHEMA_DIR: schemas, GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: homeFolders(home).config };
  app = await startApp(home, {
    ...gnomeSettings,
    XDG_CURRENT_DESKTOP: 'GNOME',
    QT_QPA_PLATFORM: 'wayland',
    WAYLAND_DISPLAY: sway.wayland,
    // A sway session names its IPC socket to its programs.
    SWAYSOCK: sway.ipc,
    DISPLAY: '',
    DBUS_SESSION_BUS_ADDRESS: bus,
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

test('a take from the command line is typed into a native Wayland field and "scratch that" takes it out', { skip: noSway }, async () => {
  assert.match(app.output, /Running in a Wayland session/);
  assert.match(app.output, /typing into other programs through the compositor's virtual keyboard/);
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 }));
  }, STORE_KEY);
  const on = await call(main, 'set_auto_paste_enabled', { enabled: true });
  assert.ok(on.ok, on.error);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);
  // Nothing here passes the program a shortcut: Home offers no keys, it says how to get one.
  const status = () => main.evaluate(() => document.querySelector('.home-status')?.textContent ?? '');
  await app.until('the hint without a shortcut', async () => (await status()).endsWith('bind the command in Settings → General.'));
  assert.doesNotMatch(await status(), /Ctrl/);
  screenshot('wayland-home.png');

  // The field comes after the program, whose keyboard the seat then has: the compositor focuses it.
  const stateFile = path.join(home, 'field.state');
  const fieldText = () => (existsSync(stateFile) ? readFileSync(stateFile, 'utf8').split('\t')[0] : null);
  const fieldEnv = { ...app.env, QT_QPA_PLATFORM: 'wayland', XDG_RUNTIME_DIR: path.join(home, 'field-runtime') };
  mkdirSync(fieldEnv.XDG_RUNTIME_DIR, { mode: 0o700 });
  delete fieldEnv.QTWEBENGINE_REMOTE_DEBUGGING;
  const field = await startWithFirstLine(textFieldApp, [stateFile], fieldEnv);
  await app.until('the focused field', () => fieldText() === '' && focuses(field.child.pid), 20_000);
  // As a user's field, open a while already: the program can name it as the one the take is for.
  await app.until('the field in front on the accessibility bus', () => activeAccessiblePrograms(app.env).includes(field.child.pid), 20_000);

  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  const toggle = () => execFileSync(appPath, ['--toggle-recording'], { env: app.env, timeout: 30_000 * WAIT_SCALE });
  toggle();
  await app.until('the take', async () => (await main.evaluate(() => document.querySelector('.home')?.textContent ?? '')).includes('Recording from any app'));
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  screenshot('wayland-recording.png');
  toggle();
  await app.until('the text typed into the field', () => (fieldText() ?? '').trim() !== '', 120_000);
  screenshot('wayland-typed.png');
  // Right away, while the pill still shows (sway gives it the focus too): "scratch that" waits for
  // the field that took the dictation and takes it out, the first time it is asked.
  const scratched = await call(main, 'scratch_last_dictation');
  assert.ok(scratched.ok, scratched.error);
  assert.equal(scratched.value.message, 'Removed the last dictation');
  assert.equal(scratched.value.removed, true);
  await app.until('the field emptied', () => fieldText() === '');
  // The program's log names no X11 facility on this session, and warns of no shortcut in use
  // elsewhere: it says where to bind the command.
  const log = app.output.split('\n').filter((line) => line.includes(' ferrowhistle::')).join('\n');
  assert.doesNotMatch(log, /X11|XTEST|X display|in use by another app/);
  assert.match(log, /This session passes no shortcut keys to programs: bind `.*--toggle-recording` in the desktop's keyboard settings/);
});

// The program's window named `title`, and the output it is on, as sway has them (null while sway
// shows no such window).
function swayWindow(pid, title) {
  const ask = (type) => JSON.parse(execFileSync('swaymsg', ['-r', '-s', sway.ipc, '-t', type], { timeout: 10_000 }).toString());
  const walk = (node) => [node, ...[...(node.nodes ?? []), ...(node.floating_nodes ?? [])].flatMap(walk)];
  const window = walk(ask('get_tree')).find((node) => node.pid === pid && node.name === title && node.visible !== false);
  if (!window) return null;
  const output = ask('get_outputs').find((item) => item.active);
  return { rect: window.rect, output: output.rect };
}

// A Wayland program cannot place its windows, and sway opens a floating one in the middle of the
// screen, over the field being typed into; asked, sway puts the pill near the top, centred.
test('on sway the pill shows near the top of the output, centred', { skip: noSway }, async () => {
  const shown = await call(main, 'show_overlay');
  assert.ok(shown.ok, shown.error);
  const { rect, output } = await app.until('the pill on the screen', () => swayWindow(app.child.pid, 'Dictation status'));
  screenshot('wayland-pill.png');
  assert.ok(rect.y + rect.height <= output.y + output.height / 4, `the pill at ${JSON.stringify(rect)} in ${JSON.stringify(output)}`);
  assert.ok(Math.abs(rect.x + rect.width / 2 - (output.x + output.width / 2)) <= 2, `the pill at ${JSON.stringify(rect)} in ${JSON.stringify(output)}`);
  const hidden = await call(main, 'hide_overlay');
  assert.ok(hidden.ok, hidden.error);
  await app.until('the pill gone', () => swayWindow(app.child.pid, 'Dictation status') === null);
  // Shown again (each take maps it anew), it comes back to the same place.
  assert.ok((await call(main, 'show_overlay')).ok);
  const again = await app.until('the pill again', () => swayWindow(app.child.pid, 'Dictation status'));
  assert.deepEqual(again.rect, rect);
  assert.ok((await call(main, 'hide_overlay')).ok);
});

// With Auto-paste off nothing is typed: the text waits on the clipboard, where a native Wayland
// program pastes it although the program never had the focus (the compositor's data control).
test('with Auto-paste off a take is copied where a native Wayland program pastes it', { skip: noSway || (!installed('wl-paste') && 'wl-paste is not installed (Debian: wl-clipboard)') }, async () => {
  assert.match(app.output, /the clipboard is set through the compositor's data control/);
  const off = await call(main, 'set_auto_paste_enabled', { enabled: false });
  assert.ok(off.ok, off.error);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);
  const runtime = mkdtempSync(path.join(os.tmpdir(), 'fw-paste-runtime-'));
  const pasteEnv = { ...process.env, WAYLAND_DISPLAY: sway.wayland, XDG_RUNTIME_DIR: runtime };
  delete pasteEnv.DISPLAY;
  const pasted = () => {
    try {
      return execFileSync('wl-paste', ['--no-newline'], { env: pasteEnv, timeout: 10_000 }).toString();
    } catch {
      return '';
    }
  };
  execFileSync('wl-copy', ['--', 'before the take'], { env: pasteEnv, timeout: 10_000, stdio: 'ignore' });
  assert.equal(pasted(), 'before the take');

  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  const toggle = () => execFileSync(appPath, ['--toggle-recording'], { env: app.env, timeout: 30_000 * WAIT_SCALE });
  toggle();
  await app.until('the take', async () => (await main.evaluate(() => document.querySelector('.home')?.textContent ?? '')).includes('Recording from any app'));
  await app.until('speech heard', () => main.evaluate(() => window.heard));
  toggle();
  await app.until('the text on the clipboard', () => !['', 'before the take'].includes(pasted()), 120_000);
  screenshot('wayland-copied.png');
  assert.notEqual(pasted().trim(), '');
  rmSync(runtime, { recursive: true, force: true });
});

const pageShots = (name) => themeShots(app, main, shots, name);
const pageText = () => main.evaluate(() => document.body.innerText);
const shown = (text) => app.until(`"${text}" on the page`, async () => (await pageText()).includes(text));

// Nothing passes the shortcut to the program here: the pages say how to get one, and on GNOME the
// commands go into the desktop's custom shortcuts once the user agrees, never before.
test("on GNOME, Settings adds the commands to the desktop's custom shortcuts once the user agrees", { skip: noSway }, async () => {
  const stored = (schema, key) =>
    execFileSync('gsettings', ['get', schema, key], { env: { ...process.env, ...gnomeSettings }, timeout: 10_000 }).toString().trim();
  await main.setViewportSize({ width: 1000, height: 760 });
  await clickOn(app, main, '.shell-nav-button', 'Settings');
  await shown('Desktop session');
  const shortcutRow = () => main.evaluate(() => [...document.querySelectorAll('.settings-row')].find((row) => row.textContent.includes('Keyboard shortcut'))?.innerText ?? '');
  // Nothing to capture or change here: the row gives the command to bind, with its Copy button.
  await app.until('the shortcut row', async () => (await shortcutRow()).includes("To dictate from any app, add this command as a custom shortcut in your desktop's keyboard settings:"));
  assert.match(await shortcutRow(), /--toggle-recording/);
  assert.doesNotMatch(await shortcutRow(), /Change|Ctrl|Settings → General/);
  assert.doesNotMatch(await pageText(), /X11|XTEST|Xwayland/);
  await main.evaluate(() => [...document.querySelectorAll('.settings-row')].find((row) => row.textContent.includes('Keyboard shortcut'))?.scrollIntoView());
  await pageShots('wayland-settings-general');
  await main.evaluate(() => [...document.querySelectorAll('.settings-row')].find((row) => row.textContent.includes('Desktop session'))?.scrollIntoView());
  assert.equal(stored('org.gnome.settings-daemon.plugins.media-keys', 'custom-keybindings'), '@as []');

  await clickOn(app, main, 'button', "Add to your desktop's shortcuts");
  await shown('Shortcuts you already have stay as they are.');
  assert.equal(stored('org.gnome.settings-daemon.plugins.media-keys', 'custom-keybindings'), '@as []', 'nothing before the user agrees');
  await pageShots('wayland-settings-add-shortcuts');
  await clickOn(app, main, 'button', 'Add');
  await shown("Added to your desktop's custom shortcuts: “Start and stop dictation” on Ctrl+Shift+Space and “Quick Recall” on Ctrl+Shift+V.");
  await pageShots('wayland-settings-shortcuts-added');
  const folder = '/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/';
  const entry = (name, key) => stored(`org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:${folder}${name}/`, key);
  // Another process reads the settings file as the settings library last wrote it.
  await app.until("the desktop's settings file with both shortcuts", () => entry('ferrowhistle-quick-recall', 'binding') === "'<Control><Shift>v'");
  assert.equal(
    stored('org.gnome.settings-daemon.plugins.media-keys', 'custom-keybindings'),
    `['${folder}ferrowhistle-start-and-stop-dictation/', '${folder}ferrowhistle-quick-recall/']`,
  );
  assert.match(entry('ferrowhistle-start-and-stop-dictation', 'command'), /--toggle-recording'$/);
  assert.equal(entry('ferrowhistle-quick-recall', 'binding'), "'<Control><Shift>v'");

  // Help's table of keys says the same as Settings.
  await main.evaluate(() => window.dispatchEvent(new CustomEvent('fw-open-help', { detail: { guide: 'getting-started/keyboard-shortcuts' } })));
  await shown("Change the dictation shortcut in your desktop's keyboard settings.");
  const dictationRow = await main.evaluate(() => [...document.querySelectorAll('.help-table tr')].find((row) => row.textContent.includes('Start or stop dictation'))?.innerText ?? '');
  assert.match(dictationRow, /To dictate from any app, bind the command in Settings → General\./);
  await main.evaluate(() => document.querySelector('.help-builtin')?.scrollIntoView());
  await pageShots('wayland-help-keys');
});

test("the onboarding's Other apps step offers the same commands and the button for GNOME's shortcuts", { skip: noSway }, async () => {
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: false, hasCompletedTour: true, settings: {} }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the onboarding', () => main.evaluate(() => document.querySelector('.onboarding') !== null));
  await clickOn(app, main, 'button', 'Get Started');
  await app.until('the microphone step', async () => !(await pageText()).includes('Get Started'));
  await clickOn(app, main, 'button', 'Next');
  await shown('Desktop session');
  await shown("Add to your desktop's shortcuts");
  assert.equal((await main.evaluate(() => document.querySelectorAll('.session-command button').length)), 2, 'a Copy button for each command');
  // Each command line shows whole in its box: it wraps between its words or after a slash, never
  // inside "ferrowhistle-ctl" or "--toggle-recording".
  const lines = await main.evaluate(() =>
    [...document.querySelectorAll('code.session-command-line')].map((line) => ({
      text: line.textContent,
      cut: [...line.querySelectorAll('.session-command-part')].filter((part) => part.getClientRects().length !== 1).map((part) => part.textContent),
    })),
  );
  assert.equal(lines.length, 2);
  for (const line of lines) {
    assert.match(line.text, /ferrowhistle-ctl' --(toggle-recording|quick-recall)$|ferrowhistle-ctl --(toggle-recording|quick-recall)$/);
    assert.deepEqual(line.cut, [], line.text);
  }
  // This desktop types for the program (the compositor's virtual keyboard): the step says so in the
  // desktop's words, with no X11 facility named.
  await shown("Pasting into other apps and \"scratch that\" type the text through your desktop's keyboard.");
  assert.doesNotMatch(await pageText(), /X11|XTEST|Xwayland|RECORD/);
  await pageShots('wayland-onboarding-other-apps');
});
