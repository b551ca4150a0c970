// The Library over libraries of 10,000, 100,000 and 1,000,000 dictations, driven through the real
// program: its main page calls the program's commands as the Library view does, and each step is
// timed from the page, with the processor time and the peak memory of the program and of the
// page's process (the web engine's renderer). The steps: the first page, a search for a common
// word and for a rare one, the starred filter, the 100th page, and the export of everything as
// JSON; at the end the program's memory against its start.
//
// An earlier build named by FW_LIBRARY_BASELINE is measured beside this one with its own Library's
// calls (the whole history read and filtered in the page, Load more asking for 50 more each time,
// the export built in the page and handed to write_export_file); the two take turns, size by size.
//
//   FERROWHISTLE_APP        this build's program (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_UI_DIR     the pages folder, for playwright-core (default ui)
//   FW_MAKE_LIBRARY         the tool that writes a generated library (default build/bench/library/fw_make_library)
//   FW_LIBRARY_BASELINE     an earlier build of the program, measured with the earlier Library's calls
//   FW_LIBRARY_SIZES        comma-separated numbers of dictations (default 10000,100000)
//   FW_LIBRARY_ROUNDS       turns per program and size (default 1)
//   FW_LIBRARY_STEP_LIMIT_S a step that takes longer is stopped and reported as such (default 600)
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { cpuOf, renderers, rssOf, settled } from './process_figures.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
const maker = process.env.FW_MAKE_LIBRARY ?? path.join(root, 'build/bench/library/fw_make_library');
const sizes = (process.env.FW_LIBRARY_SIZES ?? '10000,100000').split(',').map(Number);
const rounds = Number(process.env.FW_LIBRARY_ROUNDS ?? 1);
const stepLimitMs = Number(process.env.FW_LIBRARY_STEP_LIMIT_S ?? 600) * 1000;
const APP_FOLDER = 'com.ferrowhistle.insurance';

if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(maker)) {
  console.log('library: the program or fw_make_library is not built; skipped');
  process.exit(0);
}
const { homeFolders, startApp, stopApp } = await import('../../tests/shell/app_harness.mjs');

const programs = [
  ...(process.env.FW_LIBRARY_BASELINE ? [{ name: 'baseline', path: process.env.FW_LIBRARY_BASELINE, earlier: true }] : []),
  { name: 'this build', path: process.env.FERROWHISTLE_APP, earlier: false },
];

// Runs a step in the page while sampling both processes' memory; the figures of the step.
async function measured(app, label, work) {
  const program = app.child.pid;
  const pages = renderers(program);
  const before = { program: cpuOf([program]), page: cpuOf(pages) };
  const peak = { program: rssOf([program]), page: rssOf(pages) };
  const sampler = setInterval(() => {
    peak.program = Math.max(peak.program, rssOf([program]));
    peak.page = Math.max(peak.page, rssOf(pages));
  }, 20);
  const started = performance.now();
  let outcome;
  let timer;
  try {
    outcome = await Promise.race([
      work().then((value) => ({ value }), (error) => ({ error: String(error?.message ?? error) })),
      new Promise((resolve) => (timer = setTimeout(() => resolve({ error: 'over the limit' }), stepLimitMs))),
    ]);
  } finally {
    clearTimeout(timer);
    clearInterval(sampler);
  }
  const wall = performance.now() - started;
  return {
    label,
    wall,
    programCpu: cpuOf([program]) - before.program,
    pageCpu: cpuOf(pages) - before.page,
    programPeak: Math.max(peak.program, rssOf([program])),
    pagePeak: Math.max(peak.page, rssOf(pages)),
    note: outcome.error ? outcome.error.slice(0, 90) : (outcome.value ?? ''),
    stop: outcome.error === 'over the limit',
  };
}

// ---- The Library's calls, as each build's page makes them ----

const COMMON = 'claim';
const RARE = 'subrogation';

// What the earlier page did: the whole history, filtered and cut to a page in the page.
const earlierView = (search, starred) => `(async () => {
  const all = await window.__FERROWHISTLE__.invoke('get_transcription_history', { limit: 1000000 });
  const needle = ${JSON.stringify(search)}.trim().toLowerCase();
  const shown = all.filter((r) => (!${starred} || r.is_favorite) && (needle === '' || r.text.toLowerCase().includes(needle))).slice(0, 50);
  return shown.length + ' rows';
})()`;

const laterSearch = (query, starred) => `(async () => {
  const page = await window.__FERROWHISTLE__.invoke('search_library_page', { query: ${JSON.stringify(query)}, limit: 50, starred: ${starred} });
  return page.records.length + ' rows';
})()`;

