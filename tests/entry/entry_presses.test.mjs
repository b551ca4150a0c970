// The program's entry answers presses while the program's library loads, with the real entry, the
// real client and a microphone that speaks. The library here is a stand-in whose load is held as
// long as the test wants, holding the system's loader as a long load does: a press during it is
// told "Recording started." while the load is still held, and the take handed to the program holds
// the speech from the press to the stop. A client pressed before the entry took the running
// program's lock (the desktop started it at login and it is still on its way) starts no second
// program. On a sound server the microphone records only from a press, and a press during the load
// records from the press all the same: the entry's capture process is not held by the load.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { setTimeout as later } from 'node:timers/promises';

import { speakingMicrophone } from '../shell/speaking_microphone.mjs';
import { startDisplay } from '../shell/xvfb.mjs';
import { soundServer, soundServerMissing, soundServerObjects } from './sound_server.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const slowDisplayPath = path.join(path.dirname(new URL(import.meta.url).pathname), '../shell/handshake_only_x_display.py');
const [entryPath, clientPath, standInPath, holdStartPath, libraryName] = [
  'FW_ENTRY',
  'FERROWHISTLE_CTL',
  'FW_STAND_IN_PROGRAM',
  'FW_HOLD_START',
  'FW_PROGRAM_LIBRARY_NAME',
].map((name) => {
  assert.ok(process.env[name], `${name} must be set`);
  return process.env[name];
});

// The program's stop keeps the microphone on this long for the take's last words.
const STOP_TAIL_SECONDS = 0.4;
const homes = [];
after(() => {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

// A home of its own with the entry, its stand-in library and the client in one folder, as installed.
function installed() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-entry-'));
  homes.push(home);
  const bin = path.join(home, 'bin');
  const runtime = path.join(home, 'runtime');
  mkdirSync(bin);
  mkdirSync(runtime, { mode: 0o700 });
  for (const [from, name] of [
    [entryPath, 'ferrowhistle'],
    [clientPath, 'ferrowhistle-ctl'],
    [standInPath, libraryName],
  ]) {
    copyFileSync(from, path.join(bin, name));
  }
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    // A start the program can run: its window drawn without a display, its web view's sandbox off
    // where the suite runs as root (the entry asks both before it answers a press).
    QT_QPA_PLATFORM: 'offscreen',
    QTWEBENGINE_DISABLE_SANDBOX: '1',
  };
  return { home, bin, runtime, env };
}

function readdirSafe(folder) {
  return readdirSync(folder).find((name) => name.endsWith('.instance')) ?? '';
}

async function until(what, check, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await later(10);
  }
}

// Runs a program to its end: its status and what it wrote.
function run(program, args, env) {
  return new Promise((resolve) => {
    const started = performance.now();
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (data) => (out += data));
    child.stderr.on('data', (data) => (err += data));
    child.once('close', (status) => resolve({ status, out, err, ms: performance.now() - started, child }));
  });
}

function start(program, args, env) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.out = '';
  child.err = '';
  child.stdout.on('data', (data) => (child.out += data));
  child.stderr.on('data', (data) => (child.err += data));
  child.ended = new Promise((resolve) => child.once('close', resolve));
  return child;
}

// What the PipeWire server of `env` knows of the process `pid`: whether it is connected, and how
// many recording streams it has (each a microphone in use, as the desktop shows it).
function seenBySoundServer(env, pid) {
  const objects = soundServerObjects(env);
  const props = (object) => object.info?.props ?? {};
  const clients = objects
    .filter((object) => object.type === 'PipeWire:Interface:Client')
    .filter((object) => String(props(object)['application.process.id']) === String(pid))
    .map((object) => object.id);
  return {
    connected: clients.length > 0,
    recording: objects.filter(
      (object) => props(object)['media.class'] === 'Stream/Input/Audio' && clients.includes(props(object)['client.id']),
    ).length,
  };
}

const parentOf = (pid) => readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1];

// The programs of this user running the file `program`, the entry's capture processes (which run
// it too) left out.
function running(program) {
  const runs = (pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === program;
    } catch {
      return false;
    }
  };
  const parentRuns = (pid) => {
    try {
      return runs(parentOf(pid));
    } catch {
      return false;
    }
  };
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => runs(pid) && !parentRuns(pid));
}

// The entry's capture process, once split off.
function captureProcess(entryPid) {
  const children = readFileSync(`/proc/${entryPid}/task/${entryPid}/children`, 'utf8').trim().split(' ');
  return children.find((pid) => pid && readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'fw-microphone');
}

// The nice levels of the process's threads that are not real-time (a real-time one has none).
function niceLevels(pid) {
  return readdirSync(`/proc/${pid}/task`)
    .map((task) => readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8').split(') ')[1].split(' '))
    .filter((fields) => fields[38] === '0')
    .map((fields) => Number(fields[16]));
}

