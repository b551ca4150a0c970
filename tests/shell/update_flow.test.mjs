// The update flow in the real program on a virtual X display, against a feed and a signed archive
// served from this machine with a key pair made here: the notice on a private session bus, once
// per version; the banner, the prompt, "Update now" with its progress, "Update ready…", the
// program's folder swapped for the new version, and "Restart now" starting that version. The
// program runs from a copy in a folder of its own, which the update replaces. With
// FERROWHISTLE_SCREENSHOTS naming a folder, the banner, the prompt and the progress are saved there
// in both themes. The program's folder holds the list of its own files, as the install writes it.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createHash, generateKeyPairSync, sign } from 'node:crypto';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { appPath, call, clickOn, startApp, stopApp, untilSettled } from './app_harness.mjs';
import { privateBusArguments } from './private_bus.mjs';
import { startDisplay } from './xvfb.mjs';

const xvfbPath = process.env.FERROWHISTLE_XVFB;
const notificationServer = process.env.FERROWHISTLE_NOTIFICATION_SERVER;
assert.ok(xvfbPath && existsSync(xvfbPath), 'FERROWHISTLE_XVFB must name Xvfb');
assert.ok(notificationServer && existsSync(notificationServer), 'FERROWHISTLE_NOTIFICATION_SERVER must name the recorder');

const home = mkdtempSync(path.join(os.tmpdir(), 'fw-update-'));
const programFolder = path.join(home, 'program');
const program = path.join(programFolder, 'ferrowhistle');
const startedMarker = path.join(home, 'started-new-version');
const shots = process.env.FERROWHISTLE_SCREENSHOTS;
const STORE_KEY = 'cobblestarn-storage';
const PLATFORM = process.arch === 'arm64' ? 'linux-aarch64' : 'linux-x86_64';
let xvfb;
let app;
let main;
let server;
let releaseRest;
const children = [];
const noticesFile = path.join(home, 'notifications.jsonl');
const notices = () =>
  existsSync(noticesFile) ? readFileSync(noticesFile, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : [];

// Starts a program and resolves with its first line of output.
function startWithFirstLine(command, args, env) {
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  children.push(child);
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(text.split('\n')[0]);
    });
    child.once('exit', () => reject(new Error(`${command} ended before it was ready`)));
  });
}
const restReleased = new Promise((resolve) => (releaseRest = resolve));

// The new version: a stand-in that says its version when the updater asks whether it starts, and
// otherwise records that it was started; packed with the list of its files, and published with a
// manifest (platform, version, size, digest) signed by a release key made here.
function signedRelease(publicKeyOut) {
  const staging = path.join(home, 'staging');
  mkdirSync(staging);
  const stand_in = path.join(staging, 'ferrowhistle');
  writeFileSync(
    stand_in,
    `#!/bin/sh\nif [ "$1" = --version ]; then echo 'Ferrowhistle 0.2.0'; exit 0; fi\necho started > '${startedMarker}'\n`,
  );
  chmodSync(stand_in, 0o755);
  // Padding, so that the first half of the download is a visible part of it.
  writeFileSync(path.join(staging, 'padding.bin'), Buffer.alloc(256 * 1024, 7));
  writeFileSync(path.join(staging, 'program-files.txt'), 'ferrowhistle\npadding.bin\n');
  const archivePath = path.join(home, 'update.tar.gz');
  execFileSync('tar', ['-cf', archivePath.replace(/\.gz$/, ''), '-C', staging, 'ferrowhistle', 'padding.bin', 'program-files.txt']);
  execFileSync('gzip', ['-1', archivePath.replace(/\.gz$/, '')]);
  const archive = readFileSync(archivePath);
  rmSync(staging, { recursive: true });
  rmSync(archivePath);
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  publicKeyOut.key = publicKey.export({ format: 'der', type: 'spki' }).subarray(-32).toString('base64');
  const manifest = Buffer.from(
    JSON.stringify({ platform: PLATFORM, version: '0.2.0', size: archive.length, sha256: createHash('sha256').update(archive).digest('hex') }),
  );
  return { archive, manifest: manifest.toString('base64'), signature: sign(null, manifest, privateKey).toString('base64') };
}

