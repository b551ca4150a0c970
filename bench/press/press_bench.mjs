// A press of the desktop's custom shortcut, from the key to the program's answer: the command-line
// client (`ferrowhistle-ctl --quick-recall`) against the program started with the same action
// (`ferrowhistle --quick-recall`, what such shortcuts ran before the client), both asking the same
// running program, taking turns press by press. Wall time and the processor time of the pressed
// process, once with the machine as it is and once with every processor kept busy. Then the first
// take: the program launched in the tray, the client pressed 1 s later (before the speech engine is
// ready) and again 3 s after that; the time from the second press to the take's text. Then, with
// FW_PRESS_BASELINE naming the build before a change and beside this one in the same run, each
// once with the machine as it is and once with every processor kept busy: the client's
// --toggle-recording to the first sample the program records, with the main window shown on Home
// (wall and processor time); and presses 0, 0.3 and 1 s after the launch with 4 s of speech each,
// the seconds recorded against the seconds spoken after the press; and a flood of presses from the
// launch on, 20 a second for 10 s, each client counted as answered or not. Where the build logs them (on
// the monotonic clock), each press is split into its phases: the client's start until it sends,
// the wait until the program reads it, the work until the answer, the input stream's start and
// its first samples. The test microphone's frames do not come at the speech's pace, so what a press
// kept is also given as the time captured (from the microphone's first read to the stop) against the
// time spoken once the program read the press, and against the time spoken from the press.
//
// Every press is started as a desktop's shortcut runner starts it: a small program already running
// (fw_press_launcher) that posix_spawns the pressed program on each line this benchmark writes to it
// and waits for it. A press's time starts at that runner's clock just before its spawn, and the
// processor time is the pressed program's own (from its end): neither includes this process.
//
//   FERROWHISTLE_APP          the program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_CTL          the client (default beside the program)
//   FW_PRESS_LAUNCHER         the shortcut runner (default build/bench/press/fw_press_launcher)
//   FERROWHISTLE_TINY_MODEL   the generated model (default build/tests/fixtures/tiny-model.bin)
//   FW_PRESS_LAUNCH_MODEL     the model of the presses after the launch: one of a real model's size
//                             (tests/tools/make_tiny_model.cpp names the dimensions); default the tiny one
//   FERROWHISTLE_UI_DIR       the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_TEST_MICROPHONE  the tests' speaking microphone device, for the first takes
//                             (build/tests/shell/libfw_test_microphone.so)
//   FW_PRESS_BASELINE         another build of the program (an earlier one), pressed in the same
//                             turns as a third side
//   FW_PRESS_ROUNDS           presses per side and condition (default 20)
//   FW_PRESS_TAKES            first takes measured (default 3)
//   FW_PRESS_SAMPLES          presses to the first sample per side and condition (default 10)
//   FW_PRESS_ONLY             "takes": only the toggle measurements; "launch": only the presses
//                             after the launch; "flood": only the flood; "idle": only a press after
//                             the idle unload
//   FW_PRESS_DELAYS           seconds after the launch the presses come (default 0,0.3,1; empty: none)
//   FW_PRESS_LAUNCH_RUNS      launches per delay and side (default 3), each printed, then their mean
//   FW_PRESS_SHOW_LOG         print the program's whole log of each press after the launch
//   FW_PRESS_NO_TAKE_WAIT     end each launch at the stop, without waiting for the model to load and
//                             read the take ("recorded s" then unknown; "of press %" stays)
//   FW_PRESS_QUIET_ONLY       only the machine as it is, no processors kept busy
//   FW_PRESS_BUSY_ONLY        only with every processor kept busy
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as later } from 'node:timers/promises';

import { shortcutRunner } from './shortcut_runner.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
process.env.FERROWHISTLE_TEST_MICROPHONE ??= path.join(root, 'build/tests/shell/libfw_test_microphone.so');
const program = process.env.FERROWHISTLE_APP;
const client = process.env.FERROWHISTLE_CTL ?? path.join(path.dirname(program), 'ferrowhistle-ctl');
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL ?? path.join(root, 'build/tests/fixtures/tiny-model.bin');
const launchModel = process.env.FW_PRESS_LAUNCH_MODEL ?? tinyModel;
const launcher = process.env.FW_PRESS_LAUNCHER ?? path.join(root, 'build/bench/press/fw_press_launcher');
const rounds = Number(process.env.FW_PRESS_ROUNDS ?? 20);
const takes = Number(process.env.FW_PRESS_TAKES ?? 3);
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';

