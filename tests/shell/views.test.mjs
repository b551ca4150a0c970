// The Library, Stats and Templates views in the real program over a database of a few hundred
// generated transcriptions: search and highlights, the starred filter, an export that lands in
// Downloads, and every Stats period. With FERROWHISTLE_SCREENSHOTS naming a folder each state is
// also saved there as a PNG.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, call, startApp, stopApp, untilSettled } from './app_harness.mjs';

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-views-'));
const downloads = path.join(home, 'Downloads');
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
let app;
let main;

const APPS = ['Outlook', 'Slack', 'Word', 'Chrome', ''];
const PHRASES = [
  'The adjuster inspected the roof damage (hail) on the north side',
  'Policyholder reports water in the basement after the storm',
  'Claim 4471 was approved for payment after review',
  'Please send the estimate for the garage door',
  'Witness statement received from the neighbour',
  'Coverage confirmed under the homeowner policy',
];

// Record i: spread over the last 70 days with several today; every seventh one starred.
function generated(index, now) {
  const hoursBack = index < 12 ? index * 0.7 : 8 + index * 5.3;
  const time = new Date(now - hoursBack * 3_600_000).toISOString().replace('Z', '+00:00');
  const text = `${PHRASES[index % PHRASES.length]}, note ${index}.`;
  return {
    id: `00000000-0000-4000-8000-${String(index).padStart(12, '0')}`,
    text,
    source: index % 11 === 0 ? 'file:site-visit.m4a' : 'system_hotkey',
    duration_ms: 900 + (index % 5) * 300,
    audio_length_secs: 3 + (index % 9),
    created_at: time,
    updated_at: time,
    is_favorite: index % 7 === 0,
    tags: [],
    target_app: APPS[index % APPS.length],
  };
}

const COUNT = 300;
let records;

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  mkdirSync(downloads, { recursive: true });
  app = await startApp(home);
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  // The database opens during the setup step.
  await app.until('the database', async () => (await call(main, 'get_today_stats')).ok);
  const now = Date.now();
  records = Array.from({ length: COUNT }, (_, index) => generated(index, now));
  const saved = await main.evaluate(
    (records) =>
      Promise.all(records.map((record) => window.__FERROWHISTLE__.invoke('save_transcription', { record }))).then(
        () => true,
        (error) => String(error),
      ),
    records,
  );
  assert.equal(saved, true);
});

after(async () => {
  if (app) await stopApp(app);
  rmSync(home, { recursive: true, force: true });
});

async function screenshot(name) {
  if (!shots) return;
  await untilSettled(app, main);
  await main.screenshot({ path: path.join(shots, `${name}.png`) });
}

function setTheme(theme) {
  return main.evaluate(
    ([key, theme]) => {
      const document = JSON.parse(localStorage.getItem(key));
      document.state.settings = { ...document.state.settings, theme };
      localStorage.setItem(key, JSON.stringify(document));
    },
    [STORE_KEY, theme],
  );
}

const go = (route) => main.evaluate((route) => (location.hash = `#/${route}`), route);
const text = (selector) => main.evaluate((selector) => document.querySelector(selector)?.textContent ?? null, selector);
const rows = () => main.evaluate(() => document.querySelectorAll('.library-row').length);
// The rows read so far, page by page.
const read = () => main.evaluate(() => Number(document.querySelector('.library-list ul')?.dataset.rows ?? 0));
const click = (selector, label) =>
  main.evaluate(
    ([selector, label]) =>
      [...document.querySelectorAll(selector)].find((element) => label === undefined || element.textContent.trim() === label).click(),
    [selector, label],
  );
