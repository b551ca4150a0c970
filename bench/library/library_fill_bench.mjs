// The Library while an older library fills its search indexes, through the real program and its
// pages: a library of the previous release opened, and during each part of the filling (the rows
// that cannot be read, the index of three characters, the index of one and two) rounds of what the
// Library asks as it opens (its count of unreadable rows, then its first page 7 ms later and its
// count) with get_today_stats and a take saved meanwhile (20 saves in all per part at most), then
// the searches "Grub", "zq" and a quoted phrase, each timed to its count and to its first page as
// the Library asks it: within about a second, the matches found so far while the indexes are filled
// (a build that has that deadline), then the whole page when that answer was incomplete.
// Before the filling's rounds, the daily totals are counted anew as at the first open of a library
// from before them (their time zone taken off the file): a save and get_today_stats, round after
// round, while get_dashboard_stats waits for the count.
// Each figure is the median and the longest of its part; each part gives its wall time and the
// program's processor time. An earlier build named by FW_LIBRARY_BASELINE takes its turn first on
// a copy of the same file.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FW_MAKE_LIBRARY         the tool that writes a generated library (default build/bench/library/fw_make_library)
//   FW_LIBRARY_BASELINE     an earlier build of the program
//   FW_LIBRARY_SIZES        comma-separated numbers of dictations (default 1000000)
//   FW_FILL_LIMIT_S         how long a filling may take before the run gives up (default 3600)
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { olderLibrary } from './older_library.mjs';
import { invoke, take } from './page_calls.mjs';
import { statOf } from './process_figures.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const maker = process.env.FW_MAKE_LIBRARY ?? path.join(root, 'build/bench/library/fw_make_library');
const sizes = (process.env.FW_LIBRARY_SIZES ?? '1000000').split(',').map(Number);
const fillLimitMs = Number(process.env.FW_FILL_LIMIT_S ?? 3600) * 1000;
const APP_FOLDER = 'com.ferrowhistle.insurance';