if (![program, client, tinyModel, launcher].every((file) => existsSync(file))) {
  console.log('press: the program, the client, the shortcut runner or the tiny model is not built; skipped');
  process.exit(0);
}
const { attachToPages, call, freePort, homeEnvironment, homeFolders, startApp, stopApp } = await import(
  '../../tests/shell/app_harness.mjs'
);
const { speakingMicrophone } = await import('../../tests/shell/speaking_microphone.mjs');
const { liveMicrophone } = await import('./live_microphone.mjs');
const { startDisplay } = await import('../../tests/shell/xvfb.mjs');

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const TICKS = 100;

// Processor seconds a process used so far (user and system).
function processSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / TICKS;
}
async function until(what, check, timeoutMs = 120_000, pauseMs = 50) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await Promise.resolve().then(check).catch(() => false);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await later(pauseMs);
  }
}

function keepEveryProcessorBusy() {
  const spinners = Array.from({ length: os.availableParallelism() }, () =>
    spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }),
  );
  return () => spinners.forEach((spinner) => spinner.kill('SIGKILL'));
}

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

// A home past the onboarding, with the tiny model; the pages' storage is written on an orderly exit.
async function prepareHome(extra = {}, build = program, settings = {}) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-press-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  symlinkSync(path.resolve(tinyModel), path.join(models, 'ggml-large-v3-turbo.bin'));
  const app = await startApp(home, { QT_QPA_PLATFORM: 'offscreen', ...extra }, build);
  await app.pages.main.evaluate((key) => {
    const [storeKey, chosen] = key;
    localStorage.setItem(storeKey, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: chosen }, version: 0 }));
    localStorage.setItem('fw-orb-auto-paste', 'off');
  }, [STORE_KEY, settings]);
  return { home, app };
}

async function measurePresses(condition, sides, runner) {
  const times = sides.map(() => []);
  for (let round = 0; round < rounds; round += 1) {
    for (const [index, [, command]] of sides.entries()) times[index].push(await runner.press(command, '--quick-recall'));
  }
  console.log(`\n${condition}: a press to the program's answer, ${rounds} presses each, taking turns (load average ${loadAverage()})`);
  console.log(`${''.padEnd(34)}${['median ms', 'p90 ms', 'max ms', 'processor ms'].map((h) => h.padStart(14)).join('')}`);
  for (const [index, [name]] of sides.entries()) {
    const wall = times[index].map((time) => time.wall);
    const cpu = times[index].map((time) => time.cpu);
    const cells = [quantile(wall, 0.5), quantile(wall, 0.9), Math.max(...wall), mean(cpu)].map((ms) => ms.toFixed(1).padStart(14));
    console.log(`${name.padEnd(34)}${cells.join('')}`);
  }
}

async function presses() {
  const { home, app } = await prepareHome();
  const runner = shortcutRunner(launcher, app.env);
  try {
    const sides = [
      ['ferrowhistle-ctl --quick-recall', client],
      ['ferrowhistle --quick-recall', program],
      ...(process.env.FW_PRESS_BASELINE ? [['baseline ferrowhistle --quick-recall', process.env.FW_PRESS_BASELINE]] : []),
    ];
    console.log(`${os.availableParallelism()} processors; load average before ${loadAverage()}`);
    await measurePresses('as the machine is', sides, runner);
    const stopSpinning = keepEveryProcessorBusy();
    try {
      await measurePresses(`every processor busy (${os.availableParallelism()} spinners)`, sides, runner);
    } finally {
      stopSpinning();
    }
    console.log(`load average after ${loadAverage()}`);
  } finally {
    runner.stop();
    await stopApp(app);
    rmSync(home, { recursive: true, force: true });
  }
}

// Ends a launch: the shortcut runner, the program (waited for), its microphone and its home.
async function launchEnded(runner, child, microphone, home) {
  runner.stop();
  child.kill('SIGTERM');
  microphone.stop();
  await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
  rmSync(home, { recursive: true, force: true });
}

