// The Help view in the real program: the section list, a guide with a table and a callout, search
// results, a topic from a "?" button, and the narrow layout. The video list comes from a saved copy
// of the manifest, as it would with no network. With FERROWHISTLE_SCREENSHOTS naming a folder each
// state is also saved there as a PNG, in both themes.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, homeFolders, startApp, stopApp } from './app_harness.mjs';

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-help-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
let app;
let main;

// The program's data folder: the one that holds the database.
function dataFolder() {
  const root = homeFolders(home).data;
  for (const name of readdirSync(root)) {
    const folder = path.join(root, name);
    if (statSync(folder).isDirectory() && readdirSync(folder).some((file) => file.endsWith('.db'))) return folder;
  }
  return null;
}

// A catalog with a model hub that cannot resolve (.invalid), so that the offline guide has an
// address and a digest to show while nothing is downloaded.
const CATALOG = {
  download_server: '',
  model_hub: { address: 'https://hub.invalid', owner: 'owner', commit: '0123456789abcdef0123456789abcdef01234567' },
  sha256: { 'ggml-large-v3-turbo-q5_0.bin': 'ab'.repeat(32) },
  bytes: {},
};

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  const catalog = path.join(home, 'offline_catalog.json');
  writeFileSync(catalog, JSON.stringify(CATALOG));
  // On the CPU whatever this machine has: the guide names the CPU's model.
  app = await startApp(home, { FERROWHISTLE_MODEL_CATALOG: catalog, FERROWHISTLE_DISABLE_GPU: '1' });
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, settings: { theme: 'dark' } }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the database', async () => (await call(main, 'get_today_stats')).ok);
  const folder = await app.until('the data folder', () => dataFolder());
  mkdirSync(path.join(folder, 'helpcell'), { recursive: true });
  const manifest = {
    version: 1,
    updated: null,
    videos: [{ id: 'first-dictation', title: 'Your first dictation', duration: 95, editions: ['all'], platforms: ['all'] }],
  };
  writeFileSync(path.join(folder, 'helpcell', 'manifest.json'), JSON.stringify({ fetchedAt: '2026-01-01T00:00:00+00:00', manifest }));
});

after(async () => {
  if (app) await stopApp(app);
  rmSync(home, { recursive: true, force: true });
});

async function setTheme(theme) {
  await main.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), theme);
}

async function screenshot(name) {
  if (!shots) return;
  for (const theme of ['dark', 'light']) {
    await setTheme(theme);
    await main.screenshot({ path: path.join(shots, `${name}-${theme}.png`) });
  }
  await setTheme('dark');
}

const text = (selector) => main.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, selector);
const click = (selector, label) =>
  main.evaluate(
    ([selector, label]) =>
      [...document.querySelectorAll(selector)].find((element) => label === undefined || element.textContent.trim() === label).click(),
    [selector, label],
  );
