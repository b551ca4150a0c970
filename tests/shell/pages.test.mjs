// The pages in the real program: settings that survive a restart, the overlay pill driven the way
// the core drives it, Quick Recall over saved transcriptions, and the legal-citation setting the
// core keeps. With FERROWHISTLE_SCREENSHOTS naming a folder, each state is also saved there as a
// PNG, in both themes.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { answerOf, call, homeFolders, startApp, stopApp, untilSettled } from './app_harness.mjs';

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-pages-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
let app;

before(() => shots && mkdirSync(shots, { recursive: true }));
after(async () => {
  if (app) await stopApp(app);
  rmSync(home, { recursive: true, force: true });
});

async function screenshot(page, name) {
  if (!shots) return;
  await untilSettled(app, page);
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

const text = (page, selector) => page.evaluate((selector) => document.querySelector(selector)?.textContent, selector);

// Sets the stored theme, as the Settings sheet would, for the pages that read it.
function storeTheme(page, theme) {
  return page.evaluate(
    ([key, theme]) => {
      const document = JSON.parse(localStorage.getItem(key));
      document.state.settings.theme = theme;
      localStorage.setItem(key, JSON.stringify(document));
    },
    [STORE_KEY, theme],
  );
}

test('settings survive a restart, in one owner-only storage folder and nowhere else', async () => {
  // A silent sound card of the user's own, so that the onboarding's microphone step lists a device.
  writeFileSync(path.join(home, '.asoundrc'), 'pcm.!default { type null }\n');
  app = await startApp(home);
  const main = app.pages.main;
  await app.until('the onboarding', () => main.evaluate(() => Boolean(document.querySelector('.onboarding button'))));
  // Every step in turn, each once its forward button can be pressed (the microphone check may wait).
  const steps = [];
  for (let step = 1; step <= 5; step += 1) {
    await app.until(`onboarding step ${step}`, () =>
      main.evaluate(
        (step) => document.querySelector('.onboarding-count')?.textContent === `Step ${step} of 5` &&
          !document.querySelector('.onboarding-foot .button.primary').disabled &&
          !document.body.innerText.includes('Checking your microphone'),
        step,
      ),
      30_000,
    );
    steps.push(await text(main, '.onboarding-title'));
    await screenshot(main, `main-onboarding-${step}-dark`);
    await main.evaluate(() => document.querySelector('.onboarding-foot .button.primary').click());
  }
  assert.deepEqual(steps, ['Welcome to Ferrowhistle', 'Microphone access', 'Other apps', 'Quick setup', 'Your global hotkey']);
  await app.until('the main shell', () => main.evaluate(() => Boolean(document.querySelector('.shell-titlebar'))));
  await main.evaluate(() => document.querySelector('[role="switch"]').click());
  // No model and no way to download one: Home says what to put where.
  await app.until('the engine result', () => main.evaluate(() => Boolean(document.querySelector('.shell-offline-setup'))));
  assert.equal(await text(main, '.shell-offline-setup h1'), 'The speech model could not be downloaded');
  await screenshot(main, 'main-shell-dark');
  await storeTheme(main, 'light');
  await main.reload();
  await app.until('the main shell again', () => main.evaluate(() => Boolean(document.querySelector('.shell-offline-setup'))));
  assert.equal(await main.evaluate(() => document.documentElement.dataset.theme), 'light');
  await screenshot(main, 'main-shell-light');
  // Written just before quitting: the webview has not committed it yet when the exit begins.
  await storeTheme(main, 'system');
  assert.equal((await stopApp(app)).code, 0);

  app = await startApp(home);
  const again = app.pages.main;
  await app.until('the main shell after the restart', () =>
    again.evaluate(() => Boolean(document.querySelector('.shell-titlebar'))),
  );
  assert.equal(await again.evaluate(() => document.querySelector('[role="switch"]').getAttribute('aria-checked')), 'false');
  const stored = JSON.parse(await again.evaluate((key) => localStorage.getItem(key), STORE_KEY));
  assert.equal(stored.version, 0);
  assert.deepEqual(Object.keys(stored.state).sort(), [
    'appModes',
    'hasCompletedOnboarding',
    'hasCompletedTour',
    'settings',
    'transcriptionHistory',
  ]);
  assert.equal(stored.state.hasCompletedOnboarding, true);
  assert.equal(stored.state.settings.theme, 'system');

  const { data } = homeFolders(home);
  assert.deepEqual(readdirSync(data).sort(), ['Ferrowhistle-Shared', 'com.ferrowhistle.insurance']);
  const storage = path.join(data, 'com.ferrowhistle.insurance', 'QtWebEngine', 'webview');
  assert.ok(existsSync(path.join(storage, 'Local Storage')));
  assert.equal(statSync(storage).mode & 0o777, 0o700);
});

// The overlay's state classes and texts, read from its page.
const pill = (overlay) =>
  overlay.evaluate(() => ({
    classes: [...document.getElementById('pill').classList].filter((name) => name !== 'pill').sort(),
    title: document.querySelector('.message-title').textContent,
    detail: document.querySelector('.message-detail').textContent,
    bars: [...document.querySelectorAll('.bar')].map((bar) => bar.style.height),
  }));

// The pill's animations that never end. Each would have the web engine draw the window sixty
// times a second for as long as the state lasts; the pill moves in steps of its own instead.
const endlessAnimations = (overlay) =>
  overlay.evaluate(() =>
    document
      .getAnimations()
      .filter((animation) => animation.effect?.getComputedTiming().endTime === Infinity)
      .map((animation) => animation.animationName ?? animation.transitionProperty),
  );

async function driveOverlay(theme) {
  const overlay = app.pages.overlay;
  const run = (script) => call(app.pages.main, 'test:eval_script', { window: 'overlay', script });
  await storeTheme(app.pages.main, theme);
  await call(app.pages.main, 'test:show_window', { window: 'overlay' });
  await run('setRecording("Outlook")');
  await app.until('recording', async () => (await pill(overlay)).classes.includes('recording'));
  assert.equal(await overlay.evaluate(() => document.documentElement.dataset.theme), theme);
  for (const level of [0.002, 0.02, 0.08, 0.01, 0.05, 0.11, 0.03, 0.004]) {
    await call(app.pages.main, 'test:emit_event', { event: 'audio-level', payload: level });
  }
  await app.until('moving level bars', async () => new Set((await pill(overlay)).bars).size > 4);
  assert.deepEqual(await endlessAnimations(overlay), []);
  await screenshot(overlay, `overlay-recording-${theme}`);

  await run('setProcessing()');
  await app.until('processing', async () => (await pill(overlay)).classes.includes('processing'));
  assert.match((await pill(overlay)).title, /^Transcribing( \d+%|\.\.\.)$/);
  assert.deepEqual(await endlessAnimations(overlay), []);
  await screenshot(overlay, `overlay-processing-${theme}`);

  await run('setResult({"ok":true,"words":12,"app":"Outlook","reason":null,"copied":false,"note":null})');
  await app.until('the result', async () => (await pill(overlay)).classes.includes('ok'));
  assert.deepEqual(await pill(overlay).then(({ title, detail }) => ({ title, detail })), {
    title: 'Pasted into Outlook',
    detail: '12 words',
  });
  await screenshot(overlay, `overlay-pasted-${theme}`);

  await run('setResult({"ok":false,"words":3,"app":null,"reason":"accessibility","copied":false,"note":null})');
  await app.until('the failure', async () => (await pill(overlay)).classes.includes('fail'));
  assert.equal((await pill(overlay)).title, 'Paste failed. Your text is in Ferrowhistle.');
  await screenshot(overlay, `overlay-failed-${theme}`);

  await run('setHidden()');
  await app.until('hidden', async () => (await pill(overlay)).classes.includes('hidden'));
}

test('the overlay shows recording with moving level bars, processing and the result', async () => {
  await driveOverlay('dark');
  await driveOverlay('light');
  await storeTheme(app.pages.main, 'dark');
});

test('the pill says whole, beside a long program name, that the take waits for the speech engine', async () => {
  const overlay = app.pages.overlay;
  const run = (script) => call(app.pages.main, 'test:eval_script', { window: 'overlay', script });
  await call(app.pages.main, 'test:show_window', { window: 'overlay' });
  await run('setRecording("LibreOffice Writer Document Editor")');
  await run('setEngineWaiting(true)');
  await run('setProcessing()');
  await app.until('the wait', async () => (await pill(overlay)).classes.includes('processing'));
  const shown = await overlay.evaluate(() => {
    const title = document.querySelector('.message-title');
    return { text: title.textContent, whole: title.scrollWidth <= title.clientWidth && title.clientWidth > 0 };
  });
  assert.deepEqual(shown, { text: 'Loading local speech engine...', whole: true });
  await run('setHidden()');
  await app.until('hidden', async () => (await pill(overlay)).classes.includes('hidden'));
});

const rows = (recall) =>
  recall.evaluate(() => [...document.querySelectorAll('.recall-row .recall-preview')].map((row) => row.textContent));

test('Quick Recall lists saved transcriptions, filters, and Enter calls the paste command', async () => {
  const recall = app.pages.recall;
  const now = Date.now();
  const texts = [
    ['Claim 4471 was approved for payment after the adjuster review.', 'Outlook'],
    ['Please call the policyholder back about the water damage estimate.', ''],
    ['The claimant sent photos of the roof.', 'Slack'],
  ];
  for (const [index, [words, app_name]] of texts.entries()) {
    const time = new Date(now - (index + 1) * 3_600_000).toISOString().replace('Z', '+00:00');
    const saved = await call(recall, 'save_transcription', {
      record: {
        id: `00000000-0000-4000-8000-00000000000${index}`,
        text: words,
        source: 'system_hotkey',
        duration_ms: 4000,
        audio_length_secs: 4,
        created_at: time,
        updated_at: time,
        is_favorite: false,
        tags: [],
        target_app: app_name,
      },
    });
    assert.equal(saved.ok, true, saved.error);
  }

  // The page loaded at the start, when nothing was saved: from the first showing on (once the page
  // has drawn what the showing changed) it never says there is nothing.
  await recall.evaluate(() => {
    window.__recallSaid = [];
    const note = () => {
      const said = document.querySelector('.recall-empty')?.textContent;
      if (said && window.__recallSaid.at(-1) !== said) window.__recallSaid.push(said);
    };
    window.__FERROWHISTLE__.listen('recall-shown', () => {
      queueMicrotask(note);
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  });
  for (const theme of ['dark', 'light']) {
    await storeTheme(app.pages.main, theme);
    await call(app.pages.main, 'test:show_window', { window: 'recall' });
    await call(app.pages.main, 'test:emit_event', { event: 'recall-shown', window: 'recall', payload: null });
    await app.until('the saved transcriptions', async () => (await rows(recall)).length === 3);
    assert.ok(!(await recall.evaluate(() => window.__recallSaid)).includes('No transcriptions yet'));
    await app.until('the theme', async () => (await recall.evaluate(() => document.documentElement.dataset.theme)) === theme);
    // Longer than 60 code units: cut, trimmed, with an ellipsis.
    assert.equal((await rows(recall))[0], 'Claim 4471 was approved for payment after the adjuster revie...');
    // Its window lies over other programs: the panel paints every pixel of its own, never a
    // translucent colour that a compositor (sway) shows the programs behind through.
    const panel = await recall.evaluate(() => {
      const style = getComputedStyle(document.querySelector('.recall-panel'));
      return { image: style.backgroundImage, colour: style.backgroundColor, backdrop: style.backdropFilter };
    });
    assert.match(panel.image, /^linear-gradient\(/);
    assert.doesNotMatch(panel.image, /rgba\(/, `a translucent panel: ${panel.image}`);
    assert.equal(panel.backdrop, 'none');
    await screenshot(recall, `recall-list-${theme}`);

    await recall.evaluate(() => {
      const input = document.querySelector('.recall-filter input');
      input.value = '  ROOF ';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await app.until('the filtered list', async () => (await rows(recall)).length === 1);
    assert.deepEqual(await rows(recall), ['The claimant sent photos of the roof.']);

    await recall.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    // Without an X display the paste refuses; its answer, shown unchanged, proves the call.
    await app.until('the paste answer', () => text(recall, '.recall-error'));
    assert.equal(
      await text(recall, '.recall-error'),
      'Typing into other apps needs an X11 session that lets programs press keys, which this session does not have.',
    );
    await screenshot(recall, `recall-paste-failed-${theme}`);

    assert.equal((await call(recall, 'test:window_visible', { window: 'recall' })).value, true);
    await recall.evaluate(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    await app.until('the window hidden by Escape', async () => {
      const visible = await call(app.pages.main, 'test:window_visible', { window: 'recall' });
      return visible.value === false;
    });
  }
  await storeTheme(app.pages.main, 'dark');
});

// Legal-citation formatting is kept by the core: a copy the page stored that is older than the
// library's (another window's, or a storage left from before) neither shows nor goes back to the
// core after a reload, and a change made elsewhere reaches the page's copy.
test("the page's older legal-citation copy never replaces the core's", async () => {
  const main = app.pages.main;
  const pageCopy = () =>
    main.evaluate((key) => JSON.parse(localStorage.getItem(key)).state.settings.formatLegalCitations, STORE_KEY);
  assert.equal(await answerOf(main, 'set_legal_citations_enabled', { enabled: false }), null);
  await main.evaluate((key) => {
    const document = JSON.parse(localStorage.getItem(key));
    document.state.settings.formatLegalCitations = true;
    localStorage.setItem(key, JSON.stringify(document));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main shell', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the page showing the core setting', async () => (await pageCopy()) === false);
  assert.equal(await answerOf(main, 'get_legal_citations_enabled'), false);

  assert.equal(await answerOf(main, 'set_legal_citations_enabled', { enabled: true }), null);
  await app.until('the page told of the change', async () => (await pageCopy()) === true);
});