// The program launched in the tray by the client as a desktop would, on a virtual display (the
// pasting needs one), with a microphone that speaks.
async function firstTakes() {
  const xvfbPath = ['/usr/bin/Xvfb', '/usr/local/bin/Xvfb'].find((file) => existsSync(file));
  if (!xvfbPath) {
    console.log('\nfirst take: Xvfb is not installed; skipped');
    return;
  }
  const { xvfb, display } = await startDisplay(xvfbPath);
  const screen = { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}` };
  try {
    console.log(`\nfirst take: launched, pressed 1 s later and again 3 s after that (load average ${loadAverage()})`);
    for (let take = 0; take < takes; take += 1) {
      const { home, app } = await prepareHome(screen);
      await stopApp(app);
      const speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
      const bin = path.join(home, 'bin');
      mkdirSync(bin);
      copyFileSync(client, path.join(bin, 'ferrowhistle-ctl'));
      symlinkSync(path.resolve(program), path.join(bin, 'ferrowhistle'));
      const port = await freePort();
      const env = { ...homeEnvironment(home), ...screen, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
      const launched = performance.now();
      const child = spawn(path.join(bin, 'ferrowhistle'), ['--background'], { env, stdio: 'ignore' });
      const runner = shortcutRunner(launcher, env);
      try {
        await later(1000);
        const start = await runner.press(path.join(bin, 'ferrowhistle-ctl'), '--toggle-recording');
        await later(3000);
        const stopped = performance.now();
        await runner.press(path.join(bin, 'ferrowhistle-ctl'), '--toggle-recording');
        const until = async (what, check, timeoutMs = 120_000) => {
          const deadline = Date.now() + timeoutMs;
          for (;;) {
            const value = await Promise.resolve().then(check).catch(() => false);
            if (value) return value;
            if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
            await later(50);
          }
        };
        const { browser, pages } = await attachToPages(port, child.pid, until);
        const history = await until('the text', async () => {
          const answer = await call(pages.main, 'get_transcription_history', { limit: 1 });
          return answer.ok && answer.value.length > 0 && answer.value;
        });
        const text = performance.now();
        await browser.close().catch(() => {});
        console.log(
          `take ${take + 1}: press answered in ${start.wall.toFixed(0)} ms; text ${((text - stopped) / 1000).toFixed(1)} s after the stop, ` +
            `${((text - launched) / 1000).toFixed(1)} s after the launch: "${history[0].text.trim()}"`,
        );
      } finally {
        await launchEnded(runner, child, speaker, home);
      }
    }
  } finally {
    xvfb.kill('SIGKILL');
  }
}

// The builds pressed: this one, and the one before a change when FW_PRESS_BASELINE names it (its
// client beside it).
function builds() {
  const sides = [];
  if (process.env.FW_PRESS_BASELINE) {
    const before = process.env.FW_PRESS_BASELINE;
    sides.push({ name: 'before', program: before, client: path.join(path.dirname(before), 'ferrowhistle-ctl') });
  }
  sides.push({ name: 'after', program, client });
  return sides;
}

const samples = Number(process.env.FW_PRESS_SAMPLES ?? 10);
const logOf = (home) => path.join(homeFolders(home).state, 'ferrowhistle', 'logs', 'ferrowhistle.log');
const logText = (home) => (existsSync(logOf(home)) ? readFileSync(logOf(home), 'utf8') : '');
const WORDS = 'The adjuster inspected the roof on Tuesday and approved the claim for the damaged gutters.';

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The program that marks itself running in the home's shared folder of running programs.
function runningProgram(home) {
  const markers = path.join(homeFolders(home).data, 'Ferrowhistle-Shared', 'hotkeys');
  if (!existsSync(markers)) return undefined;
  return readdirSync(markers)
    .filter((name) => name.endsWith('.json'))
    .map((name) => Number(name.split('.')[0]))
    .find(alive);
}

async function historyLength(page) {
  const answer = await call(page, 'get_transcription_history', { limit: 100 });
  return answer.ok ? answer.value.length : -1;
}

// Where a press's time goes, from the program's log stamps (monotonic milliseconds) of the press:
// the client's own start until it sends, the wait until the program reads the request, the work
// until the answer and until the input stream has started, the stream's own start (and, pressed
// while the program starts, its wait for the sound system and the device's opening), and its first
// samples against the speaker's first read of them. Phases whose line the build does not log stay empty.
const PHASES = [
  ['launch → sent', (at) => at.sent - at.pressed],
  ['sent → read', (at) => at.read - at.sent],
  ['read → answer', (at) => at.answered - at.read],
  ['read → stream', (at) => at.streamStarted - at.read],
  ['stream start', (at) => at.streamStartMs],
  ['sound system', (at) => at.soundSystemMs],
  ['device', (at) => at.deviceMs],
  ['started → samples', (at) => at.firstData - at.streamStarted],
  ['samples → heard', (at) => at.heard - at.firstData],
];
function pressPhases(log, pressed, heardAfterMs) {
  const stamp = (pattern) => {
    const match = log.match(pattern);
    return match ? match.slice(1).map(Number) : undefined;
  };
  const at = { pressed, heard: pressed + heardAfterMs };
  const read = stamp(/toggling recording; read ([\d.]+) ms after its client sent it \(monotonic ([\d.]+) ms\)/);
  if (read) [at.sent, at.read] = [read[1] - read[0], read[1]];
  at.answered = stamp(/Answered toggle-recording [\d.]+ ms after its client sent it \(monotonic ([\d.]+) ms\)/)?.[0];
  const stream = stamp(/input stream started in ([\d.]+) ms \(monotonic ([\d.]+) ms\)/);
  if (stream) [at.streamStartMs, at.streamStarted] = stream;
  // A press while the program starts: its wait for the sound system and the device's opening.
  [at.soundSystemMs, at.deviceMs] = stamp(/waited (\d+) ms for the sound system, (\d+) ms for the device/) ?? [];
  at.firstData = stamp(/input stream's first samples came [\d.]+ ms after its start \(monotonic ([\d.]+) ms\)/)?.[0];
  return Object.fromEntries(PHASES.map(([name, of]) => [name, of(at)]).filter(([, ms]) => Number.isFinite(ms)));
}

// The main window shown on Home, the engine ready: press, wait for the first recorded sample, stop
// half a second later, wait for the take's text, again.
async function pressToFirstSample(side, screen) {
  const { home, app: setup } = await prepareHome(screen, side.program);
  await stopApp(setup);
  const microphone = liveMicrophone(home, WORDS);
  const app = await startApp(home, screen, side.program);
  const runner = shortcutRunner(launcher, app.env);
  const rows = [];
  try {
    await until('the speech engine', () => logText(home).includes('Transcription engine initialized successfully'));
    await call(app.pages.main, 'test:window_visible', { window: 'main' });
    for (let round = 0; round < samples; round += 1) {
      const taken = await historyLength(app.pages.main);
      const programBefore = processSeconds(app.child.pid);
      const logBefore = logText(home).length;
      const started = await runner.press(side.client, '--toggle-recording');
      const pressed = started.realtime;
      const first = await until('the first sample', () => microphone.firstSamples().find((at) => at > pressed - 1), 10_000, 2);
      const programCpu = (processSeconds(app.child.pid) - programBefore) * 1000;
      await later(500);
      await runner.press(side.client, '--toggle-recording');
      await until('the take', async () => (await historyLength(app.pages.main)) > taken);
      const phases = pressPhases(logText(home).slice(logBefore), started.monotonic, first - pressed);
      rows.push({ ms: first - pressed, answered: started.wall, client: started.cpu, program: programCpu, phases });
    }
  } finally {
    runner.stop();
    await stopApp(app);
    microphone.stop();
    rmSync(home, { recursive: true, force: true });
  }
  const ms = rows.map((row) => row.ms);
  return {
    phases: PHASES.map(([name]) => quantile(rows.map((row) => row.phases[name] ?? NaN), 0.5)),
    median: quantile(ms, 0.5),
    p90: quantile(ms, 0.9),
    max: Math.max(...ms),
    answered: quantile(rows.map((row) => row.answered), 0.5),
    client: mean(rows.map((row) => row.client)),
    program: mean(rows.map((row) => row.program)),
  };
}

// A home set up and left as a login finds it: the real-size model, a live microphone, and the
// client and program in its bin folder.
async function launchHome(side, screen, settings = {}) {
  const { home, app: setup } = await prepareHome(screen, side.program, settings);
  await stopApp(setup);
  // The home was set up with the tiny model; the launch pressed for loads the real-size one.
  const model = path.join(homeFolders(home).data, APP_FOLDER, 'models', 'ggml-large-v3-turbo.bin');
  rmSync(model);
  symlinkSync(path.resolve(launchModel), model);
  const microphone = liveMicrophone(home, WORDS);
  const bin = path.join(home, 'bin');
  mkdirSync(bin);
  copyFileSync(side.client, path.join(bin, 'ferrowhistle-ctl'));
  symlinkSync(path.resolve(side.program), path.join(bin, 'ferrowhistle'));
  const port = await freePort();
  const env = { ...homeEnvironment(home), ...screen, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` };
  return { home, microphone, bin, port, env };
}

