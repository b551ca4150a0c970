import { act, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { HomeBar } from './HomeBar';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const piece = (container: Element) => container.querySelector<HTMLElement>('.home-bar > span')!;

describe("Home's progress bar", () => {
  it('slides its piece without a percentage a step every 100 ms, and runs no animation of its own', () => {
    const { container } = render(<HomeBar percent={null} />);
    const places = [];
    for (let step = 0; step < 8; step += 1) {
      act(() => {
        vi.advanceTimersByTime(50);
      });
      places.push(piece(container).style.left);
      act(() => {
        vi.advanceTimersByTime(50);
      });
    }
    // Unchanged within a step, moved from one step to the next.
    expect(new Set(places).size).toBe(8);
    expect(places.map((left) => Number.parseFloat(left))).toEqual(
      [...places.map((left) => Number.parseFloat(left))].sort((a, b) => a - b),
    );
    expect(container.querySelector('.home-bar')!.getAnimations?.() ?? []).toEqual([]);
  });

  it('shows a percentage as its width and keeps no timer', () => {
    const { container } = render(<HomeBar percent={40} />);
    expect(piece(container).style.width).toBe('40%');
    expect(vi.getTimerCount()).toBe(0);
  });
});
