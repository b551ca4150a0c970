// The Library and Stats views of the real program over generated libraries, driven as a user
// drives them: the Library's list scrolled page by page to its 100th page (each page timed from
// the scroll to its count shown), then Home again; and Stats' All period, from the click to its
// chart drawn. Beside wall time: the processor time of the program and of the page's process (the
// web engine's renderer), the page's resident memory and its JavaScript heap after a collection.
//
// An earlier build named by FW_VIEWS_BASELINE is measured beside this one, taking turns size by
// size; each build shows its own pages.
//
//   FERROWHISTLE_APP      this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_UI_DIR   the pages folder, for playwright-core (default ui)
//   FW_MAKE_LIBRARY       the tool that writes a generated library (default build/bench/library/fw_make_library)
//   FW_VIEWS_BASELINE     an earlier build of the program
//   FW_VIEWS_SIZES        comma-separated numbers of dictations (default 100000)
//   FW_VIEWS_PAGES        how far the list is scrolled, in pages of 50 (default 100)
//   FW_VIEWS_LIMIT_S      a scroll or a step still running after this long is stopped and reported (default 900)
//   FW_VIEWS_STATS_TURNS  times Stats' All is opened again from Today, the median reported (default 5)
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { cpuOf, renderers, rssOf, settled } from './process_figures.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const maker = process.env.FW_MAKE_LIBRARY ?? path.join(root, 'build/bench/library/fw_make_library');
const sizes = (process.env.FW_VIEWS_SIZES ?? '100000').split(',').map(Number);
const PAGES = Number(process.env.FW_VIEWS_PAGES ?? 100);
const limitMs = Number(process.env.FW_VIEWS_LIMIT_S ?? 900) * 1000;
const statsTurns = Number(process.env.FW_VIEWS_STATS_TURNS ?? 5);
const APP_FOLDER = 'com.ferrowhistle.insurance';
const STORE_KEY = 'cobblestarn-storage';

if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(maker)) {
  console.log('library views: the program or fw_make_library is not built; skipped');
  process.exit(0);
}
const { homeFolders, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');

const programs = [
  ...(process.env.FW_VIEWS_BASELINE ? [{ name: 'baseline', path: process.env.FW_VIEWS_BASELINE }] : []),
  { name: 'this build', path: process.env.FERROWHISTLE_APP },
];

const MiB = 1048576;

// The page's own figures: the renderer's processor time and memory, and its JavaScript heap after
// a collection (so that garbage not yet collected does not count).
async function pageFigures(app, cdp) {
  const pages = renderers(app.child.pid);
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return { cpu: cpuOf(pages), programCpu: cpuOf([app.child.pid]), rss: rssOf(pages), heap: usedSize };
}

// Polls the page until check (a function of the page, with arg) holds, or the deadline.
async function until(main, check, arg, deadline) {
  while (Date.now() < deadline) {
    if (await main.evaluate(check, arg)) return true;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return false;
}

// The renderer's peak memory while work runs.
async function peakWhile(app, work) {
  const pages = renderers(app.child.pid);
  let peak = rssOf(pages);
  const sampler = setInterval(() => (peak = Math.max(peak, rssOf(pages))), 20);
  try {
    const value = await work();
    return { value, peak: Math.max(peak, rssOf(pages)) };
  } finally {
    clearInterval(sampler);
  }
}

const countText = () => document.querySelector('.library-count')?.textContent ?? '';

async function scrollLibrary(app, main, cdp) {
  const deadline = Date.now() + limitMs;
  const before = await pageFigures(app, cdp);
  let started = performance.now();
  await main.evaluate(() => (location.hash = '#/library'));
  const walls = [];
  let firstPage;
  const { peak } = await peakWhile(app, async () => {
    for (let page = 1; page <= PAGES; page += 1) {
      if (page > 1) {
        started = performance.now();
        await main.evaluate(() => document.querySelector('.library-list')?.scrollTo(0, 1e9));
      }
      const shown = await until(
        main,
        (expected) => {
          // The rows read so far; an earlier build counted them in its count line.
          const read = document.querySelector('.library-list ul')?.dataset.rows;
          if (read ? Number(read) >= expected : (document.querySelector('.library-count')?.textContent ?? '').startsWith(`${expected}+`)) return true;
          // The button may still be out of reach while the last page is laid out.
          document.querySelector('.library-list')?.scrollTo(0, 1e9);
          return false;
        },
        page * 50,
        deadline,
      );
      if (!shown) break;
      walls.push(performance.now() - started);
      if (page === 1) firstPage = await pageFigures(app, cdp);
    }
  });
  const last = await pageFigures(app, cdp);
  const rows = await main.evaluate(() => document.querySelectorAll('.library-row').length);
  await main.evaluate(() => (location.hash = '#/home'));
  await settled(app);
  const home = await pageFigures(app, cdp);
  return { before, first: firstPage, last, home, walls, peak, rows, note: walls.length < PAGES ? `stopped at page ${walls.length} (${await main.evaluate(countText)})` : '' };
}

const clickPeriod = (main, label) =>
  main.evaluate((label) => [...document.querySelectorAll('.stats .segmented button')].find((button) => button.textContent === label).click(), label);

// One turn: from Today drawn, All clicked until its chart, streak and headline are drawn.
async function statsAllOnce(app, main, cdp, deadline) {
  await clickPeriod(main, 'Today');
  await until(main, () => document.querySelector('.chart-card h3')?.textContent === 'Words by hour', null, deadline);
  await settled(app);
  const before = await pageFigures(app, cdp);
  const started = performance.now();
  const { value: drawn, peak } = await peakWhile(app, async () => {
    await clickPeriod(main, 'All');
    return until(
      main,
      () =>
        document.querySelector('.chart-card h3')?.textContent === 'Words per week' &&
        document.querySelector('.stats-chart path.line') !== null &&
        document.querySelector('.stats-streak-footer') !== null &&
        (document.querySelector('.stats-headline')?.textContent ?? '').includes('since'),
      null,
      deadline,
    );
  });
  const wall = performance.now() - started;
  const after = await pageFigures(app, cdp);
  return { wall, before, after, peak, drawn };
}

// The turns of a noisy machine: the median turn by wall time, the largest memory rise of any.
async function statsAll(app, main, cdp) {
  await main.evaluate(() => (location.hash = '#/stats'));
  const deadline = Date.now() + limitMs;
  const turns = [];
  for (let turn = 0; turn < Math.max(1, statsTurns); turn += 1) {
    const result = await statsAllOnce(app, main, cdp, deadline);
    turns.push(result);
    if (!result.drawn) break;
  }
  const weeks = await main.evaluate(() => document.querySelector('.stats-chart')?.getAttribute('aria-label') ?? '');
  const middle = [...turns].sort((a, b) => a.wall - b.wall)[Math.floor(turns.length / 2)];
  const rise = Math.max(...turns.map((turn) => turn.peak - turn.before.rss));
  const walls = turns.map((turn) => ms(turn.wall)).join(', ');
  const drawn = turns.every((turn) => turn.drawn);
  return { ...middle, rise, note: drawn ? `${weeks.split('.')[0]}; turns ${walls}` : 'not drawn within the limit' };
}

function prepareLibrary(rows) {
  const file = path.join(os.tmpdir(), `fw-library-bench-${rows}.db`);
  if (!existsSync(file)) execFileSync(maker, [String(rows), file], { stdio: 'inherit' });
  return file;
}

async function run(program, library) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-views-run-'));
  const data = path.join(homeFolders(home).data, APP_FOLDER);
  mkdirSync(data, { recursive: true });
  copyFileSync(library, path.join(data, 'ferrowhistle.db'));
  const app = await startApp(home, { FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' }, program.path);
  const main = app.pages.main;
  try {
    await main.evaluate((key) => localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true }, version: 0 })), STORE_KEY);
    await main.reload();
    await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))), 60_000);
    await app.until('the library', () => main.evaluate(() => window.__FERROWHISTLE__.invoke('get_today_stats').then(() => true, () => false)), 120_000);
    await settled(app);
    const cdp = await main.context().newCDPSession(main);
    const library = await scrollLibrary(app, main, cdp);
    await main.reload();
    await settled(app);
    const stats = await statsAll(app, main, cdp);
    return { library, stats };
  } finally {
    await stopApp(app);
    rmSync(home, { recursive: true, force: true });
  }
}

