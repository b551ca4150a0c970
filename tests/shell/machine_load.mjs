// How long the suites may wait on this machine now. An instrumented build runs several times slower
// (FERROWHISTLE_WAIT_SCALE), and a busy machine answers late: as the program's own waits for other
// programs do, a wait stretches with the processes waiting to run per processor over the last
// minute, up to four times.
import assert from 'node:assert/strict';
import os from 'node:os';

export const WAIT_SCALE = Number(process.env.FERROWHISTLE_WAIT_SCALE ?? 1);
assert.ok(WAIT_SCALE >= 1, 'FERROWHISTLE_WAIT_SCALE must be a number of at least 1');

// Between 1 (a quiet machine) and 4. Per processor this run may use: a suite held to two processors
// of a busy machine waits as long as on a busy two-processor machine.
export const loadScale = () => Math.min(4, Math.max(1, os.loadavg()[0] / os.availableParallelism()));

// A wait of `ms` on a quiet machine, as long as the machine needs now, in whole milliseconds (as a
// child process's timeout must be).
export const stretched = (ms) => Math.ceil(ms * WAIT_SCALE * loadScale());

// The deadline of a wait of `ms` on a quiet machine that starts now. Asked again once it has
// passed, it moves later when the machine got busier meanwhile; `scale()` tells by how much.
export function loadDeadline(ms) {
  const start = Date.now();
  let scale = WAIT_SCALE * loadScale();
  const at = () => start + ms * scale;
  return {
    at() {
      if (Date.now() > at()) scale = Math.max(scale, WAIT_SCALE * loadScale());
      return at();
    },
    passed() {
      return Date.now() > this.at();
    },
    scale: () => scale,
  };
}