if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(maker)) {
  console.log('library fill: the program or fw_make_library is not built; skipped');
  process.exit(0);
}
const { homeFolders, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');

const programs = [
  ...(process.env.FW_LIBRARY_BASELINE ? [{ name: 'baseline', path: process.env.FW_LIBRARY_BASELINE }] : []),
  { name: 'this build', path: process.env.FERROWHISTLE_APP },
];
const SEARCHES = ['Grub', 'zq', '"with Mr. Grub"'];
const PARTS = [
  ['transcriptions_unreadable_filled', 'unreadable rows'],
  ['transcriptions_substring_filled', 'index of three'],
  ['transcriptions_short_filled', 'index of one and two'],
];
const SAVES_PER_PART = 20;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const cpuOf = (pid) => statOf(pid)?.cpu ?? 0;

// The part of the filling under way, read from the file beside the running program: the first whose
// mark is not complete; 'complete' once none is, null while the tables are not there yet.
function fillPart(file) {
  try {
    const marks = String(
      execFileSync('sqlite3', ['-readonly', file, PARTS.map(([table]) => `SELECT upto FROM ${table};`).join(' ')]),
    )
      .trim()
      .split('\n');
    if (marks.length < PARTS.length) return null;
    const open = marks.findIndex((mark) => mark !== '9223372036854775807');
    return open < 0 ? 'complete' : PARTS[open][1];
  } catch {
    return null;
  }
}

// The daily totals as a library from before them has them: not counted in this time zone.
function forgetDailyTotals(file) {
  execFileSync('sqlite3', ['-cmd', '.timeout 10000', file, "DELETE FROM fw_meta WHERE key = 'transcription_days_zone';"]);
}

// How long a call took, from the page; NaN when it failed.
async function timed(page, command, args) {
  const started = performance.now();
  try {
    await invoke(page, command, args);
    return performance.now() - started;
  } catch {
    return NaN;
  }
}

// How a build searches the Library's pages: one command whose first page answers within a deadline
// ('deadline'); an earlier one whose first page always has the deadline, with the whole page asked
// of search_transcriptions ('so far'); older still, search_transcriptions alone ('whole').
async function searchStyle(page) {
  const probe = (args) => invoke(page, 'search_library_page', { query: 'probe', limit: 1, ...args }).then(() => true, () => false);
  if (await probe({ within_ms: 900 })) return 'deadline';
  return (await probe({})) ? 'so far' : 'whole';
}

// A search's first page as the Library asks it, and the whole page after an incomplete answer.
async function searchFirstPage(page, program, figures, query) {
  const started = performance.now();
  const wholePage =
    program.search === 'deadline'
      ? () => invoke(page, 'search_library_page', { query, limit: 50, starred: false })
      : () => invoke(page, 'search_transcriptions', { query, limit: 50, order: 'newest' });
  if (program.search === 'whole') {
    let ms = NaN;
    try {
      await wholePage();
      ms = performance.now() - started;
    } catch {}
    figures.add(`search ${query}: first page`, ms);
    figures.add(`search ${query}: whole first page`, ms);
    return;
  }
  try {
    const first = await invoke(page, 'search_library_page', {
      query,
      limit: 50,
      starred: false,
      ...(program.search === 'deadline' ? { within_ms: 900 } : {}),
    });
    const shown = performance.now() - started;
    figures.add(`search ${query}: first page`, shown);
    figures.tally(`search ${query}: incomplete first answers`, !first.complete);
    if (!first.complete) await wholePage();
    figures.add(`search ${query}: whole first page`, performance.now() - started);
  } catch {
    figures.add(`search ${query}: first page`, NaN);
  }
}

// One round as the Library opens while a take is saved, then the searches.
async function round(page, program, figures, saving) {
  const unreadable = timed(page, 'count_unreadable_transcriptions', {});
  await sleep(7);
  const waits = [
    unreadable.then((ms) => figures.add('count of unreadable rows', ms)),
    timed(page, 'get_transcription_history', { limit: 50, starred: false }).then((ms) => figures.add('first page', ms)),
    timed(page, 'count_library', { query: '', starred: false }).then((ms) => figures.add('count of the library', ms)),
    timed(page, 'get_today_stats', {}).then((ms) => figures.add('get_today_stats', ms)),
  ];
  if (saving.left > 0) {
    saving.left -= 1;
    waits.push(timed(page, 'save_transcription', { record: take(saving.next++) }).then((ms) => figures.add('save', ms)));
  }
  await Promise.all(waits);
  for (const query of SEARCHES) {
    const count = timed(page, 'count_library', { query, starred: false });
    await searchFirstPage(page, program, figures, query);
    figures.add(`search ${query}: count`, await count);
  }
}

// Saves and today's figures, a round after another, until the dashboard's figures, asked once at
// the start, answer: they wait for the daily totals' count.
async function duringTheDailyTotalsCount(page, figures, saving) {
  let counted = false;
  const dashboard = timed(page, 'get_dashboard_stats', {}).then((ms) => {
    figures.add('get_dashboard_stats (waits for the count)', ms);
    counted = true;
  });
  let rounds = 0;
  while (!counted) {
    const waits = [timed(page, 'get_today_stats', {}).then((ms) => figures.add('get_today_stats', ms))];
    waits.push(timed(page, 'save_transcription', { record: take(saving.next++) }).then((ms) => figures.add('save', ms)));
    await Promise.all(waits);
    rounds += 1;
    await sleep(5);
  }
  await dashboard;
  return rounds;
}

class Figures {
  constructor() {
    this.values = new Map();
    this.counts = new Map();
  }
  // How many of the calls counted came out as named.
  tally(name, happened) {
    const [hits, all] = this.counts.get(name) ?? [0, 0];
    this.counts.set(name, [hits + (happened ? 1 : 0), all + 1]);
  }
  add(name, ms) {
    if (!this.values.has(name)) this.values.set(name, []);
    this.values.get(name).push(ms);
  }
}

async function run(program, library) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-library-fill-'));
  const data = path.join(homeFolders(home).data, APP_FOLDER);
  mkdirSync(data, { recursive: true });
  const file = path.join(data, 'ferrowhistle.db');
  copyFileSync(library, file);
  const started = performance.now();
  const app = await startApp(home, { FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' }, program.path);
  const pid = app.child.pid;
  const main = app.pages.main;
  const parts = [];
  program.search = undefined;
  try {
    await app.until('the library', () => main.evaluate(() => window.__FERROWHISTLE__.invoke('get_today_stats').then(() => true, () => false)), 600_000);
    parts.push({ name: 'first open', wall: performance.now() - started, cpu: cpuOf(pid), rounds: 0, figures: new Figures() });
    program.search = await searchStyle(main);
    const saving = { next: 0 };
    {
      forgetDailyTotals(file);
      const counting = { name: "daily totals' first count", began: performance.now(), cpuBegan: cpuOf(pid), figures: new Figures() };
      counting.rounds = await duringTheDailyTotalsCount(main, counting.figures, saving);
      counting.wall = performance.now() - counting.began;
      counting.cpu = cpuOf(pid) - counting.cpuBegan;
      parts.push(counting);
    }
    while (performance.now() - started < fillLimitMs) {
      const part = fillPart(file);
      if (part === 'complete') break;
      if (part === null) {
        await sleep(100);
        continue;
      }
      let current = parts.at(-1);
      if (current.name !== part) {
        current = { name: part, began: performance.now(), cpuBegan: cpuOf(pid), rounds: 0, figures: new Figures() };
        parts.push(current);
        saving.left = SAVES_PER_PART;
      }
      await round(main, program, current.figures, saving);
      current.rounds += 1;
      current.wall = performance.now() - current.began;
      current.cpu = cpuOf(pid) - current.cpuBegan;
    }
    const after = { name: fillPart(file) === 'complete' ? 'after the filling' : 'filling not complete in time', began: performance.now(), cpuBegan: cpuOf(pid), rounds: 0, figures: new Figures() };
    saving.left = SAVES_PER_PART;
    for (let i = 0; i < 3; i += 1) {
      await round(main, program, after.figures, saving);
      after.rounds += 1;
    }
    after.wall = performance.now() - after.began;
    after.cpu = cpuOf(pid) - after.cpuBegan;
    parts.push(after);
  } finally {
    await stopApp(app);
    rmSync(home, { recursive: true, force: true });
  }
  return parts;
}

const shown = (ms) => (ms === undefined || Number.isNaN(ms) ? '-' : ms >= 10_000 ? `${(ms / 1000).toFixed(1)} s` : `${ms.toFixed(0)} ms`);
// The value below which the given share of the figures fall.
function share(values, part) {
  const sorted = values.filter((value) => !Number.isNaN(value)).sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * part))];
}
const median = (values) => share(values, 0.5);

for (const rows of sizes) {
  const library = olderLibrary(maker, rows, 'fill');
  const all = [];
  for (const program of programs) all.push([program, await run(program, library)]);
  const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
  console.log(`\n${rows.toLocaleString('en-US')} dictations of the previous release (load average ${load}; ${os.availableParallelism()} processors)`);
  for (const [program, parts] of all) {
    console.log(`  ${program.name}`);
    for (const part of parts) {
      console.log(`    ${part.name}: ${shown(part.wall)} wall, ${part.cpu.toFixed(2)} s program processor, ${part.rounds} rounds`);
      for (const [name, values] of part.figures.values) {
        const failed = values.filter((value) => Number.isNaN(value)).length;
        console.log(
          `      ${name.padEnd(46)}median ${shown(median(values)).padStart(8)}   90% ${shown(share(values, 0.9)).padStart(8)}   max ${shown(Math.max(...values.filter((v) => !Number.isNaN(v)))).padStart(8)}   n ${values.length}${failed ? `, ${failed} failed` : ''}`,
        );
      }
      for (const [name, [hits, all]] of part.figures.counts) console.log(`      ${name.padEnd(46)}${hits} of ${all}`);
    }
  }
}