// Whether the process runs still (neither gone nor only waiting to be reaped).
function alive(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] !== 'Z';
  } catch {
    return false;
  }
}

// Whether the process has the file `name` of the home open.
function holdsOpen(pid, name) {
  return readdirSync(`/proc/${pid}/fd`).some((fd) => {
    try {
      return readlinkSync(`/proc/${pid}/fd/${fd}`).endsWith(name);
    } catch {
      return false;
    }
  });
}

// Presses the shortcut's command, lets two seconds pass once recording started (`whileRecording`
// looks meanwhile) and presses again; both answers are checked and their times kept.
async function takeOfTwoSeconds(place, whileRecording = () => {}) {
  const client = path.join(place.bin, 'ferrowhistle-ctl');
  const pressed = performance.now();
  const started = await run(client, ['--toggle-recording'], place.env);
  const startAnswered = performance.now();
  assert.deepEqual(
    { status: started.status, out: started.out },
    { status: 0, out: 'Recording started.\n' },
    started.err,
  );
  whileRecording();
  await until('two seconds of recording', () => performance.now() - startAnswered >= 2000);
  const stopPressed = performance.now();
  const stopped = await run(client, ['--toggle-recording'], place.env);
  assert.deepEqual(
    { status: stopped.status, out: stopped.out },
    { status: 0, out: 'Recording stopped.\n' },
    stopped.err,
  );
  return { pressed, started, startAnswered, stopPressed, stopped };
}

test('a press while the library loads records from the press, told so before the load ends', async () => {
  const place = installed();
  const speaker = speakingMicrophone(place.home, 'The adjuster approved the claim for the roof of the house.');
  const release = path.join(place.home, 'release-the-load');
  const entry = start(path.join(place.bin, 'ferrowhistle'), ['--background'], {
    ...place.env,
    FW_TEST_LOAD_HELD_UNTIL: release,
  });
  try {
    await until('the entry to take the socket', () => readdirSafe(place.runtime) !== '');
    const { pressed, started, startAnswered, stopPressed, stopped } = await takeOfTwoSeconds(place);
    // Both answered while the load is still held.
    assert.equal(entry.exitCode, null);
    assert.equal(existsSync(release), false);
    writeFileSync(release, '');
    await entry.ended;
    const [kind, state, seconds, rate, meanSquare] = entry.out.trim().split(' ');
    assert.equal(`${kind} ${state}`, 'take stopped', entry.out + entry.err);
    const spanned = (stopPressed - startAnswered) / 1000;
    const longest = (stopPressed + stopped.ms - pressed) / 1000;
    // The microphone keeps time as a sound card does: the take holds what was said from the press
    // to the stop, and no more than the stop's tail after it (with 0.2 s for a stop late on a busy
    // machine).
    assert.ok(
      Number(seconds) > 0.3 && Number(seconds) <= longest + STOP_TAIL_SECONDS + 0.2,
      `kept ${seconds} s at ${rate} Hz, pressed ${spanned.toFixed(2)}–${longest.toFixed(2)} s apart`,
    );
    assert.ok(Number(meanSquare) > 1e-5, `the take is silent (${meanSquare})`);
    console.log(`start answered in ${started.ms.toFixed(0)} ms; kept ${seconds} s of ${spanned.toFixed(2)} s`);
  } finally {
    if (entry.exitCode === null) entry.kill('SIGKILL');
    speaker.stop();
  }
});

// The read calls the process has made so far.
function reads(pid) {
  return Number(/^syscr: (\d+)$/m.exec(readFileSync(`/proc/${pid}/io`, 'utf8'))[1]);
}

// A microphone pulled out during a take recorded while the library loads: the capture process
// closes it and waits (a reader that kept retrying the dead device would spin), the take keeps what
// it heard and says the microphone stopped, and the press that stops it is answered.
test('a microphone pulled out while the library loads ends its run, and the take keeps what it heard', async () => {
  const place = installed();
  const speaker = speakingMicrophone(place.home, 'The adjuster approved the claim for the roof of the house.');
  const release = path.join(place.home, 'release-the-load');
  const entry = start(path.join(place.bin, 'ferrowhistle'), ['--background'], {
    ...place.env,
    FW_TEST_LOAD_HELD_UNTIL: release,
  });
  try {
    const capture = await until('the capture process', () => captureProcess(entry.pid));
    const client = path.join(place.bin, 'ferrowhistle-ctl');
    const started = await run(client, ['--toggle-recording'], place.env);
    assert.deepEqual({ status: started.status, out: started.out }, { status: 0, out: 'Recording started.\n' }, started.err);
    const startAnswered = performance.now();
    await until('a second of recording', () => performance.now() - startAnswered >= 1000);

    speaker.pullOut();
    // Still: no read in a fifth of a second.
    await until('the capture process to stop reading', async () => {
      const before = reads(capture);
      await later(200);
      return reads(capture) === before;
    });
    const stopped = await run(client, ['--toggle-recording'], place.env);
    assert.deepEqual({ status: stopped.status, out: stopped.out }, { status: 0, out: 'Recording stopped.\n' }, stopped.err);
    speaker.plugBack();
    writeFileSync(release, '');
    await entry.ended;
    const [kind, state, seconds, , meanSquare, said] = entry.out.trim().split(' ');
    assert.equal(`${kind} ${state} ${said}`, 'take stopped microphone-stopped', entry.out + entry.err);
    assert.ok(Number(seconds) > 0.3 && Number(meanSquare) > 1e-5, entry.out);
    assert.match(entry.err, /the device failed during the take/);
  } finally {
    if (entry.exitCode === null) entry.kill('SIGKILL');
    speaker.stop();
  }
});