function steps(program, downloads) {
  const invoke = (command, args) => `window.__FERROWHISTLE__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}).then((rows) => rows.length + ' rows')`;
  const exportFile = path.join(downloads, 'everything.json');
  // A large answer however a page asks for it: the program's memory after it shows whether the
  // program gave it back.
  const everything = ['whole history in one answer', invoke('get_transcription_history', { limit: 1000000 })];
  if (program.earlier) {
    return [
      ['first page', invoke('get_transcription_history', { limit: 50 })],
      [`search "${COMMON}"`, earlierView(COMMON, false)],
      [`search "${RARE}"`, earlierView(RARE, false)],
      ['starred', earlierView('', true)],
      // Load more added 50 to the page size each time: the 100th page asks for 5,000.
      ['page 100', invoke('get_transcription_history', { limit: 5000 })],
      [
        'export everything (JSON)',
        `(async () => {
          const all = await window.__FERROWHISTLE__.invoke('get_transcription_history', { limit: 1000000 });
          const content = JSON.stringify(all, null, 2);
          await window.__FERROWHISTLE__.invoke('write_export_file', { path: ${JSON.stringify(exportFile)}, content });
          return all.length + ' written';
        })()`,
      ],
      everything,
    ];
  }
  return [
    ['first page', invoke('get_transcription_history', { limit: 50, starred: false })],
    [`search "${COMMON}"`, laterSearch(COMMON, false)],
    [`search "${RARE}"`, laterSearch(RARE, false)],
    ['starred', invoke('get_transcription_history', { limit: 50, starred: true })],
    [
      'page 100',
      `(async () => {
        const before = window.__page99;
        const rows = await window.__FERROWHISTLE__.invoke('get_transcription_history', { limit: 50, starred: false, before });
        return rows.length + ' rows';
      })()`,
      // Untimed: the 99 pages before it, as the user scrolled through them.
      `(async () => {
        let before;
        for (let page = 1; page < 100; page += 1) {
          const rows = await window.__FERROWHISTLE__.invoke('get_transcription_history', { limit: 50, starred: false, ...(before ? { before } : {}) });
          const last = rows[rows.length - 1];
          before = { created_at: last.created_at, id: last.id };
        }
        window.__page99 = before;
      })()`,
    ],
    [
      'export everything (JSON)',
      `window.__FERROWHISTLE__.invoke('export_library', { path: ${JSON.stringify(exportFile)}, format: 'json', search: '', starred: false,
        dates: { parts: [{ field: 'month', width: 1 }, { literal: '/' }, { field: 'day', width: 1 }, { literal: '/' }, { field: 'year' }], hourCycle: 'h12', dayPeriods: ['AM', 'PM'], digits: null },
        exportedAt: new Date().toLocaleString() }).then((outcome) => outcome.written + ' written')`,
    ],
    everything,
  ];
}

// ---- One run: a program over a library of one size ----

function prepareLibrary(rows) {
  const file = path.join(os.tmpdir(), `fw-library-bench-${rows}.db`);
  if (!existsSync(file)) execFileSync(maker, [String(rows), file], { stdio: 'inherit' });
  return file;
}

async function run(program, rows, library) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-library-run-'));
  const data = path.join(homeFolders(home).data, APP_FOLDER);
  mkdirSync(data, { recursive: true });
  copyFileSync(library, path.join(data, 'ferrowhistle.db'));
  const downloads = path.join(home, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  const app = await startApp(home, { FERROWHISTLE_DISABLE_IDLE_UNLOAD: '1' }, program.path);
  const main = app.pages.main;
  const results = [];
  try {
    await app.until('the library', () => main.evaluate(() => window.__FERROWHISTLE__.invoke('get_today_stats').then(() => true, () => false)), 120_000);
    await settled(app);
    const start = rssOf([app.child.pid]);
    for (const [label, script, untimed] of steps(program, downloads)) {
      if (untimed) await main.evaluate(untimed);
      const result = await measured(app, label, () => main.evaluate(script));
      results.push(result);
      if (result.stop) break;
    }
    await settled(app);
    results.push({ label: 'program memory: start → end', wall: null, start, end: rssOf([app.child.pid]) });
  } finally {
    await stopApp(app);
    rmSync(home, { recursive: true, force: true });
  }
  return results;
}

// ---- Report ----

const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
const seconds = (ms) => (ms === null ? '' : ms >= 10_000 ? `${(ms / 1000).toFixed(1)} s` : `${ms.toFixed(0)} ms`);

for (const rows of sizes) {
  const library = prepareLibrary(rows);
  const all = programs.map(() => []);
  for (let round = 0; round < rounds; round += 1) {
    for (const [index, program] of programs.entries()) all[index].push(await run(program, rows, library));
  }
  const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
  console.log(`\n${rows.toLocaleString('en-US')} dictations (load average ${load}; ${os.availableParallelism()} processors)`);
  for (const [index, program] of programs.entries()) {
    for (const [round, results] of all[index].entries()) {
      console.log(`  ${program.name}${rounds > 1 ? ` (turn ${round + 1})` : ''}`);
      console.log(`    ${'step'.padEnd(28)}${'wall'.padStart(10)}${'program cpu'.padStart(13)}${'page cpu'.padStart(10)}${'program peak'.padStart(14)}${'page peak'.padStart(11)}  result`);
      for (const result of results) {
        if (result.wall === null) {
          console.log(`    ${result.label.padEnd(28)}${mb(result.start).padStart(10)} → ${mb(result.end)}`);
          continue;
        }
        console.log(
          `    ${result.label.padEnd(28)}${seconds(result.wall).padStart(10)}${`${result.programCpu.toFixed(2)} s`.padStart(13)}` +
            `${`${result.pageCpu.toFixed(2)} s`.padStart(10)}${mb(result.programPeak).padStart(14)}${mb(result.pagePeak).padStart(11)}  ${result.note}`,
        );
      }
    }
  }
}
