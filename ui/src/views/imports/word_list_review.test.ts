import { describe, expect, it } from 'vitest';

import { wordListPreview } from '../../testing/answers';
import type { WordListApplied, WordListPreview } from './types';
import {
  appliedSummary,
  choiceIds,
  comparedSetKey,
  formatNote,
  importCount,
  importableStatuses,
  isTicked,
  NEW_SET,
  selectAll,
  selectNone,
  toggle,
} from './word_list_review';

const counts = { new: 10, existing: 4, duplicate: 2, deleted: 3 };

describe('selection as exceptions', () => {
  it('select all imports every importable row but the unticked ones', () => {
    const importable = importableStatuses(false, false);
    let selection = toggle(toggle(selectAll(), 1, 'new'), 2, 'new');
    expect(isTicked(selection, 1)).toBe(false);
    expect(isTicked(selection, 3)).toBe(true);
    expect(importCount(selection, counts, importable)).toBe(8);
    expect(choiceIds(selection, importable)).toEqual({ excluded: [1, 2], only: null });
    selection = toggle(selection, 1, 'new');
    expect(importCount(selection, counts, importable)).toBe(9);
  });

  it('select none imports only the ticked rows', () => {
    const importable = importableStatuses(true, false);
    const selection = toggle(toggle(selectNone(), 5, 'new'), 7, 'deleted');
    expect(isTicked(selection, 5)).toBe(true);
    expect(isTicked(selection, 6)).toBe(false);
    expect(importCount(selection, counts, importable)).toBe(2);
    expect(choiceIds(selection, importable)).toEqual({ excluded: null, only: [5, 7] });
  });

  it.each([
    ['new rows only', false, false, 10],
    ['restoring deleted rows', true, false, 13],
    ['keeping the file settings', false, true, 14],
    ['both', true, true, 17],
  ])('counts %s', (_name, restore, keeps, total) => {
    expect(importCount(selectAll(), counts, importableStatuses(restore, keeps))).toBe(total);
  });

  it('forgets the exceptions of rows that are no longer importable', () => {
    const selection = toggle(toggle(selectAll(), 1, 'new'), 9, 'deleted');
    expect(importCount(selection, counts, importableStatuses(true, false))).toBe(11);
    const withoutRestore = importableStatuses(false, false);
    expect(importCount(selection, counts, withoutRestore)).toBe(9);
    expect(choiceIds(selection, withoutRestore)).toEqual({ excluded: [1], only: null });
  });
});

const preview = wordListPreview();
const none: WordListApplied = {
  added: 0,
  merged: 0,
  already: 0,
  duplicates: 0,
  deleted_skipped: 0,
  restored: 0,
  unticked: 0,
  invalid: 0,
  sets_created: [],
  prompt_terms: 0,
};

describe('messages', () => {
  it.each([
    [{}, 'One term per line.'],
    [{ notes: ['The first row was read as column names.'] }, 'The first row was read as column names.'],
    [
      { format: 'csv', alternatives_capped: 1 },
      'Columns: term, misrecognitions, category and set. 1 misrecognition over the limit of 10 per term was left out.',
    ],
    [
      { format: 'dragon_xml', alternatives_capped: 3 },
      'Written forms become terms; spoken forms become misrecognitions. 3 misrecognitions over the limit of 10 per term were left out.',
    ],
  ] as [Partial<WordListPreview>, string][])('format note %#', (changes, text) => {
    expect(formatNote({ ...preview, ...changes })).toBe(text);
  });

  it.each([
    [{ added: 1 }, null, {}, 'Added 1 term from names.txt.'],
    [
      { added: 5, sets_created: ['Dr Smith'] },
      'Dr Smith',
      {},
      'Added 5 terms from names.txt to Dr Smith. New set Dr Smith is switched on.',
    ],
    [
      { added: 2, sets_created: ['A', 'B'] },
      null,
      { keeps_file_settings: true },
      'Added 2 terms from names.txt. Any new sets from the export start switched off.',
    ],
    [
      { added: 3, restored: 1, merged: 2, already: 4, unticked: 2, deleted_skipped: 1, duplicates: 1 },
      null,
      { skipped_total: 2 },
      'Added 3 terms from names.txt. Restored 1 term you had deleted. 2 existing terms gained new spellings. Left as they are: 4 already in your dictionary. Not added: 2 unticked, 1 deleted earlier, 1 repeated line, 2 skipped lines.',
    ],
  ] as [Partial<WordListApplied>, string | null, Partial<WordListPreview>, string][])(
    'summary %#',
    (result, set, changes, text) => {
      expect(appliedSummary({ ...none, ...result }, { ...preview, ...changes }, set)).toBe(text);
    },
  );
});

describe('the set the ticks belong to', () => {
  const sets = [{ name: 'Claims Desk' }];
  it('changes with the chosen set, not with each letter of a new set name', () => {
    expect(comparedSetKey('', '', sets)).not.toBe(comparedSetKey('Claims Desk', '', sets));
    expect(comparedSetKey(NEW_SET, '', sets)).not.toBe(comparedSetKey('', '', sets));
    const typed = ['B', 'Br', 'Bro', 'Broker names', '  Broker names '].map((name) =>
      comparedSetKey(NEW_SET, name, sets),
    );
    expect(new Set(typed).size).toBe(1);
    expect(typed[0]).toBe(comparedSetKey(NEW_SET, '', sets));
  });

  it('changes when a new set name turns out to name a set that exists, in any ASCII case', () => {
    expect(comparedSetKey(NEW_SET, 'claims desk', sets)).not.toBe(comparedSetKey(NEW_SET, 'claims des', sets));
    expect(comparedSetKey(NEW_SET, 'CLAIMS DESK', sets)).toBe(comparedSetKey(NEW_SET, 'Claims Desk', sets));
  });
});
