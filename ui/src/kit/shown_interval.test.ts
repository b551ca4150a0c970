import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { startShownInterval } from './shown_interval';

let visibility: DocumentVisibilityState = 'visible';
const setVisibility = (state: DocumentVisibilityState) => {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
};

beforeEach(() => {
  vi.useFakeTimers();
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('a check repeated while the page is shown', () => {
  it('runs every period while shown, holds no timer while hidden, and checks once on showing again', () => {
    const check = vi.fn();
    const stop = startShownInterval(check, 1000);
    expect(check).not.toHaveBeenCalled();
    vi.advanceTimersByTime(3000);
    expect(check).toHaveBeenCalledTimes(3);

    setVisibility('hidden');
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(60_000);
    expect(check).toHaveBeenCalledTimes(3);

    setVisibility('visible');
    expect(check).toHaveBeenCalledTimes(4);
    vi.advanceTimersByTime(1000);
    expect(check).toHaveBeenCalledTimes(5);

    stop();
    expect(vi.getTimerCount()).toBe(0);
    setVisibility('hidden');
    setVisibility('visible');
    vi.advanceTimersByTime(5000);
    expect(check).toHaveBeenCalledTimes(5);
  });

  it.each([
    // Hidden at first: the showing checks at once, then the period.
    ['a page hidden from the start', 'hidden', 0, 2],
    ['a page shown from the start', 'visible', 1, 1],
  ] as const)('%s starts its timer only once shown', (_name, initial, timers, afterShowing) => {
    visibility = initial;
    const check = vi.fn();
    const stop = startShownInterval(check, 1000);
    expect(vi.getTimerCount()).toBe(timers);
    expect(check).not.toHaveBeenCalled();
    // Shown, or told "shown" again while already shown: one timer, no extra check.
    setVisibility('visible');
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(1000);
    expect(check).toHaveBeenCalledTimes(afterShowing);
    stop();
  });
});
