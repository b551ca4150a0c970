import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { TranscriptionRecord } from '../../kit/commands';
import { forgetPlatform } from '../../kit/platform';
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
    get_transcription_history: ({ limit }) => records.slice(0, limit ?? undefined),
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
    write_export_file: () => null,
  });
});
afterEach(() => core.restore());

const rowIds = () => [...document.querySelectorAll('.library-row')].map((row) => row.getAttribute('data-id'));
const segment = (name: string) =>
  [...document.querySelectorAll('.segmented button')].find((button) => button.textContent === name)!;
const search = (text: string) =>
  fireEvent.input(screen.getByLabelText('Search transcriptions'), { target: { value: text } });

describe('the Library', () => {
  it('asks for one page, counts the rows and shows the first one in the detail pane', async () => {
    renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toEqual(['a', 'b', 'c']));
    expect(core.callsOf('get_transcription_history')).toEqual([{ limit: 50 }]);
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

  it('searches literally, marks the words, and the starred filter narrows further', async () => {
    renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    search('(HAIL)');
    await waitFor(() => expect(rowIds()).toEqual(['a', 'c']));
    expect(core.callsOf('get_transcription_history').at(-1)).toEqual({ limit: 1_000_000 });
    expect(screen.getByText('2 matches')).toBeTruthy();
    expect([...document.querySelectorAll('.library-row mark')].map((mark) => mark.textContent)).toEqual([
      '(hail)',
      '(hail)',
    ]);
    fireEvent.click(segment('Starred'));
    await waitFor(() => expect(rowIds()).toEqual(['a']));

    // Export takes the view: starred records containing the search.
    fireEvent.click(screen.getByText('Export'));
    expect(screen.getByText('Export starred matching dictations as')).toBeTruthy();
    fireEvent.click(screen.getByText('JSON (.json)'));
    await waitFor(() => expect(core.callsOf('write_export_file')).toHaveLength(1));
    const [written] = core.callsOf('write_export_file');
    expect(written.path).toMatch(/^\/home\/u\/Downloads\/ferrowhistle_library_\d{4}-\d\d-\d\d_\d{4}\.json$/);
    expect(JSON.parse(written.content).map((item: TranscriptionRecord) => item.id)).toEqual(['a']);

    // Escape clears the search without leaving the view.
    const onWindowKey = vi.fn();
    window.addEventListener('keydown', onWindowKey);
    fireEvent.keyDown(screen.getByLabelText('Search transcriptions'), { key: 'Escape' });
    window.removeEventListener('keydown', onWindowKey);
    expect(onWindowKey).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.getByText('1 starred')).toBeTruthy());
  });

  it('names an imported recording by its file and finds it by that name', async () => {
    records.push({ ...record('d', 'The insured called about the hail.'), source: 'file:claim-4411.m4a', target_app: 'Ferrowhistle' });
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

  it('reports an empty view instead of exporting, and a failed write with its sentence', async () => {
    const { shell } = renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    search('nothing like this');
    await waitFor(() => expect(screen.getByText('No matching transcriptions')).toBeTruthy());
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() => expect(shell.toast).toHaveBeenCalledWith('Nothing to export in this view', 3000));

    search('');
    await waitFor(() => expect(rowIds()).toHaveLength(3));
    core.handle('write_export_file', () => Promise.reject('Save the export in your Downloads, Desktop or Documents folder.'));
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() =>
      expect(shell.toast).toHaveBeenCalledWith('Save the export in your Downloads, Desktop or Documents folder.', 3500),
    );
    core.handle('write_export_file', () => Promise.reject(''));
    fireEvent.click(screen.getByText('Export'));
    fireEvent.click(screen.getByText('Plain text (.txt)'));
    await waitFor(() => expect(shell.toast).toHaveBeenCalledWith('Export failed. Please try again.', 3500));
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

  it('offers Load more when a page is full and adds 50', async () => {
    records = Array.from({ length: 120 }, (_, index) => record(`r${index}`, `text ${index}`));
    renderInShell(<Library />);
    await waitFor(() => expect(rowIds()).toHaveLength(50));
    expect(screen.getByText('50+ dictations, text only')).toBeTruthy();
    fireEvent.click(screen.getByText('Load more'));
    await waitFor(() => expect(rowIds()).toHaveLength(100));
    expect(core.callsOf('get_transcription_history').at(-1)).toEqual({ limit: 100 });
  });

  it("names the desktop's trigger in the empty list where the desktop runs the shortcut", async () => {
    records = [];
    core.handle('get_desktop_session', () => ({ session: 'wayland', shortcut_route: 'desktop_portal', commands: null, assigned: { toggle_recording: 'Meta+D', quick_recall: '' }, keys_reach_every_app: true, can_add_shortcuts: false }));
    renderInShell(<Library />);
    const hint = (await screen.findByText('No transcriptions yet')).nextElementSibling!;
    await waitFor(() => expect(hint.textContent).toBe('Press Meta+D from any app, or tap the orb.'));
  });

  it('says so when there is nothing saved yet', async () => {
    records = [];
    renderInShell(<Library />);
    expect(await screen.findByText('No transcriptions yet')).toBeTruthy();
    fireEvent.click(segment('Starred'));
    expect(
      await screen.findByText('No starred dictations yet. Open one and press Star to keep it here.'),
    ).toBeTruthy();
  });
});
