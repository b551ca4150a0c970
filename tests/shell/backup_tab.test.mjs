// The Backup tab in the real program on a virtual X display: a backup exported with a password on
// one computer is imported on another, which asks for the password, refuses a wrong one and then
// restores the terms and settings while keeping its own microphone. With FERROWHISTLE_SCREENSHOTS
// naming a folder, each state is saved there in both themes.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, call, clickOn, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');

const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
const PASSWORD = 'lantern-harbour-42';
const folders = [];
let xvfb;
let display;
let app;
let main;

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  ({ xvfb, display } = await startDisplay(xvfbPath));
});

after(async () => {
  if (app) await stopApp(app);
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

// One computer: its own home, a finished onboarding and the given settings.
async function startComputer(name, settings) {
  const home = mkdtempSync(path.join(os.tmpdir(), `fw-backup-${name}-`));
  folders.push(home);
  app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}` });
  main = app.pages.main;
  await main.evaluate(
    ([key, settings]) => {
      localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings }, version: 0 }));
    },
    [STORE_KEY, settings],
  );
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the database', async () => (await call(main, 'get_today_stats')).ok);
  await ok('test:show_window', { window: 'main' });
  return home;
}

const ok = (command, args) => answerOf(main, command, args);

const click = (selector, label) => clickOn(app, main, selector, label);

function type(label, value) {
  return main.evaluate(
    ([label, value]) => {
      const field = document.querySelector(`input[aria-label="${label}"]`);
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [label, value],
  );
}

// Opens Settings on the Backup tab; tries again when the start-up moves the sheet underneath.
function openBackupTab() {
  return app.until('the Backup tab', () =>
    main.evaluate(() => {
      if (document.querySelector('.settings-backup-tab')) return true;
      const tab = [...document.querySelectorAll('.settings-tab')].find((item) => item.textContent.trim() === 'Backup');
      if (tab) tab.click();
      else [...document.querySelectorAll('.shell-nav-button')].find((item) => item.getAttribute('aria-label') === 'Settings' || item.textContent.trim() === 'Settings')?.click();
      return false;
    }),
  );
}

// Writing or reading a backup (key derivation, encryption, the library's records) can take over ten
// seconds in a sanitizer build on a busy machine: what waits on that work is given longer.
const BACKUP_WORK_MS = 60_000;

// A timeout names what the page showed instead.
async function shown(text, timeoutMs) {
  try {
    await app.until(`"${text}" on the page`, () => main.evaluate((text) => document.body.innerText.includes(text), text), timeoutMs);
  } catch (error) {
    const page = await main.evaluate(() => document.body.innerText).catch(() => '');
    throw new Error(`${error.message}\nThe page showed:\n${page}`);
  }
}
const storedSettings = () => main.evaluate((key) => JSON.parse(localStorage.getItem(key)).state.settings, STORE_KEY);

async function screenshot(name) {
  if (!shots) return;
  await untilSettled(app, main);
  for (const theme of ['dark', 'light']) {
    await main.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), theme);
    await main.screenshot({ path: path.join(shots, `${name}-${theme}.png`) });
  }
  await main.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
}

test('a backup exported with a password round-trips to another computer through the Backup tab', async () => {
  const first = await startComputer('first', { theme: 'dark', removeFillers: true, audioDevice: 'Desk Microphone' });
  await ok('add_dictionary_term', { term: 'Quillfeather Mutual', alternatives: ['quill feather'], category: 'general', useInPrompt: true });

  await openBackupTab();
  await shown('Privacy-first backup.');
  await shown('Backup password is off');
  await screenshot('backup-tab');

  // Automatic backups go to a plain folder in the home folder, and the tab says so.
  await click('[role="switch"]', 'Enable automatic backup');
  const folder = path.join(first, 'Ferrowhistle');
  await shown(`Backup saved in ${folder}.`, BACKUP_WORK_MS);
  await shown(`kept. Saved in ${folder}.`);
  assert.ok(readdirSync(folder).some((name) => name.endsWith('.qzb')), `a backup file in ${folder}`);
  const tab = await main.evaluate(() => document.querySelector('.settings-backup-tab').innerText);
  assert.doesNotMatch(tab, /iCloud|cloud drive|cloud storage|Finder|\bMac\b/i);
  assert.match(tab, /Show in the file manager/);
  await screenshot('backup-automatic');

  await click('.button', 'Set Password');
  await type('New backup password', PASSWORD);
  await type('Type it again', 'something else');
  await click('.button', 'Save Password');
  await shown('The two passwords do not match.');
  await screenshot('backup-password-form');
  await type('Type it again', PASSWORD);
  await click('.button', 'Save Password');
  await shown('Backup password saved. New backups and exports use it.', BACKUP_WORK_MS);
  await shown('Backup password is on');

  // The dialog is answered without the extension; the tab adds it.
  const file = path.join(first, 'Downloads', 'handover');
  mkdirSync(path.dirname(file), { recursive: true });
  await ok('test:answer_save_dialog', { path: file });
  await click('.button', 'Export');
  await shown(`Exported to ${file}.qzb`, BACKUP_WORK_MS);
  await screenshot('backup-exported');
  assert.ok(existsSync(`${file}.qzb`));
  await stopApp(app);
  app = undefined;

  await startComputer('second', { theme: 'dark', audioDevice: 'Laptop Microphone' });
  await openBackupTab();
  await shown('Backup password is off');
  const settingsBefore = await storedSettings();
  await ok('test:answer_save_dialog', { path: `${file}.qzb` });
  await click('.button', 'Import');
  await shown('This backup is protected by a backup password. Enter the password to restore it.', BACKUP_WORK_MS);
  await type('Backup password', 'not the password');
  await click('.button', 'Continue');
  await shown('That backup password is not correct for this file.', BACKUP_WORK_MS);
  await screenshot('backup-restore-password');
  await type('Backup password', PASSWORD);
  await click('.button', 'Continue');

  // Nothing is written before the user confirms; cancelling leaves this computer as it was.
  await shown('Restore the backup from ', BACKUP_WORK_MS);
  const question = await main.evaluate(() => document.querySelector('[role="alertdialog"]').innerText);
  assert.match(question, /It holds 0 dictations, 1 dictionary term and your settings\./);
  assert.match(question, /Your settings will be replaced by the backup's/);
  await screenshot('backup-restore-confirm');
  await click('.button', 'Cancel');
  await app.until('the question to close', () => main.evaluate(() => !document.querySelector('[role="alertdialog"]')));
  assert.ok(!(await ok('get_dictionary')).some((term) => term.term === 'Quillfeather Mutual'));
  assert.deepEqual(await storedSettings(), settingsBefore);
  assert.ok(!(await main.evaluate(() => document.body.innerText.includes('Restart now'))));

  await ok('test:answer_save_dialog', { path: `${file}.qzb` });
  await click('.button', 'Import');
  await shown('This backup is protected by a backup password. Enter the password to restore it.', BACKUP_WORK_MS);
  await type('Backup password', PASSWORD);
  await click('.button', 'Continue');
  await shown('Restore the backup from ', BACKUP_WORK_MS);
  await click('.button', 'Restore');
  await shown('Restored 0 transcriptions, 1 dictionary change and your settings', BACKUP_WORK_MS);
  await shown('Restart Ferrowhistle to finish applying your restored settings.');
  await screenshot('backup-restored');

  const terms = (await ok('get_dictionary')).map((term) => term.term);
  assert.ok(terms.includes('Quillfeather Mutual'), terms.join(', '));
  const settings = await storedSettings();
  assert.equal(settings.removeFillers, true);
  assert.equal(settings.audioDevice, 'Laptop Microphone');

  // The main window carries the restart banner too.
  await click('.button', 'Done');
  await app.until('the restart banner on the main window', () =>
    main.evaluate(() => !document.querySelector('.settings-sheet') && document.body.innerText.includes('Restart now')),
  );
  await screenshot('backup-restart-banner-main');

  // Declining the restart clears the banner on every view.
  await click('.banner .button', 'Later');
  await app.until('the restart banner to leave', () => main.evaluate(() => !document.body.innerText.includes('Restart now')));
  await openBackupTab();
  await shown('Privacy-first backup.');
  assert.ok(!(await main.evaluate(() => document.body.innerText.includes('Restart Ferrowhistle to finish'))));
});


test('the setup screen shows while the first speech engine downloads, and leaves when it fails', async () => {
  const progress = { kind: 'main', background: false, state: 'downloading', progress: 0.42, downloaded_bytes: 330 * 1024 * 1024, total_bytes: 786 * 1024 * 1024, eta_secs: 40, label: 'Speech engine', status: 'Downloading the speech engine', error: null, step_current: 1, step_total: 2 };
  await ok('test:emit_event', { event: 'model-download-progress', payload: progress });
  await shown('Setting Up Ferrowhistle');
  await shown('330.0 MB / 786.0 MB');
  await screenshot('first-download');
  await ok('test:emit_event', { event: 'model-download-progress', payload: { ...progress, state: 'failed', error: 'offline' } });
  await app.until('the setup screen leaves', () => main.evaluate(() => !document.querySelector('.shell-first-download')));
});

// The middle of the tab's button `label`, brought into view first.
function buttonCentre(label) {
  return main.evaluate((label) => {
    const button = [...document.querySelectorAll('.settings-backup-tab .button')].find((item) => item.textContent.trim() === label);
    button.scrollIntoView({ block: 'nearest' });
    const box = button.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }, label);
}
const focusedText = () => main.evaluate(() => (document.activeElement === document.body ? 'the page' : document.activeElement.textContent.trim()));

// The note beside a control and the part of its pane in sight, as the window shows them.
const noteAndPane = () =>
  main.evaluate(() => {
    const note = document.querySelector('.settings-backup-tab .note-line');
    if (!note) return null;
    let pane = note.parentElement;
    while (pane && !/auto|scroll/.test(getComputedStyle(pane).overflowY)) pane = pane.parentElement;
    const box = note.getBoundingClientRect();
    const view = (pane ?? document.documentElement).getBoundingClientRect();
    return {
      text: note.textContent,
      inSight: box.top >= Math.max(0, view.top) - 1 && box.bottom <= Math.min(innerHeight, view.bottom) + 1,
      where: `note ${Math.round(box.top)}-${Math.round(box.bottom)}, pane ${Math.round(view.top)}-${Math.round(view.bottom)}`,
    };
  });

// The file dialogs as a person meets them, in the window's smallest size: Qt's own dialog, a file
// chosen in it, a second press while it is open, a name the folder cannot hold.
test('at 800x600 a Backup note comes into view, and after a file dialog the focus is back on its button', async () => {
  if (app) await stopApp(app);
  app = undefined;
  const home = await startComputer('third', { theme: 'dark' });
  await main.setViewportSize({ width: 800, height: 600 });
  await openBackupTab();
  await shown('Backup password is off');
  // Each dialog's answer, as the page gets it.
  await main.evaluate(() => {
    window.dialogAnswers = [];
    const bridge = window.__FERROWHISTLE__;
    const invoke = bridge.invoke.bind(bridge);
    bridge.invoke = (command, args) => {
      const answer = invoke(command, args);
      if (command.startsWith('plugin:dialog|')) answer.then((value) => window.dialogAnswers.push(value));
      return answer;
    };
  });
  const notBackup = path.join(home, 'not-a-backup.qzb');
  writeFileSync(notBackup, 'this is not a backup');

  // Import, pressed with the mouse as a person does: the button takes the focus.
  const importButton = await buttonCentre('Import');
  await main.mouse.click(importButton.x, importButton.y);
  await app.until('the open dialog', async () => (await ok('test:file_dialog'))?.title === 'Select Backup File');
  // A second press while it is open brings it forward and opens no other.
  await click('.settings-backup-tab .button', 'Import');
  await app.until('the second press answered', () => main.evaluate(() => window.dialogAnswers.length === 1));
  assert.deepEqual(await main.evaluate(() => window.dialogAnswers), [null]);
  assert.equal((await ok('test:file_dialog')).open, 1);

  await ok('test:answer_file_dialog', { path: notBackup });
  await shown('This backup file is damaged', BACKUP_WORK_MS);
  const told = await noteAndPane();
  assert.equal(told.inSight, true, `the note out of sight: ${told.where}`);
  await app.until('the focus back on Import', async () => (await focusedText()) === 'Import', BACKUP_WORK_MS);
  await screenshot('backup-import-not-a-backup-800');

  // Export: a name longer than the folder takes is told in the dialog, which stays open.
  const exportButton = await buttonCentre('Export');
  await main.mouse.click(exportButton.x, exportButton.y);
  await app.until('the save dialog', async () => (await ok('test:file_dialog'))?.title === 'Export Data');
  await ok('test:answer_file_dialog', { path: 'n'.repeat(300) });
  const refused = await ok('test:file_dialog');
  assert.ok(refused, 'the save dialog stays open');
  assert.match(refused.note ?? '', /^That file name is too long: this folder takes names of up to [\d,]+ bytes, and this one has 300/);
  // Then a name that fits: the export runs, and the focus is back on Export once it has ended.
  const file = path.join(home, 'Downloads', 'handover');
  mkdirSync(path.dirname(file), { recursive: true });
  await ok('test:answer_file_dialog', { path: file });
  await shown(`Exported to ${file}.qzb`, BACKUP_WORK_MS);
  assert.equal((await noteAndPane()).inSight, true);
  await app.until('the focus back on Export', async () => (await focusedText()) === 'Export', BACKUP_WORK_MS);
  assert.equal(await ok('test:file_dialog'), null);
});