// Launched in the tray as a desktop's client would find it; pressed `delay` s after the launch,
// stopped 4 s after that press; the seconds the take holds against the seconds spoken after the press.
async function pressAtLaunch(side, screen, delay) {
  const { home, microphone, bin, port, env } = await launchHome(side, screen);
  const launched = performance.now();
  const runner = shortcutRunner(launcher, env);
  const child = spawn(path.join(bin, 'ferrowhistle'), ['--background'], { env, stdio: 'ignore' });
  try {
    await later(Math.max(0, launched + delay * 1000 - performance.now()));
    const pressed = performance.now();
    const started = await runner.press(path.join(bin, 'ferrowhistle-ctl'), '--toggle-recording');
    const pressedMonotonic = started.monotonic;
    const pressedAt = started.realtime;
    await later(Math.max(0, pressed + 4000 - performance.now()));
    // A stop told that nothing was recorded kept none of the speech: a row of its own, not an end.
    const stopped = await runner.attempt(path.join(bin, 'ferrowhistle-ctl'), '--toggle-recording');
    const nothingKept = stopped.status !== 0;
    // From the press to the stop's press, on the runner's clock.
    const spoken = (stopped.monotonic - started.monotonic) / 1000;
    // A press before the launched program took its lock starts one of its own, and one of the two
    // ends: the one left marks itself running.
    const running = await until('the running program', () => runningProgram(home));
    // The take's length as the program read it; a take too short to hold words is stored as none.
    const recorded = nothingKept
      ? 0
      : process.env.FW_PRESS_NO_TAKE_WAIT
        ? NaN
        : // Logged once the engine is ready: a model of a real size loads for minutes on a busy machine.
        Number(
          (await until('the take', () => logText(home).match(/Recorded \d+ samples \(([\d.]+)s\)/), 600_000))[1],
        );
    // The program's own processor time since its launch (its page renderers not counted).
    const programSeconds = processSeconds(running);
    process.kill(running, 'SIGTERM');
    await until('the program to end', () => !alive(running));
    const first = microphone.firstSamples().find((at) => at > pressedAt - 1);
    const phases = pressPhases(logText(home), pressedMonotonic, first === undefined ? NaN : first - pressedAt);
    if (process.env.FW_PRESS_SHOW_LOG) console.log(logText(home));
    // Spoken once the program's socket answered: from the moment it read the press.
    const readAfterMs = phases['launch → sent'] + phases['sent → read'];
    // What the microphone gave from its first sample to the stop: the test microphone's frames do
    // not come at the speech's pace (PortAudio reads its file device at about half of it), so the
    // take's own length understates what was captured.
    const capturedMs = nothingKept || first === undefined ? 0 : Math.max(0, spoken * 1000 - (first - pressedAt));
    return {
      phases,
      captured: capturedMs / 1000,
      // A build that does not log when it read the press: from the press.
      spokenSinceRead: Number.isFinite(readAfterMs) ? spoken - readAfterMs / 1000 : spoken,
      spoken,
      recorded,
      firstMs: first === undefined ? NaN : first - pressedAt,
      answered: started.wall,
      clientCpu: started.cpu,
      programSeconds,
      told: `${started.told} / ${stopped.told}`,
    };
  } catch (error) {
    console.log(`${side.name}, pressed ${delay} s after the launch: ${error.message}; the program's log ends:`);
    console.log(logText(home).split('\n').slice(process.env.FW_PRESS_SHOW_LOG ? 0 : -40).join('\n'));
    throw error;
  } finally {
    await launchEnded(runner, child, microphone, home);
  }
}

