import { describe, expect, it } from 'vitest';

import type { DictionaryTerm, LearningTarget } from '../../kit/commands';
import { dictionaryTerm as term } from '../../testing/answers';
import {
  categoryLabel,
  deletedSetMessage,
  exportTerms,
  filterTerms,
  isPreloadedTerm,
  learningExplanation,
  learningLine,
  learningPill,
  offeredCategories,
  parseAlternatives,
  shownCategory,
} from './terms';

describe('dictionary terms', () => {
  it.each([
    ['Acme ,,  , A.C.M.E  ', ['Acme', 'A.C.M.E']],
    ['', []],
    [' , ', []],
    ['one', ['one']],
  ])('alternatives %j are %j', (text, list) => {
    expect(parseAlternatives(text)).toEqual(list);
  });

  it.each([
    ['insurance-0123456789abcdef', true],
    ['healthcare-0123456789abcdef', true],
    ['general-0123456789abcdef', false],
    ['insurance-0123456789ABCDEF', false],
    ['insurance-0123456789abcde', false],
    ['learned-acme', false],
    ['3f1c2d9e-1111-4222-8333-444455556666', false],
  ])('%s preloaded: %s', (id, preloaded) => {
    expect(isPreloadedTerm(id)).toBe(preloaded);
  });

  it('offers the edition own category only, and shows medical as Medical', () => {
    expect(offeredCategories('insurance').map((item) => item.label)).toEqual([
      'General',
      'Names',
      'Technical',
      'Insurance',
    ]);
    expect(offeredCategories('healthcare').map((item) => item.value)).toContain('healthcare');
    expect(shownCategory('medical')).toBe('healthcare');
    expect(categoryLabel('medical')).toBe('Medical');
  });

  it('filters by category, set and search in the term or an alternative', () => {
    const terms = [
      term('1', 'Kowalski', { category: 'names', alternatives: ['Cow Alski'] }),
      term('2', 'subrogation', { category: 'insurance', vocab_set: 'Smith v. Jones' }),
      term('3', 'Myocardial', { category: 'medical' }),
    ];
    const ids = (list: DictionaryTerm[]) => list.map((item) => item.id);
    expect(ids(filterTerms(terms, { kind: 'all' }, '  ALSKI '))).toEqual(['1']);
    expect(ids(filterTerms(terms, { kind: 'category', value: 'healthcare' }, ''))).toEqual(['3']);
    expect(ids(filterTerms(terms, { kind: 'set', name: 'Smith v. Jones' }, ''))).toEqual(['2']);
    expect(ids(filterTerms(terms, { kind: 'set', name: 'Smith v. Jones' }, 'kow'))).toEqual([]);
  });

  it('exports the terms as an indented array that reads back', () => {
    const terms = [term('1', 'Acme', { alternatives: ['Akme'] })];
    const text = exportTerms(terms);
    expect(text.startsWith('[\n  {\n    "id": "1"')).toBe(true);
    expect(JSON.parse(text)).toEqual(terms);
  });

  it.each([
    [12, 'Deleted the set Smith v. Jones and 12 terms.'],
    [1, 'Deleted the set Smith v. Jones and 1 term.'],
  ])('deleting a set with %i terms says %s', (count, message) => {
    expect(deletedSetMessage('Smith v. Jones', count)).toBe(message);
  });
});

describe('learning texts', () => {
  const target = (extra: Partial<LearningTarget>): LearningTarget => ({
    target: 'Kowalski',
    count: 2,
    threshold: 3,
    state: 'pending',
    by_total: true,
    originals: [
      { id: 1, original: 'cow alski', count: 1, safe_alone: true, applies: false },
      { id: 2, original: 'go ski', count: 1, safe_alone: false, applies: false },
    ],
    updated_at: '',
    ...extra,
  });

  it.each([
    [{}, '2 corrections, heard as cow alski, go ski', '2 of 3'],
    [{ by_total: false, count: 1 }, 'fixed once, heard as cow alski, go ski', '1 of 3'],
    [{ state: 'learned' as const, count: 1 }, '1 correction, heard as cow alski, go ski', 'Learned'],
    [{ state: 'removed' as const, originals: [] }, '2 corrections', 'Not used'],
  ])('%o reads %s with the pill %s', (extra, line, pill) => {
    expect(learningLine(target(extra))).toBe(line);
    expect(learningPill(target(extra))).toBe(pill);
  });

  it.each([
    [
      {},
      [
        'Learning, 2 of 3. After 3 corrections, however it was misheard, Kowalski joins your dictionary.',
        'Forms made of everyday words, such as go ski, are corrected only after you fix that same form 3 times, so ordinary sentences are never changed.',
      ],
    ],
    [
      { state: 'learned' as const, count: 3, originals: [] },
      ['Learned. You corrected it 3 times, so it is in your dictionary and new dictations spell it this way.'],
    ],
    [
      { state: 'removed' as const },
      ['You deleted Kowalski from the dictionary, so these corrections are not used. Forget it to start over.'],
    ],
    [
      { by_total: false, state: 'learned' as const },
      ['Learned for the forms you fixed 3 times. Kowalski is an ordinary word, so each form needs its own 3 fixes.'],
    ],
    [{ by_total: false }, ['Learning, 2 of 3. Kowalski is an ordinary word, so the same fix must be made 3 times.']],
  ])('%o explains itself', (extra, lines) => {
    expect(learningExplanation(target(extra))).toEqual(lines);
  });
});
