// The main window put away while its page draws, again and again: which hides leave the program
// waking about 60 times a second once the window is gone. The page is set up through the DevTools
// port, which is then left: a DevTools client attached while the page draws keeps the web engine's
// compositor asking for frames by itself, so nothing is attached from then on. Each round launches
// the program again, which shows the main window as it does for the user; the page, on being
// shown, draws (a drawing that moves every frame) and a moment later hides its own window. Once
// the window has gone, the wake-ups of the program's threads (context switches, from
// /proc/<pid>/task/*/status) are counted over a period; a hide after which the web engine's
// compositor thread wakes more than 20 times a second counts as ticking.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_TINY_MODEL the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR     the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_XVFB       Xvfb (default: the one on the PATH)
//   FW_HIDE_BASELINE        an earlier build's program, its rounds taking turns with this build's
//   FW_HIDES                hides per program (default 20)
//   FW_HIDE_REST_SECONDS    the rest after the hide before counting (default 5)
//   FW_HIDE_SECONDS         the period counted (default 2)
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { xvfbOrSkip } from './machine_needs.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL ?? path.join(root, 'build/tests/fixtures/tiny-model.bin');
const hides = Number(process.env.FW_HIDES ?? 20);
const restSeconds = Number(process.env.FW_HIDE_REST_SECONDS ?? 5);
const seconds = Number(process.env.FW_HIDE_SECONDS ?? 2);
const TICKING = 20;
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';

const xvfbPath = xvfbOrSkip('hide while drawing', tinyModel);
const { homeFolders, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');
const { startDisplay } = await import('../../tests/shell/xvfb.mjs');

const programs = [
  ...(process.env.FW_HIDE_BASELINE ? [['baseline', process.env.FW_HIDE_BASELINE]] : []),
  ['this build', process.env.FERROWHISTLE_APP],
];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null; // ended meanwhile
  }
};

// The program's threads: name, context switches and processor seconds so far.
function threads(pid) {
  const found = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    const status = read(`/proc/${pid}/task/${tid}/status`);
    const stat = read(`/proc/${pid}/task/${tid}/stat`)?.split(') ')[1]?.split(' ');
    if (!status || !stat) continue;
    found.set(tid, {
      name: (read(`/proc/${pid}/task/${tid}/comm`) ?? '?').trim(),
      switches: [...status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)].reduce((sum, m) => sum + Number(m[1]), 0),
      cpu: (Number(stat[11]) + Number(stat[12])) / 100,
    });
  }
  return found;
}

async function counted(pid, periodSeconds = seconds) {
  const before = threads(pid);
  const started = performance.now();
  await sleep(periodSeconds * 1000);
  const after = threads(pid);
  const wall = (performance.now() - started) / 1000;
  const rows = [...after].map(([tid, now]) => {
    const then = before.get(tid) ?? { switches: 0, cpu: 0 };
    return { name: now.name, rate: (now.switches - then.switches) / wall, cpu: now.cpu - then.cpu };
  });
  return {
    wall,
    compositor: rows.filter((row) => row.name.startsWith('VizCompositor')).reduce((sum, row) => sum + row.rate, 0),
    all: rows.reduce((sum, row) => sum + row.rate, 0),
    cpu: rows.reduce((sum, row) => sum + row.cpu, 0),
  };
}

// Whether the main window (the program's only 800×600 one) is on the screen: its X window's map state.
function mapped(display) {
  const tree = execFileSync('xwininfo', ['-root', '-tree', '-display', `:${display}`], { encoding: 'utf8' });
  const ids = tree
    .split('\n')
    .filter((line) => line.includes('"Ferrowhistle') && line.includes(' 800x600+'))
    .map((line) => line.trim().split(' ')[0]);
  return ids.some((id) => /Map State: IsViewable/.test(execFileSync('xwininfo', ['-id', id, '-display', `:${display}`], { encoding: 'utf8' })));
}

