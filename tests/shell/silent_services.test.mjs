// A start beside a sound system and a desktop bus that never answer: the sound system's device
// waits for a pipe no one writes to yet, as the set-up waits on a sound server that accepts and
// never replies, and the bus takes connections and says nothing. The program's pages come up, the
// log names both at their deadlines, what needs the microphone hears why, Home and Settings say in
// one sentence that the sound system is not answering, and once it answers the microphones are
// there and dictation comes on without a restart.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, clickOn, homeFolders, startApp, stopApp } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';

const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-silent-'));
const logFile = path.join(homeFolders(home).state, 'ferrowhistle', 'logs', 'ferrowhistle.log');
const logText = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');
const busPath = path.join(home, 'silent-bus');
const connections = [];
let bus;
let app;
let microphone;

before(async () => {
  microphone = speakingMicrophone(home, 'The adjuster approved the claim.', { silent: true });
  // The speech engine has its model, so that Home shows what keeps dictation off.
  const models = path.join(homeFolders(home).data, 'com.ferrowhistle.insurance', 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  bus = net.createServer((connection) => connections.push(connection));
  await new Promise((resolve) => bus.listen(busPath, resolve));
  app = await startApp(home, { DBUS_SESSION_BUS_ADDRESS: `unix:path=${busPath}` });
});

after(async () => {
  if (app) await stopApp(app);
  microphone?.stop();
  for (const connection of connections) connection.destroy();
  bus?.close();
  rmSync(home, { recursive: true, force: true });
});

test('the pages come up without the bus and the sound system, and the log names both', async () => {
  assert.match(
    logText(),
    new RegExp(`The desktop's session bus \\(unix:path=${busPath}\\) did not answer within 5 s: notifications`),
  );
  const listed = await call(app.pages.main, 'list_audio_devices', {});
  assert.equal(listed.ok, false);
  assert.match(listed.error, /The sound system did not answer within 10 s\./);
  await app.until('the log to name the sound system', () =>
    logText().includes('The sound system did not answer within 10 s. Recording waits for it; nothing else does.'),
  );
});

test('Home and Settings say in one sentence that the sound system is not answering', async () => {
  const main = app.pages.main;
  await main.evaluate(() =>
    localStorage.setItem('cobblestarn-storage', JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 })),
  );
  await main.reload();
  const home = await app.until(
    'Home without a microphone',
    () => main.evaluate(() => document.querySelector('.home-no-microphone .home-line')?.textContent),
    60_000,
  );
  assert.match(home, /^The sound system is not answering, so dictation is off; check that sound works in your desktop's sound settings, then choose Check Again\.$/);
  await clickOn(app, main, '[aria-label="Settings"]');
  const row = await app.until('the Microphone row', () => main.evaluate(() => document.querySelector('.settings-error')?.textContent), 30_000);
  assert.equal(row, "The sound system is not answering; check that sound works in your desktop's sound settings, then try again.");
  // The cause chain is the log's, not the view's.
  assert.doesNotMatch(await main.evaluate(() => document.body.textContent), /Failed to|did not answer within/);
  await main.keyboard.press('Escape');
});

test('once the sound system answers, its microphones are there without a restart', async () => {
  microphone.speak();
  const listed = await app.until('the microphones', async () => {
    const answer = await call(app.pages.main, 'list_audio_devices', {});
    return answer.ok && answer.value.length > 0 && answer.value;
  });
  assert.ok(
    listed.some((device) => device.name === 'speech'),
    JSON.stringify(listed),
  );
  assert.match(logText(), /The sound system came up in \d+ ms, after its deadline: recording works from now on/);
  // Home's Check Again then opens the microphone: dictation is on.
  const main = app.pages.main;
  await clickOn(app, main, '.home-no-microphone button', 'Check Again');
  await app.until('dictation on', () => main.evaluate(() => !document.querySelector('.home-no-microphone')), 30_000);
});