const typeSearch = (value) =>
  main.evaluate((value) => {
    const input = document.querySelector('.library-search input');
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);

// The page's calls to the core from now on, with their arguments.
const recordCalls = () =>
  main.evaluate(() => {
    const bridge = window.__FERROWHISTLE__;
    window.__calls = [];
    if (bridge.__recording) return;
    const invoke = bridge.invoke.bind(bridge);
    bridge.invoke = (command, args) => {
      window.__calls.push({ command, args });
      return invoke(command, args);
    };
    bridge.__recording = true;
  });
const calls = (command) => main.evaluate((command) => window.__calls.filter((call) => call.command === command).map((call) => call.args), command);
const rowIds = () => main.evaluate(() => [...document.querySelectorAll('.library-row')].map((row) => row.dataset.id));
const scrollList = () => main.evaluate(() => document.querySelector('.library-list').scrollTo(0, 1e9));

test('the Library pages through the core, searches with the search command and highlights, filters starred and exports what it shows', async () => {
  await recordCalls();
  await go('library');
  // The count is the core's from the start, not the rows read.
  await app.until('the first page', async () => (await text('.library-count')) === `${COUNT} dictations, text only` && (await read()) === 50);
  // Scrolling down asks for the next page from where the first ended.
  await scrollList();
  await app.until('the second page', async () => (await read()) === 100);
  const history = await calls('get_transcription_history');
  assert.ok(history.every((args) => args.limit === 50), JSON.stringify(history));
  assert.equal(history.filter((args) => args.before).length, 1);
  const newest = [...records].sort((a, b) => (a.created_at < b.created_at ? 1 : -1));
  assert.deepEqual(history.find((args) => args.before).before, { created_at: newest[49].created_at, id: newest[49].id });
  // The page holds the rows around the view only, in the list's order.
  const laidOut = await rowIds();
  const start = newest.findIndex((record) => record.id === laidOut[0]);
  assert.ok(start > 0 && laidOut.length < 50, `${start} ${laidOut.length}`);
  assert.deepEqual(laidOut, newest.slice(start, start + laidOut.length).map((record) => record.id));
  await screenshot('library-dark');

  await typeSearch('(HAIL)');
  const hail = records.filter((record) => record.text.includes('(hail)'));
  const marks = () => main.evaluate(() => [...document.querySelectorAll('.library-row mark')].map((mark) => mark.textContent));
  await app.until('the matches', async () => (await text('.library-count')) === `${hail.length} matches` && (await marks()).length > 0);
  assert.equal(await read(), 50);
  assert.ok((await marks()).every((mark) => mark === '(hail)'));
  // The first page of a search is asked to answer within about a second; this library's is whole.
  assert.deepEqual((await calls('search_library_page')).at(-1), { query: '(HAIL)', limit: 50, starred: false, within_ms: 900 });
  assert.deepEqual(await calls('search_transcriptions'), []);
  await screenshot('library-search-dark');
  // The last page of the matches: nothing more after it.
  await scrollList();
  await app.until('all matches', async () => (await read()) === hail.length);

  await click('.segmented button', 'Starred');
  const starredHail = hail.filter((record) => record.is_favorite);
  await app.until('the starred matches', async () => (await rows()) === starredHail.length);
  // The count is asked beside the rows and may come after them.
  await app.until('the starred count', async () => (await text('.library-count')) === `${starredHail.length} matches`);

  await call(main, 'test:answer_save_dialog', { path: path.join(downloads, 'starred-hail') });
  await click('.library-export-menu > button');
  assert.equal(await text('.library-export-heading'), 'Export starred matching dictations as');
  await click('.library-export-list button', 'JSON (.json)');
  const file = path.join(downloads, 'starred-hail.json');
  await app.until('the export file', () => existsSync(file));
  const exported = JSON.parse(readFileSync(file, 'utf8'));
  const newestFirst = [...starredHail].sort((a, b) => (a.created_at < b.created_at ? 1 : -1));
  assert.deepEqual(
    exported.map((record) => record.id),
    newestFirst.map((record) => record.id),
  );
  await app.until('the export note under the header', async () =>
    (await text('.library-export-note.done')) === `Exported ${starredHail.length} dictations to starred-hail.json`,
  );
  // It covers nothing of the list: the rows and their times stay in sight below it.
  const covered = await main.evaluate(() => {
    const note = document.querySelector('.library-export-note').getBoundingClientRect();
    return [...document.querySelectorAll('.library-row, .library-detail')].filter((element) => {
      const box = element.getBoundingClientRect();
      return box.top < note.bottom && box.bottom > note.top && box.left < note.right && box.right > note.left;
    }).length;
  });
  assert.equal(covered, 0, 'the note lies over the list');
  await screenshot('library-exported-dark');

  // Subtitles of the same view, the extension typed in upper case kept as it is.
  await call(main, 'test:answer_save_dialog', { path: path.join(downloads, 'SUBS.SRT') });
  await click('.library-export-menu > button');
  await click('.library-export-list button', 'Subtitles (.srt)');
  const subtitles = path.join(downloads, 'SUBS.SRT');
  await app.until('the subtitle file', () => existsSync(subtitles));
  const srt = readFileSync(subtitles, 'utf8');
  assert.match(srt, /^1\n00:00:00,000 --> 00:00:\d\d,\d{3}\n/);
  assert.equal(srt.split('\n\n').length, starredHail.length);

  // Outside the user's folders the core refuses, and the page shows its sentence.
  await call(main, 'test:answer_save_dialog', { path: path.join(home, 'elsewhere.txt') });
  await click('.library-export-menu > button');
  await click('.library-export-list button', 'Plain text (.txt)');
  await app.until('the refusal beside Export', async () =>
    (await text('.library-export-note.failed')) === 'Save the export in your Downloads, Desktop or Documents folder.',
  );
  // After the save dialog the keyboard is back on the Export button, once the export has ended.
  await app.until('the focus back on Export', () =>
    main.evaluate(() => document.activeElement?.closest('.library-export-menu') !== null),
  );
  assert.equal(existsSync(path.join(home, 'elsewhere.txt')), false);

  // Starring from the detail pane takes a record out of the starred view.
  await typeSearch('');
  await app.until('all starred', async () => (await text('.library-count')) === `${records.filter((r) => r.is_favorite).length} starred`);
  await screenshot('library-starred-dark');
  await click('.library-detail-actions .button', 'Starred');
  await app.until('the unstarred record', async () => (await text('.library-detail-actions .button.starred')) === null);

  await setTheme('light');
  await main.reload();
  await app.until('the Library again', async () => (await text('.library-count')) === `${COUNT} dictations, text only`);
  await main.evaluate(() => document.querySelectorAll('.library-row')[3].click());
  await screenshot('library-light');
  await setTheme('dark');
});

test('the Library lays out only the rows near view, and keeps the selection and the Tab order over the whole list', async () => {
  await main.reload();
  await go('library');
  const newest = [...records].sort((a, b) => (a.created_at < b.created_at ? 1 : -1)).map((record) => record.id);
  await app.until('the first page', async () => (await read()) === 50);
  await app.until('every row', async () => {
    await scrollList();
    return (await read()) === COUNT;
  });
  // The last page lengthens the list after the scroll that asked for it: the end is scrolled to again.
  await app.until('the last rows', async () => {
    await scrollList();
    return (await rowIds()).at(-1) === newest[COUNT - 1];
  });
  const bottom = await rowIds();
  assert.ok(bottom.length < 50, `${bottom.length} rows laid out`);
  assert.equal(bottom.at(-1), newest[COUNT - 1]);
  const selectedRow = () => main.evaluate(() => document.querySelector('.library-row.selected')?.dataset.id ?? null);
  const detail = () => main.evaluate(() => document.querySelector('.detail')?.dataset.id ?? null);

  // A row chosen at the end stays in the detail pane while the list goes back to the top, and is
  // marked again when scrolled back to.
  await main.evaluate((id) => document.querySelector(`.library-row[data-id="${id}"]`).click(), newest[COUNT - 3]);
  assert.equal(await detail(), newest[COUNT - 3]);
  await main.evaluate(() => document.querySelector('.library-list').scrollTo(0, 0));
  await app.until('the top rows', async () => (await rowIds())[0] === newest[0]);
  assert.equal(await detail(), newest[COUNT - 3]);
  assert.equal(await selectedRow(), null);
  await scrollList();
  await app.until('the chosen row marked', async () => (await selectedRow()) === newest[COUNT - 3]);

  // Tab walks the rows one by one past those first laid out, each scrolled into view; Enter opens one.
  await main.evaluate(() => document.querySelector('.library-list').scrollTo(0, 0));
  await app.until('the top rows again', async () => (await rowIds())[0] === newest[0]);
  await main.evaluate(() => document.querySelector('.library-row').focus());
  const focused = () =>
    main.evaluate(() => {
      const row = document.activeElement?.closest('.library-row');
      if (!row) return null;
      const box = row.getBoundingClientRect();
      const list = document.querySelector('.library-list').getBoundingClientRect();
      return { id: row.dataset.id, inView: box.top >= list.top - 1 && box.bottom <= list.bottom + 1 };
    });
  for (let step = 1; step <= 60; step += 1) {
    await main.keyboard.press('Tab');
    assert.deepEqual(await focused(), { id: newest[step], inView: true }, `after ${step} presses of Tab`);
  }
  await main.keyboard.press('Enter');
  await app.until('the row opened by Enter', async () => (await detail()) === newest[60]);
  assert.equal(await selectedRow(), newest[60]);
  for (let step = 59; step >= 50; step -= 1) {
    await main.keyboard.press('Shift+Tab');
    assert.deepEqual(await focused(), { id: newest[step], inView: true }, `Shift+Tab back to ${step}`);
  }
});

test('Stats renders every period from the saved transcriptions', async () => {
  await main.reload();
  await go('stats');
  const titles = { Today: 'Words by hour', '7d': 'Words per day', '30d': 'Words per day', All: 'Words per week' };
  for (const [period, title] of Object.entries(titles)) {
    await click('.stats .segmented button', period);
    await app.until(`the ${period} chart`, async () => (await text('.chart-card h3')) === title);
    const headline = await text('.stats-headline');
    assert.match(headline, /^You spoke [\d.,K]+ words (today|in the last 7 days|in the last 30 days|since .+)/);
    const points = await main.evaluate(() => document.querySelectorAll('.stats-chart .point').length);
    assert.ok(points > 0, `${period} draws points`);
    const sources = await main.evaluate(() => [...document.querySelectorAll('.stats-source-name')].map((name) => name.textContent));
    assert.ok(sources.length > 0 && sources.length <= 5);
    await screenshot(`stats-${period.toLowerCase()}-dark`);
  }
  // On a full-HD screen the chart's labels keep the size of the page's small text.
  const before = main.viewportSize();
  await main.setViewportSize({ width: 1920, height: 1080 });
  const tallest = () =>
    main.evaluate(() => Math.max(...[...document.querySelectorAll('.stats-chart .axis')].map((label) => label.getBoundingClientRect().height)));
  await app.until('labels drawn at their own size', async () => (await tallest()) <= 16);
  for (const theme of ['dark', 'light']) {
    await main.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), theme);
    await screenshot(`stats-1920-${theme}`);
  }
  await main.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
  if (before) await main.setViewportSize(before);
});

