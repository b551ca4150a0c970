// The command-line client a desktop binds as its custom shortcuts, with the real program on a
// virtual X display, the generated tiny speech model and a microphone that plays spoken words: with
// no program running a press starts the program in the tray and its take, pressed before the
// speech engine is ready, gives its text; ten presses a second to the running program are each
// answered, and run in the order pressed; presses whose clients gave up while the program was
// stopped are dropped unrun; a start and a stop pressed while the program starts keep the speech
// between them.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import net from 'node:net';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as later } from 'node:timers/promises';

import { appPath, attachToPages, call, freePort, homeEnvironment, homeFolders, startApp, stopApp } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
const clientPath = process.env.FERROWHISTLE_CTL;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
assert.ok(clientPath && existsSync(clientPath), 'FERROWHISTLE_CTL must name the command-line client');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-ctl-'));
const STORE_KEY = 'cobblestarn-storage';
// The stop keeps the microphone on this long for the take's last words.
const STOP_TAIL_SECONDS = 0.4;
const APP_FOLDER = 'com.ferrowhistle.insurance';
const logFile = path.join(homeFolders(home).state, 'ferrowhistle', 'logs', 'ferrowhistle.log');
let xvfb;
let speaker;
let env;
let client;
let programPid;
let firstPid;
let main;

// Waits for check to hold, failing with what was awaited and the program's log.
async function until(what, check, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await Promise.resolve()
      .then(check)
      .catch(() => false);
    if (value) return value;
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}:\n${existsSync(logFile) ? readFileSync(logFile, 'utf8') : ''}`);
    }
    await later(100);
  }
}

// Runs the client; resolves with its status, what it said (its errors and what the program did),
// and how long it took.
function press(argument) {
  return new Promise((resolve) => {
    const started = performance.now();
    const child = spawn(client, [argument], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    let told = '';
    child.stderr.on('data', (data) => (said += data));
    child.stdout.on('data', (data) => (told += data));
    child.once('close', (status) => resolve({ status, said, told, ms: performance.now() - started }));
  });
}

// The program that marks itself running in the shared folder of running programs, other than `not`.
function runningProgram(not) {
  const markers = path.join(homeFolders(home).data, 'Ferrowhistle-Shared', 'hotkeys');
  return (
    existsSync(markers) &&
    readdirSync(markers)
      .filter((name) => name.endsWith('.json'))
      .map((name) => Number(name.split('.')[0]))
      .find((pid) => !not.includes(pid) && alive(pid))
  );
}

// Every thread of the process has taken the stop signal: until then its listener may still read.
function stopped(pid) {
  return readdirSync(`/proc/${pid}/task`).every((task) => {
    const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
    return /^[Tt]$/.test(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0]);
  });
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const logText = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');

// The records of `log` that hold `text`, a record repeated at once counted as many times as the
// line after it says.
function records(log, text) {
  let count = 0;
  let counting = false;
  for (const line of log.split('\n')) {
    const repeated = /The line above was repeated (\d+) more times?\./.exec(line);
    if (repeated && counting) count += Number(repeated[1]);
    else {
      counting = line.includes(text);
      if (counting) count += 1;
    }
  }
  return count;
}

before(async () => {
  speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  let display;
  ({ xvfb, display } = await startDisplay(xvfbPath));
  const screen = { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, OMP_WAIT_POLICY: 'passive' };

  // A user past the onboarding: the first start is the harness's, the rest the client's.
  const first = await startApp(home, screen);
  firstPid = first.child.pid;
  await first.pages.main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 }));
    localStorage.setItem('fw-orb-auto-paste', 'off');
  }, STORE_KEY);
  assert.deepEqual(await stopApp(first), { code: 0, signal: null });

  // The client beside the program it starts, as installed: here the test build of the program.
  const bin = path.join(home, 'bin');
  mkdirSync(bin);
  client = path.join(bin, 'ferrowhistle-ctl');
  copyFileSync(clientPath, client);
  symlinkSync(appPath, path.join(bin, 'ferrowhistle'));
  env = { ...homeEnvironment(home), ...screen, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${await freePort()}` };
});

