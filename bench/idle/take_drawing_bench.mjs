// What a take costs beyond its recognition, on a virtual X display where the drawing is done in
// software (Mesa's llvmpipe, as on a remote desktop or a machine without a usable GPU): a take of
// 4 s from the shortcut's client, with the main window open on Home and with it closed into the
// tray, the pill shown either way. The program runs as the user starts it (no DevTools port), its
// microphone speaking words; Home was set up in an earlier start through the pages, auto-paste off.
// Per take, from /proc: the processor seconds of the program and of the web engine's processes
// from the first press until the take's row is saved (the program's log says so), the part of
// them in the recognition threads, and the part in the software GL threads; then the same over the
// 3 s after the row, when nothing but the result is left to show.
//
//   FERROWHISTLE_APP          this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_CTL          its client (default beside the program)
//   FERROWHISTLE_TINY_MODEL   the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR       the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_TEST_MICROPHONE  the tests' speaking microphone (build/tests/shell/libfw_test_microphone.so)
//   FERROWHISTLE_XVFB         Xvfb (default: the one on the PATH)
//   FW_TAKE_BASELINE          an earlier build's program (its client beside it), its starts taking
//                             turns with this build's
//   FW_TAKE_STARTS            starts per program and state (default 2)
//   FW_TAKE_TAKES             takes per start (default 3)
//   FW_TAKE_SECONDS           how long each take records (default 4)
//   FW_TAKE_REST_SECONDS      the rest before each take (default 14: the orb's turn after the
//                             engine came up or after a take has ended by then)
//   FW_TAKE_STATES            the states measured, by words of their names (default shown,hidden)
//   FW_TAKE_THREADS           how many of the threads that used most are listed (default 6)
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { builtProgramAndModel, testMicrophoneOrSkip, xvfbOrSkip } from './machine_needs.mjs';
import { read, snapshot, sumOf, threadsBetween } from './process_times.mjs';
import { closeMainWindow, startTray, untilMainWindow } from './x_desktop.mjs';

const tinyModel = builtProgramAndModel();
const starts = Number(process.env.FW_TAKE_STARTS ?? 2);
const takes = Number(process.env.FW_TAKE_TAKES ?? 3);
const takeSeconds = Number(process.env.FW_TAKE_SECONDS ?? 4);
const restSeconds = Number(process.env.FW_TAKE_REST_SECONDS ?? 14);
const only = (process.env.FW_TAKE_STATES ?? 'shown,hidden').split(',');
const listed = Number(process.env.FW_TAKE_THREADS ?? 6);
const AFTER_SECONDS = 3;
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const ENGINE_READY = 'Transcription engine initialized successfully';
const ROW_SAVED = '[TIMING] finalize_completed';
const WORDS = 'The adjuster inspected the roof on Tuesday and approved the claim for the damaged gutters.';

const xvfbPath = xvfbOrSkip('take drawing', tinyModel);
testMicrophoneOrSkip('take drawing');
const { call, homeFolders, startAlone, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');
const { speakingMicrophone } = await import('../../tests/shell/speaking_microphone.mjs');
const { startDisplay } = await import('../../tests/shell/xvfb.mjs');

const programs = [
  ...(process.env.FW_TAKE_BASELINE ? [['before', process.env.FW_TAKE_BASELINE]] : []),
  ['this build', process.env.FERROWHISTLE_APP],
].map(([name, program]) => ({
  name,
  program,
  client:
    name === 'this build' && process.env.FERROWHISTLE_CTL
      ? process.env.FERROWHISTLE_CTL
      : path.join(path.dirname(program), 'ferrowhistle-ctl'),
}));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const run = (file, args, env) =>
  new Promise((resolve) => spawn(file, args, { env, stdio: 'ignore' }).once('exit', resolve));
const loadAverage = () => read('/proc/loadavg').split(' ').slice(0, 3).join(' ');

async function until(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(10);
  }
}

// Home past the onboarding and the tour with the engine loaded once, auto-paste off (no program to
// paste into here): what an earlier day leaves in the pages' storage and the core's settings.
async function setUpHome(program) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-take-draw-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  symlinkSync(path.resolve(tinyModel), path.join(models, 'ggml-large-v3-turbo.bin'));
  const app = await startApp(home, { QT_QPA_PLATFORM: 'offscreen' }, program);
  try {
    const main = app.pages.main;
    const store = JSON.stringify({
      state: {
        hasCompletedOnboarding: true,
        hasCompletedTour: true,
        settings: {},
      },
      version: 0,
    });
    await main.evaluate(([key, value]) => localStorage.setItem(key, value), [STORE_KEY, store]);
    const off = await call(main, 'set_auto_paste_enabled', { enabled: false });
    if (!off.ok) throw new Error(off.error);
    await main.reload();
    await app.until(
      'the engine',
      () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))),
      120_000,
    );
  } finally {
    await stopApp(app);
  }
  return home;
}

const STATES = [
  { name: 'Home shown', hides: false },
  { name: 'main window hidden in the tray', hides: true },
];

