// Every view and sheet of the main page in the real program, in both themes at the smallest window
// and at full HD, over a library of long dictations: nothing runs past the window or its box or
// scrolls sideways, every control has a name (axe-core's rules, run in the page) and shows a mark
// when the keyboard stands on it. And the sheets hold the keyboard as dialogs do. With
// FERROWHISTLE_SCREENSHOTS naming a folder each view and sheet is also saved there as a PNG.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, call, clickOn, homeFolders, startApp, stopApp, untilSettled } from './app_harness.mjs';

const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-every-view-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
const axeSource = readFileSync(createRequire(path.join(process.env.FERROWHISTLE_UI_DIR, 'package.json')).resolve('axe-core/axe.min.js'), 'utf8');
const SIZES = [
  { width: 900, height: 600 },
  { width: 1920, height: 1080 },
];
const THEMES = ['light', 'dark'];
// axe-core's rules for a control, image or dialog without a name.
const NAME_RULES = [
  'button-name',
  'input-button-name',
  'label',
  'select-name',
  'link-name',
  'aria-input-field-name',
  'aria-toggle-field-name',
  'aria-command-name',
  'aria-dialog-name',
  'aria-progressbar-name',
  'aria-meter-name',
  'aria-tooltip-name',
  'image-alt',
  'svg-img-alt',
  'role-img-alt',
  'summary-name',
];
let app;
let main;

// Long texts as a user dictates them: a long report, one unbroken reference, a long file name.
const LONG_REPORT = Array.from({ length: 60 }, (_, i) => `The adjuster noted hail damage on slope ${i} of the north roof`).join('; ');
const LONG_WORD = `Reference:${'HX7-'.repeat(120)}end`;
function record(index, text, extra = {}) {
  const time = new Date(Date.now() - index * 60_000).toISOString().replace('Z', '+00:00');
  return {
    id: `00000000-0000-4000-8000-${String(index).padStart(12, '0')}`,
    text,
    source: 'system_hotkey',
    duration_ms: 1500,
    audio_length_secs: 12,
    created_at: time,
    updated_at: time,
    is_favorite: index % 2 === 0,
    tags: [],
    target_app: 'Outlook',
    ...extra,
  };
}
const RECORDS = [
  record(1, LONG_REPORT, { target_app: `Claims Workbench ${'Enterprise '.repeat(6)}Edition` }),
  record(2, LONG_WORD),
  record(3, LONG_REPORT, { source: `file:${'site-visit-recording-'.repeat(4)}.m4a` }),
  ...Array.from({ length: 40 }, (_, i) => record(10 + i, `Short note ${i} about the garage door.`)),
];

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  // Home shows once the speech engine has its model.
  const models = path.join(homeFolders(home).data, 'com.ferrowhistle.insurance', 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  app = await startApp(home);
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the database', async () => (await call(main, 'get_today_stats')).ok);
  for (const item of RECORDS) await answerOf(main, 'save_transcription', { record: item });
  await main.reload();
  await app.until('the main page again', () => main.evaluate(() => Boolean(document.querySelector('.shell-titlebar'))));
  await asActiveWindow(main);
});

// The page's window counts as focused, as the desktop's active window does, so that focus marks show.
async function asActiveWindow(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
}

after(async () => {
  if (app) await stopApp(app);
  rmSync(home, { recursive: true, force: true });
});

const click = (selector, label) => clickOn(app, main, selector, label);
const go = (route) => main.evaluate((route) => (location.hash = `#/${route}`), route);
const shown = (selector) => app.until(selector, () => main.evaluate((selector) => Boolean(document.querySelector(selector)), selector));

