import { describe, expect, it } from 'vitest';

import { MS_PER_UNIT_KEY, ProgressEstimator, SPEED_FACTOR_KEY, easeChunk, type NumberStorage } from './progress';

function memory(values: Record<string, number> = {}): NumberStorage & { values: Record<string, number> } {
  return { values, get: (key) => values[key] ?? null, set: (key, value) => void (values[key] = value) };
}

const chunk = (done: number, current: number, total = 100) => ({
  index: 0,
  count: 4,
  done_units: done,
  current_units: current,
  total_units: total,
});

describe('short takes', () => {
  it.each([
    // recording ms, speed factor, ms into decoding, percent
    [20_000, 1, 0, 10],
    [20_000, 1, 1000, 38],
    [20_000, 1, 3000, 95],
    [20_000, 2, 3000, 53],
    [0, 1, 600, 53],
  ])('a %i ms take at factor %d, %i ms into decoding, shows %i %%', (recordingMs, factor, into, percent) => {
    const estimator = new ProgressEstimator(0, recordingMs, memory({ [SPEED_FACTOR_KEY]: factor }));
    estimator.onProgress(0.02, 'Preparing audio...', 0);
    expect(estimator.view(500).percent).toBe(2);
    estimator.onProgress(0.05, 'Transcribing...', 1000);
    expect(estimator.view(1000 + into).percent).toBe(percent);
  });

  it('never goes down, except in a finishing stage', () => {
    const estimator = new ProgressEstimator(0, 20_000, memory());
    estimator.onProgress(0.3, 'Transcribing...', 0);
    const seen = [500, 1000, 2000, 2500].map((at) => estimator.view(at).percent!);
    estimator.onProgress(0.1, 'Transcribing...', 2600);
    seen.push(estimator.view(2600).percent!);
    expect(seen).toEqual([...seen].sort((a, b) => a - b));
    estimator.onProgress(0.5, 'Cleaning up...', 2700);
    expect(estimator.view(2700).percent).toBe(50);
  });

  it('says "Finishing up" past its expected time and learns the speed', () => {
    const storage = memory();
    const estimator = new ProgressEstimator(0, 20_000, storage);
    estimator.onProgress(0.2, 'Transcribing...', 0);
    estimator.onProgress(0.3, 'Transcribing...', 3400);
    expect(estimator.view(3500).label).toBe('Finishing up');
    estimator.learn(6000);
    // ratio 2: 0.6 × 1 + 0.4 × 2
    expect(storage.values[SPEED_FACTOR_KEY]).toBeCloseTo(1.4);
  });

  it('is indeterminate before decoding and in phases without measurable progress', () => {
    const estimator = new ProgressEstimator(0, 0, memory());
    estimator.onProgress(0, 'Loading model', 0);
    expect(estimator.view(100)).toEqual({ fraction: null, percent: null, label: 'Active' });
  });
});