// Launched in the tray as at login and pressed 20 times a second for 10 s from the launch on, each
// press a client of its own as a desktop's shortcut runner starts it (runners are added while all
// are busy): how many clients the program answered, how many were told it did not answer, the
// slowest answer, and the processor time of the clients and of the program.
const FLOOD_RATE = 20;
const FLOOD_SECONDS = 10;
async function pressFlood(side, screen) {
  const { home, microphone, bin, env } = await launchHome(side, screen);
  const idle = [];
  const runners = [];
  const launched = performance.now();
  const child = spawn(path.join(bin, 'ferrowhistle'), ['--background'], { env, stdio: 'ignore' });
  try {
    const presses = [];
    for (let index = 0; index < FLOOD_RATE * FLOOD_SECONDS; index += 1) {
      await later(Math.max(0, launched + (index * 1000) / FLOOD_RATE - performance.now()));
      const runner = idle.pop() ?? runners[runners.push(shortcutRunner(launcher, env)) - 1];
      presses.push(runner.attempt(path.join(bin, 'ferrowhistle-ctl'), '--toggle-recording').finally(() => idle.push(runner)));
    }
    const ran = await Promise.all(presses);
    const running = await until('the running program', () => runningProgram(home));
    const programSeconds = processSeconds(running);
    process.kill(running, 'SIGTERM');
    await until('the program to end', () => !alive(running));
    // Told something by the program: what it did, or why it did not (a take being finished, say).
    const unanswered = ran.filter((press) => /did not answer|could not be started/.test(press.told));
    const walls = ran.map((press) => press.wall);
    const told = {};
    for (const press of ran) told[press.told] = (told[press.told] ?? 0) + 1;
    return {
      presses: ran.length,
      answered: ran.length - unanswered.length,
      unanswered: unanswered.length,
      slowest: Math.max(...walls),
      p90: quantile(walls, 0.9),
      clientSeconds: ran.reduce((sum, press) => sum + press.cpu, 0) / 1000,
      programSeconds,
      wall: (performance.now() - launched) / 1000,
      told,
    };
  } finally {
    runners.forEach((runner) => runner.stop());
    child.kill('SIGTERM');
    microphone.stop();
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
    rmSync(home, { recursive: true, force: true });
  }
}

