import { describe, expect, it } from 'vitest';

import { ROW_HEIGHT, listHeight, rowPlace, rowRange } from './row_window';

describe('the rows laid out', () => {
  it.each([
    ['the top of a long list', 0, 700, 100_000, { first: 0, last: 16 }],
    // Row 99 still shows its last 4 pixels at the top.
    ['far down a long list', 100 * ROW_HEIGHT, 700, 100_000, { first: 93, last: 116 }],
    ['the end of the list', 95 * ROW_HEIGHT, 700, 100, { first: 88, last: 99 }],
    ['a short list', 0, 700, 5, { first: 0, last: 4 }],
    ['an empty list', 0, 700, 0, { first: 0, last: -1 }],
    ['a list not laid out yet', 0, 0, 1000, { first: 0, last: 18 }],
  ])('at %s', (_, top, height, count, range) => {
    expect(rowRange(top, height, count)).toEqual(range);
  });

  it('places each row below the one before, inside the list', () => {
    expect(rowPlace(0).top).toBe('4px');
    expect(rowPlace(3).top).toBe(`${4 + 3 * ROW_HEIGHT}px`);
    expect(listHeight(3)).toBe(3 * ROW_HEIGHT + 8);
  });
});
