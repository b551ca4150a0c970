// Time from launching the program to its speech engine being ready, with the generated tiny model
// in place and onboarding done: once with the machine as it is, once with every processor kept
// busy by other processes (a desktop compiling or rendering in the background). Each run starts
// from the same prepared home, so the engine's own first-start work (the back-end probe, the
// database) happens in every run.
//
//   FERROWHISTLE_APP          the program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_TINY_MODEL   the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR       the pages folder, for playwright-core (default ui)
//   FW_STARTUP_BASELINE       another build of the program (an earlier one) measured in the same
//                             run under the same conditions, for a before-and-after comparison
//   FW_STARTUP_RUNS           runs per condition (default 3)
//   FW_STARTUP_LIMIT_S        a run that takes longer is stopped and reported as such (default 300)
import { spawn } from 'node:child_process';
import { copyFileSync, cpSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL ?? path.join(root, 'build/tests/fixtures/tiny-model.bin');
const runs = Number(process.env.FW_STARTUP_RUNS ?? 3);
const limitMs = Number(process.env.FW_STARTUP_LIMIT_S ?? 300) * 1000;
// The model loaded and warmed up; opening a microphone (none on a build machine) comes after.
const READY = 'Initialized Whisper backend';
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';

if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(tinyModel)) {
  console.log('startup: the program or the tiny model is not built; skipped');
  process.exit(0);
}
const { homeEnvironment, homeFolders, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');

// A home with the model in the models folder and onboarding and the tour marked done.
async function prepareHome() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-startup-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  const app = await startApp(home, { FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' });
  await app.pages.main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
  }, STORE_KEY);
  // The program writes the pages' storage to disk on an orderly exit.
  await stopApp(app);
  return home;
}

const environment = (home) => ({ ...homeEnvironment(home), QT_QPA_PLATFORM: 'offscreen' });

// Milliseconds from the launch to the engine being ready, or null when the limit passed first.
function timeOneStart(program, template) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-startup-run-'));
  // Sockets are left out: a program that did not end in order may have left one behind.
  cpSync(template, home, { recursive: true, filter: (source) => !lstatSync(source).isSocket() });
  const started = performance.now();
  const child = spawn(program, [], { env: environment(home), stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  return new Promise((resolve) => {
    const finish = (value) => {
      clearTimeout(timer);
      child.kill('SIGTERM');
      const hard = setTimeout(() => child.kill('SIGKILL'), 15_000);
      child.once('exit', () => {
        clearTimeout(hard);
        rmSync(home, { recursive: true, force: true });
        resolve(value);
      });
    };
    const timer = setTimeout(() => finish(null), limitMs);
    // The log goes to its file and to the standard error.
    let done = false;
    const watch = (data) => {
      output += data;
      if (!done && output.includes(READY)) {
        done = true;
        finish(performance.now() - started);
      }
    };
    child.stdout.on('data', () => {});
    child.stderr.on('data', watch);
  });
}

// One spinning process per processor this program may use (its affinity), for as long as the runs of
// the busy condition last.
function keepEveryProcessorBusy() {
  const spinners = Array.from({ length: os.availableParallelism() }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
  return () => spinners.forEach((spinner) => spinner.kill('SIGKILL'));
}

const seconds = (ms) => (ms === null ? `>${limitMs / 1000}` : (ms / 1000).toFixed(1));
const median = (values) => {
  const sorted = [...values].sort((a, b) => (a ?? Infinity) - (b ?? Infinity));
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

const programs = [
  ...(process.env.FW_STARTUP_BASELINE ? [['baseline', process.env.FW_STARTUP_BASELINE]] : []),
  ['this build', process.env.FERROWHISTLE_APP],
];

// The programs take turns run by run, so that a change in the machine's other load meanwhile
// falls on each of them alike.
async function measure(condition, template) {
  const times = programs.map(() => []);
  for (let run = 0; run < runs; run += 1) {
    for (const [index, [, program]] of programs.entries()) times[index].push(await timeOneStart(program, template));
  }
  for (const [index, [name]] of programs.entries()) {
    const label = `${condition}, ${name}`;
    console.log(`${label.padEnd(44)} median ${seconds(median(times[index])).padStart(6)} s   runs: ${times[index].map(seconds).join(', ')} s`);
  }
}

const template = await prepareHome();
try {
  for (const [name, program] of programs) console.log(`${name}: ${program}`);
  console.log(`launch to engine ready; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}`);
  await measure('as the machine is', template);
  const stopSpinning = keepEveryProcessorBusy();
  try {
    await measure(`every processor busy (${os.availableParallelism()} spinners)`, template);
  } finally {
    stopSpinning();
  }
} finally {
  rmSync(template, { recursive: true, force: true });
}
