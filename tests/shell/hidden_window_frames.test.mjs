// The real program on a Wayland desktop of its own (a private headless sway), started as the user
// starts it, with no DevTools port: after each take the pill goes at once while its page still
// draws, and the program must come to rest again instead of its web engine asking for the next
// frame 60 times a second for the hidden window. Skipped, saying so, where sway is not installed.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, homeFolders, startAlone, startApp, stopApp, stretched } from './app_harness.mjs';
import { programHasFloatingWindow, startSway, swayInstalled } from './headless_sway.mjs';

const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
const clientPath = process.env.FERROWHISTLE_CTL;
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
assert.ok(clientPath && existsSync(clientPath), 'FERROWHISTLE_CTL must name the command-line client');
const noSway = swayInstalled() ? false : 'sway is not installed (Debian: sway)';
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-hidden-frames-'));
const swayFolder = mkdtempSync(path.join(os.tmpdir(), 'fw-hidden-frames-sway-'));
// Above this the web engine's compositor is asking for frames for nobody: it wakes about 60 times a
// second then, and about once a second at rest.
const TICKING = 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let sway;
let app;

// The pill is the program's only window that the compositor does not tile.
const pillShown = () => programHasFloatingWindow(sway, app.child.pid);

// A thread's file, or nothing once the thread has ended.
const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
};

// How often the web engine's compositor thread woke over the last `seconds`.
async function compositorWakeUps(seconds = 1) {
  const switches = () =>
    readdirSync(`/proc/${app.child.pid}/task`)
      .map((tid) => `/proc/${app.child.pid}/task/${tid}`)
      .filter((task) => read(`${task}/comm`).startsWith('VizCompositor'))
      .map((task) => read(`${task}/status`))
      .flatMap((status) => [...status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)])
      .reduce((sum, match) => sum + Number(match[1]), 0);
  const before = switches();
  await sleep(seconds * 1000);
  return (switches() - before) / seconds;
}

// A press of the shortcut, as a desktop runs its command: what the client said.
function press(argument) {
  const client = spawnSync(clientPath, [argument], { env: app.env, encoding: 'utf8', timeout: stretched(30_000) });
  return `${client.stdout}${client.stderr}`.trim();
}

before(async () => {
  if (noSway) return;
  const models = path.join(homeFolders(home).data, 'com.ferrowhistle.insurance', 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  sway = await startSway(swayFolder);
  const env = { QT_QPA_PLATFORM: 'wayland', WAYLAND_DISPLAY: sway.wayland, DISPLAY: '' };
  // Home, set up once through the pages and left in their storage, as an earlier day leaves it.
  const setUp = await startApp(home, env);
  try {
    const store = JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 });
    await setUp.pages.main.evaluate((value) => localStorage.setItem('cobblestarn-storage', value), store);
    await setUp.pages.main.reload();
    await setUp.until('Home with its engine', () =>
      setUp.pages.main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))),
      120_000,
    );
  } finally {
    await stopApp(setUp);
  }
  // A microphone of silence read without pause: a take of a second holds minutes of sound, so the
  // pill still draws the take's processing when it goes, as after a user's long take.
  writeFileSync(
    path.join(home, '.asoundrc'),
    'pcm.silence { type file slave { pcm "null" } file "/dev/null" infile "/dev/zero" format "raw" }\n' +
      'pcm.!default { type plug slave { pcm "silence" format S16_LE rate 16000 channels 1 } }\n',
  );
  // The microphone is opened just after the engine has loaded: ready for a take once both are.
  app = await startAlone(home, env, appPath, 'Transcription engine initialized successfully');
});

after(async () => {
  if (app) await stopApp(app);
  if (sway && sway.child.exitCode === null) sway.child.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
  rmSync(swayFolder, { recursive: true, force: true });
});

test('after each take the pill goes and the program comes to rest', { skip: noSway }, async () => {
  for (const take of [1, 2]) {
    assert.equal(press('--toggle-recording'), 'Recording started.');
    await app.until(`the pill of take ${take}`, pillShown);
    // Spoken into for a while, as a user speaks: until the pill has drawn for a second.
    let drawn = 0;
    await app.until(`the pill of take ${take} drawing`, async () => (drawn = (await compositorWakeUps(0.5)) > TICKING ? drawn + 1 : 0) >= 2);
    // A press right after the last is taken for a bounce of the key: pressed until it is taken.
    const stopped = await app.until(`take ${take} stopped`, () => {
      const said = press('--toggle-recording');
      return !said.startsWith('Pressed again too soon') && said;
    });
    assert.equal(stopped, 'Recording stopped.');
    await app.until(`the pill of take ${take} gone`, () => !pillShown(), 60_000);
    // The orb on Home still turns for a few seconds after the take; then nothing draws.
    let rate;
    await app.until(`rest after take ${take}`, async () => (rate = await compositorWakeUps()) < TICKING, 30_000).catch(() => {
      assert.fail(`after take ${take} the web engine's compositor still wakes ${rate} times a second`);
    });
  }
});