// What runs past the window, or past the box that clips it, and what scrolls sideways.
function overflows(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const describe = (element) => {
      const name = element.getAttribute('aria-label') ?? element.textContent.trim().slice(0, 40);
      const classes = typeof element.className === 'string' && element.className.trim() ? `.${element.className.trim().split(/\s+/).join('.')}` : '';
      const parent = element.parentElement;
      const where = parent && typeof parent.className === 'string' && parent.className.trim() ? ` in .${parent.className.trim().split(/\s+/).join('.')}` : '';
      return `${element.tagName.toLowerCase()}${classes} "${name}"${where}`;
    };
    // The right edge of the nearest box that clips the element.
    const clipOf = (element) => {
      for (let at = element.parentElement; at; at = at.parentElement) {
        if (getComputedStyle(at).overflowX !== 'visible') return at.getBoundingClientRect().right;
      }
      return Infinity;
    };
    const problems = [];
    const page = document.scrollingElement;
    if (page.scrollWidth > page.clientWidth + 1) problems.push(`the page is ${page.scrollWidth} wide in ${page.clientWidth}`);
    for (const element of document.body.querySelectorAll('*')) {
      const style = getComputedStyle(element);
      // A mask's shapes are not drawn where they stand.
      if (style.visibility === 'hidden' || element.getClientRects().length === 0 || element.closest('defs')) continue;
      if (/auto|scroll/.test(style.overflowX) && element.scrollWidth > element.clientWidth + 1) {
        problems.push(`${describe(element)} scrolls sideways: ${element.scrollWidth} in ${element.clientWidth}`);
      }
      // A moving part (a progress bar's slider) passes its clipping box on purpose.
      if (element.getAnimations().length > 0) continue;
      const right = element.getBoundingClientRect().right;
      const edge = Math.min(width, clipOf(element));
      if (right > edge + 1) problems.push(`${describe(element)} ends at x = ${Math.round(right)}, past ${Math.round(edge)}`);
    }
    return problems;
  });
}

// axe-core's name rules over the page: each control, image or dialog without a name.
async function unnamed(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(axeSource);
  return page.evaluate(async (rules) => {
    const result = await window.axe.run(document, { runOnly: { type: 'rule', values: rules }, resultTypes: ['violations'] });
    return result.violations.flatMap((violation) => violation.nodes.map((node) => `${violation.id}: ${node.html.slice(0, 120)}`));
  }, NAME_RULES);
}

// The controls Tab reaches (in the dialog on top, when one is), each without a visible change
// when the keyboard stands on it: its outline, shadow, border, colours or underline, or those of the
// two boxes around it.
async function unmarked(page) {
  await page.keyboard.press('Tab');
  return page.evaluate(() => {
    const dialogs = document.querySelectorAll('[role="dialog"][aria-modal="true"]');
    const scope = dialogs[dialogs.length - 1] ?? document;
    const selector = 'a[href], button:not(:disabled), input:not(:disabled):not([type="hidden"]), select:not(:disabled), textarea:not(:disabled), [tabindex]';
    const stops = [...scope.querySelectorAll(selector)].filter((element) => element.tabIndex >= 0 && element.getClientRects().length > 0).slice(0, 60);
    const look = (element) => {
      const parts = [];
      for (let at = element, depth = 0; at && depth < 3; at = at.parentElement, depth += 1) {
        const style = getComputedStyle(at);
        parts.push(style.outlineStyle, style.outlineWidth, style.outlineColor, style.boxShadow, style.borderColor, style.backgroundColor, style.color, style.textDecorationLine);
      }
      return parts.join('|');
    };
    const focused = [];
    const resting = [];
    stops.forEach((element, index) => {
      element.focus({ preventScroll: true });
      focused[index] = look(element);
      if (index > 0) resting[index - 1] = look(stops[index - 1]);
    });
    if (stops.length > 1) {
      stops[0].focus({ preventScroll: true });
      resting[stops.length - 1] = look(stops[stops.length - 1]);
    }
    return stops
      .filter((element, index) => stops.length > 1 && focused[index] === resting[index])
      .map((element) => `${element.tagName.toLowerCase()} "${element.getAttribute('aria-label') ?? element.textContent.trim().slice(0, 40)}"`);
  });
}

// The page's faults in its present state, added to `faults` under `where`.
async function faultsOf(page, where, faults) {
  await untilSettled(app, page);
  for (const [what, found] of [
    ['runs past its box', await overflows(page)],
    ['without a name', await unnamed(page)],
    ['without a focus mark', await unmarked(page)],
  ]) {
    faults.push(...found.map((fault) => `${where}, ${what}: ${fault}`));
  }
}

const setTheme = (page, theme) => page.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), theme);

// The screen shown, at each size in each theme: what runs past its box, and each control without a
// name or a mark, added to `faults`.
async function check(name, faults) {
  const before = main.viewportSize();
  try {
    for (const size of SIZES) {
      await main.setViewportSize(size);
      for (const theme of THEMES) {
        await setTheme(main, theme);
        await faultsOf(main, `${name} at ${size.width}x${size.height}, ${theme}`, faults);
        if (shots) await main.screenshot({ path: path.join(shots, `${name}-${size.width}-${theme}.png`) });
      }
    }
  } finally {
    if (before) await main.setViewportSize(before);
    await setTheme(main, 'dark');
  }
}

