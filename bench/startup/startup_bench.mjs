// Time from launching the program to its speech engine being ready, with the generated tiny model
// in place and onboarding done: once with the machine as it is, once with every processor kept
// busy by other processes (a desktop compiling or rendering in the background). Each run starts
// from the same prepared home, so the engine's own first-start work (the back-end probe, the
// database) happens in every run. Each start is reported at its marks, from the arrival of the
// program's log lines: launch → window shown → page ready → engine ready, and, to see where the
// time goes, the set-up step and the model load.
//
//   FERROWHISTLE_APP          the program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_TINY_MODEL   the generated model (default build/tests/fixtures/tiny-model.bin)
//   FW_STARTUP_MODEL_NAME     the file name it takes in the models folder (default
//                             ggml-large-v3-turbo.bin; ggml-large-v3-turbo-q5_0.bin for the model the
//                             CPU prefers)
//   FERROWHISTLE_UI_DIR       the pages folder, for playwright-core (default ui)
//   FW_STARTUP_BASELINE       another build of the program (an earlier one) measured in the same
//                             run under the same conditions, for a before-and-after comparison
//   FW_STARTUP_RUNS           runs per condition (default 3)
//   FW_STARTUP_LIMIT_S        a run that takes longer is stopped and reported as such (default 300)
import { spawn } from 'node:child_process';
import { cpSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL ?? path.join(root, 'build/tests/fixtures/tiny-model.bin');
const modelName = process.env.FW_STARTUP_MODEL_NAME ?? 'ggml-large-v3-turbo.bin';
const runs = Number(process.env.FW_STARTUP_RUNS ?? 3);
const limitMs = Number(process.env.FW_STARTUP_LIMIT_S ?? 300) * 1000;
// The marks of a start, by the log line that ends each; the first three and the last are the
// ones the figures are compared by, the others show where the time goes.
const MARKS = [
  ['window shown', /Window main shown/],
  ['page ready', /Loaded \S*index\.html/],
  // The model loaded, warmed up and in place; opening a microphone (none here) comes after.
  ['engine ready', /Initialized Whisper backend/],
];
const DETAILS = [
  ['logging', /Running in /],
  ['set-up begins', /\[SETUP\] Starting setup hook/],
  ['set-up done', /\[SETUP\] Setup complete!/],
  ['model load begins', /Loading Whisper model from/],
  ['warm-up begins', /Warming up Whisper engine/],
  ['page asks for engine', /Initializing transcription engine/],
  // The earliest a first shortcut take's pill can show, and Quick Recall its list.
  ['overlay page ready', /Loaded \S*overlay\.html/],
  ['recall page ready', /Loaded \S*recall\.html/],
];
const ENGINE_READY = MARKS[2][1];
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
  // A link, so that each run's copy of the home does not copy a model of a real size again.
  symlinkSync(path.resolve(tinyModel), path.join(models, modelName));
  const app = await startApp(home, { FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' });
  await app.pages.main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
  }, STORE_KEY);
  // The program writes the pages' storage to disk on an orderly exit.
  await stopApp(app);
  return home;
}

const environment = (home) => ({ ...homeEnvironment(home), QT_QPA_PLATFORM: 'offscreen' });

// Milliseconds from the launch to each mark (null: not reached); all null when the limit passed
// before the engine was ready.
function timeOneStart(program, template) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-startup-run-'));
  // Sockets are left out: a program that did not end in order may have left one behind.
  cpSync(template, home, { recursive: true, filter: (source) => !lstatSync(source).isSocket() });
  const started = performance.now();
  const child = spawn(program, [], { env: environment(home), stdio: ['ignore', 'pipe', 'pipe'] });
  const seen = new Map();
  let pending = '';
  return new Promise((resolve) => {
    const finish = (complete) => {
      clearTimeout(timer);
      child.kill('SIGTERM');
      const hard = setTimeout(() => child.kill('SIGKILL'), 15_000);
      child.once('exit', () => {
        clearTimeout(hard);
        rmSync(home, { recursive: true, force: true });
        resolve(Object.fromEntries([...MARKS, ...DETAILS].map(([name]) => [name, complete ? (seen.get(name) ?? null) : null])));
      });
    };
    const timer = setTimeout(() => finish(false), limitMs);
    // The log goes to its file and to the standard error; each line is timed as it arrives.
    let done = false;
    const watch = (data) => {
      const now = performance.now() - started;
      pending += data;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) {
        for (const [name, pattern] of [...MARKS, ...DETAILS]) {
          if (!seen.has(name) && pattern.test(line)) seen.set(name, now);
        }
        if (!done && ENGINE_READY.test(line)) {
          done = true;
          finish(true);
        }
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

const seconds = (ms) => (ms === null || ms === undefined ? '—' : (ms / 1000).toFixed(1));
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
  const names = [...MARKS, ...DETAILS].map(([name]) => name);
  console.log(`\n${condition}: seconds from launch, median of ${runs} (load average ${loadAverage()})`);
  console.log(`${''.padEnd(22)}${programs.map(([name]) => name.padStart(14)).join('')}`);
  for (const [row, name] of names.entries()) {
    if (row === MARKS.length) console.log('  where the time goes:');
    const cells = programs.map((_, index) => seconds(median(times[index].map((start) => start[name]))).padStart(14));
    console.log(`${name.padEnd(22)}${cells.join('')}`);
  }
  for (const [index, [name]] of programs.entries()) {
    console.log(`engine ready, each run, ${name}: ${times[index].map((start) => seconds(start['engine ready'])).join(', ')} s`);
  }
}

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const template = await prepareHome();
try {
  for (const [name, program] of programs) console.log(`${name}: ${program}`);
  console.log(`model: ${path.resolve(tinyModel)} as ${modelName}`);
  console.log(`${os.availableParallelism()} processors; load average before the runs ${loadAverage()}`);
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
