// The Library's search as the user meets it, through the real program and its pages: the first open
// of a library written by the previous release (the program answering get_today_stats), and the
// filling of its search indexes in the background, with the longest wait of get_today_stats, the
// waits of 20 takes saved and what a search for "Grub" shows meanwhile; then "Grub" and "claim" typed into the search box of the Library
// view, a key every 120 ms, timed from the last key to the rows shown (this includes the view's
// own wait of 200 ms after typing); and a search of 1,000 characters with get_today_stats asked
// while it runs. An earlier build named by FW_LIBRARY_BASELINE takes its turn first on the same file.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FW_MAKE_LIBRARY         the tool that writes a generated library (default build/bench/library/fw_make_library)
//   FW_LIBRARY_BASELINE     an earlier build of the program
//   FW_LIBRARY_SIZES        comma-separated numbers of dictations (default 100000)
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
const sizes = (process.env.FW_LIBRARY_SIZES ?? '100000').split(',').map(Number);
const APP_FOLDER = 'com.ferrowhistle.insurance';
const STORE_KEY = 'cobblestarn-storage';

if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(maker)) {
  console.log('library typing: the program or fw_make_library is not built; skipped');
  process.exit(0);
}
const { homeFolders, startApp, stopApp, clickOn } = await import('../../tests/shell/app_harness.mjs');

const programs = [
  ...(process.env.FW_LIBRARY_BASELINE ? [{ name: 'baseline', path: process.env.FW_LIBRARY_BASELINE }] : []),
  { name: 'this build', path: process.env.FERROWHISTLE_APP },
];

const cpuOf = (pid) => statOf(pid)?.cpu ?? 0;

