// Home in the real program on a virtual X display, with the generated tiny speech model and a
// microphone that plays spoken words from a file: a take started from the orb records, is
// transcribed, saved and listed under Recent. With FERROWHISTLE_SCREENSHOTS naming a folder,
// Home is saved there as a PNG in each orb state.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { call, clickOn, homeFolders, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { speakingMicrophone } from './speaking_microphone.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const tinyModel = process.env.FERROWHISTLE_TINY_MODEL;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');
assert.ok(tinyModel && existsSync(tinyModel), 'FERROWHISTLE_TINY_MODEL must name the generated model');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-home-'));
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
const APP_FOLDER = 'com.ferrowhistle.insurance';
let xvfb;
let app;
let speaker;
let main;

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  speaker = speakingMicrophone(home, 'The adjuster approved the claim for the roof.');
  // The engine starts with the preferred model file when it is already downloaded.
  const models = path.join(homeFolders(home).data, APP_FOLDER, 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(tinyModel, path.join(models, 'ggml-large-v3-turbo.bin'));
  let display;
  ({ xvfb, display } = await startDisplay(xvfbPath));
  app = await startApp(home, { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, OMP_WAIT_POLICY: 'passive' });
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(
      key,
      JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true, settings: { theme: 'dark' } }, version: 0 }),
    );
  }, STORE_KEY);
  // No application to paste into here: the result stays in the window.
  const off = await call(main, 'set_auto_paste_enabled', { enabled: false });
  assert.ok(off.ok, off.error);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  const shown = await call(main, 'test:show_window', { window: 'main' });
  assert.ok(shown.ok, shown.error);
  await app.until('the engine', () => main.evaluate(() => Boolean(document.querySelector('[data-engine="ready"]'))), 60_000);
});

after(async () => {
  if (app) await stopApp(app);
  speaker?.stop();
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  rmSync(home, { recursive: true, force: true });
});

async function screenshot(name) {
  if (!shots) return;
  await untilSettled(app, main);
  await main.screenshot({ path: path.join(shots, `${name}.png`) });
}

const orbState = () => main.evaluate(() => document.querySelector('.home')?.dataset.orbState);
const orb = () => main.evaluate(() => document.querySelector('.home-orb').click());
const untilOrb = (state, timeoutMs = 30_000) => app.until(`the orb ${state}`, async () => (await orbState()) === state, timeoutMs);

// The times the page asked for animation frames, counted from here on (the start counts as one,
// so that a quiet second is a second watched).
const watchFrames = () =>
  main.evaluate(() => {
    const ask = window.requestAnimationFrame.bind(window);
    window.__framesAsked = [performance.now()];
    window.requestAnimationFrame = (callback) => {
      window.__framesAsked = [...window.__framesAsked.filter((time) => performance.now() - time < 1000), performance.now()];
      return ask(callback);
    };
  });
const framesInLastSecond = () => main.evaluate(() => window.__framesAsked.filter((time) => performance.now() - time < 1000).length);
// At rest the ring is a still picture: a whole second without a frame asked for, and no endless
// animation running in the page.
async function untilRingRests() {
  await app.until('the ring at rest', async () => (await framesInLastSecond()) === 0, 30_000);
  const endless = await main.evaluate(() =>
    document.getAnimations().filter((animation) => animation.playState === 'running').map((animation) => animation.animationName),
  );
  assert.deepEqual(endless, []);
}

test('a take from the orb records, is transcribed, saved and listed as recent', async () => {
  await untilOrb('idle');
  await screenshot('home-idle');
  await watchFrames();
  await untilRingRests();

  await main.evaluate(() => {
    window.__levels = [];
    window.__FERROWHISTLE__.listen('audio-level', (level) => window.__levels.push(Number(level)));
  });
  await orb();
  await untilOrb('recording');
  assert.match(await main.evaluate(() => document.querySelector('.home-status').textContent), /Recording, tap the orb or press Space to stop/);
  // The speaking device says its words from the moment it opens: once the level shows speech,
  // the take holds words.
  await app.until('speech in the take', () => main.evaluate(() => window.__levels.some((level) => level > 0)));
  // While it records, the ring moves with the voice: drawn with each level, never faster than the
  // levels come (ten a second).
  await app.until('the ring moving', async () => (await framesInLastSecond()) >= 4);
  assert.ok((await framesInLastSecond()) <= 12, 'the ring is drawn faster than the levels come');
  await screenshot('home-recording');

  await orb();
  await untilOrb('processing', 10_000).catch(() => {});
  if ((await orbState()) === 'processing') await screenshot('home-processing');
  await untilOrb('result', 120_000);
  const result = await main.evaluate(() => ({
    id: document.querySelector('.home-result-card').dataset.record,
    text: document.querySelector('.home-result-text')?.textContent ?? '',
  }));
  assert.equal(result.id.length, 36);
  await screenshot('home-result');

  const history = await call(main, 'get_transcription_history', { limit: 50 });
  assert.ok(history.ok, history.error);
  assert.deepEqual(
    history.value.map((record) => [record.id, record.text]),
    [[result.id, result.text]],
  );

  // Back Home: the result card goes and the take is the first recent one.
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  await untilOrb('idle');
  await untilRingRests();
  await app.until('the recent list', () =>
    main.evaluate((id) => document.querySelector('.home-recent-item')?.dataset.record === id, result.id),
  );
  assert.equal(await main.evaluate(() => document.querySelector('.home-recent-meta').children[1].textContent), 'Microphone');
  assert.equal(await main.evaluate(() => document.querySelector('.home-recent-text').textContent), result.text);
});

