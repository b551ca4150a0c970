import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Orb, type OrbState } from './Orb';
import { FADE_FROM_MS, RESULT_MS, SWEEP_MS } from './orb_motion';

// The animation frames the page asks for, run by hand 16 ms apart on the fake timers' clock, and a
// canvas context that keeps each frame's ticks (opacity and colour, from the top clockwise).
let frames: Map<number, FrameRequestCallback>;
let nextFrame: number;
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
  vi.useFakeTimers();
  frames = new Map();
  nextFrame = 1;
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
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Runs the timers and the frames asked for, a frame every 16 ms, for `ms`; gives how many frames
// were drawn.
function runFor(ms: number): number {
  const before = drawn.length;
  for (let passed = 0; passed < ms; passed += 16) {
    vi.advanceTimersByTime(16);
    const due = [...frames.values()];
    frames.clear();
    for (const callback of due) callback(performance.now());
  }
  return drawn.length - before;
}

// A frame or a step asked for.
const moving = () => frames.size > 0 || vi.getTimerCount() > 0;

function orb(state: OrbState, level = 0, fraction: number | null = null) {
  return (
    <Orb
      state={state}
      size={128}
      level={level}
      fraction={fraction}
      percent={fraction === null ? null : Math.round(fraction * 100)}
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
    ['a result', 'result', RESULT_MS],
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

  it.each([
    // The idle band's turn and a processed take: a step every 100 ms.
    ['the idle band turns', orb('idle'), SWEEP_MS - 100, 90],
    ['a take is processed', orb('processing'), 5000, 50],
    ['a take is processed with its percentage', orb('processing', 0, 0.4), 5000, 50],
  ])('is drawn at most ten times a second while %s', (_, element, ms, most) => {
    render(element);
    const frames = runFor(ms);
    expect(frames).toBeGreaterThanOrEqual(most - 2);
    expect(frames).toBeLessThanOrEqual(most + 2);
  });

  it('keeps moving for as long as a take is processed', () => {
    render(orb('processing'));
    runFor(RESULT_MS + SWEEP_MS + 1000);
    expect(moving()).toBe(true);
  });

  it('draws a recording take with each new level and never between them', () => {
    const { rerender } = render(orb('recording', 0.01));
    runFor(50);
    expect(runFor(5000)).toBe(0);
    expect(moving()).toBe(false);
    for (const level of [0.02, 0.05, 0.01]) {
      rerender(orb('recording', level));
      expect(runFor(100)).toBe(1);
    }
    // The ticks stand out with the voice: most at the loudest level.
    rerender(orb('recording', 0.11));
    runFor(100);
    expect(drawn.at(-1)!.every((tick) => tick.alpha > 0.8)).toBe(true);
  });

  it('grows the result arc, holds it, fades it in a few steps and then stands still', () => {
    render(orb('result'));
    expect(runFor(600)).toBeLessThanOrEqual(7);
    // Grown to the whole ring at full brightness, and held.
    expect(litTicks()).toHaveLength(72);
    expect(runFor(FADE_FROM_MS - 600 - 50)).toBe(0);
    const fading = runFor(RESULT_MS - FADE_FROM_MS + 200);
    expect(fading).toBeLessThanOrEqual(9);
    expect(moving()).toBe(false);
    expect(litTicks()).toEqual([0, 1, 71]);
  });

  it('moves again for a take and rests again after it', () => {
    const { rerender } = render(orb('idle'));
    runFor(SWEEP_MS + 100);
    expect(moving()).toBe(false);
    rerender(orb('processing'));
    runFor(5_000);
    expect(moving()).toBe(true);
    rerender(orb('result'));
    runFor(RESULT_MS - 100);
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
    runFor(200);
    expect(moving()).toBe(false);
    unmount();
  });

  it('asks for no frame once it is gone', () => {
    const { unmount } = render(orb('processing'));
    runFor(100);
    unmount();
    expect(moving()).toBe(false);
  });
});
