// A sound system that never answers at start (its device waits for a pipe no one writes to yet, as
// a sound server that accepts and never replies): the program's windows and pages come up without
// it, what needs the microphone hears why at the sound system's deadline and the log names it, and
// once the sound system answers the microphones are there without a restart.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, homeFolders, startApp, stopApp } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-silent-sound-'));
const logFile = path.join(homeFolders(home).state, 'ferrowhistle', 'logs', 'ferrowhistle.log');
const logText = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');
let app;
let microphone;

before(async () => {
  microphone = speakingMicrophone(home, 'The adjuster approved the claim.', { silent: true });
  app = await startApp(home);
});

after(async () => {
  if (app) await stopApp(app);
  microphone?.stop();
  rmSync(home, { recursive: true, force: true });
});

test('the pages come up without the sound system, and what needs it hears why at its deadline', async () => {
  const listed = await call(app.pages.main, 'list_audio_devices', {});
  assert.equal(listed.ok, false);
  assert.match(listed.error, /The sound system did not answer within 10 s\./);
  await app.until('the log to name the sound system', () =>
    logText().includes('The sound system did not answer within 10 s. Recording waits for it; nothing else does.'),
  );
});

test('once the sound system answers, its microphones are there without a restart', async () => {
  microphone.speak();
  const listed = await app.until('the microphones', async () => {
    const answer = await call(app.pages.main, 'list_audio_devices', {});
    return answer.ok && answer.value.length > 0 && answer.value;
  });
  assert.ok(listed.some((device) => device.name === 'speech'), JSON.stringify(listed));
  assert.match(logText(), /The sound system came up in \d+ ms, after its deadline: recording works from now on/);
});
