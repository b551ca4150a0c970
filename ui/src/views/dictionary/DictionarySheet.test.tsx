import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import type { CallName } from '../../kit/commands';
import { LIBRARY_NOT_OPEN, LIBRARY_NOT_READ } from '../../kit/shell';
import { dictionaryTerm as term } from '../../testing/answers';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { DictionarySheet } from './DictionarySheet';

const FOLDER_NOT_ALLOWED =
  'Ferrowhistle is not allowed to save in that folder; choose another one in Downloads, Desktop or Documents.';
const FILE_MISSING = 'That file is not there any more; choose it again from where it is now.';
const TERM_GONE = 'That term is no longer in your dictionary; add it again if you still need it.';

let core: FakeBridge;
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  appStore.setState({ dictionaryTerms: [], dictionaryView: 'terms' });
  core = installFakeBridge({
    get_dictionary: () => [
      term('insurance-0123456789abcdef', 'subrogation', { category: 'insurance' }),
      term('u1', 'Kowalski', { category: 'names', vocab_set: 'Smith v. Jones' }),
    ],
    list_vocab_sets: () => [{ name: 'Smith v. Jones', active: true, term_count: 12 }],
    refresh_recognition_context: () => '',
    update_dictionary_term: () => null,
    delete_vocab_set: () => 12,
    add_dictionary_term: (args) =>
      term('u2', args.term, {
        alternatives: args.alternatives,
        category: args.category,
        vocab_set: args.vocabSet ?? '',
      }),
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

describe('Personal Dictionary sheet', () => {
  it('makes the term list one Tab stop, with the arrow keys, Home and End inside it', async () => {
    renderInShell(<DictionarySheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('2 terms')).toBeTruthy());
    const rows = () => [...document.querySelectorAll<HTMLButtonElement>('.master-list .master-row')];
    const stops = () => rows().map((row) => row.tabIndex);
    await waitFor(() => expect(stops()).toEqual([0, -1]));
    rows()[0].focus();
    fireEvent.keyDown(rows()[0], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(rows()[1]);
    expect(stops()).toEqual([-1, 0]);
    fireEvent.keyDown(rows()[1], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(rows()[1]);
    fireEvent.keyDown(rows()[1], { key: 'Home' });
    expect(document.activeElement).toBe(rows()[0]);
    fireEvent.keyDown(rows()[0], { key: 'End' });
    expect(stops()).toEqual([-1, 0]);
  });

  it('adds a term with trimmed alternatives in the set the list shows, then refreshes the recognition context', async () => {
    renderInShell(<DictionarySheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('2 terms')).toBeTruthy());
    expect(screen.getByText('Smith v. Jones, Names')).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Show' }), { target: { value: 'set:Smith v. Jones' } });
    expect(screen.getByText('1 term')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add term' }));
    await waitFor(() => expect(document.activeElement).toBe(document.querySelector('form input.input')));
    fireEvent.click(screen.getByText('Add Term'));
    expect(screen.getByText('Term is required')).toBeTruthy();
    const [spelling, misheard] = document.querySelectorAll('form input.input');
    fireEvent.input(spelling, { target: { value: ' Okonkwo ' } });
    fireEvent.input(misheard, { target: { value: 'oh conquer ,,  ,  okon kwo ' } });
    fireEvent.click(screen.getByText('Add Term'));
    await waitFor(() => expect(core.callsOf('refresh_recognition_context')).toHaveLength(1));
    expect(core.callsOf('add_dictionary_term')[0]).toEqual({
      term: 'Okonkwo',
      alternatives: ['oh conquer', 'okon kwo'],
      category: 'general',
      useInPrompt: true,
      vocabSet: 'Smith v. Jones',
    });
  });

  it('hides the set choice of a preloaded term and saves it with no set', async () => {
    renderInShell(<DictionarySheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('subrogation')).toBeTruthy());
    fireEvent.click(screen.getByText('subrogation'));
    expect(screen.queryByText('Vocabulary set')).toBeNull();
    fireEvent.click(screen.getByText('Save Changes'));
    await waitFor(() => expect(core.callsOf('update_dictionary_term')).toHaveLength(1));
    expect(core.callsOf('update_dictionary_term')[0]).toMatchObject({
      id: 'insurance-0123456789abcdef',
      vocabSet: null,
    });
  });

  // The sheet's line is the core's one sentence as it came, with no words of the page around it; a
  // failure that names the core's insides is said in the user's words.
  it.each<[string, CallName, string, () => unknown, string]>([
    [
      'loading the terms',
      'get_dictionary',
      'Failed to get dictionary: Query error: disk I/O error',
      async () => {},
      LIBRARY_NOT_READ,
    ],
    [
      'adding a term the set holds',
      'add_dictionary_term',
      'That term is already in your dictionary.',
      async () => {
        fireEvent.click(await screen.findByRole('button', { name: 'Add term' }));
        fireEvent.input(document.querySelector('form input.input') as Element, { target: { value: 'Kowalski' } });
        fireEvent.click(screen.getByText('Add Term'));
      },
      'That term is already in your dictionary.',
    ],
    [
      'saving a term removed meanwhile',
      'update_dictionary_term',
      TERM_GONE,
      async () => {
        fireEvent.click(await screen.findByText('Kowalski'));
        fireEvent.click(screen.getByText('Save Changes'));
      },
      TERM_GONE,
    ],
    [
      'deleting a term before the library is open',
      'delete_dictionary_term',
      'Database not initialized',
      async () => {
        fireEvent.click(await screen.findByText('Kowalski'));
        fireEvent.click(screen.getByRole('button', { name: 'Remove term' }));
      },
      LIBRARY_NOT_OPEN,
    ],
    [
      'exporting into a folder that cannot be written',
      'write_export_file',
      FOLDER_NOT_ALLOWED,
      async () => {
        await screen.findByText('Kowalski');
        fireEvent.click(screen.getByText('Export'));
      },
      FOLDER_NOT_ALLOWED,
    ],
    [
      'importing a word list that was moved',
      'vocab_import_preview',
      FILE_MISSING,
      async () => fireEvent.click(await screen.findByText('Import a word list')),
      FILE_MISSING,
    ],
    [
      'loading what was learned',
      'get_learning_progress',
      'Failed to read learning: Query error: database is locked',
      async () =>
        fireEvent.change(await screen.findByRole('combobox', { name: 'Show' }), { target: { value: 'learning' } }),
      LIBRARY_NOT_READ,
    ],
  ])('says in one sentence what went wrong %s', async (_what, command, answer, act, shown) => {
    core.handle('plugin:path|download_dir', () => '/home/me/Downloads');
    core.handle('plugin:dialog|save', () => '/home/me/Downloads/locked/terms.json');
    core.handle('plugin:dialog|open', () => '/home/me/brokers.txt');
    core.handle(command, () => Promise.reject(answer));
    renderInShell(<DictionarySheet onClose={() => {}} />);
    await act();
    await waitFor(() => expect(document.querySelector('.sheet-alert')?.textContent).toBe(shown));
  });

  it('deletes a set on the second press and says how many terms went with it', async () => {
    appStore.setState({ dictionaryView: 'sets' });
    renderInShell(<DictionarySheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('1 set, 1 on')).toBeTruthy());
    fireEvent.click(screen.getByText('12 terms'));
    fireEvent.click(screen.getByText('Delete Set'));
    expect(core.callsOf('delete_vocab_set')).toEqual([]);
    fireEvent.click(screen.getByText('Delete the set and its 12 terms'));
    await waitFor(() => expect(screen.getByText('Deleted the set Smith v. Jones and 12 terms.')).toBeTruthy());
    // Told as a success, with its check, never in the look of the failure line.
    const line = screen.getByRole('status');
    expect(line.textContent).toBe('Deleted the set Smith v. Jones and 12 terms.');
    expect(line.classList.contains('done')).toBe(true);
    expect(line.querySelector('.note-line-mark')).not.toBeNull();
  });
});

describe('the counts of the Personal Dictionary', () => {
  it.each([
    [1, 'Show more (1 left)'],
    [4_340, 'Show more (4,340 left)'],
    [100_001, 'Show more (100,001 left)'],
  ])('with %s terms past the first page the button reads "%s"', async (left, text) => {
    const terms = Array.from({ length: 300 + left }, (_, index) => term(`t${index}`, `term ${index}`));
    core.handle('get_dictionary', () => terms);
    renderInShell(<DictionarySheet onClose={() => {}} />);
    expect(await screen.findByRole('button', { name: text }, { timeout: 5000 })).toBeTruthy();
  });
});
