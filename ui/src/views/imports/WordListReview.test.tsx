import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { wordListPreview } from '../../testing/answers';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import type { WordListRow } from './types';
import { WordListReview } from './WordListReview';

const preview = wordListPreview({
  token: 'import-7',
  file_name: 'claims.txt',
  rows: 3,
  skipped: [{ line: 4, text: '', reason: 'Empty line' }],
  skipped_total: 1,
});
const rows: WordListRow[] = [
  { id: 0, term: 'Ackerley', alternatives: ['acker lee'], category: null, set: null, status: 'new', line: 1 },
  { id: 1, term: 'Brannock', alternatives: [], category: null, set: null, status: 'new', line: 2 },
  { id: 2, term: 'Quill', alternatives: [], category: null, set: null, status: 'existing', line: 3 },
];

let core: FakeBridge;
const onClose = vi.fn();
beforeEach(() => {
  onClose.mockReset();
  core = installFakeBridge({
    list_vocab_sets: () => [{ name: 'Claims Desk', active: true, term_count: 3 }],
    vocab_import_view: () => ({ counts: { new: 2, existing: 1, duplicate: 0, deleted: 0 }, matching: 3, rows }),
    vocab_import_apply: () => ({
      added: 1,
      merged: 0,
      already: 1,
      duplicates: 0,
      deleted_skipped: 0,
      restored: 0,
      unticked: 1,
      invalid: 0,
      sets_created: [],
      prompt_terms: 1,
    }),
    vocab_import_cancel: () => null,
  });
});
afterEach(() => core.restore());

const categories = [{ value: 'general', label: 'General' }];

describe('word-list review', () => {
  it('imports all but the unticked row and hands back the summary', async () => {
    render(<WordListReview preview={preview} categories={categories} onClose={onClose} />);
    await screen.findByRole('button', { name: 'Import 2 terms' });
    // No row names its own category or set: nothing is said of it, not even a bare count.
    expect(document.querySelector('.imports-word-list-options')?.textContent).toBe(
      'CategoryGeneralVocabulary setNo set, always onClaims DeskNew set...Include in recognition context',
    );
    expect((screen.getByLabelText('Quill') as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('Brannock'));
    fireEvent.click(await screen.findByRole('button', { name: 'Import 1 term' }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(core.callsOf('vocab_import_apply')[0].choice).toEqual({
      token: 'import-7',
      category: 'general',
      set: null,
      use_in_prompt: true,
      restore_deleted: false,
      excluded: [1],
      only: null,
    });
    expect(onClose).toHaveBeenCalledWith(
      'Added 1 term from claims.txt. Left as they are: 1 already in your dictionary. Not added: 1 unticked, 1 skipped line.',
    );
  });

  it('with select none sends only the ticked rows, and a new set needs a name', async () => {
    render(<WordListReview preview={preview} categories={categories} onClose={onClose} />);
    await screen.findByRole('button', { name: 'Import 2 terms' });
    fireEvent.click(screen.getByRole('button', { name: 'Select none' }));
    await screen.findByRole('button', { name: 'Nothing to import' });
    fireEvent.change(screen.getByDisplayValue('No set, always on'), { target: { value: '\u0000new' } });
    fireEvent.click(screen.getByLabelText('Ackerley'));
    fireEvent.click(await screen.findByRole('button', { name: 'Import 1 term' }));
    await screen.findByText('Name the new vocabulary set, or choose No set.');
    expect(core.callsOf('vocab_import_apply')).toEqual([]);
  });

  it('cancelling ends the review in the core', async () => {
    render(<WordListReview preview={preview} categories={categories} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(core.callsOf('vocab_import_cancel')).toHaveLength(1);
    expect(onClose).toHaveBeenCalledWith(null);
  });
});

describe('the counts of the word-list review', () => {
  it.each([
    [1, '1new term', '1line skipped'],
    [4_340, '4,340new terms', '4,340lines skipped'],
    [100_001, '100,001new terms', '100,001lines skipped'],
  ])('with %s new terms and skipped lines the figures read "%s" and "%s"', async (count, added, skipped) => {
    core.handle('vocab_import_view', () => ({
      counts: { new: count, existing: count, duplicate: count, deleted: count },
      matching: 3,
      rows,
    }));
    render(<WordListReview preview={{ ...preview, skipped_total: count }} categories={categories} onClose={onClose} />);
    await waitFor(() => expect(document.querySelector('.imports-word-list-figures')).toBeTruthy());
    const figures = [...document.querySelectorAll('.imports-word-list-figures > div')].map((cell) => cell.textContent);
    expect(figures).toEqual([
      added,
      `${added.replace(/new terms?/, '')}already in your dictionary`,
      `${added.replace(/new terms?/, '')}repeated in the file`,
      skipped,
    ]);
    expect(document.querySelector('.imports-word-list-deleted')?.textContent).toMatch(
      count === 1
        ? /^1 term in this file is a built-in or learned term /
        : new RegExp(`^${added.replace(/new terms/, '')} terms in this file are built-in or learned terms `),
    );
  });
});