describe('long files', () => {
  it.each([
    [0, 0, 0.8],
    [0.8, 0.8, 0.8],
    [1.5, 0.8 + 0.17 * (1 - Math.exp(-0.7 / 0.17)), 0.97],
  ])('eases %d of a chunk to %d', (t, eased, below) => {
    expect(easeChunk(t)).toBeCloseTo(eased);
    expect(easeChunk(t)).toBeLessThanOrEqual(Math.max(below, t));
  });

  it('estimates within a chunk from the measured speed and creeps after the last one', () => {
    const storage = memory();
    const estimator = new ProgressEstimator(0, 0, storage);
    estimator.onProgress(0.1, 'Processing chunk 1 of 4', 0);
    estimator.onChunk(chunk(0, 25), 0);
    estimator.onChunk(chunk(25, 25), 2500); // 100 ms per unit
    // half way through the second chunk: (25 + 25 × 0.5) / 100
    expect(estimator.view(3750).fraction).toBeCloseTo(0.1 + 0.87 * 0.375);
    estimator.onChunk(chunk(100, 0), 10_000);
    expect(estimator.view(10_000).percent).toBe(97);
    expect(estimator.view(20_000).percent).toBe(99);
    estimator.learn(20_000);
    expect(storage.values[MS_PER_UNIT_KEY]).toBe(100);
  });

  it('restarts its tracker when the units go back, without the bar going back', () => {
    const estimator = new ProgressEstimator(0, 0, memory());
    estimator.onProgress(0.1, 'Processing chunk', 0);
    estimator.onChunk(chunk(0, 50), 0);
    estimator.onChunk(chunk(50, 50), 1000);
    const before = estimator.view(1000).percent!;
    estimator.onChunk(chunk(0, 50, 200), 1100);
    expect(estimator.view(1100).percent).toBeGreaterThanOrEqual(before);
  });

  it('moves through a long file from its preparation to the last window', () => {
    // A 107 s file as the core reports it: five windows of 30, 30, 30, 30 and 20 units, here at
    // 200 ms per unit, each window's start also sent as a coarse "Processing chunk" value.
    const estimator = new ProgressEstimator(0, null, memory());
    // As the page does: each report is shown at once.
    const report = (progress: number, status: string | null, at: number) => {
      estimator.onProgress(progress, status, at);
      estimator.view(at);
    };
    report(0.02, 'Preparing file...', 0);
    report(0.1, 'Loading file...', 100);
    report(0.3, 'Processing audio...', 600);
    report(0.5, 'Transcribing...', 800);
    const weights = [30, 30, 30, 30, 20];
    const seen: number[] = [];
    let at = 800;
    let done = 0;
    weights.forEach((units, k) => {
      report(0.5 + 0.35 * ((k + 0.5) / weights.length), `Processing chunk ${k + 1}/5...`, at);
      estimator.onChunk({ index: k + 1, count: 5, done_units: done, current_units: units, total_units: 140 }, at);
      for (let into = 0; into < units * 200; into += 1500) seen.push(estimator.view(at + into).percent!);
      at += units * 200;
      done += units;
    });
    estimator.onChunk({ index: 5, count: 5, done_units: 140, current_units: 0, total_units: 140 }, at);
    report(1, null, at);
    seen.push(estimator.view(at).percent!);
    report(0.88, 'Cleaning transcript...', at + 500);
    seen.push(estimator.view(at + 3000).percent!);

    // Reading and converting the file took a second of it: the bar starts low, not half full.
    expect(seen[0]).toBe(10);
    // Every 3 s of recognition shows further along, up to the last window's end; the first window
    // runs longer than a speed not yet learned makes it look.
    const recognising = seen.slice(0, -2);
    recognising
      .slice(2)
      .forEach((percent, i) => expect(percent, `sample ${i + 2} of ${seen}`).toBeGreaterThan(recognising[i]));
    expect(seen.slice(-2).every((percent) => percent >= 97)).toBe(true);
  });

  it('follows the core for a file too short for windows, past its preparation', () => {
    const estimator = new ProgressEstimator(0, null, memory());
    const shown = (progress: number, status: string, at: number) => {
      estimator.onProgress(progress, status, at);
      return estimator.view(at);
    };
    expect(shown(0.02, 'Preparing file...', 0).percent).toBe(2);
    expect(shown(0.3, 'Processing audio...', 100).percent).toBe(10);
    expect(shown(0.5, 'Transcribing...', 200).percent).toBe(10);
    // No time estimate for a file of unknown length: it would race to 95 % within a second.
    expect(shown(0.675, 'Processing chunk 1/1...', 300)).toMatchObject({ percent: 68, label: 'Working' });
    expect(estimator.view(5000)).toMatchObject({ percent: 68, label: 'Working' });
    expect(shown(0.88, 'Cleaning transcript...', 6000).percent).toBe(88);
  });
});