// Whether the program has finished filling the search indexes, read from the file beside the running
// program: every part marked complete, or for an earlier build without the table of unreadable rows,
// the index of them its last step makes.
function indexesFilled(file) {
  const read = (sql) => String(execFileSync('sqlite3', ['-readonly', file, sql])).trim();
  try {
    const names = read("SELECT name FROM sqlite_master WHERE name IN ('transcriptions_unreadable_filled', 'idx_transcriptions_unreadable')").split('\n');
    if (!names.includes('transcriptions_unreadable_filled')) return names.includes('idx_transcriptions_unreadable');
    const parts = ['transcriptions_substring_filled', 'transcriptions_short_filled', 'transcriptions_unreadable_filled'];
    return read(`SELECT MIN(upto) FROM (${parts.map((part) => `SELECT upto FROM ${part}`).join(' UNION ALL ')})`) === '9223372036854775807';
  } catch {
    return false;
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
}

// Asks get_today_stats every 100 ms while `running` says so; the longest answer.
async function longestTodayStats(page, running) {
  let longest = 0;
  while (running()) {
    const started = performance.now();
    await invoke(page, 'get_today_stats', {});
    longest = Math.max(longest, performance.now() - started);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return longest;
}

// Types `text` into the Library's search box a key at a time; the time from the last key until
// the list shows the rows of that search (marked matches) or says there are none.
function typed(page, text) {
  return page.evaluate(async (text) => {
    const field = document.querySelector('input[aria-label="Search transcriptions"]');
    const type = (value) => {
      field.value = value;
      field.dispatchEvent(new Event('input', { bubbles: true }));
    };
    for (let i = 1; i <= text.length; i += 1) {
      type(text.slice(0, i));
      if (i < text.length) await new Promise((resolve) => setTimeout(resolve, 120));
    }
    const last = performance.now();
    const wanted = text.toLowerCase();
    while (true) {
      const marks = [...document.querySelectorAll('.library-row mark')].map((mark) => mark.textContent.toLowerCase());
      const rows = document.querySelectorAll('.library-row').length;
      if (marks.some((mark) => mark.includes(wanted))) return { ms: performance.now() - last, rows };
      if (document.body.innerText.includes('No matching transcriptions')) return { ms: performance.now() - last, rows: 0 };
      if (performance.now() - last > 120_000) return { ms: NaN, rows };
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  }, text);
}

async function cleared(app, page) {
  await page.evaluate(() => {
    const field = document.querySelector('input[aria-label="Search transcriptions"]');
    field.value = '';
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await app.until('the whole list', () => page.evaluate(() => document.querySelectorAll('.library-row').length > 0 && !document.querySelector('.library-row mark')), 120_000);
}

async function run(program, rows, library) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-library-typing-'));
  const data = path.join(homeFolders(home).data, APP_FOLDER);
  mkdirSync(data, { recursive: true });
  copyFileSync(library, path.join(data, 'ferrowhistle.db'));
  const results = [];
  const started = performance.now();
  const app = await startApp(home, { FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' }, program.path);
  const pid = app.child.pid;
  const main = app.pages.main;
  try {
    await app.until('the library', () => main.evaluate(() => window.__FERROWHISTLE__.invoke('get_today_stats').then(() => true, () => false)), 600_000);
    results.push({ step: 'first open (start to get_today_stats)', wall: performance.now() - started, cpu: cpuOf(pid) });

    // While the indexes are filled: get_today_stats every 100 ms, a take saved every 250 ms (20 of
    // them), and "Grub" searched once, as typed into the Library.
    const file = path.join(data, 'ferrowhistle.db');
    const fillStart = performance.now();
    const fillCpu = cpuOf(pid);
    let complete = indexesFilled(file);
    const watch = (async () => {
      while (!complete && performance.now() - fillStart < 1_800_000) {
        await new Promise((resolve) => setTimeout(resolve, 250));
        complete = indexesFilled(file);
      }
    })();
    const filling = () => !complete && performance.now() - fillStart < 1_800_000;
    const saves = [];
    const saving = (async () => {
      for (let index = 0; index < 20 && filling(); index += 1) {
        const started = performance.now();
        await invoke(main, 'save_transcription', { record: take(index) });
        saves.push(performance.now() - started);
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
    })();
    const grub = (async () => {
      const started = performance.now();
      const found = await invoke(main, 'search_library_page', { query: 'Grub', limit: 50 });
      return { ms: performance.now() - started, rows: found.records.length, during: filling() };
    })();
    const longest = await longestTodayStats(main, filling);
    await Promise.all([watch, saving]);
    const grubbed = await grub;
    const wall = performance.now() - fillStart;
    results.push({
      step: complete ? 'indexes filled in the background' : 'indexes not filled in 30 minutes',
      wall,
      cpu: cpuOf(pid) - fillCpu,
      note: `get_today_stats meanwhile at most ${longest.toFixed(0)} ms`,
    });
    results.push({
      step: `${saves.length} takes saved meanwhile`,
      wall: median(saves),
      note: `median; at most ${Math.max(...saves).toFixed(0)} ms`,
    });
    results.push({
      step: `"Grub" searched ${grubbed.during ? 'meanwhile' : 'after the filling'}`,
      wall: grubbed.ms,
      note: `${grubbed.rows} rows`,
    });

    await main.evaluate((key) => {
      localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
    }, STORE_KEY);
    await main.reload();
    await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
    await clickOn(app, main, '.shell-titlebar button', 'Library');
    await app.until('the Library rows', () => main.evaluate(() => document.querySelectorAll('.library-row').length > 0), 120_000);
    for (const text of ['Grub', 'claim']) {
      const cpu = cpuOf(pid);
      const shown = await typed(main, text);
      results.push({ step: `typed "${text}" (last key to rows)`, wall: shown.ms, cpu: cpuOf(pid) - cpu, note: `${shown.rows} rows shown` });
      await cleared(app, main);
    }

    const words = 'claim water roof hail storm policy adjuster review '.repeat(20).slice(0, 1000);
    const cpu = cpuOf(pid);
    let searching = true;
    const searchStart = performance.now();
    const search = invoke(main, 'search_library_page', { query: words, limit: 50 })
      .then((found) => `${found.records.length} rows`, (error) => String(error).slice(0, 60))
      .finally(() => (searching = false));
    const longestDuring = await longestTodayStats(main, () => searching);
    const answer = await search;
    results.push({ step: 'a search of 1,000 characters', wall: performance.now() - searchStart, cpu: cpuOf(pid) - cpu, note: `${answer}; get_today_stats meanwhile at most ${longestDuring.toFixed(0)} ms` });
    const refused = await invoke(main, 'search_library_page', { query: `${words}x`, limit: 50 }).then(
      (found) => `${found.records.length} rows`,
      (error) => String(error?.message ?? error).slice(0, 80),
    );
    results.push({ step: 'a search of 1,001 characters', wall: null, note: refused });
  } finally {
    await stopApp(app);
    rmSync(home, { recursive: true, force: true });
  }
  return results;
}

const shown = (ms) => (ms === null || ms === undefined ? '' : Number.isNaN(ms) ? 'no answer' : ms >= 10_000 ? `${(ms / 1000).toFixed(1)} s` : `${ms.toFixed(0)} ms`);
for (const rows of sizes) {
  const library = olderLibrary(maker, rows, 'typing');
  const all = [];
  for (const program of programs) all.push([program, await run(program, rows, library)]);
  const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
  console.log(`\n${rows.toLocaleString('en-US')} dictations (load average ${load}; ${os.availableParallelism()} processors)`);
  for (const [program, results] of all) {
    console.log(`  ${program.name}`);
    console.log(`    ${'step'.padEnd(42)}${'wall'.padStart(10)}${'program cpu'.padStart(13)}  note`);
    for (const result of results) {
      console.log(`    ${result.step.padEnd(42)}${shown(result.wall).padStart(10)}${(result.cpu === undefined ? '' : `${result.cpu.toFixed(2)} s`).padStart(13)}  ${result.note ?? ''}`);
    }
  }
}
