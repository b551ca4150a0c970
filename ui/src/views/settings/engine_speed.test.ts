import { describe, expect, it } from 'vitest';

import { engineSpeedLine } from './engine_speed';

describe('engineSpeedLine', () => {
  it.each([
    [null, null],
    [{ backend: null, take_ms: null, measured_takes: 0 }, null],
    [{ backend: 'vulkan', take_ms: 800, measured_takes: 3 }, null],
    [{ backend: 'cpu', take_ms: null, measured_takes: 0 }, null],
    [{ backend: 'cpu', take_ms: 25_400, measured_takes: 0 }, null],
    [
      { backend: 'cpu', take_ms: 600, measured_takes: 1 },
      "Speech recognition runs on this computer's processor. After you stop, a take waits about 1 second for its text (measured on your first take). A computer with a graphics card (GPU) would shorten that wait.",
    ],
    [
      { backend: 'cpu', take_ms: 150_000, measured_takes: 4 },
      "Speech recognition runs on this computer's processor. After you stop, a take waits about 3 minutes for its text (the average of your 4 takes so far). A computer with a graphics card (GPU) would shorten that wait.",
    ],
  ])('%j', (speed, expected) => {
    expect(engineSpeedLine(speed)).toBe(expected);
  });
});