// Closes every sheet and goes Home.
async function reset() {
  await go('home');
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(document.querySelector('.shell-titlebar'))));
}

const VIEWS = [
  { name: 'home', open: () => shown('.home-recent-item') },
  { name: 'library', open: () => go('library').then(() => shown('.library-row')) },
  { name: 'stats', open: () => go('stats').then(() => shown('.stats-chart')) },
  { name: 'templates', open: () => go('templates').then(() => shown('.templates-open')) },
  {
    name: 'template-session',
    open: async () => {
      await go('templates');
      await click('.templates-open');
      await shown('.session');
    },
  },
];
const SETTINGS_TABS = ['General', 'Transcription', 'Text Shortcuts', 'Voice Commands', 'Per-App', 'Backup', 'Audit Log', 'About'];
const SHEETS = [
  ...SETTINGS_TABS.map((tab) => ({
    name: `settings-${tab.toLowerCase().replace(/\W+/g, '-')}`,
    open: async () => {
      await click('[aria-label="Settings"]');
      await click('.settings-tab', tab);
      // The tab's own pane, not the one the sheet opened on.
      await app.until(`the ${tab} tab`, () => main.evaluate((tab) => document.querySelector('.settings-tab.on')?.textContent.trim() === tab, tab));
    },
  })),
  {
    name: 'dictionary',
    open: async () => {
      await click('[aria-label="Settings"]');
      await click('button', 'Manage Dictionary');
      await shown('[role="dialog"][aria-label="Personal Dictionary"]');
    },
  },
  {
    name: 'text-shortcuts',
    open: async () => {
      await click('[aria-label="Settings"]');
      await click('button', 'Manage Shortcuts');
      await shown('[role="dialog"][aria-label="Text Shortcuts"]');
    },
  },
  ...['packs', 'documents'].map((tab) => ({
    name: `imports-${tab}`,
    open: async () => {
      await main.evaluate((tab) => window.dispatchEvent(new CustomEvent('fw-open-imports', { detail: { tab } })), tab);
      await shown('[role="dialog"][aria-label="Packs and documents"]');
    },
  })),
  {
    name: 'help',
    open: async () => {
      await click('[aria-label="Help"]');
      await shown('.help-card');
    },
  },
  {
    name: 'help-guide',
    open: async () => {
      await click('[aria-label="Help"]');
      await click('.help-card');
      await shown('.help-guide, .help-article, article');
    },
  },
  {
    name: 'release-notes',
    open: async () => {
      await click('.shell-footer-link[title="Release notes"]');
      await shown('[role="dialog"][aria-label="Release notes"]');
    },
  },
  {
    name: 'tour',
    open: async () => {
      // The page listens for the tour once its first frame is drawn: a request sent sooner is
      // sent again until the card shows.
      await app.until('the tour card', () =>
        main.evaluate(() => {
          if (document.querySelector('.tour-card')) return true;
          window.dispatchEvent(new CustomEvent('fw-start-tour'));
          return false;
        }),
      );
      await shown('.tour-card');
    },
  },
];

test('every view and sheet fits its window at every size, in both themes, with named and marked controls', async () => {
  const faults = [];
  for (const screen of [...VIEWS, ...SHEETS]) {
    await reset();
    await screen.open();
    await check(screen.name, faults);
  }
  // Quick Recall, at its own window's size, over the same dictations.
  const recall = app.pages.recall;
  await recall.reload();
  await asActiveWindow(recall);
  await app.until('the recall rows', () => recall.evaluate(() => document.querySelectorAll('.recall-row').length > 0));
  for (const theme of THEMES) {
    await setTheme(recall, theme);
    await faultsOf(recall, `Quick Recall, ${theme}`, faults);
  }
  assert.deepEqual(faults, []);
});

test("Home cuts a long dictation's text with an ellipsis and gives the whole text on hover", async () => {
  await reset();
  await shown('.home-recent-item');
  const rows = await main.evaluate(() =>
    [...document.querySelectorAll('.home-recent-text')].map((text) => ({
      cut: text.scrollWidth > text.clientWidth && getComputedStyle(text).textOverflow === 'ellipsis',
      title: text.closest('[title]')?.getAttribute('title') ?? null,
    })),
  );
  assert.equal(rows.length, 3);
  for (const row of rows) assert.equal(row.cut, true);
  assert.deepEqual(
    rows.map((row) => row.title),
    [LONG_REPORT, LONG_WORD, LONG_REPORT],
  );
});