async function floods(condition, screen) {
  console.log(`\n${condition}: ${FLOOD_RATE} presses a second for ${FLOOD_SECONDS} s from the launch on (load average ${loadAverage()})`);
  console.log(`${''.padEnd(10)}${['presses', 'answered', 'unanswered', 'p90 ms', 'slowest ms', 'clients cpu s', 'program cpu s', 'wall s'].map((h) => h.padStart(15)).join('')}  told`);
  for (const side of builds()) {
    const row = await pressFlood(side, screen);
    const cells = [row.presses, row.answered, row.unanswered].map((v) => String(v).padStart(15));
    cells.push(...[row.p90, row.slowest].map((v) => v.toFixed(0).padStart(15)));
    cells.push(...[row.clientSeconds, row.programSeconds, row.wall].map((v) => v.toFixed(2).padStart(15)));
    const told = Object.entries(row.told).map(([text, count]) => `${count}× ${text}`).join('; ');
    console.log(`${side.name.padEnd(10)}${cells.join('')}  ${told}`);
  }
}

// A press after the idle unload dropped the real-size model, with every processor busy: launched
// in the tray, one take so that the program has been used, then left until it drops the engine
// (its check comes 300 s after the last use); then pressed and stopped 4 s later. The time to
// "Recording started." and to the microphone's first read, how often the capture paused while the
// model loaded again (the test microphone notes each read after its pipe filled: the program read
// nothing for about 110 ms, and speech was lost), how many of those pauses the test microphone
// caused itself (kept from running, it wrote what it owed at once), and the reload's time as the
// program logs it. The sides wait for their unload side by side.
async function pressAfterIdleUnload(side, screen, busyFrom) {
  // The unload is the user's choice, off unless chosen.
  const { home, microphone, bin, env } = await launchHome(side, screen, { unloadModelWhenIdle: true });
  const runner = shortcutRunner(launcher, env);
  const child = spawn(path.join(bin, 'ferrowhistle'), ['--background'], { env, stdio: 'ignore' });
  const ctl = path.join(bin, 'ferrowhistle-ctl');
  try {
    await runner.press(ctl, '--toggle-recording');
    await later(2000);
    await runner.attempt(ctl, '--toggle-recording');
    await until('the take', () => /Recorded \d+ samples/.test(logText(home)), 900_000, 500);
    await until('the idle unload', () => logText(home).includes('idle-unload: main engine idle for'), 900_000, 1000);
    await busyFrom;
    const started = await runner.press(ctl, '--toggle-recording');
    await later(4000);
    const stopped = await runner.attempt(ctl, '--toggle-recording');
    const reads = microphone.firstSamples().filter((at) => at > started.realtime - 1 && at < started.realtime + (stopped.monotonic - started.monotonic));
    const own = microphone.ownPauses().filter((at) => at > started.realtime && at < started.realtime + (stopped.monotonic - started.monotonic));
    const reloaded = await until('the reload', () => logText(home).match(/engine reloaded in (\d+)ms/), 900_000, 500);
    const running = runningProgram(home);
    const row = {
      answered: started.wall,
      firstMs: reads.length ? reads[0] - started.realtime : NaN,
      pauses: Math.max(0, reads.length - 1),
      ownPauses: own.length,
      reloadMs: Number(reloaded[1]),
      programSeconds: running ? processSeconds(running) : NaN,
      told: `${started.told} / ${stopped.told}`,
    };
    if (running) process.kill(running, 'SIGTERM');
    return row;
  } finally {
    await launchEnded(runner, child, microphone, home);
  }
}

