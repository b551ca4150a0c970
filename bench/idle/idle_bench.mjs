// The program at rest, on a virtual X display: the main window open on Home with the engine loaded
// and nothing happening, the same window hidden, and the onboarding's first page, each as the user
// starts the program: without the DevTools port, Home's state left in the pages' storage by an
// earlier start that was set up through the pages. The hidden window is closed with its close
// button into a tray (a stand-in tray owns the display's tray selection). Each is left
// alone for a warm-up and measured over a period: the processor time of all the program's
// processes (the program and the web engine's processes it started) as a share of one core, and
// their wake-ups per second (the context switches of every thread, from
// /proc/<pid>/task/*/status). The threads that woke most, and those that used most, are listed under
// each figure. The home has a sound card's microphone (the tests' speaking one, which keeps time as a
// card does): the engine's start opens it, and without one it would not count as started.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_TINY_MODEL the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR     the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_XVFB       Xvfb (default: the one on the PATH)
//   FERROWHISTLE_TEST_MICROPHONE  the tests' microphone (build/tests/shell/libfw_test_microphone.so)
//   FW_IDLE_BASELINE        an earlier build of the program, measured in the same run
//   FW_IDLE_SECONDS         the measured period (default 60)
//   FW_IDLE_WARMUP_SECONDS  the rest before it, after the set-up (default 15)
//   FW_IDLE_RUNS            runs per program and state, the programs taking turns (default 1)
//   FW_IDLE_STATES          the states measured, by words of their names (default Home,onboarding)
//   FW_IDLE_THREADS         how many threads each list names (default 6)
import { mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { builtProgramAndModel, testMicrophoneOrSkip, xvfbOrSkip } from './machine_needs.mjs';
import { read, snapshot, sumOf, threadsBetween } from './process_times.mjs';
import { closeMainWindow, startTray, untilMainWindow } from './x_desktop.mjs';

const tinyModel = builtProgramAndModel();
const seconds = Number(process.env.FW_IDLE_SECONDS ?? 60);
const warmupSeconds = Number(process.env.FW_IDLE_WARMUP_SECONDS ?? 15);
const runs = Number(process.env.FW_IDLE_RUNS ?? 1);
const listed = Number(process.env.FW_IDLE_THREADS ?? 6);
const only = (process.env.FW_IDLE_STATES ?? 'Home,onboarding').split(',');
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const MODEL_NAME = 'ggml-large-v3-turbo.bin';

const xvfbPath = xvfbOrSkip('idle', tinyModel);
testMicrophoneOrSkip('idle');
const { homeFolders, startAlone, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');
const { speakingMicrophone } = await import('../../tests/shell/speaking_microphone.mjs');
const { startDisplay } = await import('../../tests/shell/xvfb.mjs');

const programs = [
  ...(process.env.FW_IDLE_BASELINE ? [['baseline', process.env.FW_IDLE_BASELINE]] : []),
  ['this build', process.env.FERROWHISTLE_APP],
];

// What happened between two snapshots.
function difference(before, after, wallSeconds, programPid) {
  const threads = threadsBetween(before, after);
  const program = threads.filter((thread) => thread.pid === programPid);
  const listing = (field, text) =>
    threads
      .filter((thread) => thread[field] > 0)
      .sort((a, b) => b[field] - a[field])
      .slice(0, listed)
      .map((thread) => `${thread.label}:${thread.name} ${text(thread)}`);
  return {
    wall: wallSeconds,
    cpu: sumOf(threads, 'cpu'),
    programCpu: sumOf(program, 'cpu'),
    wakeups: sumOf(threads, 'switches') / wallSeconds,
    programWakeups: sumOf(program, 'switches') / wallSeconds,
    busiest: listing('switches', (thread) => `${(thread.switches / wallSeconds).toFixed(1)}/s`),
    heaviest: listing('cpu', (thread) => `${thread.cpu.toFixed(2)} s`),
  };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- The states the program rests in ----

const storeWith = (onboarded) =>
  JSON.stringify({ state: { hasCompletedOnboarding: onboarded, hasCompletedTour: true, settings: {} }, version: 0 });

async function showPage(app, onboarded) {
  const main = app.pages.main;
  await main.evaluate(([key, value]) => localStorage.setItem(key, value), [STORE_KEY, storeWith(onboarded)]);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__)));
}