test("the Library's rows keep their height at 800 and 900 wide: a long app name takes one line, cut with an ellipsis", async () => {
  await reset();
  const before = main.viewportSize();
  try {
    for (const width of [800, 900]) {
      await main.setViewportSize({ width, height: 600 });
      await go('library');
      await shown(`.library-row[data-id="${RECORDS[0].id}"]`);
      await click(`.library-row[data-id="${RECORDS[0].id}"]`);
      await shown(`.library-row.selected[data-id="${RECORDS[0].id}"]`);
      const rows = await main.evaluate(() =>
        [...document.querySelectorAll('.library-row')].map((row) => {
          const box = row.getBoundingClientRect();
          const meta = row.querySelector('.library-row-meta').getBoundingClientRect();
          const source = row.querySelector('.library-row-source');
          const name = source?.getBoundingClientRect();
          return {
            id: row.dataset.id,
            inside: meta.top >= box.top && meta.bottom <= box.bottom,
            oneLine: !name || (name.top >= meta.top - 1 && name.bottom <= meta.bottom + 1),
            cut: !source || source.scrollWidth <= source.clientWidth || getComputedStyle(source).textOverflow === 'ellipsis',
            title: source?.getAttribute('title') ?? null,
          };
        }),
      );
      for (const row of rows) {
        assert.equal(row.inside, true, `${width} wide: the meta line of ${row.id} leaves its row`);
        assert.equal(row.oneLine, true, `${width} wide: the app name of ${row.id} takes more than its line`);
        assert.equal(row.cut, true, `${width} wide: the app name of ${row.id} runs on without an ellipsis`);
      }
      assert.equal(rows.find((row) => row.id === RECORDS[0].id).title, RECORDS[0].target_app);
    }
  } finally {
    if (before) await main.setViewportSize(before);
  }
});

// The controls of the dialog on top in Tab's order, and where the focus is.
const focusState = () =>
  main.evaluate(() => {
    const dialog = document.querySelector('[role="dialog"][aria-modal="true"]');
    const active = document.activeElement;
    return {
      open: Boolean(dialog),
      inside: Boolean(dialog?.contains(active)),
      label: active?.getAttribute('aria-label') ?? active?.textContent.trim().slice(0, 30) ?? null,
    };
  });

test('Settings takes the focus when it opens, Tab and Shift+Tab stay inside, and Escape gives it back to its button', async () => {
  await reset();
  await main.focus('[aria-label="Settings"]');
  await main.keyboard.press('Enter');
  await app.until('the sheet', async () => (await focusState()).open);
  // The sheet takes the focus once its first frame is drawn, which a busy machine delays.
  await app.until('the focus moves into the sheet', async () => (await focusState()).inside);
  const stops = await main.evaluate(
    () =>
      [...document.querySelector('[role="dialog"]').querySelectorAll('button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea, a[href], [tabindex="0"]')].filter(
        (element) => element.getClientRects().length > 0,
      ).length,
  );
  assert.ok(stops > 5, `${stops} controls`);
  for (const key of ['Tab', 'Shift+Tab']) {
    const seen = new Set();
    for (let press = 0; press <= stops + 2; press += 1) {
      await main.keyboard.press(key);
      const state = await focusState();
      assert.equal(state.inside, true, `${key} pressed ${press + 1} times leaves the sheet for "${state.label}"`);
      seen.add(state.label);
    }
    assert.ok(seen.size > 5, `${key} walks the sheet's controls: ${[...seen]}`);
  }
  await main.keyboard.press('Escape');
  await app.until('the sheet closed', async () => !(await focusState()).open);
  assert.equal((await focusState()).label, 'Settings');
});