async function idlePresses(screen) {
  let busyNow;
  const busyFrom = new Promise((resolve) => (busyNow = resolve));
  const sides = builds();
  let ready = 0;
  let stopSpinning = () => {};
  // Busy from the first side's press on: the processors are kept busy once every side is unloaded.
  const rows = await Promise.all(
    sides.map((side) =>
      pressAfterIdleUnload(side, screen, {
        then(resolve) {
          ready += 1;
          if (ready === sides.length) {
            stopSpinning = keepEveryProcessorBusy();
            busyNow();
          }
          busyFrom.then(resolve);
        },
      }),
    ),
  ).finally(() => stopSpinning());
  console.log(`\nevery processor busy: pressed after the idle unload, stopped 4 s later (load average ${loadAverage()})`);
  console.log(`${''.padEnd(10)}${['answer ms', 'first read ms', 'capture pauses', 'mic\'s own', 'reload ms', 'program cpu s'].map((h) => h.padStart(16)).join('')}  answers`);
  for (const [index, side] of sides.entries()) {
    const row = rows[index];
    const cells = [row.answered, row.firstMs, row.pauses, row.ownPauses, row.reloadMs, row.programSeconds].map((v) => v.toFixed(1).padStart(16));
    console.log(`${side.name.padEnd(10)}${cells.join('')}  ${row.told}`);
  }
}