const untilEngine = (app) =>
  app.until('the engine', () => app.pages.main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 120_000);

const ENGINE_READY = 'Transcription engine initialized successfully';
const WINDOW_SHOWN = 'Window main shown';

// Onboarded and the engine loaded once through the pages, left in the home's storage: the start
// measured is a second one.
async function setUpHome(home, env, program) {
  const setUp = await startApp(home, env, program);
  try {
    await showPage(setUp, true);
    await untilEngine(setUp);
  } finally {
    await stopApp(setUp);
  }
}

const STATES = [
  {
    name: 'Home, window shown',
    async start(home, env, program) {
      await setUpHome(home, env, program);
      return startAlone(home, env, program, ENGINE_READY);
    },
  },
  {
    name: 'Home, window hidden',
    // Closed with its close button into the tray, as on a desktop with one.
    async start(home, env, program) {
      await setUpHome(home, env, program);
      const tray = await startTray(env.DISPLAY);
      try {
        const app = await startAlone(home, env, program, ENGINE_READY);
        await untilMainWindow(env.DISPLAY, true);
        await closeMainWindow(env.DISPLAY);
        return Object.assign(app, { tray });
      } catch (error) {
        tray.kill();
        throw error;
      }
    },
  },
  {
    name: 'onboarding, window shown',
    // A first start shows the onboarding by itself.
    start: (home, env, program) => startAlone(home, env, program, WINDOW_SHOWN),
  },
];

async function measureOne(program, state, display) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-idle-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  symlinkSync(path.resolve(tinyModel), path.join(models, MODEL_NAME));
  // A sound card's microphone, as a user's machine has one: the engine's start opens it.
  const microphone = speakingMicrophone(home, 'Nobody speaks while the program rests.');
  const env = { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' };
  let app;
  try {
    app = await state.start(home, env, program);
    await sleep(warmupSeconds * 1000);
    const pid = app.child.pid;
    const before = snapshot(pid);
    const started = performance.now();
    await sleep(seconds * 1000);
    const after = snapshot(pid);
    return difference(before, after, (performance.now() - started) / 1000, pid);
  } finally {
    if (app) await stopApp(app);
    app?.tray?.kill();
    microphone.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const { xvfb, display } = await startDisplay(xvfbPath);
try {
  for (const [name, program] of programs) console.log(`${name}: ${program}`);
  console.log(`${os.availableParallelism()} processors; ${warmupSeconds} s of rest, then ${seconds} s measured; load average ${read('/proc/loadavg').split(' ').slice(0, 3).join(' ')}`);
  console.log('goals: ≤ 1 % of a core over all processes, ≤ 10 wake-ups/s shown, ≤ 5 hidden');
  for (const state of STATES.filter((item) => only.some((word) => item.name.includes(word)))) {
    const results = programs.map(() => []);
    for (let run = 0; run < runs; run += 1) {
      for (const [index, [, program]] of programs.entries()) results[index].push(await measureOne(program, state, display));
    }
    console.log(`\n${state.name}`);
    // Wide enough for every run's figure of a column.
    const width = Math.max(16, runs * 8 + 2);
    console.log(`${''.padEnd(34)}${programs.map(([name]) => name.padStart(width)).join('')}`);
    const row = (label, cell) => console.log(`${label.padEnd(34)}${results.map((list) => list.map(cell).join(' / ').padStart(width)).join('')}`);
    row('processor, all processes (% core)', (r) => ((100 * r.cpu) / r.wall).toFixed(2));
    row('processor, program (% core)', (r) => ((100 * r.programCpu) / r.wall).toFixed(2));
    row('processor-seconds, all', (r) => r.cpu.toFixed(2));
    row('wall seconds', (r) => r.wall.toFixed(1));
    row('wake-ups/s, all processes', (r) => r.wakeups.toFixed(1));
    row('wake-ups/s, program', (r) => r.programWakeups.toFixed(1));
    for (const [index, [name]] of programs.entries()) {
      console.log(`  woke most, ${name}: ${results[index].at(-1).busiest.join(', ')}`);
      console.log(`  used most, ${name}: ${results[index].at(-1).heaviest.join(', ')}`);
    }
  }
} finally {
  xvfb.kill('SIGKILL');
}