test('Settings tells how long the take waited on this processor', async () => {
  // The engine runs on the CPU here; after one take the figure is that take's.
  const speed = await call(main, 'get_engine_speed', {});
  assert.ok(speed.ok, speed.error);
  assert.equal(speed.value.backend, 'cpu');
  assert.equal(speed.value.measured_takes, 1);
  const click = (selector, label) => clickOn(app, main, selector, label);
  const LINE = "Speech recognition runs on this computer's processor. After you stop, a take waits about";
  // The sheet may open on its first tab after the click on another one landed; asked again until
  // the Transcription tab shows.
  const transcriptionTab = () =>
    app.until('the speed line on the Transcription tab', async () => {
      const text = await main.evaluate(() => document.querySelector('.settings-sheet, [role="dialog"]')?.innerText ?? document.body.innerText);
      if (!text.includes('Settings · Transcription')) await click('.settings-tab', 'Transcription');
      return text.includes(LINE);
    });
  await click('.shell-nav-button', 'Settings');
  await transcriptionTab();
  assert.match(
    await main.evaluate(() => document.body.innerText),
    /\(measured on your first take\)\. A computer with a graphics card \(GPU\) would shorten that wait\./,
  );
  await screenshot('settings-transcription-speed-dark');
  await click('.settings-tab', 'General');
  await click('.segmented button', 'Light');
  await transcriptionTab();
  await screenshot('settings-transcription-speed-light');
  await click('.settings-tab', 'General');
  await click('.segmented button', 'Dark');
  await main.keyboard.press('Escape');
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  await untilOrb('idle');
});

test('an error shows in the status line with the orb in its error state', async () => {
  // A dropped file of a type that cannot be transcribed is the error a user can cause here.
  await main.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/uri-list', 'file:///tmp/visit.ds2');
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  });
  await untilOrb('error');
  assert.match(
    await main.evaluate(() => document.querySelector('.home-failure').textContent),
    /^\.ds2 dictation recorder files cannot be imported yet\./,
  );
  await screenshot('home-error');
});

