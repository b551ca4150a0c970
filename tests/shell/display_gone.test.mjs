// The X server ends while a take records: the window toolkit and the X library end the program,
// and the take's speech is kept in the folder of recordings not transcribed, said in the log,
// rather than lost with the process.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { setTimeout as later } from 'node:timers/promises';

import { homeEnvironment, homeFolders, startApp, stopApp } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const [xvfbPath, tinyModel, clientPath, appPath] = [
  'FERROWHISTLE_XVFB',
  'FERROWHISTLE_TINY_MODEL',
  'FERROWHISTLE_CTL',
  'FERROWHISTLE_APP',
].map((name) => {
  assert.ok(process.env[name], `${name} must be set`);
  return process.env[name];
});
const APP_FOLDER = 'com.ferrowhistle.insurance';
const STORE_KEY = 'cobblestarn-storage';

const cleanups = [];
after(() => cleanups.reverse().forEach((cleanup) => cleanup()));

async function until(what, check, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await later(50);
  }
}

function run(program, args, env) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (data) => (out += data));
    child.stderr.on('data', (data) => (err += data));
    child.once('close', (status) => resolve({ status, out, err }));
  });
}

test('the X server ending during a take keeps the take', async () => {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-display-gone-'));
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  // A user past the onboarding.
  const first = await startApp(home, { QT_QPA_PLATFORM: 'offscreen' });
  await first.pages.main.evaluate((key) => {
    localStorage.setItem(
      key,
      JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 }),
    );
    localStorage.setItem('fw-orb-auto-paste', 'off');
  }, STORE_KEY);
  await stopApp(first);

  const speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof of the house.');
  cleanups.push(() => speaker.stop());
  const { xvfb, display } = await startDisplay(xvfbPath);
  cleanups.push(() => xvfb.kill('SIGKILL'));
  const env = { ...homeEnvironment(home), QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}` };
  const program = spawn(appPath, ['--background'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  program.stdout.on('data', (data) => (said += data));
  program.stderr.on('data', (data) => (said += data));
  const ended = new Promise((resolve) => program.once('close', (code, signal) => resolve({ code, signal })));
  cleanups.push(() => program.exitCode === null && program.kill('SIGKILL'));
  const log = path.join(homeFolders(home).state, 'ferrowhistle', 'logs', 'ferrowhistle.log');
  const logText = () => (existsSync(log) ? readFileSync(log, 'utf8') : '');
  await until('the speech engine', () => logText().includes('Transcription engine initialized successfully'), 180_000);

  const started = await run(clientPath, ['--toggle-recording'], env);
  assert.equal(started.out, 'Recording started.\n', started.err);
  const recording = performance.now();
  await until('a second and a half of speech', () => performance.now() - recording >= 1500);
  xvfb.kill('SIGKILL');

  const end = await ended;
  assert.deepEqual(end, { code: 1, signal: null }, said);
  const kept = path.join(homeFolders(home).data, APP_FOLDER, 'Recordings not transcribed');
  assert.ok(existsSync(kept), `nothing kept; the program said:\n${said}`);
  const files = readdirSync(kept);
  assert.equal(files.length, 1, files.join(', '));
  // A second and a half of 16-bit sound at least, beside its header.
  assert.ok(readFileSync(path.join(kept, files[0])).length > 16000 * 2, files[0]);
  assert.match(logText(), new RegExp(`was ended while it was recording.*Your recording was kept as "${files[0]}"`));
});