test('a sheet over a sheet holds the keyboard until it closes, then the one below has it again', async () => {
  await reset();
  await main.focus('[aria-label="Settings"]');
  await main.keyboard.press('Enter');
  // From the keyboard, as a click would also give the button the focus.
  await main.evaluate(() => [...document.querySelectorAll('button')].find((button) => button.textContent.trim() === 'Manage Dictionary').focus());
  await main.keyboard.press('Enter');
  await shown('[role="dialog"][aria-label="Personal Dictionary"]');
  const inTop = () =>
    main.evaluate(() => Boolean(document.querySelector('[role="dialog"][aria-label="Personal Dictionary"]')?.contains(document.activeElement)));
  await app.until('the focus in the dictionary', inTop);
  for (let press = 0; press < 30; press += 1) {
    await main.keyboard.press('Tab');
    assert.equal(await inTop(), true, `Tab pressed ${press + 1} times`);
  }
  await main.keyboard.press('Escape');
  await app.until('the dictionary closed', async () => !(await inTop()) && (await focusState()).open);
  const state = await focusState();
  assert.deepEqual([state.inside, state.label], [true, 'Manage Dictionary']);
});

test("the Dictionary sheet's thousands of terms are one Tab stop: Import, Export and Done come in a few presses", async () => {
  await reset();
  await click('[aria-label="Settings"]');
  await click('button', 'Manage Dictionary');
  await shown('[role="dialog"][aria-label="Personal Dictionary"] .master-row');
  const terms = await main.evaluate(() => Number(document.querySelector('.master-foot').textContent.replace(/\D/g, '')));
  assert.ok(terms > 1000, `${terms} terms`);
  await main.focus('[role="dialog"][aria-label="Personal Dictionary"] .master-tools input');
  const reached = [];
  for (let press = 1; press <= 15 && !reached.includes('Done'); press += 1) {
    await main.keyboard.press('Tab');
    reached.push(await main.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent.trim()));
  }
  assert.ok(reached.includes('Done'), `Tab reached ${reached.join(', ')}`);
  for (const button of ['Import a word list', 'Export']) assert.ok(reached.includes(button), `Tab reached ${reached.join(', ')}`);
  // Inside the list the arrow keys move from term to term.
  await main.focus('.master-row[tabindex="0"]');
  const first = await main.evaluate(() => document.activeElement.textContent);
  await main.keyboard.press('ArrowDown');
  assert.notEqual(await main.evaluate(() => document.activeElement.textContent), first);
  assert.equal(await main.evaluate(() => document.activeElement.classList.contains('master-row')), true);
});

test("Help starts at this computer's platform and shows other platforms' guides only when asked", async () => {
  await reset();
  await click('[aria-label="Help"]');
  await shown('.help-card');
  const platform = () => main.evaluate(() => document.querySelector('select[aria-label="Platform"]').value);
  assert.equal(await platform(), 'linux');
  const options = await main.evaluate(() => [...document.querySelectorAll('select[aria-label="Platform"] option')].map((option) => option.textContent));
  assert.deepEqual(options, ['All platforms', 'Linux (this computer)', 'Mac', 'Windows']);

  // With Linux chosen, every guide from the first to the last speaks of this computer only, and the
  // footer says what this build offers: it has no videos.
  assert.equal(await main.evaluate(() => document.querySelector('.help-footer-note').textContent), 'Every guide is part of the app and works without the internet.');
  await click('.help-card');
  const guides = [];
  for (;;) {
    const guide = await app.until('a guide', () => main.evaluate(() => document.querySelector('.help-guide')?.textContent));
    guides.push(guide);
    const next = await main.evaluate(() => [...document.querySelectorAll('.help-steps button')].some((button) => button.textContent.trim() === 'Next'));
    if (!next) break;
    const title = await main.evaluate(() => document.querySelector('.help-guide h1').textContent);
    await click('.help-steps button', 'Next');
    await app.until('the next guide', () => main.evaluate((title) => document.querySelector('.help-guide h1')?.textContent !== title, title));
  }
  assert.ok(guides.length > 60, `${guides.length} guides`);
  const otherPlatforms = /⌘|⌥|⌃|⇧|\bMac\b|macOS|\bWindows\b|Finder|Keychain|iCloud|System Settings|menu bar/;
  assert.deepEqual(guides.filter((text) => otherPlatforms.test(text)).map((text) => text.slice(0, 80)), []);
});

// The tour as the page shows it: its step, its target (empty when centred) and whether that target is
// on screen, and whether the card lies over Home's result card.
const tourState = () =>
  main.evaluate(() => {
    const tour = document.querySelector('.tour');
    if (!tour) return null;
    const target = tour.dataset.target;
    const element = target ? document.querySelector(`[data-tour="${target}"]`) : null;
    const card = document.querySelector('.tour-card').getBoundingClientRect();
    const result = document.querySelector('.home-result-card')?.getBoundingClientRect();
    return {
      step: document.querySelector('.tour-card-head span').textContent,
      title: document.querySelector('.tour-title').textContent,
      text: document.querySelector('.tour-text').textContent,
      target,
      targetShown: Boolean(element && element.getClientRects().length > 0),
      overResult: Boolean(result && card.bottom > result.top && card.top < result.bottom),
    };
  });