// The program on Home with the engine loaded, the page set to draw and hide itself each time it is
// shown, and no DevTools client attached.
async function start(program, display) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-hides-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  symlinkSync(path.resolve(tinyModel), path.join(models, 'ggml-large-v3-turbo.bin'));
  const app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' }, program);
  Object.assign(app, { home, program });
  const main = app.pages.main;
  const store = JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 });
  await main.evaluate(([key, value]) => localStorage.setItem(key, value), [STORE_KEY, store]);
  await main.reload();
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 120_000);
  await main.evaluate(() => {
    const canvas = Object.assign(document.createElement('canvas'), { width: 120, height: 120 });
    canvas.style.cssText = 'position:fixed;left:4px;bottom:4px;pointer-events:none';
    document.body.append(canvas);
    const context = canvas.getContext('2d');
    let until = 0;
    const draw = (time) => {
      context.clearRect(0, 0, 120, 120);
      context.fillRect(60 + 50 * Math.sin(time / 200), 60, 6, 6);
      if (performance.now() < until) requestAnimationFrame(draw);
    };
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState !== 'visible') return;
      // Drawing from now until a while after the hide, which comes 0.5 to 1 s after the showing.
      until = performance.now() + 3000;
      requestAnimationFrame(draw);
      setTimeout(() => window.__FERROWHISTLE__.invoke('plugin:window|hide', {}), 500 + Math.random() * 500);
    });
    // Put away once the DevTools client has gone, so that the first round shows it again.
    setTimeout(() => window.__FERROWHISTLE__.invoke('plugin:window|hide', {}), 1000);
  });
  await app.browser.close();
  app.browser = undefined;
  await sleep(1000 + restSeconds * 1000);
  // Hidden before any round: the program's own rest, against which the rounds compare.
  app.first = await counted(app.child.pid);
  return app;
}

// One round: the program launched again shows the window; the page draws and hides it.
async function round(app, display) {
  const again = spawn(app.program, [], { env: app.env, stdio: 'ignore' });
  await new Promise((resolve) => again.once('exit', resolve));
  // The window shown and its page drawing (a check that the round did what it should).
  const drawing = await counted(app.child.pid, 0.4);
  await sleep(1000 + restSeconds * 1000);
  const result = await counted(app.child.pid);
  result.hidden = !mapped(display);
  result.drawing = drawing.compositor;
  return result;
}

const { xvfb, display } = await startDisplay(xvfbPath);
const apps = [];
try {
  for (const [name, program] of programs) console.log(`${name}: ${program}`);
  console.log(`${hides} hides each while the page draws; ${restSeconds} s of rest, then ${seconds} s counted; load average ${read('/proc/loadavg').split(' ').slice(0, 3).join(' ')}`);
  for (const [, program] of programs) apps.push(await start(program, display));
  for (const [index, app] of apps.entries()) console.log(`${programs[index][0]}, hidden before any round: compositor ${app.first.compositor.toFixed(1)}/s, program ${app.first.all.toFixed(1)}/s`);
  const results = programs.map(() => []);
  for (let hide = 0; hide < hides; hide += 1) {
    for (const [index, app] of apps.entries()) {
      const result = await round(app, display);
      results[index].push(result);
      const notes = `${result.compositor > TICKING ? '  ticking' : ''}${result.hidden ? '' : '  (the window was still shown)'}`;
      console.log(`${programs[index][0]}, hide ${hide + 1}: compositor while drawing ${result.drawing.toFixed(0)}/s; hidden, compositor ${result.compositor.toFixed(1)}/s, program ${result.all.toFixed(1)}/s${notes}`);
    }
  }
  console.log('');
  for (const [index, [name]] of programs.entries()) {
    const list = results[index];
    const ticking = list.filter((result) => result.compositor > TICKING).length;
    const wall = list.reduce((sum, result) => sum + result.wall, 0);
    const cpu = list.reduce((sum, result) => sum + result.cpu, 0);
    console.log(`${name}: ${ticking} of ${list.length} hides left the compositor ticking; hidden, ${cpu.toFixed(2)} processor-s over ${wall.toFixed(1)} s wall`);
  }
} finally {
  for (const app of apps) {
    await stopApp(app);
    rmSync(app.home, { recursive: true, force: true });
  }
  xvfb.kill('SIGKILL');
}