const mib = (bytes) => `${(bytes / MiB).toFixed(0)} MiB`;
const ms = (value) => (value >= 10_000 ? `${(value / 1000).toFixed(1)} s` : `${value.toFixed(0)} ms`);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? 0;

function report(name, { library, stats }) {
  const { walls, before, first, last, home } = library;
  const scrolled = walls.length;
  console.log(`  ${name}`);
  console.log(
    `    Library, ${scrolled} pages: page 1 ${ms(walls[0] ?? 0)}, page 2 ${ms(walls[1] ?? 0)}, median ${ms(median(walls))}, ` +
      `page ${scrolled} ${ms(walls.at(-1) ?? 0)} (${((walls.at(-1) ?? 0) / (walls[0] || 1)).toFixed(2)} × page 1); ${library.rows} rows in the page ${library.note}`,
  );
  console.log(
    `      processor: page ${(last.cpu - before.cpu).toFixed(2)} s, program ${(last.programCpu - before.programCpu).toFixed(2)} s over ${ms(walls.reduce((sum, value) => sum + value, 0))} wall`,
  );
  console.log(
    `      page memory: after page 1 ${mib(first?.rss ?? 0)} (heap ${mib(first?.heap ?? 0)}), after page ${scrolled} ${mib(last.rss)} (heap ${mib(last.heap)}), ` +
      `peak ${mib(library.peak)}, Home again ${mib(home.rss)} (heap ${mib(home.heap)})`,
  );
  console.log(
    `    Stats All (median of ${statsTurns}): ${ms(stats.wall)} wall, page ${(stats.after.cpu - stats.before.cpu).toFixed(2)} s, program ${(stats.after.programCpu - stats.before.programCpu).toFixed(2)} s; ` +
      `page memory ${mib(stats.before.rss)} → peak ${mib(stats.peak)} (largest rise of a turn +${mib(stats.rise)}), heap ${mib(stats.before.heap)} → ${mib(stats.after.heap)}; ${stats.note}`,
  );
}

for (const rows of sizes) {
  const library = prepareLibrary(rows);
  const results = [];
  for (const program of programs) results.push(await run(program, library));
  const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
  console.log(`\n${rows.toLocaleString('en-US')} dictations (load average ${load}; ${os.availableParallelism()} processors)`);
  programs.forEach((program, index) => report(program.name, results[index]));
}