const startTour = () => main.evaluate(() => window.dispatchEvent(new CustomEvent('fw-start-tour')));

// Every step of a tour just started, walked with the keyboard; the tour then ends.
async function walkTour() {
  const steps = [];
  for (;;) {
    const state = await app.until('a tour step', tourState);
    steps.push(state);
    const [at, of] = state.step.match(/\d+/g).map(Number);
    if (at === of) break;
    await main.keyboard.press('ArrowRight');
    await app.until(`step ${at + 1}`, async () => (await tourState())?.step.startsWith(`Step ${at + 1} `));
  }
  await main.keyboard.press('Escape');
  await app.until('the tour ended', async () => (await tourState()) === null);
  for (const step of steps) {
    if (step.target) assert.ok(step.targetShown, `"${step.title}" points at ${step.target}, which is not shown`);
    else assert.doesNotMatch(step.text, /\bhere\b/, `"${step.title}" says "here" without a target`);
  }
  return steps;
}

// A take from the desktop's shortcut, as the core tells the page about it.
async function shortcutTakeWithText(text) {
  const emit = (event, payload = null) => answerOf(main, 'test:emit_event', { event, payload });
  await emit('global-recording-started');
  await app.until('the take recording', async () => (await tourState()) === null);
  await emit('global-toggle-recording');
  await emit('shortcut-take-finished', {
    id: RECORDS[3].id,
    text,
    words: text.split(' ').length,
    targetApp: null,
    pasted: false,
    copied: false,
    note: null,
    error: null,
    addedTerms: [],
  });
  await shown('.home[data-orb-state="result"]');
}

test('the tour steps aside for a take, stays away while Home shows the result, and points only at what is there', async () => {
  await reset();
  await shown('.home-recent-item');
  await startTour();
  await main.keyboard.press('ArrowRight');
  await app.until('step 2', async () => (await tourState())?.step === 'Step 2 of 8');

  // It steps aside during the take and does not come back over the result.
  await shortcutTakeWithText('The adjuster approved the claim for the roof.');
  await untilSettled(app, main);
  assert.equal(await tourState(), null);
  // Home as the tour left it: it comes back at the step it was on.
  await click('.shell-brand');
  await shown('.home[data-orb-state="idle"]');
  assert.equal((await app.until('the tour back', tourState)).step, 'Step 2 of 8');
  await main.keyboard.press('Escape');
  await app.until('the tour ended', async () => (await tourState()) === null);

  // Asked for over a result: the import step, whose button Home does not show then, says where it is.
  await shortcutTakeWithText('Second note on the garage door.');
  await startTour();
  const overResult = await walkTour();
  assert.equal(overResult.length, 8);
  const importStep = overResult.find((step) => step.title === 'Import audio file');
  assert.deepEqual([importStep.target, /Import audio file under the orb/.test(importStep.text)], ['', true]);

  // On Home at rest every step has its control, and no card covers a result.
  await click('.shell-brand');
  await shown('.home[data-orb-state="idle"]');
  await startTour();
  const atRest = await walkTour();
  assert.deepEqual(
    atRest.map((step) => step.target),
    ['record-button', 'auto-paste', 'stats', 'history', 'settings', 'file-import', '', ''],
  );
  assert.ok(atRest.every((step) => !step.overResult));
});

// The speech model is loaded but no microphone is connected: a press cannot record, and neither the
// orb's face nor the tray's state line says otherwise.
test("with the model loaded and no microphone, the orb's face and the tray say a press cannot record", async () => {
  await reset();
  await app.until('Home without a microphone', () =>
    main.evaluate(() => document.querySelector('.home-orb')?.getAttribute('title') === 'Dictation is off: no microphone is connected'),
  );
  assert.equal(await main.evaluate(() => document.querySelector('.home-orb').textContent), 'OFF');
  const status = await app.until('the tray built after the engine start', async () =>
    (await answerOf(main, 'test:tray_menu')).find((item) => item.id === 'status' && item.text !== 'Ready'),
  );
  assert.equal(status.text, 'No microphone connected');
});
