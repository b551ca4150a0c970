// A start beside a sound system and a desktop bus that never answer: the sound system's device
// waits for a pipe no one writes to yet, as the set-up waits on a sound server that accepts and
// never replies, and the bus takes connections and says nothing. The program's pages come up, the
// log names both at their deadlines, what needs the microphone hears why, and once the sound system
// answers the microphones are there without a restart.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, homeFolders, startApp, stopApp } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';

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
});
