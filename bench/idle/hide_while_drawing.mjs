// The main window closed as a user closes it, while its page draws, again and again: which closes
// leave the program waking about 60 times a second once the window has gone. The program runs as
// the user starts it, with no DevTools port: an earlier start set Home up through the pages and
// left it in the pages' storage. A stand-in tray owns the display's tray selection, so the close
// button puts the window away into the tray as on a desktop with one, and the close comes as a
// title bar's close button sends it (x_desktop_stand_in.py). The first close comes while the orb
// still moves after the engine came up; then the window is shown by launching the program again
// and closed, by turns, 0.3 to 1 s after the showing or just after a take (a microphone of
// silence) while the orb and the pill move. Once the window is unmapped, the wake-ups of the
// program's threads (context switches, from /proc/<pid>/task/*/status) are counted over a period;
// a close after which the web engine's compositor thread wakes more than 20 times a second counts
// as ticking. With FW_HIDE_SESSION=wayland the program runs on a private headless sway instead,
// whose desktop has no tray to close the main window into: there each round is a take, counted
// once its pill has gone, the main window shown on Home meanwhile.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_TINY_MODEL the generated model (default build/tests/fixtures/tiny-model.bin)
//   FERROWHISTLE_UI_DIR     the pages folder, for playwright-core (default ui)
//   FERROWHISTLE_XVFB       Xvfb (default: the one on the PATH)
//   FW_HIDE_BASELINE        an earlier build's program, its starts taking turns with this build's
//   FW_HIDE_STARTS          starts a side (default 3)
//   FW_HIDES                closes per start (default 7)
//   FW_HIDE_REST_SECONDS    the rest after the round before counting (default 6; 12 on Wayland, where
//                           the orb on Home still turns for some seconds after the take)
//   FW_HIDE_SECONDS         the period counted (default 2)
//   FW_HIDE_SESSION         x11 (default) or wayland
//   FW_HIDE_DEVTOOLS=1      also, taking turns, starts set up over the DevTools port (attached, the
//                           page reloaded, the engine loaded, then left), as the page tests start
import { spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { builtProgramAndModel, xvfbOrSkip } from './machine_needs.mjs';
import { closeMainWindow, shownMainWindow, startTray, untilMainWindow } from './x_desktop.mjs';

const tinyModel = builtProgramAndModel();
const starts = Number(process.env.FW_HIDE_STARTS ?? 3);
const hides = Number(process.env.FW_HIDES ?? 7);
const seconds = Number(process.env.FW_HIDE_SECONDS ?? 2);
const TICKING = 20;
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
const ENGINE_READY = 'Transcription engine initialized successfully';

const onWayland = process.env.FW_HIDE_SESSION === 'wayland';
const restSeconds = Number(process.env.FW_HIDE_REST_SECONDS ?? (onWayland ? 12 : 6));
const xvfbPath = onWayland ? null : xvfbOrSkip('hide while drawing', tinyModel);
const { homeFolders, startAlone, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');
const { startDisplay } = await import('../../tests/shell/xvfb.mjs');
const { programHasFloatingWindow, startSway, swayInstalled } = await import('../../tests/shell/headless_sway.mjs');
if (onWayland && !swayInstalled()) {
  console.log('hide while drawing: sway is not installed; skipped');
  process.exit(0);
}

const programs = [
  ...(process.env.FW_HIDE_BASELINE ? [['baseline', process.env.FW_HIDE_BASELINE]] : []),
  ['this build', process.env.FERROWHISTLE_APP],
];
// Each program started as the user starts it and, where asked, set up over the DevTools port.
const sides = programs.flatMap(([name, program]) => [
  { name, program, overDevTools: false },
  ...(process.env.FW_HIDE_DEVTOOLS === '1' ? [{ name: `${name}, set up over DevTools`, program, overDevTools: true }] : []),
]);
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

async function counted(pid) {
  const before = threads(pid);
  const started = performance.now();
  await sleep(seconds * 1000);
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

// Home set up once through the pages (onboarding done, the engine loaded), left in the home's
// storage; every measured start gets a copy.
async function setUpHome(program) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-hides-home-'));
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  symlinkSync(path.resolve(tinyModel), path.join(models, 'ggml-large-v3-turbo.bin'));
  const app = await setUpOverDevTools(home, { QT_QPA_PLATFORM: 'offscreen' }, program);
  await stopApp(app);
  return home;
}

async function setUpOverDevTools(home, env, program) {
  const app = await startApp(home, env, program);
  const main = app.pages.main;
  const store = JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: {} }, version: 0 });
  await main.evaluate(([key, value]) => localStorage.setItem(key, value), [STORE_KEY, store]);
  await main.reload();
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 120_000);
  return app;
}

const run = (file, args, env) =>
  new Promise((resolve) => spawn(file, args, { env, stdio: 'ignore' }).once('exit', resolve));

// A take from the command line: the orb and the pill move, and it ends in no text.
async function take(app, client) {
  await run(client, ['--toggle-recording'], app.env);
  await sleep(1500);
  await run(client, ['--toggle-recording'], app.env);
}

