// A press at login on a desktop's sound server: the program's entry launched as the desktop starts
// it, its library's load slowed as a busy login slows it (a stand-in library held for the whole
// take: its constructor runs while the system's loader is held, as the real library's long load
// holds it), the default microphone a PipeWire server's (one of its own for each launch). Pressed
// 0, 0.3 and 1 s after the launch and stopped 3 s after the press: the time from the press to
// "Recording started." (with, from the client's send, the entry's read of the press and its answer)
// and to the first sound read from the device (as the entry notes them; none for a build that does
// not), the seconds the take kept against the seconds from the press to the stop, and the processor
// seconds of the entry and its capture process. With FW_PRESS_BASELINE naming an earlier build's
// entry, both take turns in the same run; once with the machine as it is and once with every
// processor kept busy.
//
//   FERROWHISTLE_APP            the entry (default build/src/shell/ferrowhistle)
//   FERROWHISTLE_CTL            the client (default beside the entry)
//   FW_PRESS_BASELINE           an earlier build's entry
//   FW_PRESS_LAUNCHER           the shortcut runner (default build/bench/press/fw_press_launcher)
//   FW_PRESS_STAND_IN           the held stand-in library (default build/tests/entry/libfw_test_stand_in_program.so)
//   FW_PROGRAM_LIBRARY_NAME     the name the entry loads its library by (default ferrowhistle-program.so)
//   FW_PRESS_DELAYS             seconds after the launch the presses come (default 0,0.3,1)
//   FW_PRESS_LAUNCH_RUNS        launches per delay and side (default 3)
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as later } from 'node:timers/promises';

import { shortcutRunner } from './shortcut_runner.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const program = process.env.FERROWHISTLE_APP ?? path.join(root, 'build/src/shell/ferrowhistle');
const client = process.env.FERROWHISTLE_CTL ?? path.join(path.dirname(program), 'ferrowhistle-ctl');
const standIn = process.env.FW_PRESS_STAND_IN ?? path.join(root, 'build/tests/entry/libfw_test_stand_in_program.so');
const launcher = process.env.FW_PRESS_LAUNCHER ?? path.join(root, 'build/bench/press/fw_press_launcher');
const libraryName = process.env.FW_PROGRAM_LIBRARY_NAME ?? 'ferrowhistle-program.so';
const delays = (process.env.FW_PRESS_DELAYS ?? '0,0.3,1').split(',').filter(Boolean).map(Number);
const runs = Number(process.env.FW_PRESS_LAUNCH_RUNS ?? 3);
const TICKS = 100;

const { soundServer, soundServerMissing } = await import('../../tests/entry/sound_server.mjs');
if (![program, client, standIn, launcher].every((file) => existsSync(file)) || soundServerMissing) {
  console.log(
    `press on a sound server: ${soundServerMissing || 'the entry, the client, the shortcut runner or the stand-in library is not built'}; skipped`,
  );
  process.exit(0);
}

const sides = [
  ...(process.env.FW_PRESS_BASELINE ? [{ name: 'before', program: process.env.FW_PRESS_BASELINE }] : []),
  { name: 'after', program },
];
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

async function until(what, check, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await Promise.resolve()
      .then(check)
      .catch(() => false);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await later(10);
  }
}

