// A new user's first hour in the real program on a virtual X display: onboarding on a computer
// without a microphone, a first start without internet and a model put in place by hand, a second
// launch while the program runs, takes from the window, and an imported recording in the Library.
// With FERROWHISTLE_SCREENSHOTS naming a folder, the screens a new user meets are saved there.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, appPath, clickOn, homeFolders, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
const textFieldApp = process.env.FERROWHISTLE_TEXT_FIELD_APP;
const x11Desk = process.env.FERROWHISTLE_X11_DESK;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
assert.ok(textFieldApp && existsSync(textFieldApp), 'FERROWHISTLE_TEXT_FIELD_APP must name the text field program');
assert.ok(x11Desk && existsSync(x11Desk), 'FERROWHISTLE_X11_DESK must name the desktop stand-in');

const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const MODEL = 'ggml-large-v3-turbo.bin';
// The file a computer without a GPU asks for.
const CPU_MODEL = 'ggml-large-v3-turbo-q5_0.bin';
const homes = [];
let xvfb;
let display;
let app;

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  ({ xvfb, display } = await startDisplay(xvfbPath));
});

after(async () => {
  if (app) await stopApp(app);
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

function newHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-first-hour-'));
  homes.push(home);
  return home;
}

const modelsFolder = (home) => path.join(homeFolders(home).data, APP_FOLDER, 'models');

function placeModel(home, file = MODEL) {
  mkdirSync(modelsFolder(home), { recursive: true });
  copyFileSync(tinyModel, path.join(modelsFolder(home), file));
}

// The sound card of a computer: none at all (a device that cannot open), or one that plays spoken
// words from a file, looped for as long as it is read (the null device keeps time).
function soundCard(home, speech) {
  const config = speech
    ? `pcm.speech { type file slave { pcm "null" } file "/dev/null" infile "${speech}" format "raw" }
pcm.!default { type plug slave { pcm "speech" format S16_LE rate 16000 channels 1 } }
`
    : 'pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n';
  writeFileSync(path.join(home, '.asoundrc'), config);
}

function speechSamples(home, sentence) {
  const wav = path.join(home, 'speech.wav');
  const raw = path.join(home, 'speech.raw');
  execFileSync('espeak-ng', ['-w', wav, sentence]);
  execFileSync('sox', [wav, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  return raw;
}

async function launch(home, { onboarded = true, env = {} } = {}) {
  app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, ...env });
  const main = app.pages.main;
  if (onboarded) {
    await main.evaluate((key) => {
      localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
    }, STORE_KEY);
    await main.reload();
  }
  await app.until('the main page', () =>
    main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar, .onboarding'))),
  );
  await ok(main, 'test:show_window', { window: 'main' });
  return main;
}

async function finish() {
  await stopApp(app);
  app = undefined;
}

const ok = (page, command, args) => answerOf(page, command, args);

const click = (page, selector, label) => clickOn(app, page, selector, label);

const shown = (page, text, timeoutMs) =>
  app.until(`"${text}" on the page`, () => page.evaluate((text) => document.body.innerText.includes(text), text), timeoutMs);
const textOf = (page, selector) => page.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, selector);
const engineReady = (page) =>
  app.until('the engine', () => page.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);

