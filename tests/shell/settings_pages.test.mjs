// Settings, the Personal Dictionary and Text Shortcuts sheets and the Voice Commands tab in the real
// program on a virtual X display (global shortcuts need one): a changed shortcut registered by the
// core, a term added in the sheet in the dictionary and the recognition prompt, a shortcut and a
// voice command saved through the forms. With FERROWHISTLE_SCREENSHOTS naming a folder, every tab
// and sheet is saved there as a PNG in both themes.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, call, clickOn, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-settings-'));
const logFile = path.join(home, 'state', 'ferrowhistle', 'logs', 'ferrowhistle.log');
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
let xvfb;
let app;
let main;

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  let display;
  ({ xvfb, display } = await startDisplay(xvfbPath));
  app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}` });
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true }, version: 0 }));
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

// Clicks the first element matching selector whose text (or aria-label) is label.
const click = (selector, label) => clickOn(app, main, selector, label);

// Types into the field with the placeholder (or the nth text field of the open form).
function fill(selector, value) {
  return main.evaluate(
    ([selector, value]) => {
      const field = document.querySelector(selector);
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [selector, value],
  );
}

const shown = (text) => app.until(`"${text}" on the page`, () => main.evaluate((text) => document.body.innerText.includes(text), text));

async function screenshot(name) {
  if (!shots) return;
  await untilSettled(app, main);
  await main.screenshot({ path: path.join(shots, `${name}.png`) });
}

async function theme(value) {
  await click('.settings-tab', 'General');
  await click('.segmented button', value);
}

const TABS = ['General', 'Transcription', 'Text Shortcuts', 'Voice Commands', 'Per-App', 'About'];

test('every Settings tab opens, in both themes', async () => {
  await click('.shell-nav-button', 'Settings');
  await shown('Everything stays on this computer');
  for (const mode of ['Dark', 'Light']) {
    await theme(mode);
    for (const tab of TABS) {
      await click('.settings-tab', tab);
      await shown(`Settings · ${tab}`);
      await screenshot(`settings-${tab.toLowerCase().replace(/[^a-z]+/g, '-')}-${mode.toLowerCase()}`);
    }
  }
  await theme('Dark');
});

test('About says that no update source is configured, since this build checks nothing', async () => {
  await click('.settings-tab', 'About');
  await shown('No update source is configured');
  const about = await main.evaluate(() => document.querySelector('.settings-about').innerText);
  assert.doesNotMatch(about, /up to date/);
  // Network use names what this build fetches and nothing it does not.
  await shown('so it never checks for updates.');
  const network = await main.evaluate(() => document.querySelector('.settings-pane').innerText);
  assert.match(network, /goes online only to download the speech engines you choose/);
  assert.doesNotMatch(network, /help video|only for update checks/);
  const log = readFileSync(logFile, 'utf8');
  assert.equal(log.split('Update check: no update source is configured').length - 1, 1, 'logged once');
});

test('a shortcut captured in General is registered by the core and kept', async () => {
  await click('.settings-tab', 'General');
  await click('.button', 'Change');
  await shown('Press your desired shortcut...');
  await screenshot('settings-general-capture-dark');
  // A key without a modifier is refused in the page.
  const press = (init) =>
    main.evaluate((init) => {
      document.querySelector('.settings-shortcut-field').dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, ...init }));
    }, init);
  await press({ key: 'k', code: 'KeyK' });
  await shown('At least one modifier key is required');
  await press({ key: 'k', code: 'KeyK', ctrlKey: true, altKey: true });
  await app.until('the shortcut in the log', () => existsSync(logFile) && readFileSync(logFile, 'utf8').includes('Global shortcut changed to: Control+Alt+K'));
  // The page keeps it once the core has answered, a moment after the core's log line.
  const stored = () => main.evaluate((key) => JSON.parse(localStorage.getItem(key)).state.settings.hotkey, STORE_KEY);
  await app.until('the page keeping the shortcut', async () => (await stored()) === 'Control+Alt+K');
  await shown('Reset to Default');
  await screenshot('settings-general-changed-dark');
  await click('.button', 'Reset to Default');
  await app.until('the default back in the log', () =>
    readFileSync(logFile, 'utf8').includes('Global shortcut changed to: CommandOrControl+Shift+Space'),
  );
});

test('a term added in the Dictionary sheet is in the dictionary and in the recognition prompt', async () => {
  await click('.button', 'Manage Dictionary');
  await shown('Teach the app names and terms it should spell your way');
  await screenshot('dictionary-terms-dark');
  await click('.icon-button', 'Add term');
  await shown('Add New Term');
  await fill('.dictionary-sheet form .field:nth-of-type(1) input', 'Okonkwo');
  await fill('.dictionary-sheet form .field:nth-of-type(2) input', 'oh conquer, , okon kwo ');
  await screenshot('dictionary-add-term-dark');
  await click('.button', 'Add Term');
  await shown('Select a term to edit');
  const terms = await ok('get_dictionary');
  const added = terms.find((term) => term.term === 'Okonkwo');
  assert.ok(added, 'the new term is in the dictionary');
  assert.deepEqual(added.alternatives, ['oh conquer', 'okon kwo']);
  assert.equal(added.use_in_prompt, true);
  const prompt = await ok('refresh_recognition_context');
  assert.match(prompt, /Okonkwo/);
  await screenshot('dictionary-terms-added-dark');

  // Sets: a new set, then the two-press delete.
  await main.evaluate(() => {
    const select = document.querySelector('.dictionary-sheet select');
    select.value = 'manage-sets';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await shown('No vocabulary sets yet');
  await click('.button', 'New Set');
  await fill('.dictionary-sheet form input', 'Smith v. Jones');
  await click('.button', 'Create Set');
  await shown('Use this set');
  await screenshot('dictionary-sets-dark');
  assert.ok((await ok('list_vocab_sets')).some((set) => set.name === 'Smith v. Jones'));
  await click('.button', 'Delete Set');
  await shown('Delete the set and its 0 terms');
  await click('.button', 'Delete the set and its 0 terms');
  await shown('Deleted the set Smith v. Jones and 0 terms.');

  await main.evaluate(() => {
    const select = document.querySelector('.dictionary-sheet select');
    select.value = 'learning';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await shown('Nothing to learn yet');
  await screenshot('dictionary-learning-dark');
  await click('.dictionary-sheet .button', 'Done');
});

test('a text shortcut added in the sheet is stored with its spoken name', async () => {
  // Seeding the built-in sets waits for a ready engine, which this machine has not: two shortcuts
  // stand in for them.
  await ok('add_expander_snippet', { trigger: '/sig', expansion: 'Best regards,\n{name}', category: 'general', caseSensitive: true, spokenName: '' });
  await ok('add_expander_snippet', {
    trigger: '/claim',
    expansion: 'CLAIM REPORT\nClaim Number: {claim_number}',
    category: 'insurance',
    caseSensitive: true,
    spokenName: 'claim report',
  });
  await click('.settings-tab', 'Text Shortcuts');
  await click('.button', 'Manage Shortcuts');
  await shown('Use macros like %date% and %time% for dynamic content.');
  await shown('/claim');
  await screenshot('shortcuts-list-dark');
  await click('.icon-button', 'Add shortcut');
  await fill('input[placeholder="e.g., /sig, /claim, /adj"]', '/zz');
  await fill('input[placeholder="e.g., claim report"]', 'Insert  zebra   zone');
  await fill('textarea[placeholder="The full text to expand to..."]', 'Zebra zone report for %date%: {claim_number}');
  await shown('Preview');
  await screenshot('shortcuts-add-dark');
  await click('.button', 'Add Shortcut');
  await shown('Select a shortcut to edit');
  const snippets = await ok('get_expander_snippets');
  const added = snippets.find((snippet) => snippet.trigger === '/zz');
  assert.ok(added, 'the new shortcut is in the core');
  assert.equal(added.spoken_name, 'zebra zone');
  assert.equal(added.expansion, 'Zebra zone report for %date%: {claim_number}');
  await click('.snippets-sheet .button', 'Done');
});

test('a voice command saved in the editor is stored with its steps', async () => {
  await click('.settings-tab', 'Voice Commands');
  await shown('No voice commands yet');
  await click('.button', 'New Command');
  // The new step's text field shows its whole hint in the narrow step column, a long text as far
  // as four lines, and a short one in one line.
  const field = () =>
    main.evaluate(() => {
      const text = document.querySelector('textarea[aria-label="Text to insert"]');
      return { rows: text.rows, clipped: text.scrollHeight > text.clientHeight };
    });
  await app.until('the whole hint', async () => {
    const { rows, clipped } = await field();
    return rows > 1 && !clipped;
  });
  await fill('textarea[aria-label="Text to insert"]', 'Kind regards from the claims desk. '.repeat(8));
  await app.until('four lines', async () => (await field()).rows === 4);
  await fill('input[placeholder="e.g., sign off"]', 'wrap it up');
  await fill('textarea[aria-label="Text to insert"]', 'Kind regards,');
  await app.until('one line', async () => {
    const { rows, clipped } = await field();
    return rows === 1 && !clipped;
  });
  await click('.button', 'Add step');
  await main.evaluate(() => {
    const select = document.querySelector('select[aria-label="Step 2 type"]');
    select.value = 'key';
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await screenshot('voice-commands-editor-dark');
  await click('.settings-voice-editor .button', 'Save');
  await shown('"wrap it up"');
  await screenshot('voice-commands-list-dark');
  const commands = await ok('list_voice_commands');
  assert.equal(commands.length, 1);
  assert.equal(commands[0].phrase, 'wrap it up');
  assert.deepEqual(commands[0].steps, [
    { type: 'text', text: 'Kind regards,' },
    { type: 'key', key: 'return', times: 1 },
  ]);
});

// The shortcut is kept by the core: a copy the page stored that is older than the library's shows
// the core's after a reload and is never registered over it.
test("the page's older shortcut copy never replaces the core's", async () => {
  const pageCopy = () => main.evaluate((key) => JSON.parse(localStorage.getItem(key)).state.settings.hotkey, STORE_KEY);
  assert.equal(await ok('change_global_shortcut', { shortcutStr: 'Control+Alt+J' }), null);
  await main.evaluate((key) => {
    const document = JSON.parse(localStorage.getItem(key));
    document.state.settings.hotkey = 'Control+Alt+K';
    localStorage.setItem(key, JSON.stringify(document));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main shell', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the page showing the core shortcut', async () => (await pageCopy()) === 'Control+Alt+J');
  assert.equal(await ok('get_recording_shortcut'), 'Control+Alt+J');
  assert.equal(await ok('change_global_shortcut', { shortcutStr: 'CommandOrControl+Shift+Space' }), null);
});
