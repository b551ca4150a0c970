// What the rest benchmarks need on the machine: the program, the generated model and Xvfb.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

function onPath(program) {
  try {
    return execFileSync('sh', ['-c', `command -v ${program}`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

// Xvfb's path; without all three the benchmark says it was skipped and ends.
export function xvfbOrSkip(benchmark, tinyModel) {
  const xvfbPath = process.env.FERROWHISTLE_XVFB ?? onPath('Xvfb');
  if (!existsSync(process.env.FERROWHISTLE_APP) || !existsSync(tinyModel) || !xvfbPath) {
    console.log(`${benchmark}: the program, the tiny model or Xvfb is missing; skipped`);
    process.exit(0);
  }
  return xvfbPath;
}
