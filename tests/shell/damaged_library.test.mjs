// A start on a library file that is not a library (damaged, or overwritten by another program):
// the start's dialog says what went wrong, Home says in one sentence that the library is damaged
// and what to do, a press is refused rather than recorded into nothing, and once the file is moved
// away Retry starts a new library with dictation on, without a restart.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, clickOn, homeFolders, startApp, stopApp } from './app_harness.mjs';

const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-damaged-'));
const data = path.join(homeFolders(home).data, 'com.ferrowhistle.insurance');
const library = path.join(data, 'ferrowhistle.db');
let app;

before(async () => {
  mkdirSync(path.join(data, 'models'), { recursive: true });
  copyFileSync(tinyModel, path.join(data, 'models', 'ggml-large-v3-turbo.bin'));
  writeFileSync(library, 'Not a library: a file another program wrote over it, long enough to be read as one.\n'.repeat(60));
  app = await startApp(home);
});

after(async () => {
  if (app) await stopApp(app);
  rmSync(home, { recursive: true, force: true });
});

test('Home says the library is damaged and what to do, and a press records nothing', async () => {
  const main = app.pages.main;
  await main.evaluate(() =>
    localStorage.setItem('cobblestarn-storage', JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 })),
  );
  await main.reload();
  await app.until('the engine step to end', () => main.evaluate(() => document.querySelector('[data-engine="failed"]') !== null), 60_000);
  const text = await main.evaluate(() => document.body.innerText);
  assert.ok(
    text.includes(
      `Ferrowhistle's library file is damaged, so it cannot be opened and nothing can be saved. Move ${library} somewhere else to keep it, then choose Retry to start a new library; a backup can be restored into it from Settings.`,
    ),
    text,
  );
  assert.doesNotMatch(text, /Check your connection|Failed to|not a database/);
  const press = await call(main, 'start_recording', {});
  assert.equal(press.ok, false);
});

test('the file moved away, Retry starts a new library with dictation on', async () => {
  const main = app.pages.main;
  renameSync(library, `${library}.damaged`);
  await clickOn(app, main, 'button', 'Retry');
  await app.until('the engine', () => main.evaluate(() => document.querySelector('[data-engine="ready"]') !== null), 60_000);
  const history = await call(main, 'get_transcription_history', { limit: 5 });
  assert.ok(history.ok, history.error);
  assert.deepEqual(history.value, []);
  assert.ok(existsSync(`${library}.damaged`), 'the damaged file is left as it was');
});