const typeSearch = (value) =>
  main.evaluate((value) => {
    const input = document.querySelector('.help-search input');
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);

test('Help lists the sections, opens a guide, searches and follows a topic', async () => {
  await main.setViewportSize({ width: 1000, height: 720 });
  await click('button[aria-label="Help"]');
  await app.until('the Help view', () => text('.help-pane h1'));
  assert.equal(await text('.help-pane h1'), 'Getting started');
  // The saved copy of the video list gives the first guide its tag; the footer says it is offline.
  await app.until('the video tag', () => main.evaluate(() => Boolean(document.querySelector('.help-tag.video'))));
  assert.equal(await text('.help-footer-note'), 'Offline: every guide works, videos need the internet.');
  // This computer is a Linux one: its guides are shown, and the other platforms' are a choice away.
  const filter = () =>
    main.evaluate(() => {
      const select = document.querySelector('select[aria-label="Platform"]');
      return { value: select.value, options: [...select.options].map((option) => option.textContent) };
    });
  assert.deepEqual(await filter(), { value: 'linux', options: ['All platforms', 'Linux (this computer)', 'Mac', 'Windows'] });
  const titles = () => main.evaluate(() => [...document.querySelectorAll('.help-card-title')].map((card) => card.textContent));
  assert.ok((await titles()).some((title) => title.startsWith('What the app needs on Linux')));
  assert.ok(!(await titles()).some((title) => title.startsWith('Permissions the app needs')));
  await screenshot('help-list');

  await main.evaluate(() =>
    [...document.querySelectorAll('.help-card')].find((card) => card.textContent.startsWith('Your first dictation')).click(),
  );
  await app.until('the guide', async () => (await text('.help-pane h1')) === 'Your first dictation');
  assert.ok(await main.evaluate(() => Boolean(document.querySelector('.help-body table') && document.querySelector('.help-callout.note'))));
  assert.match(await text('.help-video'), /Watch the video.*1:35 · needs the internet/);
  await screenshot('help-guide');

  await typeSearch('auto-paste');
  await app.until('the results', async () => (await text('.help-count'))?.includes('for "auto-paste"'));
  assert.equal(await main.evaluate(() => document.querySelector('.help-card-title mark')?.textContent.toLowerCase()), 'auto-paste');
  await screenshot('help-search');

  await main.evaluate(() => window.dispatchEvent(new CustomEvent('fw-open-help', { detail: { topic: 'voice-commands' } })));
  await app.until('the command list', async () => (await text('.help-pane h1')) === 'Voice command list');
  assert.ok((await text('.help-builtin')).includes('You have not made any yet.') || (await text('.help-builtin')).includes('Your voice commands'));
  await screenshot('help-command-list');

  await main.setViewportSize({ width: 560, height: 640 });
  await app.until('the narrow layout', () => main.evaluate(() => Boolean(document.querySelector('.help.narrow select[aria-label="Section"]'))));
  assert.equal(await main.evaluate(() => document.querySelector('.help-side')), null);
  await screenshot('help-narrow');

  await main.keyboard.press('Escape');
  await app.until('Help closed', async () => (await text('.help')) === null);
});

test('the offline guide shows the model address and digest from the catalog, each with a Copy button', async () => {
  await main.setViewportSize({ width: 1000, height: 720 });
  await main.evaluate(() =>
    window.dispatchEvent(new CustomEvent('fw-open-help', { detail: { guide: 'troubleshooting/setting-up-without-internet' } })),
  );
  await app.until('the address', () => text('.help-facts'));
  const facts = await main.evaluate(() => [...document.querySelectorAll('.help-facts code')].map((code) => code.textContent));
  assert.deepEqual(facts, [
    'ggml-large-v3-turbo-q5_0.bin',
    'https://hub.invalid/owner/whisper.cpp/resolve/0123456789abcdef0123456789abcdef01234567/ggml-large-v3-turbo-q5_0.bin',
    'ab'.repeat(32),
  ]);
  assert.ok(!(await text('.help-body')).includes('README'));
  await click('button[aria-label="Copy the address"]');
  await app.until('the copied address', async () => (await text('button[aria-label="Copy the address"]')) === 'Copied');
  await main.evaluate(() => document.querySelector('.help-facts').scrollIntoView());
  await screenshot('help-offline-guide');
  await main.keyboard.press('Escape');
  await app.until('Help closed', async () => (await text('.help')) === null);
});

// Help opened from the keyboard and a word typed at once, as fast as a person types: Help has the
// focus before the first key, so every letter reaches its search field and none the page behind.
test('a word typed at once after Help opens reaches its search field whole', async () => {
  const helpShown = () => main.evaluate(() => Boolean(document.querySelector('.help')));
  for (let round = 1; round <= 5; round += 1) {
    await main.focus('[aria-label="Help"]');
    await Promise.all([main.keyboard.press('Enter'), main.keyboard.type('backup')]);
    await app.until('Help', helpShown);
    assert.equal(
      await app.until('the search field', () => main.evaluate(() => document.querySelector('.help-search input')?.value ?? null)),
      'backup',
      `round ${round}`,
    );
    // Escape clears the search, then closes Help.
    await main.keyboard.press('Escape');
    await main.keyboard.press('Escape');
    await app.until('Help closed', async () => !(await helpShown()));
  }
});
