// A display that answers the start's question and then stalls: its first connections are a real
// display's, and every later one gets its handshake and then nothing (the toolkit's own connection
// when only the start's question was answered; the first one the program opens after the toolkit's
// when both were). Presses during the start are answered as usual; the program then ends with the
// display's sentence within the watch's deadline and the display's own, the speech the presses
// recorded is kept in the folder of recordings not transcribed, and every client still waiting
// hears the sentence that says where, never "did not answer".
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { setTimeout as later } from 'node:timers/promises';

import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const [entryPath, clientPath, xvfbPath] = ['FW_ENTRY', 'FERROWHISTLE_CTL', 'FERROWHISTLE_XVFB'].map((name) => {
  assert.ok(process.env[name], `${name} must be set`);
  return process.env[name];
});
const fixture = path.join(path.dirname(new URL(import.meta.url).pathname), 'handshake_only_x_display.py');
const APP_FOLDER = 'com.ferrowhistle.insurance';
// The watch's deadline and the display's own, as the program has them.
const WATCH_SECONDS = 30;
const DISPLAY_SECONDS = 10;

const cleanups = [];
after(() => cleanups.reverse().forEach((cleanup) => cleanup()));

async function until(what, check, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await later(20);
  }
}

function start(program, args, env) {
  const child = spawn(program, args, {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.out = '';
  child.err = '';
  child.stdout.on('data', (data) => (child.out += data));
  child.stderr.on('data', (data) => (child.err += data));
  child.ended = new Promise((resolve) => child.once('close', (status) => resolve(status)));
  return child;
}

async function run(program, args, env) {
  const child = start(program, args, env);
  const status = await child.ended;
  return { status, out: child.out, err: child.err };
}

// The program's status once it ended, or 'still running' after `ms`.
async function endedWithin(program, ms) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve('still running'), ms)));
  try {
    return await Promise.race([program.ended, late]);
  } finally {
    clearTimeout(timer);
  }
}

// The display whose first `answered` connections are the real one's.
async function stallingDisplay(real, answered, home) {
  const named = path.join(home, 'display');
  const server = start('python3', [fixture, named, String(answered), `:${real}`], process.env);
  cleanups.push(() => server.kill('SIGKILL'));
  await until('the stalling display', () => existsSync(named) || server.exitCode !== null, 60_000);
  assert.equal(server.exitCode, null, server.err);
  return readFileSync(named, 'utf8').trim();
}

// Seconds of sound in a WAV file.
function wavSeconds(file) {
  const bytes = readFileSync(file);
  let at = 12;
  let format;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      format = {
        channels: bytes.readUInt16LE(at + 10),
        rate: bytes.readUInt32LE(at + 12),
        bits: bytes.readUInt16LE(at + 22),
      };
    } else if (id === 'data' && format) {
      return size / (format.rate * format.channels * (format.bits / 8));
    }
    at += 8 + size + (size % 2);
  }
  return 0;
}

const cases = [
  ['the toolkit’s own connection stalls', 1],
  ['a connection the start opens after the toolkit’s stalls', 2],
];
test(
  'a display that stalls after the start’s question ends the start, keeping the speech and telling why',
  { concurrency: true },
  async (t) => {
    const xvfb = await startDisplay(xvfbPath);
    cleanups.push(() => xvfb.xvfb.kill('SIGKILL'));
    await Promise.all(
      cases.map(([name, answered]) =>
        t.test(name, async () => {
          const home = mkdtempSync(path.join(os.tmpdir(), 'fw-stalls-'));
          cleanups.push(() => rmSync(home, { recursive: true, force: true }));
          const runtime = path.join(home, 'runtime');
          mkdirSync(runtime, { mode: 0o700 });
          const speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof of the house.');
          cleanups.push(() => speaker.stop());
          const env = {
            PATH: process.env.PATH,
            HOME: home,
            XDG_RUNTIME_DIR: runtime,
            XDG_DATA_HOME: path.join(home, 'data'),
            XDG_STATE_HOME: path.join(home, 'state'),
            XDG_CONFIG_HOME: path.join(home, 'config'),
            DISPLAY: await stallingDisplay(xvfb.display, answered, home),
            QTWEBENGINE_DISABLE_SANDBOX: '1',
          };
          const program = start(entryPath, ['--background'], env);
          cleanups.push(() => program.exitCode === null && program.kill('SIGKILL'));
          await until('the program’s socket', () => readdirSync(runtime).some((name) => name.endsWith('.instance')));

          const started = await run(clientPath, ['--toggle-recording'], env);
          assert.deepEqual(
            { status: started.status, out: started.out },
            { status: 0, out: 'Recording started.\n' },
            `${started.err}; the program: ${program.err}`,
          );
          const recording = performance.now();
          await until('a second and a half of speech', () => performance.now() - recording >= 1500);
          const stopped = await run(clientPath, ['--toggle-recording'], env);
          assert.deepEqual(
            { status: stopped.status, out: stopped.out },
            { status: 0, out: 'Recording stopped.\n' },
            `${stopped.err}; the program: ${program.err}`,
          );
          // Waits for the window the program never gets to.
          const window = run(clientPath, ['--show'], env);

          const status = await endedWithin(program, (WATCH_SECONDS + DISPLAY_SECONDS + 60) * 1000);
          assert.equal(status, 1, `the program: ${program.out}${program.err}`);
          const sentence = program.err
            .split('\n')
            .find((line) => line.startsWith(`The X display ${env.DISPLAY} did not answer within ${WATCH_SECONDS} s`));
          assert.ok(sentence, `the program said: ${program.err}`);
          const kept = sentence.match(/Your recording was kept as "([^"]+)"/);
          assert.ok(kept, sentence);
          const file = path.join(home, 'data', APP_FOLDER, 'Recordings not transcribed', kept[1]);
          assert.ok(existsSync(file), `${file} is not there`);
          assert.ok(wavSeconds(file) > 0.7, `kept ${wavSeconds(file)} s of a second and a half pressed`);

          const told = await window;
          assert.deepEqual(
            { status: told.status, out: told.out, err: told.err },
            { status: 1, out: '', err: `${sentence}\n` },
          );
        }),
      ),
    );
  },
);
