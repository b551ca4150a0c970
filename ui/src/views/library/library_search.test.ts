import { describe, expect, it } from 'vitest';

import type { TranscriptionRecord } from '../../kit/commands';
import { filterRecords, highlightPieces, rowExcerpt, searchWords } from './library_search';

const record = (id: string, text: string, is_favorite = false) => ({ id, text, is_favorite }) as TranscriptionRecord;

describe('the records of a view', () => {
  const records = [
    record('a', 'Roof damage (hail)', true),
    record('b', 'ROOF inspection'),
    record('c', 'Water claim', true),
  ];
  it.each([
    [{ search: '', starredOnly: false }, ['a', 'b', 'c']],
    [{ search: '  roof ', starredOnly: false }, ['a', 'b']],
    [{ search: 'roof', starredOnly: true }, ['a']],
    [{ search: '', starredOnly: true }, ['a', 'c']],
    [{ search: '(hail', starredOnly: false }, ['a']],
    [{ search: 'roof water', starredOnly: false }, []],
  ])('%j keeps %j', (filter, ids) => {
    expect(filterRecords(records, filter).map((item) => item.id)).toEqual(ids);
  });
});

describe('highlights', () => {
  const marked = (text: string, search: string) =>
    highlightPieces(text, searchWords(search))
      .map((piece) => (piece.hit ? `[${piece.text}]` : piece.text))
      .join('');

  it.each([
    ['Roof damage (hail)', '(hail', 'Roof damage [(hail])'],
    ['a.b and a+b', 'a+b', 'a.b and [a+b]'],
    ['Claim CLAIM claim', 'claim', '[Claim] [CLAIM] [claim]'],
    ['water damage', 'Water  DAM', '[water] [dam]age'],
    ['overlapping', 'lapp over', '[overlapp]ing'],
    ['nothing here', '', 'nothing here'],
    ['', 'x', ''],
  ])('%s searched for %s', (text, search, expected) => {
    expect(marked(text, search)).toBe(expected);
  });

  it('starts a row 30 characters before a match that comes after character 40', () => {
    const text = `${'x'.repeat(50)}claim`;
    expect(rowExcerpt(text, ['claim'])).toBe(`...${'x'.repeat(30)}claim`);
    expect(rowExcerpt(`${'x'.repeat(40)}claim`, ['claim'])).toBe(`${'x'.repeat(40)}claim`);
    expect(rowExcerpt(text, [])).toBe(text);
  });
});
