// What the rest benchmarks need on the machine: the program, the generated model, Xvfb and the
// tests' microphone.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';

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

// The built program and pages, unless the environment names others (set before the tests' harness
// loads, which reads them); gives the generated model's path.
export function builtProgramAndModel() {
  const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
  process.env.FERROWHISTLE_APP ??= path.join(root, 'build/src/shell/ferrowhistle');
  process.env.FERROWHISTLE_UI_DIR ??= path.join(root, 'ui');
  return process.env.FERROWHISTLE_TINY_MODEL ?? path.join(root, 'build/tests/fixtures/tiny-model.bin');
}

// The tests' speaking microphone (a sound card's capture device that keeps its own time), unless
// the environment names another; without it the benchmark says it was skipped and ends.
export function testMicrophoneOrSkip(benchmark) {
  const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
  process.env.FERROWHISTLE_TEST_MICROPHONE ??= path.join(root, 'build/tests/shell/libfw_test_microphone.so');
  // The program's sound system loads it by the path written in its ~/.asoundrc: a relative one (as
  // `make bench` gives) loads nothing there, and the engine then never starts.
  process.env.FERROWHISTLE_TEST_MICROPHONE = path.resolve(process.env.FERROWHISTLE_TEST_MICROPHONE);
  if (!existsSync(process.env.FERROWHISTLE_TEST_MICROPHONE)) {
    console.log(`${benchmark}: the tests' microphone is not built; skipped`);
    process.exit(0);
  }
}
