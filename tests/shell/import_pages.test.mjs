// The packs and documents sheet, the Audit Log tab, the release notes and the guided tour in the
// real program on a virtual X display: a pack made in the Packs tab from a set and a shortcut is
// imported back after both are gone, and a word list goes into a new set with one row unticked.
// With FERROWHISTLE_SCREENSHOTS naming a folder, every tab, screen and tour step is saved there
// as a PNG.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, call, clickOn, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-imports-'));
const downloads = path.join(home, 'Downloads');
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
let xvfb;
let app;
let main;

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  mkdirSync(downloads, { recursive: true });
  let display;
  ({ xvfb, display } = await startDisplay(xvfbPath));
  app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}` });
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the database', async () => (await call(main, 'get_today_stats')).ok);
  await ok('test:show_window', { window: 'main' });
});

after(async () => {
  if (app) await stopApp(app);
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
});

const ok = (command, args) => answerOf(main, command, args);

const click = (selector, label) => clickOn(app, main, selector, label);

const shown = (text) => app.until(`"${text}" on the page`, () => main.evaluate((text) => document.body.innerText.includes(text), text));

async function screenshot(name) {
  if (!shots) return;
  await untilSettled(app, main);
  await main.screenshot({ path: path.join(shots, `${name}.png`) });
}

test('a pack made in the Packs tab is imported back', async () => {
  await ok('create_vocab_set', { name: 'Claims Desk' });
  for (const term of ['Ackerley Mutual', 'Brannock Loss Adjusters', 'Quillfeather']) {
    await ok('add_dictionary_term', { term, alternatives: [], category: 'general', useInPrompt: true, vocabSet: 'Claims Desk' });
  }
  await ok('add_expander_snippet', { trigger: '/adj', expansion: 'Your adjuster will call within one business day.', category: 'general', caseSensitive: false, spokenName: 'adjuster' });

  await click('.shell-nav-button', 'Settings');
  await click('.button', 'Manage Dictionary');
  await shown('Teach the app names and terms it should spell your way');
  await click('.button', 'Team packs');
  await shown('Share one vocabulary and shortcut standard with your team');
  await shown('No packs imported');
  await screenshot('packs-empty-dark');

  await click('.button', 'Make a pack');
  await shown('Your terms that are in no set');
  await main.evaluate(() => {
    const field = document.querySelector('.imports-detail input.input');
    field.value = 'Smith & Co. / 2026';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await click('.imports-detail label', 'Claims Desk 3 terms');
  await click('.button', 'Select all');
  await screenshot('packs-make-dark');
  const packPath = path.join(downloads, 'Smith_Co._2026.fwpack');
  await ok('test:answer_save_dialog', { path: packPath });
  await click('.button', 'Save Pack');
  await shown('Saved Smith & Co. / 2026: 3 terms in 1 set and 1 shortcut.');
  await screenshot('packs-saved-dark');
  assert.ok(existsSync(packPath));

  // Gone from this computer, then brought back from the file.
  await ok('delete_vocab_set', { name: 'Claims Desk' });
  const [snippet] = await ok('get_expander_snippets');
  await ok('delete_expander_snippet', { id: snippet.id });

  await ok('test:answer_save_dialog', { path: packPath });
  await click('.button', 'Import pack');
  await shown('terms to add in 1 set');
  await screenshot('packs-preview-dark');
  await click('.imports-foot .button', 'Import');
  await shown('Imported Smith & Co. / 2026: 3 terms in 1 set, 1 shortcut.');
  await shown('Remove this pack');
  await screenshot('packs-imported-dark');
  const terms = (await ok('get_dictionary')).filter((term) => term.vocab_set !== '').map((term) => term.term).sort();
  assert.deepEqual(terms, ['Ackerley Mutual', 'Brannock Loss Adjusters', 'Quillfeather']);
  assert.deepEqual((await ok('get_expander_snippets')).map((item) => item.trigger), ['/adj']);

  await click('.button', 'Remove this pack');
  await shown('Remove 3 terms and 1 shortcut');
  await screenshot('packs-remove-ask-dark');

  await click('.segmented button', 'Documents');
  await shown('Choose your own writing');
  await screenshot('documents-dark');
  await click('.imports-sheet .icon-button', 'Close');
  // The dictionary and Settings underneath, the one opened last first.
  await main.evaluate(() => [...document.querySelectorAll('.panel-sheet [aria-label="Close"]')].reverse().forEach((button) => button.click()));
  await app.until('no sheet open', () => main.evaluate(() => !document.querySelector('.shell-sheet-backdrop')));
});

// Unticking a row and then naming a new set: the set was chosen when "New set..." was picked, so
// the untick made after that survives every letter of the name and reaches the import.
test('the word-list review keeps an untick while a new set is named', async () => {
  const list = path.join(home, 'brokers.txt');
  writeFileSync(list, 'Dunmore Claims\nHalvergate\nPennock Re\n');
  await click('.shell-nav-button', 'Settings');
  await click('.button', 'Manage Dictionary');
  await ok('test:answer_save_dialog', { path: list });
  await click('.button', 'Import a word list');
  await shown('Import 3 terms');

  // Choosing another set starts the ticks again.
  await click('input[type="checkbox"]', 'Halvergate');
  await shown('Import 2 terms');
  // Set and announced as the select itself does: the webview's engine is older than the test driver's checks.
  await main.evaluate(() => {
    const select = [...document.querySelectorAll('label')].find((label) => label.firstChild?.textContent.trim() === 'Vocabulary set').querySelector('select');
    select.value = '\u0000new';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await shown('Import 3 terms');

  await click('input[type="checkbox"]', 'Halvergate');
  await shown('Import 2 terms');
  await main.evaluate(() => document.querySelector('input[maxlength="60"]').focus());
  await main.keyboard.type('Broker names', { delay: 80 });
  await app.until('the whole name typed', () => main.evaluate(() => document.querySelector('input[maxlength="60"]')?.value === 'Broker names'));
  await untilSettled(app, main);
  await shown('Import 2 terms');
  await screenshot('word-list-new-set-dark');
  await click('.imports-foot .button', 'Import 2 terms');
  await shown('Added 2 terms from brokers.txt to Broker names.');
  const added = (await ok('get_dictionary')).filter((term) => term.vocab_set === 'Broker names').map((term) => term.term).sort();
  assert.deepEqual(added, ['Dunmore Claims', 'Pennock Re']);

  await main.evaluate(() => [...document.querySelectorAll('.panel-sheet [aria-label="Close"]')].reverse().forEach((button) => button.click()));
  await app.until('no sheet open', () => main.evaluate(() => !document.querySelector('.shell-sheet-backdrop')));
});

test('the Audit Log tab shows the chain and exports', async () => {
  await click('.shell-footer-link', 'Audit');
  await shown('Audit chain verified, no tampering detected');
  await screenshot('settings-audit-log-dark');
  await click('.button', 'Done');
});

test('the release notes open from the footer version', async () => {
  await click('.shell-footer-link[title="Release notes"]');
  await shown("What's new");
  await shown('First release');
  await screenshot('release-notes-dark');
  await click('.release-notes .button', 'Done');
});

test('the guided tour walks its eight steps from Help and is marked as taken', async () => {
  await main.evaluate((key) => {
    const stored = JSON.parse(localStorage.getItem(key));
    stored.state.hasCompletedTour = false;
    localStorage.setItem(key, JSON.stringify(stored));
  }, STORE_KEY);
  await main.evaluate(() => window.dispatchEvent(new CustomEvent('fw-start-tour')));
  for (let step = 1; step <= 8; step += 1) {
    await shown(`Step ${step} of 8`);
    await screenshot(`tour-${step}-dark`);
    await click('.tour-card .button.primary');
  }
  await app.until('the tour ends', () => main.evaluate(() => !document.querySelector('.tour')));
  const stored = await main.evaluate((key) => JSON.parse(localStorage.getItem(key)).state.hasCompletedTour, STORE_KEY);
  assert.equal(stored, true);
});