test('Templates lists the claim summary first and opens it', async () => {
  await go('templates');
  await app.until('the templates', async () => (await text('.templates-card .templates-name')) === 'Claim Summary');
  await screenshot('templates-dark');
  await click('.templates-open');
  await app.until('the sections', async () => (await text('.session .muted')) === '0/5 sections completed');
  await screenshot('templates-claim-summary-dark');
});

// A right-click anywhere in the window never opens the web view's own menu (Back, Reload, Save page,
// View page source): on a view there is none, in a text field the editing menu of a desktop field,
// each item enabled as the field allows it.
test("a right-click opens no browser menu: none on a view, the editing menu in a text field", async () => {
  await go('library');
  await app.until('the Library', () => main.evaluate(() => document.querySelector('.library-row') !== null));
  const centre = (selector) =>
    main.evaluate((selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    }, selector);
  // The menu the page asked for with a right-click at `at` (null: none shows), once Qt has the
  // page's request.
  const menuAt = async (at) => {
    const before = (await answerOf(main, 'test:context_menu', { window: 'main' })).asked;
    await main.mouse.click(at.x, at.y, { button: 'right' });
    return (await app.until('the page asking for a menu', async () => {
      const state = await answerOf(main, 'test:context_menu', { window: 'main' });
      return state.asked > before ? state : null;
    })).menu;
  };

  for (const where of ['.library-title h2', '.library-row', '.library-detail']) {
    assert.equal(await menuAt(await centre(where)), null, `a right-click on ${where}`);
  }

  const field = await centre('.library-search input');
  await main.mouse.click(field.x, field.y);
  await main.keyboard.type('roof');
  await main.keyboard.press('Shift+Home');
  const menu = await menuAt(field);
  assert.deepEqual(
    menu.map((item) => [item.text, item.enabled]),
    [
      ['Undo', true],
      ['Redo', false],
      ['Cut', true],
      ['Copy', true],
      ['Paste', true],
      ['Select All', true],
    ],
  );
  await typeSearch('');
});