async function screenshot(page, name) {
  if (!shots) return;
  await untilSettled(app, page);
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

test('onboarding goes on without a microphone, and Check Again sees one connected meanwhile', async () => {
  const home = newHome();
  soundCard(home, null);
  const main = await launch(home, { onboarded: false });
  await click(main, '.onboarding button', 'Get Started');
  await shown(main, 'No microphone was found. Connect one, then choose Check Again.');
  await shown(main, 'You can go on without a microphone');
  assert.equal(await main.evaluate(() => [...document.querySelectorAll('.onboarding-foot button')].pop().disabled), false);
  await screenshot(main, 'onboarding-step-2-no-microphone');

  // The microphone is plugged in while the step shows.
  soundCard(home, speechSamples(home, 'Testing one two three.'));
  await click(main, '.onboarding button', 'Check Again');
  await app.until('the microphone found', async () => !(await main.evaluate(() => document.body.innerText.includes('No microphone was found'))), 30_000);
  const devices = await ok(main, 'list_audio_devices');
  assert.ok(devices.length > 0, JSON.stringify(devices));
  await click(main, '.onboarding-foot button', 'Next');
  await shown(main, 'Other apps');
  await finish();
});

test('the tour at 800x600 with no microphone says dictation is off and covers nothing it speaks of', async () => {
  const home = newHome();
  soundCard(home, null);
  placeModel(home);
  const main = await launch(home);
  await engineReady(main);
  await main.setViewportSize({ width: 800, height: 600 });
  await shown(main, 'No microphone is connected, so dictation is off.');
  const orb = await main.evaluate(() => {
    const button = document.querySelector('[data-tour="record-button"]');
    return { name: button.getAttribute('aria-label'), disabled: button.disabled };
  });
  assert.deepEqual(orb, { name: 'Dictation is off: no microphone is connected', disabled: true });

  await main.evaluate(() => window.dispatchEvent(new CustomEvent('fw-start-tour')));
  await app.until('the tour', () => main.evaluate(() => Boolean(document.querySelector('.tour-card'))));
  await screenshot(main, 'tour-no-microphone-800');
  const first = await main.evaluate(() => {
    const card = document.querySelector('.tour-card').getBoundingClientRect();
    const apart = (selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return card.right <= box.left || card.left >= box.right || card.bottom <= box.top || card.top >= box.bottom;
    };
    const where = (box) => [box.left, box.top, box.right, box.bottom].map(Math.round).join(',');
    return {
      boxes: `card ${where(card)}, orb ${where(document.querySelector('[data-tour="record-button"]').getBoundingClientRect())}, line ${where(document.querySelector('[data-tour="take-status"]').getBoundingClientRect())}`,
      text: document.querySelector('.tour-text').textContent,
      clearOfOrb: apart('[data-tour="record-button"]'),
      clearOfMicrophoneLine: apart('[data-tour="take-status"]'),
      inWindow: card.left >= 0 && card.top >= 0 && card.right <= innerWidth && card.bottom <= innerHeight,
    };
  });
  assert.match(first.text, /^Dictation is off: no microphone is connected/);
  assert.doesNotMatch(first.text, /^Tap the orb/);
  assert.deepEqual([first.clearOfOrb, first.clearOfMicrophoneLine, first.inWindow], [true, true, true], first.boxes);
  // The hotkey's step does not promise a take either.
  const texts = [];
  for (;;) {
    const step = await main.evaluate(() => ({
      head: document.querySelector('.tour-card-head span')?.textContent ?? '',
      text: document.querySelector('.tour-text')?.textContent ?? '',
    }));
    texts.push(step.text);
    const [at, of] = step.head.match(/\d+/g).map(Number);
    if (at === of) break;
    await main.keyboard.press('ArrowRight');
    await app.until(`step ${at + 1}`, () =>
      main.evaluate((next) => document.querySelector('.tour-card-head span')?.textContent.startsWith(`Step ${next} `), at + 1),
    );
  }
  assert.ok(texts.some((text) => /^Once a microphone is connected, /.test(text)), texts.join(' | '));
  await main.keyboard.press('Escape');
  await finish();
});

test('a first start without internet names the file and its folder, and finds a model put there by hand', async () => {
  const home = newHome();
  // The desktop's opener records what it was asked to show.
  const bin = path.join(home, 'bin');
  const opened = path.join(home, 'opened.txt');
  mkdirSync(bin);
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  // The GPU switched off, so that the engine runs on the CPU whatever this machine has.
  const main = await launch(home, { env: { PATH: `${bin}:${process.env.PATH}`, FERROWHISTLE_DISABLE_GPU: '1' } });

  await app.until('the offline setup screen', () => main.evaluate(() => Boolean(document.querySelector('.shell-offline-setup'))), 60_000);
  const facts = await textOf(main, '.shell-offline-facts');
  assert.equal(facts, `File${CPU_MODEL}, 547.4 MB (574,041,195 bytes)Folder${modelsFolder(home)}`);
  await screenshot(main, 'offline-first-run');

  await click(main, '.shell-offline-actions .button', 'Open Models Folder');
  await app.until('the folder opened', () => existsSync(opened) && readFileSync(opened, 'utf8').trim() === modelsFolder(home));

  await click(main, '.shell-offline-actions .button', 'Look Again');
  await shown(main, `${CPU_MODEL} is not in the folder yet.`);

  // Put in place by hand while the screen shows: found without a restart.
  placeModel(home, CPU_MODEL);
  await click(main, '.shell-offline-actions .button', 'Look Again');
  await engineReady(main);
  assert.equal(await main.evaluate(() => document.querySelector('.shell-offline-setup')), null);
  await finish();
});

// The window with the keyboard focus and the one on top of all others, as the X server has them:
// "{id} {width}x{height} {name}" each.
const inFront = () => execFileSync(x11Desk, ['front'], { env: app.env }).toString().trim().split('\n');

test('a second launch shows the running program in front and ends with 0', async () => {
  const home = newHome();
  const main = await launch(home);
  // Escape on Home: with no tray on this desktop the window goes to the taskbar, not out of reach.
  await main.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
  await app.until('the main window put away', async () => !(await ok(main, 'test:window_info', { window: 'main' })).visible);
  // Another program is in front, and a paste into it failed: the pill sends the user here.
  const field = spawn(textFieldApp, [path.join(home, 'field.state')], { env: app.env, stdio: ['ignore', 'pipe', 'ignore'] });
  after(() => field.exitCode === null && field.kill('SIGKILL'));
  const fieldWindow = await new Promise((resolve) => field.stdout.once('data', (data) => resolve(String(data).split('\n')[0])));
  execFileSync(x11Desk, ['activate', fieldWindow], { env: app.env });
  await app.until('the other program in front', () => inFront().every((line) => line.startsWith(`${fieldWindow} `)));
  await ok(main, 'overlay_result', { success: false, words: 4, reason: 'other' });
  await app.until('the way back on the pill', () =>
    app.pages.overlay.evaluate(() => document.body.innerText.includes('Open Ferrowhistle to copy it')),
  );

  const second = spawn(appPath, [], { env: app.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  second.stdout.on('data', (data) => (output += data));
  second.stderr.on('data', (data) => (output += data));
  const ended = await new Promise((resolve) => second.once('exit', (code, signal) => resolve({ code, signal })));
  assert.deepEqual(ended, { code: 0, signal: null }, output);
  assert.equal(output, '');
  await app.until('the main window shown', async () => (await ok(main, 'test:window_info', { window: 'main' })).visible);
  // Raised above the other program, with the keyboard focus.
  const { width, height } = await ok(main, 'test:window_info', { window: 'main' });
  await app.until('the main window in front', () => {
    const [focus, top] = inFront();
    return focus === top && top.endsWith(` ${width}x${height} Ferrowhistle Insurance`);
  });
  assert.equal(app.output.split('[SETUP] Starting setup hook').length, 2, 'one program set up');
  assert.match(app.output, /Launched again: showing the main window/);
  const socket = path.join(app.env.XDG_RUNTIME_DIR, 'com.ferrowhistle.insurance.instance');
  assert.ok(existsSync(socket));
  await finish();
  assert.equal(existsSync(socket), false, 'the socket goes with the program');
});

test('takes from the window, an imported call in the Library, and a word list to review', async () => {
  const home = newHome();
  // Speech for as long as the test runs.
  const speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
  after(() => speaker.stop());
  placeModel(home);
  const main = await launch(home);
  await engineReady(main);
  const orbState = () => main.evaluate(() => document.querySelector('.home')?.dataset.orbState);
  const orb = () => main.evaluate(() => document.querySelector('.home-orb').click());

  // A shortcut take failed earlier; a take from the window then leaves only its own outcome, and
  // with Auto-paste on and no other application it has nowhere to paste: no failure is shown.
  await ok(main, 'test:emit_event', { event: 'global-recording-error', payload: 'Audio too quiet. Speak closer to the microphone.', window: 'main' });
  await shown(main, 'Audio too quiet.');
  await main.evaluate(() => {
    window.__levels = [];
    window.__FERROWHISTLE__.listen('audio-level', (level) => window.__levels.push(Number(level)));
  });
  await orb();
  await app.until('recording', async () => (await orbState()) === 'recording');
  await app.until('speech in the take', () => main.evaluate(() => window.__levels.some((level) => level > 0)));
  await orb();
  // The result shows once the take has ended, its paste included.
  await app.until('the result', async () => (await orbState()) === 'result', 120_000);
  assert.equal(await main.evaluate(() => document.querySelector('.home-failure')?.textContent ?? null), null);
  assert.equal(await main.evaluate(() => document.body.innerText.includes('No app to paste into')), false);

  // An imported call: named by its file in the Library, found by that name, exported with it.
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  const call4411 = path.join(home, 'claim-4411.wav');
  execFileSync('espeak-ng', ['-w', call4411, 'The insured reported hail damage to the roof of the garage.']);
  await main.evaluate((uri) => {
    const data = new DataTransfer();
    data.setData('text/uri-list', uri);
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, `file://${call4411}`);
  await app.until('the import', async () => (await orbState()) === 'result', 120_000);
  await click(main, '.shell-titlebar button', 'Library');
  await app.until('the Library rows', () => main.evaluate(() => document.querySelectorAll('.library-row').length === 2));
  assert.equal(await textOf(main, '.library-row .library-row-source'), 'claim-4411.wav');
  await main.evaluate(() => {
    const field = document.querySelector('input[aria-label="Search dictations"]');
    field.value = '4411';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await app.until('the match', () => main.evaluate(() => document.querySelectorAll('.library-row').length === 1));
  await screenshot(main, 'library-imported-file');

  // This home has no Downloads folder yet: the save dialog is offered one that exists.
  const downloads = path.join(home, 'Downloads');
  assert.equal(existsSync(downloads), false);
  assert.equal(await ok(main, 'plugin:path|download_dir'), downloads);
  assert.equal(existsSync(downloads), true);
  await ok(main, 'test:answer_save_dialog', { path: path.join(downloads, 'calls') });
  await click(main, '.library button', 'Export');
  await click(main, '.library button', 'Markdown (.md)');
  await app.until('the export', () => existsSync(path.join(downloads, 'calls.md')));
  assert.match(readFileSync(path.join(downloads, 'calls.md'), 'utf8'), /^> \d+ words? \| \d+s \| From claim-4411\.wav$/m);

  // A word list to review: the dictionary's import, through the file dialog.
  const list = path.join(home, 'adjusters.txt');
  writeFileSync(list, 'Ackerley Mutual\nBrannock Loss Adjusters\nQuillfeather\n\nsubrogation\n');
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  await click(main, '.shell-titlebar button', 'Settings');
  await click(main, '.button', 'Manage Dictionary');
  await ok(main, 'test:answer_save_dialog', { path: list });
  await click(main, '.button', 'Import a word list');
  await shown(main, 'Import your vocabulary');
  await app.until('the review rows', () => main.evaluate(() => document.querySelectorAll('.imports-word-list-row').length > 0));
  const search = await main.evaluate(() => document.querySelector('.imports-word-list-tools input[type="search"]').getBoundingClientRect().width);
  assert.ok(search >= 160, `search field ${search}px wide`);
  assert.doesNotMatch(await textOf(main, '.imports-word-list-options'), /context0$/);
  await screenshot(main, 'word-list-review');
  await finish();
});