function started(file, args, env) {
  const child = spawn(file, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.out = '';
  child.err = '';
  child.stdout.on('data', (data) => (child.out += data));
  child.stderr.on('data', (data) => (child.err += data));
  child.ended = new Promise((resolve) => child.once('close', resolve));
  return child;
}

// A press as a shortcut runs the client: its moment (monotonic milliseconds), its wall time and
// what it said.
async function press(runner, bin) {
  const at = performance.now();
  const ran = await runner.attempt(path.join(bin, 'ferrowhistle-ctl'), '--toggle-recording');
  return { at, moment: ran.monotonic, ms: ran.wall, told: ran.told };
}

// Processor seconds of a process and of its children still running (the capture process).
function processorSeconds(pid) {
  const of = (id) => {
    const fields = readFileSync(`/proc/${id}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / TICKS;
  };
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(' ').filter(Boolean);
  return of(pid) + children.reduce((sum, id) => sum + of(id), 0);
}

function keepEveryProcessorBusy() {
  const spinners = Array.from({ length: os.availableParallelism() }, () =>
    spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }),
  );
  return () => spinners.forEach((spinner) => spinner.kill('SIGKILL'));
}

// Each launch on a server of its own: one that saw an earlier launch end while it set up its
// microphone links the next one late.
async function pressAtLaunch(side, delay) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'fw-server-press-'));
  try {
    const bin = path.join(home, 'bin');
    const runtime = path.join(home, 'runtime');
    mkdirSync(bin);
    mkdirSync(runtime, { mode: 0o700 });
    copyFileSync(side.program, path.join(bin, 'ferrowhistle'));
    copyFileSync(client, path.join(bin, 'ferrowhistle-ctl'));
    copyFileSync(standIn, path.join(bin, libraryName));
    const release = path.join(home, 'release-the-load');
    const server = await soundServer(home, {
      PATH: process.env.PATH,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_STATE_HOME: path.join(home, 'state'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
    });
    const { env } = server;
    const runner = shortcutRunner(launcher, env);
    const launched = performance.now();
    const entry = started(path.join(bin, 'ferrowhistle'), ['--background'], {
      ...env,
      FW_TEST_LOAD_HELD_UNTIL: release,
    });
    try {
      await later(Math.max(0, launched + delay * 1000 - performance.now()));
      const start = await press(runner, bin);
      await later(Math.max(0, start.at + 3000 - performance.now()));
      const stop = await press(runner, bin);
      const cpu = processorSeconds(entry.pid);
      writeFileSync(release, '');
      await until('the entry to end', () => entry.exitCode !== null);
      const [kind, , seconds] = entry.out.trim().split(' ');
      const kept = kind === 'take' ? Number(seconds) : 0;
      const spoken = (stop.moment - start.moment) / 1000;
      // How the start went (its first sound among it), as the entry notes it at the stop.
      const where = /toggling recording;.*?\(recording stopped, on (.*)\)$/m.exec(entry.err)?.[1] ?? '';
      const firstSound = Number(/its first sound read (\d+) ms after the press/.exec(where)?.[1] ?? NaN);
      // From the client's send: until the entry read the press, and until it answered.
      const [, read, answered] =
        /read (\d+) ms and answered (\d+) ms after its client sent it \(recording started/.exec(entry.err) ?? [];
      return {
        answer: start.ms,
        read: Number(read ?? NaN),
        answered: Number(answered ?? NaN),
        firstSound,
        kept,
        spoken,
        share: (100 * kept) / spoken,
        cpu,
        told: `${start.told} / ${stop.told}${where ? ` (${where})` : ''}`,
      };
    } finally {
      runner.stop();
      if (entry.exitCode === null) entry.kill('SIGKILL');
      await entry.ended;
      await server.stop();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

for (const busy of [false, true]) {
  const stopSpinning = busy ? keepEveryProcessorBusy() : () => {};
  try {
    const condition = busy ? `every processor busy (${os.availableParallelism()} spinners)` : 'as the machine is';
    console.log(
      `\n${condition}: PipeWire's microphone, the library's load held past the stop; pressed ${delays.join(', ')} s after the launch, stopped 3 s later (load average ${loadAverage()})`,
    );
    console.log(
      `${''.padEnd(14)}${['delay s', 'answer ms', 'read ms', 'entry ms', 'sound ms', 'kept s', 'pressed s', 'of press %', 'cpu s'].map((h) => h.padStart(12)).join('')}  answers`,
    );
    for (const delay of delays) {
      const rows = new Map();
      for (let run = 0; run < runs; run += 1) {
        for (const side of sides) {
          const row = await pressAtLaunch(side, delay);
          const cells = [
            delay,
            row.answer,
            row.read,
            row.answered,
            row.firstSound,
            row.kept,
            row.spoken,
            row.share,
            row.cpu,
          ];
          console.log(`${side.name.padEnd(14)}${cells.map((v) => v.toFixed(2).padStart(12)).join('')}  ${row.told}`);
          rows.set(side.name, [...(rows.get(side.name) ?? []), cells]);
        }
      }
      for (const [name, all] of rows) {
        const means = all[0].map((_, column) => mean(all.map((cells) => cells[column])));
        console.log(
          `${`${name} mean`.padEnd(14)}${means.map((v) => v.toFixed(2).padStart(12)).join('')}  of ${all.length} runs`,
        );
      }
    }
  } finally {
    stopSpinning();
  }
}