before(async () => {
  if (shots) mkdirSync(shots, { recursive: true });
  mkdirSync(programFolder);
  copyFileSync(appPath, program);
  chmodSync(program, 0o755);
  // The folder is the program's own, as the install lays it out: the updater replaces no other.
  writeFileSync(path.join(programFolder, 'program-files.txt'), 'ferrowhistle\n');
  const key = {};
  const { archive, manifest, signature } = signedRelease(key);
  const half = Math.floor(archive.length / 2);
  server = http.createServer((request, response) => {
    const base = `http://127.0.0.1:${server.address().port}`;
    if (request.url === '/feed.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(
        JSON.stringify({
          version: '0.2.0',
          pub_date: '2026-12-14T00:00:00Z',
          notes: "## What's new\n- Claim notes keep their paragraphs when pasted\n- **Faster** start on a busy computer",
          platforms: { [PLATFORM]: { url: `${base}/update.tar.gz`, manifest, signature } },
        }),
      );
      return;
    }
    if (request.url === '/update.tar.gz') {
      // Half at once, the rest when the test has seen the progress.
      response.writeHead(200, { 'Content-Length': archive.length });
      response.write(archive.subarray(0, half));
      void restReleased.then(() => response.end(archive.subarray(half)));
      return;
    }
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const sourceFile = path.join(home, 'update_source.json');
  writeFileSync(sourceFile, JSON.stringify({ feed: `http://127.0.0.1:${server.address().port}/feed.json`, public_key: key.key }));

  let display;
  ({ xvfb, display } = await startDisplay(xvfbPath));
  // A private session bus with a notification service that records what it is shown.
  const env = { ...process.env, DISPLAY: `:${display}` };
  const bus = await startWithFirstLine('dbus-daemon', privateBusArguments(path.join(home, 'bus')), env);
  env.DBUS_SESSION_BUS_ADDRESS = bus;
  assert.equal(await startWithFirstLine(notificationServer, [noticesFile], env), 'ready');
  app = await startApp(
    home,
    { QT_QPA_PLATFORM: 'xcb', DISPLAY: `:${display}`, DBUS_SESSION_BUS_ADDRESS: bus, FERROWHISTLE_UPDATE_SOURCE: sourceFile },
    program,
  );
  main = app.pages.main;
  await main.evaluate((key) => {
    localStorage.setItem(key, JSON.stringify({ state: { hasCompletedOnboarding: true, hasCompletedTour: true }, version: 0 }));
  }, STORE_KEY);
  await main.reload();
  await app.until('the main page', () => main.evaluate(() => Boolean(window.__FERROWHISTLE__ && document.querySelector('.shell-titlebar'))));
  await app.until('the test hooks', async () => (await call(main, 'test:show_window', { window: 'main' })).ok);
});

after(async () => {
  releaseRest();
  if (app && app.child.exitCode === null && app.child.signalCode === null) await stopApp(app);
  for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
  if (xvfb && xvfb.exitCode === null) xvfb.kill('SIGKILL');
  server?.close();
  rmSync(home, { recursive: true, force: true });
});

const click = (selector, label) => clickOn(app, main, selector, label);
const shown = (text) => app.until(`"${text}" on the page`, () => main.evaluate((text) => document.body.innerText.includes(text), text));

async function screenshots(name) {
  if (!shots) return;
  for (const theme of ['dark', 'light']) {
    await main.evaluate((theme) => document.documentElement.setAttribute('data-theme', theme), theme);
    await untilSettled(app, main);
    await main.screenshot({ path: path.join(shots, `${name}-${theme}.png`) });
  }
}

test('a published version is announced once on the desktop, with its prompt now or when the window comes back', async () => {
  await app.until('the notice', () => notices().some((notice) => notice.summary === 'Ferrowhistle update ready'));
  const notice = notices().find((notice) => notice.summary === 'Ferrowhistle update ready');
  assert.equal(notice.body, 'Version 0.2.0 is ready to install.');
  await shown('Ferrowhistle 0.2.0 is ready');
  const prompt = () => main.evaluate(() => Boolean(document.querySelector('.shell-update-prompt')));
  if (!(await prompt())) {
    // Found while the window was not in front: the prompt is owed to its return.
    await main.evaluate(() => window.dispatchEvent(new Event('focus')));
  }
  await app.until('the prompt', prompt);

  // Once per version: a new page finds it again without a second notice or prompt.
  await main.reload();
  await shown('Ferrowhistle 0.2.0 is ready');
  assert.equal(await prompt(), false);
  assert.equal(notices().filter((notice) => notice.summary === 'Ferrowhistle update ready').length, 1);
});

test('a published version is offered, installed with its progress shown, and the restart starts it', async () => {
  await shown('Ferrowhistle 0.2.0 is ready');
  assert.equal(await main.evaluate(() => Boolean(document.querySelector('.shell-update-prompt'))), false);
  await screenshots('shell-update-banner');

  await click('.banner .button', "What's new");
  await app.until('the prompt', () => main.evaluate(() => Boolean(document.querySelector('.shell-update-prompt'))));
  await shown('Claim notes keep their paragraphs when pasted');
  await shown('Faster start on a busy computer');
  await screenshots('shell-update-prompt');

  await click('.shell-update-prompt .button', 'Update now');
  await app.until('half of the download', () =>
    main.evaluate(() => /Downloading 0\.2\.0\.\.\. [1-9][0-9]?%/.test(document.querySelector('.banner')?.innerText ?? '')),
  );
  await screenshots('update-progress');
  releaseRest();
  await shown('Update ready, restart to finish installing 0.2.0.');
  await screenshots('update-ready');
  assert.match(readFileSync(program, 'utf8'), /started-new-version/, 'the program folder holds the new version');

  // The program ends inside the click, so the page is not waited for; on a slow machine it may end
  // before this call has its answer.
  await main
    .evaluate(() =>
      setTimeout(() => [...document.querySelectorAll('.banner .button')].find((button) => button.innerText === 'Restart now').click(), 0),
    )
    .catch((error) => {
      if (!/has been closed/.test(String(error?.message))) throw error;
    });
  const ended = await app.exit;
  assert.equal(ended.code, 0);
  await app.until('the new version started', () => existsSync(startedMarker));
});
