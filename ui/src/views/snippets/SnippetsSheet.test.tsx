import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import type { ExpanderSnippet } from '../../kit/commands';
import { FILE_NOT_READ } from '../../kit/files';
import { LIBRARY_NOT_READ } from '../../kit/shell';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { SnippetsSheet } from './SnippetsSheet';
import { NOT_SHORTCUTS } from './snippet_files';
import { examples } from '../../kit/edition_examples';

let core: FakeBridge;
const stored: ExpanderSnippet[] = [
  {
    id: 's1',
    trigger: '/pe',
    expansion: 'PHYSICAL EXAM:\nGeneral: {general}',
    category: 'medical',
    case_sensitive: true,
    enabled: true,
    created_at: '',
    spoken_name: 'normal exam',
  },
  {
    id: 's2',
    trigger: '/ty',
    expansion: 'Thank you.',
    category: 'general',
    case_sensitive: true,
    enabled: false,
    created_at: '',
    spoken_name: '',
  },
];

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  appStore.setState({ snippets: [] });
  core = installFakeBridge({
    get_expander_snippets: () => stored,
    refresh_global_expander: () => null,
    add_expander_snippet: (args) => ({
      id: 'new',
      trigger: args.trigger,
      expansion: args.expansion,
      category: args.category,
      case_sensitive: args.caseSensitive,
      enabled: true,
      created_at: '',
      spoken_name: args.spokenName ?? '',
    }),
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

const type = (placeholder: string, value: string) =>
  fireEvent.input(screen.getByPlaceholderText(placeholder), { target: { value } });

describe('Text Shortcuts sheet', () => {
  it('lists shortcuts with spoken names, line breaks as spaces and Off for disabled ones', async () => {
    renderInShell(<SnippetsSheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('2 shortcuts, 1 enabled')).toBeTruthy());
    expect(screen.getByText('PHYSICAL EXAM: General: {general}')).toBeTruthy();
    expect(screen.getByText('Off')).toBeTruthy();
    type('Search shortcuts...', 'NORMAL');
    expect(screen.queryByText('/ty')).toBeNull();
    type('Search shortcuts...', 'zzz');
    expect(screen.getByText('No matching shortcuts')).toBeTruthy();
  });

  it('checks the form, refuses a spoken name in use, then adds with the stored name and refreshes the expander', async () => {
    renderInShell(<SnippetsSheet onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('/pe')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: 'Add shortcut' }));
    fireEvent.click(screen.getByText('Add Shortcut'));
    expect(screen.getByText('Trigger is required')).toBeTruthy();
    type(`e.g., ${examples.triggers}`, ' /ne ');
    fireEvent.click(screen.getByText('Add Shortcut'));
    expect(screen.getByText('Expansion text is required')).toBeTruthy();
    type('The full text to expand to...', 'Normal exam on {date}, %date%');
    expect(screen.getByText('Preview')).toBeTruthy();
    type(`e.g., ${examples.spokenName}`, 'Insert  Normal   Exam');
    fireEvent.click(screen.getByText('Add Shortcut'));
    expect(screen.getByText('The spoken name "Normal Exam" is already used by /pe')).toBeTruthy();
    type(`e.g., ${examples.spokenName}`, 'insert   quick  exam');
    expect(screen.getByText('Say "insert quick exam" while dictating to add this text.')).toBeTruthy();
    fireEvent.click(screen.getByText('Add Shortcut'));
    await waitFor(() => expect(core.callsOf('add_expander_snippet')).toHaveLength(1));
    expect(core.callsOf('add_expander_snippet')[0]).toEqual({
      trigger: '/ne',
      expansion: 'Normal exam on {date}, %date%',
      category: 'general',
      caseSensitive: true,
      spokenName: 'quick exam',
    });
    await waitFor(() => expect(core.callsOf('refresh_global_expander')).toHaveLength(1));
    expect(appStore.getState().snippets.map((snippet) => snippet.trigger)).toEqual(['/ne', '/pe', '/ty']);
  });

  it("keeps the form open with the core's sentence when a change is refused, and closes it on Delete", async () => {
    core.handle('update_expander_snippet', () => Promise.reject('A shortcut with this trigger already exists.'));
    core.handle('delete_expander_snippet', () => true);
    renderInShell(<SnippetsSheet onClose={() => {}} />);
    fireEvent.click(await screen.findByText('/ty'));
    type(`e.g., ${examples.triggers}`, '/pe');
    fireEvent.click(screen.getByText('Save Changes'));
    expect((await screen.findByRole('alert')).textContent).toBe('A shortcut with this trigger already exists.');
    expect(screen.getByText('Edit Shortcut')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove shortcut' }));
    await waitFor(() => expect(screen.getByText('Select a shortcut to edit')).toBeTruthy());
    expect(core.callsOf('delete_expander_snippet')).toEqual([{ id: 's2' }]);
    expect(appStore.getState().snippets.map((snippet) => snippet.trigger)).toEqual(['/pe']);
  });
});

// Picks a file in the webview's chooser the import opens; text is what reading it gives.
function pick(text: () => Promise<string>) {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]');
  if (!input) throw new Error('no file chooser');
  Object.defineProperty(input, 'files', { value: [{ name: 'shortcuts.json', text }] });
  fireEvent.change(input);
}

describe('Text Shortcuts import', () => {
  // The sheet's line is one sentence, with no words of the page around it.
  it.each<[string, () => Promise<string>, string]>([
    ['a file that is no shortcuts export', () => Promise.resolve('{"trigger": "/x"}'), NOT_SHORTCUTS],
    [
      'a file the webview cannot read',
      () => Promise.reject(new DOMException('The requested file could not be read', 'NotReadableError')),
      FILE_NOT_READ,
    ],
    ['a list the core cannot store', () => Promise.resolve('[{"trigger": "/x", "expansion": "X"}]'), LIBRARY_NOT_READ],
  ])('says in one sentence what went wrong with %s', async (_what, text, sentence) => {
    core.handle('import_expander_snippets', () =>
      Promise.reject('Failed to batch add snippets: Query error: disk full'),
    );
    renderInShell(<SnippetsSheet onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Import'));
    await waitFor(() => pick(text));
    expect((await screen.findByRole('alert')).textContent).toBe(sentence);
  });

  it('shows a success and a later failure one at a time, each in its own look', async () => {
    core.handle('import_expander_snippets', () => ({ added: 1, duplicates: 0, invalid: 0, spoken_names_dropped: 0 }));
    renderInShell(<SnippetsSheet onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Import'));
    await waitFor(() => pick(() => Promise.resolve('[{"trigger": "/x", "expansion": "X"}]')));
    expect((await screen.findByRole('status')).textContent).toBe('Added 1 shortcut.');
    expect(screen.queryByRole('alert')).toBeNull();

    core.handle('update_expander_snippet', () => Promise.reject('A shortcut with this trigger already exists.'));
    fireEvent.click(await screen.findByText('/ty'));
    type(`e.g., ${examples.triggers}`, '/pe');
    fireEvent.click(screen.getByText('Save Changes'));
    expect((await screen.findByRole('alert')).textContent).toBe('A shortcut with this trigger already exists.');
    expect(screen.queryByText('Added 1 shortcut.')).toBeNull();
  });
});
