import { describe, expect, it } from 'vitest';

import type { TranscriptionRecord } from '../../kit/commands';
import { PAGE_STEP, RecordPages } from './record_pages';

// Record n of a library, newest first: a later n is older.
const row = (n: number): TranscriptionRecord => ({
  id: `id-${String(n).padStart(5, '0')}`,
  text: `text ${n}`,
  source: 'system_hotkey',
  duration_ms: 1000,
  audio_length_secs: 1,
  created_at: new Date(Date.UTC(2024, 0, 1) - n * 60_000).toISOString().replace('Z', '+00:00'),
  updated_at: '2024-01-01T00:00:00+00:00',
  is_favorite: false,
  tags: [],
  target_app: '',
});
const rows = (from: number, to: number) => Array.from({ length: to - from }, (_, index) => row(from + index));
const ids = (book: RecordPages, from: number, to: number) =>
  Array.from({ length: to - from }, (_, index) => book.row(from + index)?.id ?? null);

// A book of three full pages and a short fourth.
function book(): RecordPages {
  const pages = new RecordPages();
  for (let page = 0; page < 3; page += 1) pages.append(rows(page * PAGE_STEP, (page + 1) * PAGE_STEP));
  pages.append(rows(150, 170));
  return pages;
}

describe('the Library pages', () => {
  it('count the rows read, find each by its index, and know whether more may follow', () => {
    const pages = new RecordPages();
    pages.append(rows(0, PAGE_STEP));
    expect([pages.count, pages.more]).toEqual([50, true]);
    expect(pages.before(1)).toEqual({ created_at: row(49).created_at, id: row(49).id });
    const full = book();
    expect([full.count, full.more, full.pageCount]).toEqual([170, false, 4]);
    expect(ids(full, 49, 51)).toEqual([row(49).id, row(50).id]);
    expect(full.pageOf(169)).toBe(3);
    expect(full.row(170)).toBeUndefined();
    // An empty page after a full one ends the list without a page of its own.
    pages.append([]);
    expect([pages.count, pages.more, pages.pageCount]).toEqual([50, false, 1]);
  });

  it('let go of the pages out of view, keeping the first, and read them again after the page before', () => {
    const pages = book();
    pages.keepOnly(2, 3);
    expect(pages.count).toBe(170);
    expect(ids(pages, 0, 1)).toEqual([row(0).id]);
    expect(ids(pages, 50, 51)).toEqual([null]);
    expect(pages.missing(0, 3)).toEqual([1]);
    expect(pages.before(1)).toEqual({ created_at: row(49).created_at, id: row(49).id });
    // Read again with more than a page: cut at the page's own end, so the next page does not repeat.
    pages.refill(1, rows(50, 150));
    expect(ids(pages, 50, 101)).toEqual([...rows(50, 100).map((item) => item.id), row(100).id]);
    expect(pages.count).toBe(170);
  });

  it.each([
    ['a row added at the top grows the first page', 0, [row(-1), ...rows(0, 99)], 51, [row(-1).id, row(0).id]],
    ['a row deleted elsewhere shrinks its page', 1, [...rows(50, 60), ...rows(61, 150)], 49, [row(59).id, row(61).id]],
    ['the last page keeps all it is given', 3, rows(150, 171), 21, [row(169).id, row(170).id]],
  ])('read again: %s', (_, page, answer, length, around) => {
    const pages = book();
    pages.forget();
    // Shown until read again.
    expect(pages.row(page * PAGE_STEP)?.id).toBe(row(page * PAGE_STEP).id);
    expect(pages.missing(0, 3)).toEqual([0, 1, 2, 3]);
    pages.refill(page, answer);
    expect(pages.missing(page, page)).toEqual([]);
    const start = page * PAGE_STEP;
    expect(pages.count).toBe(170 - (page === 3 ? 20 : 50) + length);
    const at = page === 0 ? start : start + (page === 1 ? 9 : 19);
    expect(ids(pages, at, at + 2)).toEqual(around);
  });

  it('take a deleted or changed record out of its page, held or not', () => {
    const pages = book();
    pages.keepOnly(0, 0);
    pages.remove(row(120));
    expect(pages.count).toBe(169);
    expect(pages.pageOf(149)).toBe(3);
    pages.remove(row(3));
    expect(ids(pages, 2, 4)).toEqual([row(2).id, row(4).id]);
    pages.replace({ ...row(4), is_favorite: true });
    expect(pages.row(3)?.is_favorite).toBe(true);
  });
});