const launchDelays = (process.env.FW_PRESS_DELAYS ?? '0,0.3,1').split(',').filter(Boolean).map(Number);
const launchRuns = Number(process.env.FW_PRESS_LAUNCH_RUNS ?? 3);
const phaseRows = [];
// A launch's row: delay, answer ms, client cpu ms, program cpu s, first sample ms, spoken s,
// recorded s, recorded %, since read s, captured s, of read %, of press %.
function launchCells(delay, row) {
  return [delay, row.answered, row.clientCpu, row.programSeconds, row.firstMs, row.spoken, row.recorded, (100 * row.recorded) / row.spoken, row.spokenSinceRead, row.captured, (100 * row.captured) / row.spokenSinceRead, (100 * row.captured) / row.spoken];
}
async function toggles() {
  const xvfbPath = ['/usr/bin/Xvfb', '/usr/local/bin/Xvfb'].find((file) => existsSync(file));
  if (!xvfbPath) {
    console.log('\ntoggles: Xvfb is not installed; skipped');
    return;
  }
  const { xvfb, display } = await startDisplay(xvfbPath);
  const screen = { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, FERROWHISTLE_DISPLAY: `:${display}` };
  try {
    const conditions = process.env.FW_PRESS_QUIET_ONLY ? [false] : process.env.FW_PRESS_BUSY_ONLY ? [true] : [false, true];
    for (const busy of conditions) {
      const stopSpinning = busy ? keepEveryProcessorBusy() : () => {};
      const condition = busy ? `every processor busy (${os.availableParallelism()} spinners)` : 'as the machine is';
      try {
        if (process.env.FW_PRESS_ONLY === 'flood') {
          await floods(condition, screen);
          continue;
        }
        if (process.env.FW_PRESS_ONLY === 'idle') {
          await idlePresses(screen);
          break;
        }
        if (process.env.FW_PRESS_ONLY !== 'launch') {
          console.log(`\n${condition}: --toggle-recording to the first recorded sample, main window shown on Home, ${samples} presses each (load average ${loadAverage()})`);
          console.log(`${''.padEnd(10)}${['median ms', 'p90 ms', 'max ms', 'answer ms', 'client cpu ms', 'program cpu ms'].map((h) => h.padStart(16)).join('')}`);
          for (const side of builds()) {
            const row = await pressToFirstSample(side, screen);
            const cells = [row.median, row.p90, row.max, row.answered, row.client, row.program].map((v) => v.toFixed(1).padStart(16));
            console.log(`${side.name.padEnd(10)}${cells.join('')}`);
            phaseRows.push([side.name, row.phases]);
          }
          console.log(`  where the time goes, median ms per phase (from the program's log):`);
          console.log(`  ${''.padEnd(8)}${PHASES.map(([name]) => name.padStart(19)).join('')}`);
          for (const [name, phases] of phaseRows.splice(0)) {
            console.log(`  ${name.padEnd(8)}${phases.map((ms) => (Number.isFinite(ms) ? ms.toFixed(1) : '-').padStart(19)).join('')}`);
          }
        }
        if (launchDelays.length === 0) continue;
        console.log(`\n${condition}: pressed ${launchDelays.join(", ")} s after the launch, stopped 4 s after the press (load average ${loadAverage()})`);
        console.log(`${''.padEnd(10)}${['delay s', 'answer ms', 'client cpu ms', 'program cpu s', 'first sample ms', 'spoken s', 'recorded s', 'recorded %', 'since read s', 'captured s', 'of read %', 'of press %'].map((h) => h.padStart(16)).join('')}  answers`);
        for (const delay of launchDelays) {
          const runs = new Map();
          for (let run = 0; run < launchRuns; run++) {
            // The sides take turns within each run, so that a change of load meets both.
            for (const side of builds()) {
              const row = await pressAtLaunch(side, screen, delay);
              const cells = launchCells(delay, row);
              const phases = Object.entries(row.phases).map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join(', ');
              console.log(`${side.name.padEnd(10)}${cells.map((v) => v.toFixed(2).padStart(16)).join('')}  ${row.told}; ms: ${phases || '-'}`);
              runs.set(side.name, [...(runs.get(side.name) ?? []), cells]);
            }
          }
          for (const [name, rows] of runs) {
            const means = rows[0].map((_, column) => mean(rows.map((cells) => cells[column])));
            console.log(`${`${name} mean`.padEnd(10)}${means.map((v) => v.toFixed(2).padStart(16)).join('')}  of ${rows.length} runs`);
          }
        }
        if (process.env.FW_PRESS_ONLY !== 'launch') await floods(condition, screen);
      } finally {
        stopSpinning();
      }
    }
  } finally {
    xvfb.kill('SIGKILL');
  }
}

if (!['takes', 'launch', 'flood', 'idle'].includes(process.env.FW_PRESS_ONLY)) {
  await presses();
  await firstTakes();
}
await toggles();
