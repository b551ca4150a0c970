import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import { dictionaryTerm as term } from '../../testing/answers';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { DictionarySheet } from './DictionarySheet';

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

  it('deletes a set on the second press and says how many terms went with it', async () => {
    appStore.setState({ dictionaryView: 'sets' });
    renderInShell(<DictionarySheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('1 set, 1 on')).toBeTruthy());
    fireEvent.click(screen.getByText('12 terms'));
    fireEvent.click(screen.getByText('Delete Set'));
    expect(core.callsOf('delete_vocab_set')).toEqual([]);
    fireEvent.click(screen.getByText('Delete the set and its 12 terms'));
    await waitFor(() => expect(screen.getByText('Deleted the set Smith v. Jones and 12 terms.')).toBeTruthy());
  });
});
