// The program started as `make run` starts it: scripts/run.sh with the built program, no display
// (so the script brings its own virtual one), an empty home. The first screen must come up, and the
// program must not change its environment once it runs more than one thread.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

import { attachToPages, freePort, noSessionBus, until as untilOf } from './app_harness.mjs';

const buildDir = process.env.FERROWHISTLE_BUILD_DIR;
assert.ok(buildDir && existsSync(buildDir), 'FERROWHISTLE_BUILD_DIR must name the build folder');
const runScript = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/run.sh');

const STARTUP_MS = 90_000;
const home = mkdtempSync(path.join(os.tmpdir(), 'fw-make-run-'));
let group = null;

after(() => {
  if (group !== null) {
    try {
      process.kill(-group, 'SIGKILL');
    } catch {
      // Already gone with its virtual display.
    }
  }
  rmSync(home, { recursive: true, force: true });
});

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

// The program itself, somewhere below the script (xvfb-run starts it as a child of its own).
function programBelow(root) {
  for (const entry of readdirSync('/proc')) {
    const pid = Number(entry);
    if (!pid) continue;
    let exe;
    try {
      exe = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    if (exe !== 'ferrowhistle') continue;
    for (let up = parentOf(pid); up; up = parentOf(up)) if (up === root) return pid;
  }
  return null;
}

test('scripts/run.sh with no display and an empty home shows the first screen', async () => {
  const runtime = path.join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: runtime,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...noSessionBus(home),
  };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS', 'TSAN_OPTIONS']) if (process.env[name]) env[name] = process.env[name];
  // The program's own changes to its environment once its threads run, recorded by a preloaded
  // library: another thread reading it meanwhile can read freed memory and crash the start.
  const writes = path.join(home, 'environment-writes');
  if (process.env.FERROWHISTLE_ENVIRONMENT_WRITES) {
    env.LD_PRELOAD = process.env.FERROWHISTLE_ENVIRONMENT_WRITES;
    env.FW_ENVIRONMENT_WRITES = writes;
  }
  const script = spawn('bash', [runScript, buildDir], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  group = script.pid;
  let output = '';
  script.stdout.on('data', (data) => (output += data));
  script.stderr.on('data', (data) => (output += data));
  const ended = new Promise((resolve) => script.once('exit', (code, signal) => resolve({ code, signal })));

  const running = {
    child: script,
    get output() {
      return output;
    },
  };
  const until = (what, check, timeoutMs = STARTUP_MS) => untilOf(running, what, check, timeoutMs);

  const program = await until('the program under the script', () => programBelow(script.pid));
  const { browser, pages } = await attachToPages(port, program, until);
  await until('the first screen', () =>
    pages.main.evaluate(() => document.visibilityState === 'visible' && document.querySelector('.onboarding') !== null),
  );
  await browser.close();
  process.kill(program, 'SIGTERM');
  assert.deepEqual(await ended, { code: 0, signal: null }, output);
  assert.equal(existsSync(writes) ? readFileSync(writes, 'utf8') : '', '', 'the environment changed while threads ran');
});