// A press at launch, while the entry still asks whether the window's display answers (here one
// that answers after two seconds): it records from the press, is told "Recording started." once the
// display has answered, and the take holds the speech from the press to the stop.
test('a press while the entry asks the display records from the press and is answered once it has', async (t) => {
  if (!xvfbPath || !existsSync(xvfbPath)) {
    t.skip('Xvfb is not installed');
    return;
  }
  const place = installed();
  const speaker = speakingMicrophone(place.home, 'The adjuster approved the claim for the roof of the house.');
  const xvfb = await startDisplay(xvfbPath);
  const named = path.join(place.home, 'display');
  const display = start('python3', [slowDisplayPath, named, '1', `:${xvfb.display}`, '2'], process.env);
  const release = path.join(place.home, 'release-the-load');
  let entry;
  try {
    await until('the slow display', () => existsSync(named) || display.exitCode !== null, 60_000);
    const env = { ...place.env, DISPLAY: readFileSync(named, 'utf8').trim() };
    delete env.QT_QPA_PLATFORM;
    entry = start(path.join(place.bin, 'ferrowhistle'), ['--background'], { ...env, FW_TEST_LOAD_HELD_UNTIL: release });
    await until('the entry to take the socket', () => readdirSafe(place.runtime) !== '');
    const client = path.join(place.bin, 'ferrowhistle-ctl');
    const pressed = performance.now();
    const started = await run(client, ['--toggle-recording'], env);
    assert.deepEqual({ status: started.status, out: started.out }, { status: 0, out: 'Recording started.\n' }, started.err);
    const startAnswered = performance.now();
    await until('a second of recording', () => performance.now() - startAnswered >= 1000);
    const stopPressed = performance.now();
    const stopped = await run(client, ['--toggle-recording'], env);
    assert.deepEqual({ status: stopped.status, out: stopped.out }, { status: 0, out: 'Recording stopped.\n' }, stopped.err);
    writeFileSync(release, '');
    await entry.ended;
    const [kind, state, seconds] = entry.out.trim().split(' ');
    assert.equal(`${kind} ${state}`, 'take stopped', entry.out + entry.err);
    // From the press, not from the display's answer: the microphone loses little on a busy machine.
    const fromThePress = (stopPressed - pressed) / 1000;
    assert.ok(
      Number(seconds) > 0.75 * fromThePress,
      `kept ${seconds} s, pressed ${fromThePress.toFixed(2)} s before the stop, answered after ${(started.ms / 1000).toFixed(2)} s`,
    );
  } finally {
    if (entry && entry.exitCode === null) entry.kill('SIGKILL');
    display.kill('SIGKILL');
    xvfb.xvfb.kill('SIGKILL');
    speaker.stop();
  }
});

// The entry's capture process ended or stopped (a crash, a sound system that never returns) holds
// no press: the press is told so within its bounds, the program still takes over, and the process
// does not outlive the entry.
for (const [how, signal] of [
  ['ends', 'SIGKILL'],
  ['stalls', 'SIGSTOP'],
]) {
  test(`a press whose capture process ${how} is told the microphone could not start`, async () => {
    const place = installed();
    const speaker = speakingMicrophone(place.home, 'The roof of the house.');
    const release = path.join(place.home, 'release-the-load');
      const entry = start(path.join(place.bin, 'ferrowhistle'), ['--background'], {
      ...place.env,
      FW_TEST_LOAD_HELD_UNTIL: release,
    });
    let capture;
    try {
      capture = await until('the capture process', () => captureProcess(entry.pid));
      await until('the microphone to open', () => holdsOpen(capture, 'speech.pipe'));
      process.kill(Number(capture), signal);
      const pressed = await run(path.join(place.bin, 'ferrowhistle-ctl'), ['--toggle-recording'], place.env);
      assert.equal(pressed.status, 1, pressed.out);
      assert.match(pressed.err, /the microphone could not start/i);
      writeFileSync(release, '');
      await entry.ended;
      assert.equal(entry.out, 'no take\n', entry.err);
      await until('the capture process to end', () => !alive(capture));
    } finally {
      if (entry.exitCode === null) entry.kill('SIGKILL');
      if (capture && alive(capture)) process.kill(Number(capture), 'SIGKILL');
      speaker.stop();
    }
  });
}

