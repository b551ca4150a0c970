import { describe, expect, it } from 'vitest';

import type { TranscriptionRecord } from '../../kit/commands';
import { clampIndex, filterItems, previewText, recallTime, wordsText } from './recall_list';

const record = (id: string, text: string): TranscriptionRecord =>
  ({ id, text, created_at: '2026-03-18T12:00:00+00:00', target_app: '' }) as TranscriptionRecord;

describe('Quick Recall list', () => {
  const items = [record('a', 'The Claim was filed'), record('b', 'no match here'), record('c', 'claimant called')];

  it.each([
    ['', ['a', 'b', 'c']],
    ['   ', ['a', 'b', 'c']],
    ['  CLAIM ', ['a', 'c']],
    ['nothing', []],
  ])('filter %j keeps %j', (filter, ids) => {
    expect(filterItems(items, filter).map((item) => item.id)).toEqual(ids);
  });

  it.each([
    [0, 0, 0],
    [3, 0, 0],
    [-1, 5, 0],
    [Number.NaN, 5, 0],
    [Number.POSITIVE_INFINITY, 5, 0],
    [2.7, 5, 2],
    [9, 5, 4],
  ])('index %s in %s rows -> %s', (index, count, clamped) => {
    expect(clampIndex(index, count)).toBe(clamped);
  });

  it.each([
    ['x'.repeat(60), 'x'.repeat(60)],
    [`${'y'.repeat(59)} z`, `${'y'.repeat(59)}...`],
    [`${'w'.repeat(61)}`, `${'w'.repeat(60)}...`],
  ])('preview of a %d-unit text', (text, preview) => {
    expect(previewText(text)).toBe(preview);
  });

  it.each([
    ['', '0 words'],
    ['  one  ', '1 word'],
    ['two words', '2 words'],
  ])('%j counts as %j', (text, words) => expect(wordsText(text)).toBe(words));

  it.each([
    [59, 'Just now'],
    [-30, 'Just now'],
    [60, '1m ago'],
    [61 * 60, '1h ago'],
    [23 * 3600 + 3599, '23h ago'],
    [24 * 3600, '1d ago'],
    [6 * 86400 + 86399, '6d ago'],
  ])('%d seconds ago -> %s', (seconds, text) => {
    const now = new Date('2026-03-18T12:00:00Z');
    expect(recallTime(new Date(now.getTime() - seconds * 1000).toISOString(), now)).toBe(text);
  });

  it('shows a date after a week', () => {
    const now = new Date('2026-03-18T12:00:00Z');
    const then = new Date(now.getTime() - 8 * 86_400_000);
    expect(recallTime(then.toISOString(), now)).toBe(then.toLocaleDateString());
  });
});