after(async () => {
  if (programPid) {
    try {
      process.kill(programPid, 'SIGTERM');
      await until('the program to end', () => {
        try {
          process.kill(programPid, 0);
          return false;
        } catch {
          return true;
        }
      });
    } catch {
      // Gone already.
    }
  }
  speaker?.stop();
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
});

test('with no program running a press starts it in the tray, and the take pressed at its launch gives its text', async () => {
  const since = logText().length;
  const started = await press('--toggle-recording');
  assert.deepEqual(
    { status: started.status, said: started.said, told: started.told },
    { status: 0, said: '', told: 'Recording started.\n' },
  );
  programPid = await until('the running program', () => runningProgram([firstPid]));
  const launchLog = () => logText().slice(since);
  await until('the start in the tray', () =>
    launchLog().includes('Started for a command-line action: starting in the tray, main window hidden'),
  );
  await until('the take, recording before the engine is ready', () =>
    launchLog().includes('The speech engine is still starting: the take records now and is recognised once it is ready'),
  );
  assert.doesNotMatch(launchLog(), /Engine not initialized/);

  ({ pages: { main } } = await attachToPages(Number(env.QTWEBENGINE_REMOTE_DEBUGGING.split(':')[1]), programPid, until));
  assert.equal((await call(main, 'test:window_visible', { window: 'main' })).value, false);
  await main.evaluate(() => {
    window.heard = false;
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  await until('speech in the take', () => main.evaluate(() => window.heard));

  const stopped = await press('--toggle-recording');
  assert.deepEqual(
    { status: stopped.status, said: stopped.said, told: stopped.told },
    { status: 0, said: '', told: 'Recording stopped.\n' },
  );
  const history = await until(
    'the take in the history',
    async () => {
      const answer = await call(main, 'get_transcription_history', { limit: 5 });
      return answer.ok && answer.value.length > 0 && answer.value;
    },
    120_000,
  );
  assert.equal(history.length, 1);
  assert.doesNotMatch(launchLog(), /Take not transcribed/);
  console.log(`start press answered in ${started.ms.toFixed(0)} ms, stop press in ${stopped.ms.toFixed(1)} ms`);
});

test('ten presses a second are each answered, and run in the order pressed', async () => {
  assert.ok(programPid, 'the program the first case started runs');
  const asked = {
    '--show': 'Launched again: showing the main window',
    '--quick-recall': 'Asked from the command line: showing Quick Recall',
  };
  const order = ['--quick-recall', '--show', '--show', '--quick-recall', '--quick-recall', '--show', '--quick-recall', '--show', '--show', '--quick-recall'];
  const before = logText().length;
  const ran = () =>
    logText()
      .slice(before)
      .split('\n')
      .map((line) => Object.entries(asked).find(([, text]) => line.includes(text))?.[0])
      .filter(Boolean);
  const presses = [];
  for (const [index, argument] of order.entries()) {
    const pressedAt = performance.now();
    presses.push(press(argument));
    // The order pressed is the order the clients reach the program: where starting a client takes
    // longer than the gap (an instrumented build), the next one waits until this one got there.
    while (ran().length <= index) {
      assert.ok(performance.now() - pressedAt < 30_000, `press ${index + 1} never reached the program`);
      await later(5);
    }
    await later(Math.max(0, 100 - (performance.now() - pressedAt)));
  }
  const answers = await Promise.all(presses);
  // Each action says what was done.
  const shown = { '--show': "Ferrowhistle's window is shown.\n", '--quick-recall': 'Quick Recall is shown.\n' };
  for (const [index, answer] of answers.entries()) {
    assert.deepEqual({ status: answer.status, said: answer.said, told: answer.told }, { status: 0, said: '', told: shown[order[index]] });
  }
  assert.deepEqual(ran(), order);
  const slowest = Math.max(...answers.map((answer) => answer.ms));
  console.log(`ten presses a second: each answered, the slowest in ${slowest.toFixed(1)} ms`);
});

// A request as the client sends it, on the monotonic clock every process reads alike; the
// connection, closed when `closeAfterMs` passed (the client giving up), or left open.
function sendRequest(request, waitMs, closeAfterMs) {
  const socket = net.createConnection(path.join(homeFolders(home).runtime, `${APP_FOLDER}.instance`));
  socket.on('error', () => {});
  const now = process.hrtime.bigint() / 1_000_000n;
  socket.write(`${request} ${now} ${now + BigInt(waitMs)}\n`);
  const closed = new Promise((resolve) => {
    socket.once('close', resolve);
    if (closeAfterMs !== undefined) setTimeout(() => socket.destroy(), closeAfterMs);
  });
  return { socket, closed };
}

test('presses whose clients gave up while the program was stopped are dropped, not run late', async () => {
  assert.ok(programPid, 'the program the first case started runs');
  const since = logText().length;
  process.kill(programPid, 'SIGSTOP');
  let continued = false;
  try {
    await until('the program to stop', () => stopped(programPid));
    // Two have waited past their deadline, still open; three clients give up at theirs and close.
    const overdue = [0, 1].map(() => sendRequest('toggle-recording', 200));
    const gaveUp = [0, 1, 2].map(() => sendRequest('toggle-recording', 300, 300));
    await Promise.all(gaveUp.map((one) => one.closed));
    process.kill(programPid, 'SIGCONT');
    continued = true;
    // Requests run in the order they came: once this one is answered the five were read.
    const shown = await press('--show');
    assert.equal(shown.status, 0, shown.said);
    await Promise.all(overdue.map((one) => one.closed));
  } finally {
    if (!continued) process.kill(programPid, 'SIGCONT');
  }
  const log = logText().slice(since);
  assert.equal(records(log, 'Dropped a request nobody waits for: toggle-recording'), 5, log);
  assert.doesNotMatch(log, /toggling recording|Starting recording/);
});

test('a start and a stop pressed while the program starts keep the speech between them', async () => {
  assert.ok(programPid, 'the program the first case started runs');
  const previous = programPid;
  process.kill(previous, 'SIGTERM');
  await until('the program to end', () => !alive(previous));
  const since = logText().length;

  const started = await press('--toggle-recording');
  const startAnswered = performance.now();
  assert.deepEqual(
    { status: started.status, told: started.told },
    { status: 0, told: 'Recording started.\n' },
    `${started.said}\n${logText().slice(since)}`,
  );
  // Some speech, then the stop: on a machine that starts the program slowly both presses come
  // before its take path is ready.
  await until('two seconds of speech', () => performance.now() - startAnswered >= 2000, 10_000);
  const stopPressed = performance.now();
  const stopped = await press('--toggle-recording');
  assert.deepEqual({ status: stopped.status, told: stopped.told }, { status: 0, told: 'Recording stopped.\n' }, stopped.said);
  programPid = await until('the running program', () => runningProgram([firstPid, previous]));

  ({ pages: { main } } = await attachToPages(Number(env.QTWEBENGINE_REMOTE_DEBUGGING.split(':')[1]), programPid, until));
  const history = await until(
    'the take in the history',
    async () => {
      const answer = await call(main, 'get_transcription_history', { limit: 5 });
      return answer.ok && answer.value.length > 1 && answer.value;
    },
    120_000,
  );
  const log = logText().slice(since);
  const early = log.includes('Recording started while Ferrowhistle starts');
  const stoppedEarly = log.includes('Stopped the take recorded while Ferrowhistle starts');
  // The microphone opened at the start's press and closed at the stop's, once each. It keeps time
  // as a sound card does, so the take holds what was said from the start's press to the stop's and
  // the stop's tail, no more (with the bound's 0.2 s for a stop that runs late on a busy machine).
  const lines = log.split('\n');
  const at = (text, from = 0) => lines.findIndex((line, index) => index >= from && line.includes(text));
  const startAsked = at('Asked from the command line: toggling recording');
  const streamStarted = at('Audio stream started', startAsked);
  const stopAsked = at('Asked from the command line: toggling recording', startAsked + 1);
  const streamPaused = at('Audio stream paused', stopAsked);
  assert.ok(startAsked >= 0 && streamStarted > startAsked && stopAsked > streamStarted && streamPaused > stopAsked, log);
  assert.equal(log.match(/Audio stream started/g)?.length, 1, log);
  const spanned = (stopPressed - startAnswered) / 1000;
  const longest = (stopPressed + stopped.ms - startAnswered + started.ms) / 1000;
  assert.ok(
    history[0].audio_length_secs > 0.3 && history[0].audio_length_secs <= longest + STOP_TAIL_SECONDS + 0.2,
    `recorded ${history[0].audio_length_secs} s, pressed ${spanned.toFixed(2)}–${longest.toFixed(2)} s apart\n${log}`,
  );
  assert.doesNotMatch(log, /Take not transcribed/);
  console.log(
    `recorded ${history[0].audio_length_secs.toFixed(2)} s between presses ${spanned.toFixed(2)} s apart; ` +
      `start ${early ? 'before' : 'after'} the take path, stop ${stoppedEarly ? 'before' : 'after'} it`,
  );
});

// The names of the threads of process `pid`.
function threadNames(pid) {
  return readdirSync(`/proc/${pid}/task`).map((task) => {
    try {
      return readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim();
    } catch {
      return '';
    }
  });
}

test('a microphone pulled out during a take ends the take with what it kept, and a press once it is back records', async () => {
  assert.ok(programPid && main, 'the program the cases before started runs');
  await main.evaluate(() => {
    window.finished = [];
    window.heard = false;
    window.__FERROWHISTLE__.listen('shortcut-take-finished', (outcome) => window.finished.push(outcome));
    window.__FERROWHISTLE__.listen('audio-level', (level) => (window.heard ||= level > 0.001));
  });
  const since = logText().length;
  const started = await press('--toggle-recording');
  assert.deepEqual({ status: started.status, told: started.told }, { status: 0, told: 'Recording started.\n' }, started.said);
  await until('speech in the take', () => main.evaluate(() => window.heard));
  // A second of it, as a user says a few words before the headset is pulled: a take of a syllable
  // holds no speech to recognise on a busy machine.
  const heardAt = performance.now();
  await until('a second of speech', () => performance.now() - heardAt >= 1000);

  // Pulled out as a USB headset: the take ends by itself, with what it kept, and says so.
  speaker.pullOut();
  const ended = await until('the take to end by itself', () => main.evaluate(() => window.finished[0]), 120_000);
  assert.match(ended.note ?? '', /The microphone stopped after \d+\.\d s; the rest was not recorded\./, JSON.stringify(ended));
  assert.ok(ended.id, `the take was not saved: ${JSON.stringify(ended)}`);
  assert.ok(!threadNames(programPid).includes('fw-alsa-input'), 'a thread still reads the microphone pulled out');

  // A press while it is out says so at once (once the take is finished); once it is back, the next
  // press records.
  // A press the program takes for a bounce (within 100 ms of the last) or that comes while the take
  // is still finished is pressed again.
  const pressTaken = async () => {
    for (;;) {
      const answer = await press('--toggle-recording');
      if (!/Still finishing|Pressed again too soon/.test(answer.said)) return answer;
    }
  };
  const refused = await pressTaken();
  assert.equal(refused.status, 1, refused.told);
  assert.match(refused.said, /The microphone could not start/);
  speaker.plugBack();
  await main.evaluate(() => (window.heard = false));
  const again = await pressTaken();
  assert.deepEqual({ status: again.status, told: again.told }, { status: 0, told: 'Recording started.\n' }, again.said);
  await until('speech in the take after the microphone came back', () => main.evaluate(() => window.heard));
  const stopped = await press('--toggle-recording');
  assert.equal(stopped.status, 0, stopped.said);
  const next = await until('the take after it came back', () => main.evaluate(() => window.finished[1]), 120_000);
  assert.ok(next.id, JSON.stringify(next));
  assert.doesNotMatch(next.note ?? '', /microphone stopped/);

  // What libraries printed meanwhile reached the log at a bounded rate.
  const printed = logText()
    .slice(since)
    .split('\n')
    .filter((line) => line.includes('ferrowhistle::error_output'));
  assert.ok(printed.join('\n').length < 16 * 1024, printed.slice(0, 20).join('\n'));
  console.log(`a press with the microphone out answered in ${refused.ms.toFixed(0)} ms, ${printed.length} lines of error output logged`);
});
