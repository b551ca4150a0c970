import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { TranscriptionRecord } from '../../kit/commands';
import type { DatePattern } from '../../kit/local_dates';
import { forgetPlatform } from '../../kit/platform';
import { LIBRARY_NOT_OPEN, LIBRARY_NOT_READ } from '../../kit/shell';
import { installFakeBridge, settle, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { Library } from './Library';

const record = (id: string, text: string, is_favorite = false): TranscriptionRecord => ({
  id,
  text,
  source: 'system_hotkey',
  duration_ms: 1500,
  audio_length_secs: 65,
  created_at: '2024-03-09T14:05:00+00:00',
  updated_at: '2024-03-09T14:05:00+00:00',
  is_favorite,
  tags: [],
  target_app: 'Outlook',
});

let core: FakeBridge;
let records: TranscriptionRecord[];

type Paging = { limit?: number | null; starred?: boolean | null; before?: { created_at: string; id: string } | null };

// A page of the records as the core gives it: the view's records after the page's end.
function pageOf(list: TranscriptionRecord[], { limit, starred, before }: Paging): TranscriptionRecord[] {
  let view = starred ? list.filter((item) => item.is_favorite) : list;
  if (before) view = view.slice(view.findIndex((item) => item.id === before.id) + 1);
  return view.slice(0, limit ?? undefined);
}
const found = (query: string) => (item: TranscriptionRecord) =>
  query
    .toLowerCase()
    .split(/\s+/)
    .every(
      (word) => item.text.toLowerCase().includes(word.replace(/[()]/g, '')) || item.source.toLowerCase().includes(word),
    );

beforeEach(() => {
  forgetPlatform();
  records = [
    record('a', 'Roof damage (hail) on the north side', true),
    record('b', 'Hail report for the garage'),
    record('c', 'Water claim, roof (hail) again'),
  ];
  core = installFakeBridge({
    'plugin:os|platform': () => 'linux',
    get_app_icon: () => null,
    get_transcription_history: (args) => pageOf(records, args),
    search_library_page: ({ query, ...paging }) => ({
      records: pageOf(records.filter(found(query)), paging),
      complete: true,
    }),
    count_library: ({ query, starred }) => ({
      count: pageOf(query ? records.filter(found(query)) : records, { starred }).length,
      exact: true,
    }),
    toggle_favorite: ({ id }) => {
      const found = records.find((item) => item.id === id)!;
      found.is_favorite = !found.is_favorite;
      return found.is_favorite;
    },
    delete_transcription: ({ id }) => {
      records = records.filter((item) => item.id !== id);
      return true;
    },
    'plugin:path|download_dir': () => '/home/u/Downloads',
    'plugin:dialog|save': ({ defaultPath }) => defaultPath!.replace(/\.json$/, ''),
    export_library: () => ({ written: 1, cancelled: false }),
    cancel_export: () => null,
    count_unreadable_transcriptions: () => 0,
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

const rowIds = () => [...document.querySelectorAll('.library-row')].map((row) => row.getAttribute('data-id'));
const segment = (name: string) =>
  [...document.querySelectorAll('.segmented button')].find((button) => button.textContent === name)!;
const search = (text: string) =>
  fireEvent.input(screen.getByLabelText('Search dictations'), { target: { value: text } });

describe('the Library', () => {
  it('asks for one page, counts the rows and shows the first one in the detail pane', async () => {
    renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toEqual(['a', 'b', 'c']));
    expect(core.callsOf('get_transcription_history')).toEqual([{ limit: 50, starred: false }]);
    expect(screen.getByText('3 dictations, text only')).toBeTruthy();
    expect(document.querySelector('.detail')?.getAttribute('data-id')).toBe('a');
    expect([...document.querySelectorAll('.detail .chip')].map((chip) => chip.textContent)).toEqual([
      'O Into Outlook',
      'Global hotkey',
      '1:05 spoken',
      '7 words',
      'Ready in 1.5s',
    ]);
  });

  it('asks the search command, marks the words, and the starred filter narrows further', async () => {
    renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    search('(HAIL)');
    await waitFor(() => expect(rowIds()).toEqual(['a', 'b', 'c']));
    expect(core.callsOf('search_library_page')).toEqual([
      { query: '(HAIL)', limit: 50, starred: false, within_ms: 900 },
    ]);
    // The first page came whole: it is not asked again, by this command or another.
    expect(core.callsOf('search_transcriptions')).toEqual([]);
    expect(core.callsOf('get_transcription_history')).toHaveLength(1);
    expect(await screen.findByText('3 matches')).toBeTruthy();
    expect([...document.querySelectorAll('.library-row mark')].map((mark) => mark.textContent)).toEqual([
      '(hail)',
      '(hail)',
    ]);
    fireEvent.click(segment('Starred'));
    await waitFor(() => expect(rowIds()).toEqual(['a']));
    expect(core.callsOf('search_library_page').at(-1)).toEqual({
      query: '(HAIL)',
      limit: 50,
      starred: true,
      within_ms: 900,
    });

    // Export takes the view: the core writes the starred records the search finds.
    fireEvent.click(screen.getByText('Export'));
    expect(screen.getByText('Export starred matching dictations as')).toBeTruthy();
    fireEvent.click(screen.getByText('JSON (.json)'));
    await waitFor(() => expect(core.callsOf('export_library')).toHaveLength(1));
    const [written] = core.callsOf('export_library');
    expect(written.path).toMatch(/^\/home\/u\/Downloads\/ferrowhistle_library_\d{4}-\d\d-\d\d_\d{4}\.json$/);
    expect(written).toMatchObject({ format: 'json', search: '(HAIL)', starred: true });
    expect((written.dates as DatePattern).parts.length).toBeGreaterThan(0);

    // Escape clears the search without leaving the view.
    const onWindowKey = vi.fn();
    window.addEventListener('keydown', onWindowKey);
    fireEvent.keyDown(screen.getByLabelText('Search dictations'), { key: 'Escape' });
    window.removeEventListener('keydown', onWindowKey);
    expect(onWindowKey).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.getByText('1 starred')).toBeTruthy());
  });

  it('names an imported recording by its file and finds it by that name', async () => {
    records.push({
      ...record('d', 'The insured called about the hail.'),
      source: 'file:claim-4411.m4a',
      target_app: 'Ferrowhistle',
    });
    renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toHaveLength(4));
    expect(document.querySelector('.library-row[data-id="d"] .library-row-source')?.textContent).toBe('claim-4411.m4a');
    search('4411');
    await waitFor(() => expect(rowIds()).toEqual(['d']));
    // The program itself is not where the text went: no "Into" chip.
    expect([...document.querySelectorAll('.detail .chip')].map((chip) => chip.textContent)).toEqual([
      'claim-4411.m4a',
      '1:05 spoken',
      '6 words',
      'Ready in 1.5s',
    ]);
  });

  it('reports an empty view instead of exporting, and a failed write with its sentence beside Export', async () => {
    renderInShell(<Library />);
    const exportNote = () => {
      const note = document.querySelector('.library-export-note');
      return note && { text: note.textContent, kind: note.classList.contains('failed') ? 'failed' : 'done' };
    };
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    search('nothing like this');
    await waitFor(() => expect(screen.getByText('No matching dictations')).toBeTruthy());
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() => expect(exportNote()).toEqual({ text: 'Nothing to export in this view', kind: 'failed' }));

    search('');
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    core.handle('export_library', () =>
      Promise.reject('Save the export in your Downloads, Desktop or Documents folder.'),
    );
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() =>
      expect(exportNote()).toEqual({
        text: 'Save the export in your Downloads, Desktop or Documents folder.',
        kind: 'failed',
      }),
    );
    // Pressing Export again is moving on: the note goes, and one note tells the next outcome.
    core.handle('export_library', () => Promise.reject(''));
    fireEvent.click(screen.getByText('Export'));
    await waitFor(() => expect(exportNote()).toBeNull());
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() => expect(exportNote()).toEqual({ text: 'Export failed. Please try again.', kind: 'failed' }));
    expect(document.querySelectorAll('.library-export-note')).toHaveLength(1);
    core.handle('export_library', () => ({ written: 3, cancelled: false }));
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() => expect(exportNote()?.kind).toBe('done'));
    expect(exportNote()?.text).toMatch(/^Exported 3 dictations to /);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByText('Export').closest('button')));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    await waitFor(() => expect(exportNote()).toBeNull());
  });

  it('stars, and deletes only after the confirmation, reloading the recent list and today', async () => {
    const { shell } = renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    fireEvent.click(document.querySelector('.library-row[data-id="b"]')!);
    fireEvent.click(screen.getByText('Star'));
    await waitFor(() => expect(screen.getByText('Starred · Global hotkey')).toBeTruthy());

    fireEvent.click(screen.getByText('Delete'));
    expect(screen.getByText('Delete permanently?')).toBeTruthy();
    fireEvent.click(screen.getByText('Keep'));
    await settle();
    expect(core.callsOf('delete_transcription')).toEqual([]);

    fireEvent.click(screen.getByText('Delete'));
    fireEvent.click(screen.getByText('Delete', { selector: '.danger' }));
    await waitFor(() => expect(rowIds()).toEqual(['a', 'c']));
    expect(core.callsOf('delete_transcription')).toEqual([{ id: 'b' }]);
    expect(shell.reloadRecent).toHaveBeenCalled();
    expect(shell.reloadToday).toHaveBeenCalled();
  });

  it('asks for the next page from where the last one ended, and shows the export going on', async () => {
    records = Array.from({ length: 120 }, (_, index) => record(`r${index}`, `text ${index}`));
    renderInShell(<Library />);
    // The count is the core's, not the rows read so far.
    await screen.findByText('120 dictations, text only');
    await waitFor(() => expect(rowIds()[0]).toBe('r0'));
    // Only the rows in and near view are in the page.
    expect(rowIds().length).toBeLessThan(50);
    fireEvent.click(screen.getByText('Load more'));
    await waitFor(() => expect(core.callsOf('get_transcription_history')).toHaveLength(2));
    expect(core.callsOf('get_transcription_history').at(-1)).toEqual({
      limit: 50,
      starred: false,
      before: { created_at: records[49].created_at, id: 'r49' },
    });
    fireEvent.click(screen.getByText('Load more'));
    await waitFor(() => expect(screen.queryByText('Load more')).toBeNull());
    expect(screen.getByText('120 dictations, text only')).toBeTruthy();
    expect(rowIds().length).toBeLessThan(50);

    let finish: (outcome: { written: number; cancelled: boolean }) => void = () => {};
    core.handle('export_library', () => new Promise((resolve) => (finish = resolve)));
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Markdown (.md)'));
    await waitFor(() => expect(core.callsOf('export_library')).toHaveLength(1));
    core.emit('export-progress', { done: 40, total: 120 });
    expect(await screen.findByText('Exporting 40 of 120...')).toBeTruthy();
    fireEvent.click(screen.getByText('Cancel'));
    await waitFor(() => expect(core.callsOf('cancel_export')).toHaveLength(1));
    finish({ written: 41, cancelled: true });
    await waitFor(() =>
      expect(document.querySelector('.library-export-note')?.textContent).toBe('Export cancelled. Nothing was saved.'),
    );
    expect(screen.getByText('Export')).toBeTruthy();
  });

  it('counts each view as the core does, and says "more than" where the core does not count', async () => {
    renderInShell(<Library />);
    await screen.findByText('3 dictations, text only');
    fireEvent.click(segment('Starred'));
    await screen.findByText('1 starred');
    search('hail');
    await screen.findByText('1 match');
    fireEvent.click(segment('All'));
    await screen.findByText('3 matches');
    expect(core.callsOf('count_library').at(-1)).toEqual({ query: 'hail', starred: false });
    core.handle('count_library', () => ({ count: 20000, exact: false }));
    search('a');
    await screen.findByText('more than 20,000 matches');
    core.handle('count_library', () => ({ count: 123456, exact: true }));
    search('');
    await screen.findByText('123,456 dictations, text only');
  });

  it("never shows one view's count in another view's words, not even for one render", async () => {
    renderInShell(<Library />);
    await screen.findByText('3 dictations, text only');
    // Every text the window shows on the way, not only the last.
    const texts: string[] = [];
    const observer = new MutationObserver((changes) => {
      for (const change of changes) texts.push(change.oldValue ?? '', change.target.textContent ?? '');
    });
    observer.observe(document.body, {
      subtree: true,
      characterData: true,
      characterDataOldValue: true,
      childList: true,
    });
    core.handle('count_library', () => new Promise(() => {}));
    search('nothing like it');
    await screen.findByText('No matching dictations');
    observer.disconnect();
    expect(texts.filter((text) => text.includes('3 matches'))).toEqual([]);
  });

  it('shows the rows found with a "+" until the count comes in', async () => {
    records = Array.from({ length: 60 }, (_, i) => record(`r${100 + i}`, `Hail claim ${i}`));
    let answer: (counted: { count: number; exact: boolean }) => void = () => {};
    core.handle('count_library', () => new Promise((resolve) => (answer = resolve)));
    renderInShell(<Library />);
    search('hail');
    await screen.findByText('50+ matches');
    await waitFor(() => expect(core.callsOf('count_library').at(-1)).toEqual({ query: 'hail', starred: false }));
    answer({ count: 60, exact: true });
    await screen.findByText('60 matches');
  });

  it('shows the matches found so far at once while the core still searches, then the whole page', async () => {
    records = Array.from({ length: 60 }, (_, i) => record(`r${100 + i}`, `Hail claim ${i}`));
    let whole: (page: { records: TranscriptionRecord[]; complete: boolean }) => void = () => {};
    // The count takes longer still.
    core.handle('count_library', () => new Promise(() => {}));
    // Within its deadline the page holds what was found so far; the same command without one, all of it.
    core.handle('search_library_page', ({ within_ms }) =>
      within_ms === undefined
        ? new Promise((resolve) => (whole = resolve))
        : { records: records.slice(0, 2), complete: false },
    );
    renderInShell(<Library />);
    search('hail');
    await screen.findByText('2 matches so far, still searching...');
    expect(rowIds()).toEqual(['r100', 'r101']);
    await waitFor(() =>
      expect(core.callsOf('search_library_page')).toEqual([
        { query: 'hail', limit: 50, starred: false, within_ms: 900 },
        { query: 'hail', limit: 50, starred: false },
      ]),
    );
    expect(core.callsOf('search_transcriptions')).toEqual([]);
    whole({ records: records.slice(0, 50), complete: true });
    await screen.findByText('50+ matches');
    expect(rowIds()[0]).toBe('r100');

    // Nothing found yet is not "no match".
    core.handle('search_library_page', ({ within_ms }) =>
      within_ms === undefined ? new Promise(() => {}) : { records: [], complete: false },
    );
    search('claim');
    await screen.findByText('No matches so far, still searching...');
    expect(rowIds()).toEqual([]);
    expect(screen.queryByText('No matching dictations')).toBeNull();
  });

  it("names the desktop's trigger in the empty list where the desktop runs the shortcut", async () => {
    records = [];
    core.handle('get_desktop_session', () => ({
      session: 'wayland',
      shortcut_route: 'desktop_portal',
      commands: null,
      assigned: { toggle_recording: 'Meta+D', quick_recall: '' },
      keys_reach_every_app: true,
      can_add_shortcuts: false,
    }));
    renderInShell(<Library />);
    const hint = (await screen.findByText('No dictations yet')).nextElementSibling!;
    await waitFor(() => expect(hint.textContent).toBe('Press Meta+D from any app, or tap the orb.'));
  });

  // The core's sentences about its own insides stay the core's; the user reads what happened and
  // what to do.
  it.each([
    ['Database not initialized', LIBRARY_NOT_OPEN],
    ['Failed to get history: Query error: disk I/O error', LIBRARY_NOT_READ],
    ['Failed to get history: Record not found: a', 'Failed to get history: Record not found: a'],
  ])('shows a failed load of "%s" in the words of the user', async (answered, shown) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    core.handle('get_transcription_history', () => Promise.reject(answered));
    renderInShell(<Library />);
    expect(await screen.findByText(shown)).toBeTruthy();
    if (shown !== answered) expect(screen.queryByText(answered, { exact: false })).toBeNull();
  });

  it('says so when there is nothing saved yet', async () => {
    records = [];
    renderInShell(<Library />);
    expect(await screen.findByText('No dictations yet')).toBeTruthy();
    fireEvent.click(segment('Starred'));
    expect(await screen.findByText('No starred dictations yet. Open one and press Star to keep it here.')).toBeTruthy();
  });

  it('says when some dictations cannot be read whole, and nothing when all can', async () => {
    renderInShell(<Library />);
    await waitFor(() => expect(core.callsOf('count_unreadable_transcriptions')).toHaveLength(1));
    await settle();
    expect(document.querySelector('.library-note')).toBeNull();
    core.restore();
    core = installFakeBridge({
      get_transcription_history: (args) => pageOf(records, args),
      count_unreadable_transcriptions: () => 2,
    });
    renderInShell(<Library />);
    expect(
      await screen.findByText(
        '2 dictations have parts that cannot be read; they are listed and exported with what can be read.',
      ),
    ).toBeTruthy();
  });
});
