// The program at rest, on a virtual X display: the main window open on Home with the engine loaded
// and nothing happening, the same window hidden, and the onboarding's first page, each as the user
// starts the program: without the DevTools port, Home's state left in the pages' storage by an
// earlier start that was set up through the pages. The hidden window is closed with its close
// button into a tray (a stand-in tray owns the display's tray selection). Each is left
// alone for a warm-up and measured over a period: the processor time of all the program's
// processes (the program and the web engine's processes it started) as a share of one core, and
// their wake-ups per second (the context switches of every thread, from
// /proc/<pid>/task/*/status). The threads that woke most are listed under each figure.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_TINY_MODEL the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR     the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_XVFB       Xvfb (default: the one on the PATH)
//   FW_IDLE_BASELINE        an earlier build of the program, measured in the same run
//   FW_IDLE_SECONDS         the measured period (default 60)
//   FW_IDLE_WARMUP_SECONDS  the rest before it, after the set-up (default 15)
//   FW_IDLE_RUNS            runs per program and state, the programs taking turns (default 1)
//   FW_IDLE_STATES          the states measured, by words of their names (default Home,onboarding)
//   FW_IDLE_THREADS         how many of the threads that woke most are listed (default 6)
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { builtProgramAndModel, xvfbOrSkip } from './machine_needs.mjs';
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
const { homeFolders, startAlone, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');
const { startDisplay } = await import('../../tests/shell/xvfb.mjs');

const programs = [
  ...(process.env.FW_IDLE_BASELINE ? [['baseline', process.env.FW_IDLE_BASELINE]] : []),
  ['this build', process.env.FERROWHISTLE_APP],
];

// ---- The program's processes and threads, from /proc ----

const TICKS = 100;
const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null; // ended meanwhile
  }
};
const statFields = (file) => read(file)?.split(') ')[1]?.split(' ') ?? null;

// The program and every process below it.
function processTree(programPid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = statFields(`/proc/${entry}/stat`);
    if (fields) parents.set(Number(entry), Number(fields[1]));
  }
  const tree = [programPid];
  for (let index = 0; index < tree.length; index += 1) {
    for (const [pid, parent] of parents) if (parent === tree[index]) tree.push(pid);
  }
  return tree;
}

function processLabel(pid, programPid) {
  if (pid === programPid) return 'program';
  const type = /--type=([a-z-]+)/.exec((read(`/proc/${pid}/cmdline`) ?? '').replaceAll('\0', ' '));
  return type ? type[1] : path.basename((read(`/proc/${pid}/cmdline`) ?? '?').split('\0')[0]);
}

// Per thread: the processor seconds and the context switches so far.
function snapshot(programPid) {
  const threads = new Map();
  for (const pid of processTree(programPid)) {
    const label = processLabel(pid, programPid);
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      const fields = statFields(`/proc/${pid}/task/${tid}/stat`);
      const status = read(`/proc/${pid}/task/${tid}/status`);
      if (!fields || !status) continue;
      const switches = [...status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)].reduce((sum, m) => sum + Number(m[1]), 0);
      const name = (read(`/proc/${pid}/task/${tid}/comm`) ?? '?').trim();
      threads.set(`${pid}/${tid}`, {
        pid,
        label,
        name,
        cpu: (Number(fields[11]) + Number(fields[12])) / TICKS,
        switches,
      });
    }
  }
  return threads;
}

// What happened between two snapshots; a thread born meanwhile counts from nothing.
function difference(before, after, wallSeconds, programPid) {
  const threads = [];
  for (const [key, now] of after) {
    const then = before.get(key) ?? { cpu: 0, switches: 0 };
    threads.push({ ...now, cpu: now.cpu - then.cpu, switches: now.switches - then.switches });
  }
  const sum = (list, field) => list.reduce((total, thread) => total + thread[field], 0);
  const program = threads.filter((thread) => thread.pid === programPid);
  return {
    wall: wallSeconds,
    cpu: sum(threads, 'cpu'),
    programCpu: sum(program, 'cpu'),
    wakeups: sum(threads, 'switches') / wallSeconds,
    programWakeups: sum(program, 'switches') / wallSeconds,
    busiest: threads
      .filter((thread) => thread.switches > 0)
      .sort((a, b) => b.switches - a.switches)
      .slice(0, listed)
      .map((thread) => `${thread.label}:${thread.name} ${(thread.switches / wallSeconds).toFixed(1)}/s`),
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
    }
  }
} finally {
  xvfb.kill('SIGKILL');
}
