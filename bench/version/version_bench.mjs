// `ferrowhistle --version`, what the updater asks a new version within its start check: wall time
// and processor time of the asked process, this build against earlier ones (FW_VERSION_BASELINE)
// taking turns run by run, once with the machine as it is and once with every processor kept busy.
// Run as a desktop launch runs it: without OMP_WAIT_POLICY, which the program otherwise sets for
// itself (earlier builds by starting again).
//
//   FERROWHISTLE_APP       the program (default build/src/shell/ferrowhistle)
//   FW_VERSION_BASELINE    earlier builds of the program, separated by ':', run in the same turns
//   FW_VERSION_ROUNDS      runs per side and condition (default 20)
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const program = process.env.FERROWHISTLE_APP ?? path.join(root, 'build/src/shell/ferrowhistle');
const baseline = process.env.FW_VERSION_BASELINE;
const rounds = Number(process.env.FW_VERSION_ROUNDS ?? 20);

if (!existsSync(program)) {
  console.log('version: the program is not built; skipped');
  process.exit(0);
}
const baselines = (baseline ?? '').split(':').filter((earlier) => earlier && existsSync(earlier));
const sides = [
  ...baselines.map((earlier, index) => [baselines.length > 1 ? `baseline ${index + 1}` : 'baseline', earlier]),
  ['this build', program],
];
baselines.forEach((earlier, index) => console.log(`baseline${baselines.length > 1 ? ` ${index + 1}` : ''}: ${earlier}`));

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
// Processor seconds of the children this process has waited for (user and system).
const TICKS = 100;
function childSeconds() {
  const fields = readFileSync('/proc/self/stat', 'utf8').split(') ')[1].split(' ');
  return (Number(fields[13]) + Number(fields[14])) / TICKS;
}

const environment = { ...process.env };
delete environment.OMP_WAIT_POLICY;

function askVersion(command) {
  return new Promise((resolve, reject) => {
    const before = childSeconds();
    const started = performance.now();
    const child = spawn(command, ['--version'], { env: environment, stdio: ['ignore', 'pipe', 'ignore'] });
    let said = '';
    child.stdout.on('data', (data) => (said += data));
    child.once('close', (status) => {
      const wall = performance.now() - started;
      if (status !== 0 || !said.startsWith('Ferrowhistle ')) reject(new Error(`${command}: status ${status}: ${said}`));
      else resolve({ wall, cpu: (childSeconds() - before) * 1000 });
    });
  });
}

function keepEveryProcessorBusy() {
  const spinners = Array.from({ length: os.availableParallelism() }, () =>
    spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }),
  );
  return () => spinners.forEach((spinner) => spinner.kill('SIGKILL'));
}

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];
const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

async function measure(condition) {
  const results = new Map(sides.map(([name]) => [name, { wall: [], cpu: [] }]));
  for (let round = 0; round < rounds; ++round) {
    for (const [name, command] of sides) {
      const { wall, cpu } = await askVersion(command);
      results.get(name).wall.push(wall);
      results.get(name).cpu.push(cpu);
    }
  }
  for (const [name, { wall, cpu }] of results) {
    console.log(
      `${condition.padEnd(6)} ${name.padEnd(12)} wall median ${quantile(wall, 0.5).toFixed(0)} ms, ` +
        `p90 ${quantile(wall, 0.9).toFixed(0)} ms, max ${Math.max(...wall).toFixed(0)} ms; ` +
        `processor ${mean(cpu).toFixed(0)} ms a run (${rounds} runs, load ${loadAverage()})`,
    );
  }
}

await measure('idle');
const stopSpinning = keepEveryProcessorBusy();
try {
  await measure('busy');
} finally {
  stopSpinning();
}
