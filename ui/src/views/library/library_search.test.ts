import { describe, expect, it } from 'vitest';

import { highlightPieces, rowExcerpt, searchWords } from './library_search';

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
    ['Mr. Gruber', 'grub*', 'Mr. [Grub]er'],
    ['claim 11873', '"claim 1"', '[claim 1]1873'],
    ['claim 11873', '"claim 1"* 73', '[claim 1]18[73]'],
    ['said "x"', 'said "', '[said] ["]x["]'],
    ['a * b', '* **', 'a * b'],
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
