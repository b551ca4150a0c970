// The Backup tab in the real program on a virtual X display: a backup exported with a password on
// one computer is imported on another, which asks for the password, refuses a wrong one and then
// restores the terms and settings while keeping its own microphone. With FERROWHISTLE_SCREENSHOTS
// naming a folder, each state is saved there in both themes.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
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
  assert.match(question, /It holds 0 transcriptions, 1 dictionary term and your settings\./);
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
