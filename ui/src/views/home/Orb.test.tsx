import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Orb, type OrbState } from './Orb';
import { RESULT_MS, SWEEP_MS } from './orb_motion';

// The animation frames the page asks for, run by hand on a clock of the test's own, and a canvas
// context that keeps each frame's ticks (opacity and colour, from the top clockwise).
let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;
let clock: number;
let drawn: { alpha: number; colour: string }[][];
let reduced: boolean;
let motionListeners: (() => void)[];

function fakeContext() {
  const context = {
    globalAlpha: 1,
    strokeStyle: '',
    lineWidth: 1,
    lineCap: 'butt',
    setTransform() {},
    clearRect() {
      drawn.push([]);
    },
    beginPath() {},
    moveTo() {},
    lineTo() {},
    stroke() {
      drawn.at(-1)!.push({ alpha: context.globalAlpha, colour: String(context.strokeStyle) });
    },
  };
  return context;
}

beforeEach(() => {
  frames = new Map();
  nextFrame = 1;
  clock = 1000;
  drawn = [];
  reduced = false;
  motionListeners = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(fakeContext as never);
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.set(nextFrame, callback);
    return nextFrame++;
  });
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
  vi.spyOn(window, 'matchMedia').mockImplementation(
    (query: string) =>
      ({
        get matches() {
          return query.includes('reduced-motion') && reduced;
        },
        addEventListener: (_: string, listener: () => void) => motionListeners.push(listener),
        removeEventListener: () => {},
      }) as unknown as MediaQueryList,
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Runs the frames asked for, 16 ms apart, for `ms` of the clock; gives how many ran.
function runFor(ms: number): number {
  const end = clock + ms;
  let ran = 0;
  while (clock < end) {
    clock += 16;
    const due = [...frames.values()];
    frames.clear();
    for (const callback of due) {
      ran += 1;
      callback(clock);
    }
  }
  return ran;
}

const moving = () => frames.size > 0;

function orb(state: OrbState, level = 0) {
  return (
    <Orb
      state={state}
      size={128}
      level={level}
      fraction={null}
      percent={null}
      disabled={false}
      title="Tap to record"
      onPress={() => {}}
    />
  );
}

// The lit ticks of the last frame drawn, by index from the top.
const litTicks = () =>
  drawn
    .at(-1)!
    .map((tick, index) => ({ ...tick, index }))
    .filter((tick) => tick.alpha > 0.8)
    .map((tick) => tick.index);

describe('the orb at rest and while something happens', () => {
  it.each([
    ['idle', 'idle', SWEEP_MS],
    ['an error', 'error', SWEEP_MS],
    ['a result', 'result', RESULT_MS + SWEEP_MS],
  ] as const)('moves for a while after %s shows, then rests as a still picture', (_, state, restsAfter) => {
    render(orb(state));
    runFor(restsAfter - 200);
    expect(moving()).toBe(true);
    runFor(400);
    expect(moving()).toBe(false);
    // The still picture has the idle band at the top of the ring, where its turn began.
    expect(litTicks()).toEqual([0, 1, 71]);
    const drawnAtRest = drawn.length;
    expect(runFor(60_000)).toBe(0);
    expect(drawn.length).toBe(drawnAtRest);
  });

  it.each(['recording', 'processing'] as const)('keeps moving for as long as the take is %s', (state) => {
    render(orb(state));
    // Past the longest time the ring moves after a change of state.
    runFor(RESULT_MS + SWEEP_MS + 1000);
    expect(moving()).toBe(true);
  });

  it('moves again for a take and rests again after it', () => {
    const { rerender } = render(orb('idle'));
    runFor(SWEEP_MS + 100);
    expect(moving()).toBe(false);
    rerender(orb('recording', 0.2));
    expect(moving()).toBe(true);
    runFor(SWEEP_MS + 1000);
    expect(moving()).toBe(true);
    rerender(orb('processing'));
    runFor(5_000);
    rerender(orb('result'));
    runFor(RESULT_MS + SWEEP_MS - 100);
    expect(moving()).toBe(true);
    runFor(200);
    expect(moving()).toBe(false);
  });

  it('draws a resting ring once more when the theme or the level changes, and does not start moving', () => {
    const { rerender } = render(orb('idle'));
    runFor(SWEEP_MS + 100);
    const before = drawn.length;
    act(() => document.documentElement.setAttribute('data-theme', 'light'));
    return Promise.resolve().then(() => {
      expect(runFor(1000)).toBe(1);
      rerender(orb('idle', 0.3));
      expect(runFor(1000)).toBe(1);
      expect(drawn.length).toBe(before + 2);
      expect(moving()).toBe(false);
    });
  });

  it('stands still at once with reduced motion, and stops when the preference comes on', () => {
    reduced = true;
    render(orb('idle'));
    expect(runFor(1000)).toBe(1);
    expect(litTicks()).toEqual([0, 1, 71]);
    reduced = false;
    const { unmount } = render(orb('error'));
    runFor(1000);
    expect(moving()).toBe(true);
    reduced = true;
    act(() => motionListeners.forEach((listener) => listener()));
    runFor(100);
    expect(moving()).toBe(false);
    unmount();
  });

  it('asks for no frame once it is gone', () => {
    const { unmount } = render(orb('recording'));
    runFor(100);
    unmount();
    expect(moving()).toBe(false);
  });
});