const dropFile = (file) =>
  main.evaluate((uri) => {
    const data = new DataTransfer();
    data.setData('text/uri-list', uri);
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, `file://${file}`);

const backHome = async () => {
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  await untilOrb('idle');
};

// What the Import button's dialog would have shown; the dialog itself answers `answer` (null:
// cancelled) without opening.
async function importThroughDialog(answer) {
  const scripted = await call(main, 'test:answer_save_dialog', { path: answer });
  assert.ok(scripted.ok, scripted.error);
  await clickOn(app, main, '.home-import button', 'Import audio file');
  let shown = null;
  await app.until('the import dialog', async () => {
    shown = (await call(main, 'test:last_dialog', {})).value;
    return shown !== null;
  });
  return shown;
}

async function chooseTheme(name) {
  const click = (selector, label) => clickOn(app, main, selector, label);
  await click('.shell-nav-button', 'Settings');
  await click('.settings-tab', 'General');
  await click('.segmented button', name);
  await main.keyboard.press('Escape');
  await backHome();
}

test('the import dialog opens in Music, then where the last file came from; it and a drop take the types the core reads', async () => {
  const music = path.join(home, 'Music');
  const claims = path.join(home, 'claims', 'hail');
  mkdirSync(music, { recursive: true });
  mkdirSync(path.join(home, 'Downloads'), { recursive: true });
  mkdirSync(claims, { recursive: true });
  const spoken = path.join(claims, 'spoken.wav');
  execFileSync('espeak-ng', ['-w', spoken, 'The roof was damaged by hail.']);
  const READABLE = ['wav', 'mp3', 'm4a', 'flac', 'ogg', 'aac'];
  const ENCODERS = { wav: [], mp3: ['-c:a', 'libmp3lame'], m4a: ['-c:a', 'aac'], flac: [], ogg: ['-c:a', 'libvorbis'], aac: ['-c:a', 'aac', '-f', 'adts'] };
  const made = (extension) => {
    const file = path.join(claims, `visit.${extension}`);
    execFileSync('ffmpeg', ['-nostdin', '-y', '-loglevel', 'error', '-i', spoken, ...(ENCODERS[extension] ?? []), file]);
    return file;
  };
  await untilOrb('idle');

  const first = await importThroughDialog(null);
  assert.equal(first.folder, music);
  assert.equal(first.title, 'Import audio file');
  assert.deepEqual(first.filters, [`Audio (${READABLE.map((extension) => `*.${extension}`).join(' ')})`]);
  assert.match(await main.evaluate(() => document.querySelector('.home-import').textContent), /or drop an audio file anywhere · wav, mp3, m4a, flac, ogg, aac/);
  await screenshot('home-import-dark');
  await main.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File([''], 'visit.mp3'));
    window.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, cancelable: true }));
  });
  await app.until('the drop target', () => main.evaluate(() => Boolean(document.querySelector('.home-drop-target'))));
  assert.equal(await main.evaluate(() => document.querySelector('.home-drop-target span').textContent), 'WAV, MP3, M4A, FLAC, OGG, AAC');
  await screenshot('home-drop-target-dark');
  await main.evaluate(() => window.dispatchEvent(new DragEvent('dragleave', { relatedTarget: null })));

  // A file in each offered type, picked in the dialog, is transcribed; the dialog then opens where
  // it came from.
  for (const extension of READABLE) {
    const file = made(extension);
    const shown = await importThroughDialog(file);
    assert.equal(shown.folder, extension === READABLE[0] ? music : claims, extension);
    await untilOrb('result', 120_000);
    await backHome();
  }
  // Dropped, each is transcribed as well.
  for (const extension of READABLE) {
    await dropFile(path.join(claims, `visit.${extension}`));
    await untilOrb('result', 120_000);
    await backHome();
  }
  // A type outside the list, dropped or picked, gets the sentence that names the list.
  const opus = path.join(claims, 'visit.opus');
  execFileSync('ffmpeg', ['-nostdin', '-y', '-loglevel', 'error', '-i', spoken, '-c:a', 'libopus', opus]);
  const REFUSED = 'That file type cannot be transcribed. Use WAV, MP3, M4A, FLAC, OGG or AAC.';
  await dropFile(opus);
  await untilOrb('error');
  assert.equal(await main.evaluate(() => document.querySelector('.home-failure').textContent), REFUSED);
  await backHome();
  await importThroughDialog(opus);
  await untilOrb('error');
  assert.equal(await main.evaluate(() => document.querySelector('.home-failure').textContent), REFUSED);
  await backHome();

  // The last folder gone: Music again.
  rmSync(path.join(home, 'claims'), { recursive: true, force: true });
  assert.equal((await importThroughDialog(null)).folder, music);

  await chooseTheme('Light');
  await screenshot('home-import-light');
  await main.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File([''], 'visit.mp3'));
    window.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, cancelable: true }));
  });
  await app.until('the drop target', () => main.evaluate(() => Boolean(document.querySelector('.home-drop-target'))));
  await screenshot('home-drop-target-light');
  await main.evaluate(() => window.dispatchEvent(new DragEvent('dragleave', { relatedTarget: null })));
  await chooseTheme('Dark');
});

test('a dropped recording is transcribed and saved; Cancel stops a long one and saves nothing', async () => {
  const short = path.join(home, 'visit.wav');
  execFileSync('espeak-ng', ['-w', short, 'The insured reported hail damage to the roof.']);
  const before = await call(main, 'get_transcription_history', { limit: 50 });
  await dropFile(short);
  await untilOrb('result', 120_000);
  const text = await main.evaluate(() => document.querySelector('.home-result-text')?.textContent ?? '');
  const after = await call(main, 'get_transcription_history', { limit: 50 });
  assert.equal(after.value.length, before.value.length + 1);
  assert.equal(after.value[0].text, text);
  await main.evaluate(() => document.querySelector('.shell-titlebar .shell-brand').click());
  await untilOrb('idle');

  // About two minutes of speech: long enough to show its progress and to be cancelled.
  const long = path.join(home, 'interview.wav');
  execFileSync('sox', [short, long, 'repeat', '40']);
  await dropFile(long);
  await untilOrb('processing');
  await app.until('the progress line', () => main.evaluate(() => Boolean(document.querySelector('.home .home-bar'))));
  await main.evaluate(() => [...document.querySelectorAll('.home button')].find((b) => b.textContent === 'Cancel').click());
  await app.until('the import to stop', async () => (await orbState()) !== 'processing', 60_000);
  assert.notEqual(await orbState(), 'result');
  const afterCancel = await call(main, 'get_transcription_history', { limit: 50 });
  assert.equal(afterCancel.value.length, after.value.length);
});