const isSoftwareGl = (thread) => thread.name.startsWith('llvmpipe');
const isRecognition = (thread) => thread.name === 'recognition';

function costBetween(before, after) {
  const threads = threadsBetween(before, after);
  return {
    cpu: sumOf(threads, 'cpu'),
    recognition: sumOf(threads.filter(isRecognition), 'cpu'),
    softwareGl: sumOf(threads.filter(isSoftwareGl), 'cpu'),
    heaviest: threads
      .filter((thread) => thread.cpu >= 0.01)
      .sort((a, b) => b.cpu - a.cpu)
      .slice(0, listed)
      .map((thread) => `${thread.label}:${thread.name} ${thread.cpu.toFixed(2)}`),
  };
}

// One take: pressed, spoken into for takeSeconds, pressed again; measured up to the row and over
// the seconds after it.
async function oneTake(app, client) {
  const pid = app.child.pid;
  const saved = app.output.split(ROW_SAVED).length;
  const before = snapshot(pid);
  const started = performance.now();
  await run(client, ['--toggle-recording'], app.env);
  await sleep(takeSeconds * 1000);
  await run(client, ['--toggle-recording'], app.env);
  await until("the take's row", () => app.output.split(ROW_SAVED).length > saved, 120_000);
  const atRow = snapshot(pid);
  const wall = (performance.now() - started) / 1000;
  await sleep(AFTER_SECONDS * 1000);
  const later = snapshot(pid);
  return {
    wall,
    during: costBetween(before, atRow),
    after: costBetween(atRow, later),
  };
}

async function oneStart(side, state, display, template) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-take-draw-run-'));
  cpSync(template, home, { recursive: true, verbatimSymlinks: true });
  const microphone = speakingMicrophone(home, WORDS);
  const env = {
    QT_QPA_PLATFORM: 'xcb',
    DISPLAY: `:${display}`,
    FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1',
    OMP_WAIT_POLICY: 'passive',
  };
  let tray;
  let app;
  try {
    if (state.hides) tray = await startTray(env.DISPLAY);
    app = await startAlone(home, env, side.program, ENGINE_READY);
    if (state.hides) {
      await untilMainWindow(env.DISPLAY, true);
      await closeMainWindow(env.DISPLAY);
    }
    const results = [];
    for (let take = 0; take < takes; take += 1) {
      await sleep(restSeconds * 1000);
      results.push(await oneTake(app, side.client));
    }
    return results;
  } finally {
    if (app) await stopApp(app);
    tray?.kill();
    microphone.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const { xvfb, display } = await startDisplay(xvfbPath);
const templates = new Map();
try {
  for (const side of programs) console.log(`${side.name}: ${side.program}`);
  console.log(
    `${os.availableParallelism()} processors; takes of ${takeSeconds} s, ${takes} a start, ${starts} starts a side and state, ${restSeconds} s of rest before each; load average ${loadAverage()}`,
  );
  console.log(`goals: beyond recognition ≤ 1.0 processor-s a take, ≤ 0.3 in the ${AFTER_SECONDS} s after its row`);
  for (const side of programs) templates.set(side.program, await setUpHome(side.program));
  for (const state of STATES.filter((item) => only.some((word) => item.name.includes(word)))) {
    const results = programs.map(() => []);
    for (let start = 0; start < starts; start += 1) {
      for (const [index, side] of programs.entries()) {
        results[index].push(...(await oneStart(side, state, display, templates.get(side.program))));
      }
    }
    console.log(
      `\n${state.name} (load average ${loadAverage()}); medians of ${starts * takes} takes, each take's figure in brackets`,
    );
    const width = 16;
    console.log(`${''.padEnd(46)}${programs.map(({ name }) => name.padStart(width)).join('')}`);
    const row = (label, figure) => {
      console.log(
        `${label.padEnd(46)}${results.map((list) => median(list.map(figure)).toFixed(2).padStart(width)).join('')}`,
      );
      for (const [index, { name }] of programs.entries()) {
        console.log(`${''.padEnd(6)}${name}: [${results[index].map((result) => figure(result).toFixed(2)).join(' ')}]`);
      }
    };
    row('wall s, first press to the row', (r) => r.wall);
    row('processor-s, press to row, all processes', (r) => r.during.cpu);
    row('  in recognition', (r) => r.during.recognition);
    row('  beyond recognition', (r) => r.during.cpu - r.during.recognition);
    row('  in software GL (llvmpipe)', (r) => r.during.softwareGl);
    row(`processor-s, ${AFTER_SECONDS} s after the row, all processes`, (r) => r.after.cpu);
    row('  in software GL (llvmpipe)', (r) => r.after.softwareGl);
    for (const [index, { name }] of programs.entries()) {
      const last = results[index].at(-1);
      console.log(
        `  used most, ${name}, last take: ${last.during.heaviest.join(', ')}; after the row: ${last.after.heaviest.join(', ') || 'nothing'}`,
      );
    }
  }
} finally {
  xvfb.kill('SIGKILL');
  for (const template of templates.values()) rmSync(template, { recursive: true, force: true });
}