// The desktop the program runs on: an X display with a tray, where each round ends in the main
// window closed, or a Wayland one, where each round is a take that ends in its pill gone.
const x11Session = (display, tray) => ({
  env: { QT_QPA_PLATFORM: 'xcb', DISPLAY: display, FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' },
  stop: () => tray.kill(),
  async ready() {
    await untilMainWindow(display, true);
  },
  async round(app, program, client, index) {
    if (index > 0) {
      await run(program, [], app.env);
      await untilMainWindow(display, true);
      if (index % 2 === 1) {
        await sleep(300 + Math.random() * 700);
      } else {
        await take(app, client);
        await sleep(200 + Math.random() * 800);
      }
    }
    await closeMainWindow(display);
  },
  stillShown: () => shownMainWindow(display) !== null,
});

const waylandSession = (sway) => ({
  env: { QT_QPA_PLATFORM: 'wayland', WAYLAND_DISPLAY: sway.wayland, DISPLAY: '', FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' },
  stop: () => sway.child.kill('SIGKILL'),
  async ready() {},
  async round(app, program, client) {
    await take(app, client);
    const deadline = Date.now() + 120_000;
    while (programHasFloatingWindow(sway, app.child.pid)) {
      if (Date.now() > deadline) throw new Error('the pill stayed for two minutes after the take');
      await sleep(50);
    }
  },
  stillShown: () => false,
});

// One start: the rounds described above, each counted once its window has gone.
async function oneStart({ program, overDevTools }, template, session) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-hides-'));
  cpSync(template, home, { recursive: true, verbatimSymlinks: true });
  // A microphone of silence read without pause: a take of a second or two holds minutes of sound,
  // so the pill still draws the take's processing when it goes, as after a user's long take.
  writeFileSync(
    path.join(home, '.asoundrc'),
    'pcm.silence { type file slave { pcm "null" } file "/dev/null" infile "/dev/zero" format "raw" }\n' +
      'pcm.!default { type plug slave { pcm "silence" format S16_LE rate 16000 channels 1 } }\n',
  );
  const client = path.join(path.dirname(program), 'ferrowhistle-ctl');
  let app;
  try {
    if (overDevTools) {
      app = await setUpOverDevTools(home, session.env, program);
      await app.browser.close();
      app.browser = undefined;
    } else {
      app = await startAlone(home, session.env, program, ENGINE_READY);
    }
    await session.ready();
    const results = [];
    for (let index = 0; index < hides; index += 1) {
      await session.round(app, program, client, index);
      await sleep(restSeconds * 1000);
      const result = await counted(app.child.pid);
      result.shownAgain = session.stillShown();
      results.push(result);
    }
    return results;
  } finally {
    if (app) await stopApp(app);
    rmSync(home, { recursive: true, force: true });
  }
}

const templates = new Map();
let session;
let xvfb;
try {
  if (onWayland) {
    session = waylandSession(await startSway(mkdtempSync(path.join(os.tmpdir(), 'fw-hides-sway-'))));
  } else {
    const started = await startDisplay(xvfbPath);
    xvfb = started.xvfb;
    session = x11Session(`:${started.display}`, await startTray(`:${started.display}`));
  }
  for (const [name, program] of programs) console.log(`${name}: ${program}`);
  console.log(
    `${onWayland ? 'Wayland, takes' : 'X11, closes'}: ${starts} start${starts === 1 ? '' : 's'} a side, ${hides} rounds each; ${restSeconds} s of rest, then ${seconds} s counted; ` +
      `load average ${read('/proc/loadavg').split(' ').slice(0, 3).join(' ')}`,
  );
  for (const [, program] of programs) templates.set(program, await setUpHome(program));
  const results = sides.map(() => []);
  for (let start = 0; start < starts; start += 1) {
    for (const [index, side] of sides.entries()) {
      const list = await oneStart(side, templates.get(side.program), session);
      results[index].push(...list);
      const cells = list.map((result) => `${result.compositor.toFixed(0)}${result.shownAgain ? ' (shown again)' : ''}`);
      console.log(`${side.name}, start ${start + 1}: compositor after each round ${cells.join(', ')} wake-ups/s`);
    }
  }
  console.log('');
  for (const [index, { name }] of sides.entries()) {
    const list = results[index];
    const ticking = list.filter((result) => result.compositor > TICKING).length;
    const wall = list.reduce((sum, result) => sum + result.wall, 0);
    const cpu = list.reduce((sum, result) => sum + result.cpu, 0);
    const all = list.reduce((sum, result) => sum + result.all * result.wall, 0) / wall;
    console.log(
      `${name}: ${ticking} of ${list.length} rounds left the compositor ticking; hidden, ${cpu.toFixed(2)} processor-s over ${wall.toFixed(1)} s wall, ${all.toFixed(1)} wake-ups/s in the program`,
    );
  }
} finally {
  session?.stop();
  xvfb?.kill('SIGKILL');
  for (const template of templates.values()) rmSync(template, { recursive: true, force: true });
}
