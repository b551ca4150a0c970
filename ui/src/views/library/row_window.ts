// The rows of a long list that are in and near view. Every row is ROW_HEIGHT high, so the list
// knows where each row stands without laying out the others, and the page holds only the rows it
// shows however long the list is.
import { useEffect, useRef, useState } from 'preact/hooks';

export const ROW_HEIGHT = 70;
// The list's padding above the first row and below the last.
const EDGE = 4;
// Rows laid out beyond the view on either side: the next row is there for Tab, and a short
// scroll shows rows at once.
const OVERSCAN = 6;
// A list not laid out yet shows as many rows as a window of this height would.
const UNMEASURED_HEIGHT = 800;

export const listHeight = (count: number) => count * ROW_HEIGHT + 2 * EDGE;
export const rowPlace = (index: number) => ({ top: `${EDGE + index * ROW_HEIGHT}px`, height: `${ROW_HEIGHT}px` });

export interface RowRange {
  first: number;
  last: number;
}

// The rows to lay out for a view scrolled to top and height pixels high; last below first when
// there are none.
export function rowRange(top: number, height: number, count: number): RowRange {
  const view = height > 0 ? height : UNMEASURED_HEIGHT;
  const first = Math.max(0, Math.floor((top - EDGE) / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(count - 1, Math.ceil((top + view - EDGE) / ROW_HEIGHT) + OVERSCAN);
  return { first, last };
}

// The range of the list element's rows, followed as it scrolls and resizes; onShow hears each new
// range.
export function useRowWindow(
  list: { current: HTMLElement | null },
  count: number,
  onShow: (first: number, last: number) => void,
): RowRange {
  const counted = useRef(count);
  counted.current = count;
  const shown = useRef(onShow);
  shown.current = onShow;
  const [view, setView] = useState({ top: 0, height: 0 });
  useEffect(() => {
    const element = list.current;
    if (!element) return;
    // Only a change of range renders the list again, not every pixel scrolled.
    const measure = () =>
      setView((now) => {
        const next = { top: element.scrollTop, height: element.clientHeight };
        const before = rowRange(now.top, now.height, counted.current);
        const after = rowRange(next.top, next.height, counted.current);
        return before.first === after.first && before.last === after.last && now.height === next.height ? now : next;
      });
    measure();
    element.addEventListener('scroll', measure, { passive: true });
    // A row that takes the focus is scrolled to at once, but the scroll is told only with the next
    // frame, which a busy machine delays: Tab pressed quickly meanwhile would run past the rows laid
    // out and leave the list. Measured at the focus, the rows after it are there for the next Tab.
    element.addEventListener('focusin', measure);
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resized?.observe(element);
    return () => {
      element.removeEventListener('scroll', measure);
      element.removeEventListener('focusin', measure);
      resized?.disconnect();
    };
  }, [list]);
  const range = rowRange(view.top, view.height, count);
  useEffect(() => {
    if (range.last >= range.first) shown.current(range.first, range.last);
  }, [range.first, range.last]);
  return range;
}
