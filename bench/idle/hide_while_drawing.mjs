// The main window put away while its page draws, again and again: which hides leave the program
// waking about 60 times a second once the window is gone. Each round shows the window on Home,
// starts the page drawing (the orb ring's turn, or a drawing loop), and lets the page hide its own
// window a moment later with no DevTools client attached, as the user's click would. Once the
// window has gone, the wake-ups of the program's threads (context switches, from
// /proc/<pid>/task/*/status) are counted over a period; a hide whose web engine compositor thread
// wakes more than 20 times a second counts as ticking. The test build of the program is used: its
// test hook shows the window again between rounds.
//
//   FERROWHISTLE_APP        this build's test program (default build/src/shell/ferrowhistle-with-test-hooks)
//   FERROWHISTLE_TINY_MODEL the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR     the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_XVFB       Xvfb (default: the one on the PATH)
//   FW_HIDE_BASELINE        an earlier build's test program, its hides taking turns with this build's
//   FW_HIDES                hides per program (default 20)
//   FW_HIDE_DRAWING         what the page draws when it hides: "ring" (Home's orb ring, its turn
//                           after the page loads) or "loop" (a drawing that never stops; default)
//   FW_HIDE_REST_SECONDS    the rest after the hide before counting (default 5)
//   FW_HIDE_SECONDS         the period counted (default 2)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle-with-test-hooks');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL ?? path.join(root, 'build/tests/fixtures/tiny-model.bin');
const hides = Number(process.env.FW_HIDES ?? 20);
const drawing = process.env.FW_HIDE_DRAWING ?? 'loop';
const restSeconds = Number(process.env.FW_HIDE_REST_SECONDS ?? 5);
const seconds = Number(process.env.FW_HIDE_SECONDS ?? 2);
const TICKING = 20;
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';

function onPath(program) {
  try {
    return execFileSync('sh', ['-c', `command -v ${program}`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}
const xvfbPath = process.env.FERROWHISTLE_XVFB ?? onPath('Xvfb');
if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(tinyModel) || !xvfbPath) {
  console.log('hide while drawing: the test program, the tiny model or Xvfb is missing; skipped');
  process.exit(0);
}
const { attachToPages, call, homeFolders, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');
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

function difference(before, after, wall) {
  const rows = [...after].map(([tid, now]) => {
    const then = before.get(tid) ?? { switches: 0, cpu: 0 };
    return { name: now.name, rate: (now.switches - then.switches) / wall, cpu: now.cpu - then.cpu };
  });
  const compositor = rows.filter((row) => row.name.startsWith('VizCompositor')).reduce((sum, row) => sum + row.rate, 0);
  return {
    wall,
    compositor,
    all: rows.reduce((sum, row) => sum + row.rate, 0),
    cpu: rows.reduce((sum, row) => sum + row.cpu, 0),
  };
}

async function start(program, display) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-hides-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  symlinkSync(path.resolve(tinyModel), path.join(models, 'ggml-large-v3-turbo.bin'));
  const app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' }, program);
  app.home = home;
  const main = app.pages.main;
  const store = JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 });
  await main.evaluate(([key, value]) => localStorage.setItem(key, value), [STORE_KEY, store]);
  await main.reload();
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 120_000);
  return app;
}

// One round: the window shown and drawing, hidden by its page, then counted at rest.
async function round(app) {
  if (!app.browser) Object.assign(app, await attachToPages(app.port, app.child.pid, app.until));
  const main = app.pages.main;
  const shown = await call(main, 'test:show_window', { window: 'main' });
  if (!shown.ok) throw new Error(shown.error);
  await app.until('the page shown', () => main.evaluate(() => document.visibilityState === 'visible'));
  if (drawing === 'ring') {
    await main.reload();
    await app.until('Home', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.home-orb'))));
  } else {
    await main.evaluate(() => {
      if (window.__drawing) return;
      window.__drawing = true;
      const canvas = Object.assign(document.createElement('canvas'), { width: 120, height: 120 });
      canvas.style.cssText = 'position:fixed;left:4px;bottom:4px;pointer-events:none';
      document.body.append(canvas);
      const context = canvas.getContext('2d');
      const draw = (time) => {
        context.clearRect(0, 0, 120, 120);
        context.fillRect(60 + 50 * Math.sin(time / 200), 60, 6, 6);
        requestAnimationFrame(draw);
      };
      requestAnimationFrame(draw);
    });
  }
  // Frames flowing: ten drawn.
  await main.evaluate(
    () => new Promise((resolve) => {
      let count = 0;
      const next = () => (++count >= 10 ? resolve() : requestAnimationFrame(next));
      requestAnimationFrame(next);
    }),
  );
  const delay = 150 + Math.floor(Math.random() * 500);
  await main.evaluate((ms) => setTimeout(() => window.__FERROWHISTLE__.invoke('plugin:window|hide', {}), ms), delay);
  await app.browser.close();
  app.browser = undefined;
  await sleep(delay + restSeconds * 1000);
  const before = threads(app.child.pid);
  const started = performance.now();
  await sleep(seconds * 1000);
  const result = difference(before, threads(app.child.pid), (performance.now() - started) / 1000);
  Object.assign(app, await attachToPages(app.port, app.child.pid, app.until));
  result.hidden = (await call(app.pages.main, 'test:window_visible', { window: 'main' })).value === false;
  return result;
}

const { xvfb, display } = await startDisplay(xvfbPath);
const apps = [];
try {
  for (const [name, program] of programs) console.log(`${name}: ${program}`);
  console.log(`${hides} hides each while the page draws (${drawing}); ${restSeconds} s of rest, then ${seconds} s counted; load average ${read('/proc/loadavg').split(' ').slice(0, 3).join(' ')}`);
  for (const [, program] of programs) apps.push(await start(program, display));
  const results = programs.map(() => []);
  for (let hide = 0; hide < hides; hide += 1) {
    for (const [index, app] of apps.entries()) {
      const result = await round(app);
      results[index].push(result);
      const note = result.hidden ? '' : '  (the window was still shown)';
      console.log(`${programs[index][0]}, hide ${hide + 1}: compositor ${result.compositor.toFixed(1)}/s, program ${result.all.toFixed(1)}/s${result.compositor > TICKING ? '  ticking' : ''}${note}`);
    }
  }
  console.log('');
  for (const [index, [name]] of programs.entries()) {
    const list = results[index];
    const ticking = list.filter((result) => result.compositor > TICKING).length;
    const wall = list.reduce((sum, result) => sum + result.wall, 0);
    const cpu = list.reduce((sum, result) => sum + result.cpu, 0);
    console.log(`${name}: ${ticking} of ${list.length} hides left the compositor ticking; at rest ${cpu.toFixed(2)} processor-s over ${wall.toFixed(1)} s wall`);
  }
} finally {
  for (const app of apps) {
    await stopApp(app);
    rmSync(app.home, { recursive: true, force: true });
  }
  xvfb.kill('SIGKILL');
}