test('a client pressed before the entry takes the lock starts no second program', async () => {
  const place = installed();
  const go = path.join(place.home, 'let-the-entry-start');
  const program = path.join(place.bin, 'ferrowhistle');
  // As the desktop's autostart at login: started, but held before its main.
  const entry = start(program, ['--background'], {
    ...place.env,
    LD_PRELOAD: holdStartPath,
    FW_TEST_START_HELD_UNTIL: go,
    FW_TEST_LOAD_HELD_UNTIL: path.join(place.home, 'never'),
  });
  const client = start(path.join(place.bin, 'ferrowhistle-ctl'), ['--toggle-recording'], place.env);
  try {
    // The client found no program holding the lock and took the clients' start lock.
    await until('the client to look for a starting program', () =>
      readdirSync(place.runtime).some((name) => name.endsWith('.instance.start')),
    );
    writeFileSync(go, '');
    // The entry, its library still loading, answers the press itself.
    await client.ended;
    assert.notEqual(client.err, '', 'the client said nothing');
    assert.deepEqual(running(program), [String(entry.pid)]);
  } finally {
    for (const pid of running(program)) process.kill(Number(pid), 'SIGKILL');
    client.kill('SIGKILL');
    await entry.ended;
  }
});

// The entry opens the microphone at every launch, before anyone presses: a sound server must not
// be shown a recording stream then (the desktop would show the microphone in use at each login).
// Setting the device at the press loads the server's converters through the system's loader, which
// the library's load holds: the capture process that does it is not held.
test(
  'on a sound server nothing records before a press or after the take, and a press during the load records from the press',
  { skip: soundServerMissing },
  async () => {
    const place = installed();
    const server = await soundServer(place.home, place.env);
    const release = path.join(place.home, 'release-the-load');
    let entry;
    try {
      entry = start(path.join(place.bin, 'ferrowhistle'), ['--background'], {
        ...server.env,
        FW_TEST_LOAD_HELD_UNTIL: release,
      });
      const capture = await until('the capture process', () => captureProcess(entry.pid));
      // Connected to the server with the device opened, and the library's load begun.
      await until('the entry to open the microphone', () => seenBySoundServer(server.env, capture).connected, 60_000);
      await until('the library to load', () => readFileSync(`/proc/${entry.pid}/maps`, 'utf8').includes(libraryName));
      assert.equal(seenBySoundServer(server.env, capture).recording, 0, 'a recording stream before any press');
      // Where the user may raise priority (as root), the capture process runs at a sound client's,
      // the sound library's threads in it too.
      if (process.getuid() === 0) assert.deepEqual([...new Set(niceLevels(capture))], [-11]);

      const { pressed, started, startAnswered, stopPressed, stopped } = await takeOfTwoSeconds(place, () =>
        assert.equal(seenBySoundServer(server.env, capture).recording, 1, 'one recording stream'),
      );
      await until('no recording stream after the take', () => seenBySoundServer(server.env, capture).recording === 0);
      assert.equal(existsSync(release), false);
      writeFileSync(release, '');
      await entry.ended;
      const [kind, state, seconds, , meanSquare] = entry.out.trim().split(' ');
      assert.equal(`${kind} ${state}`, 'take stopped', entry.out + entry.err);
      const spanned = (stopPressed - startAnswered) / 1000;
      const longest = (stopPressed + stopped.ms - pressed) / 1000;
      // The first sound read soon after the press, while the load was still held, and the sound
      // kept coming until the stop's tail: the share kept from the press is measured in the bench.
      const firstRead = /its first sound read (\d+) ms after the press/.exec(entry.err);
      assert.ok(firstRead && Number(firstRead[1]) <= 1000, `the first sound read late or never; ${entry.err}`);
      assert.ok(
        Number(seconds) >= 0.5 * spanned && Number(seconds) <= longest + STOP_TAIL_SECONDS + 0.2,
        `kept ${seconds} s, pressed ${spanned.toFixed(2)}–${longest.toFixed(2)} s apart; ${entry.err}`,
      );
      assert.ok(Number(meanSquare) > 1e-3, `the take is silent (${meanSquare})`);
      await until('the capture process to end with the entry', () => !alive(capture));
      console.log(`start answered in ${started.ms.toFixed(0)} ms; kept ${seconds} s of ${spanned.toFixed(2)} s`);
    } finally {
      if (entry && entry.exitCode === null) entry.kill('SIGKILL');
      await server.stop();
    }
  },
);
