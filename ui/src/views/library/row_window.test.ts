import { act, render } from '@testing-library/preact';
import { h } from 'preact';
import { useRef } from 'preact/hooks';
import { describe, expect, it } from 'vitest';

import { ROW_HEIGHT, listHeight, rowPlace, rowRange, useRowWindow } from './row_window';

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

// A list of focusable rows kept by useRowWindow, as the Library's is.
function Rows({ count }: { count: number }) {
  const list = useRef<HTMLDivElement>(null);
  const { first, last } = useRowWindow(list, count, () => {});
  const rows = [];
  for (let index = first; index <= last; index += 1) rows.push(h('button', { key: index, 'data-index': index }));
  return h('div', { ref: list, class: 'rows' }, rows);
}

describe('the rows followed', () => {
  it('lays out the rows after one that takes the focus before its scroll is told', () => {
    const { container } = render(h(Rows, { count: 1000 }));
    const list = container.querySelector<HTMLElement>('.rows')!;
    const row = (index: number) => container.querySelector<HTMLElement>(`[data-index="${index}"]`);
    const last = rowRange(0, 0, 1000).last;
    // Focusing the last row laid out scrolls it into view at once; the scroll event comes later.
    Object.defineProperty(list, 'scrollTop', { configurable: true, get: () => (last - 5) * ROW_HEIGHT });
    act(() => row(last)!.focus());
    expect(row(last + 1)).not.toBeNull();
  });
});
