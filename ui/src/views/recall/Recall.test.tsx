import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { forgetAppIcons } from '../../kit/app_icon';
import type { TranscriptionRecord } from '../../kit/commands';
import { installFakeBridge, settle, type FakeBridge } from '../../testing/fake_bridge';
import { LOAD_FAILED, Recall } from './Recall';

const now = new Date().toISOString();
const record = (id: string, text: string, target_app = ''): TranscriptionRecord => ({
  id,
  text,
  source: 'system_hotkey',
  duration_ms: 1000,
  audio_length_secs: 1,
  created_at: now,
  updated_at: now,
  is_favorite: false,
  tags: [],
  target_app,
});

let core: FakeBridge;
let history: TranscriptionRecord[];
const refreshSettings = vi.fn(() => Promise.resolve());
const key = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key, ...init });
const selected = () => screen.getAllByRole('option').findIndex((row) => row.getAttribute('aria-selected') === 'true');

beforeEach(() => {
  history = [
    record('1', 'Claim 4471 was approved for payment', 'Outlook'),
    record('2', 'Please call the adjuster back'),
    record('3', 'claimant sent photos'),
  ];
  core = installFakeBridge({
    ensure_backend_ready: () => null,
    get_transcription_history: () => history,
    get_app_icon: () => null,
    'plugin:window|hide': () => null,
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  core.restore();
  forgetAppIcons();
  vi.restoreAllMocks();
});

async function mount() {
  render(<Recall refreshSettings={refreshSettings} />);
  await screen.findAllByRole('option');
}

describe('Quick Recall', () => {
  it('lists the ten newest transcriptions with time, words and target application', async () => {
    await mount();
    expect(core.callsOf('get_transcription_history')).toEqual([{ limit: 10 }]);
    const rows = screen.getAllByRole('option');
    expect(rows).toHaveLength(3);
    expect(rows[0].textContent).toContain('Claim 4471 was approved for payment');
    expect(rows[0].textContent).toContain('Just now · 6 words');
    expect(rows[0].textContent).toContain('Outlook');
    expect(rows[1].querySelector('.recall-app')).toBeNull();
    expect(selected()).toBe(0);
  });

  it('filters without regard to case or surrounding blanks and goes back to the first row', async () => {
    await mount();
    key('ArrowDown');
    fireEvent.input(screen.getByPlaceholderText('Filter transcriptions...'), { target: { value: '  CLAIM ' } });
    const rows = screen.getAllByRole('option');
    expect(rows.map((row) => row.querySelector('.recall-preview')!.textContent)).toEqual([
      'Claim 4471 was approved for payment',
      'claimant sent photos',
    ]);
    expect(selected()).toBe(0);
    fireEvent.input(screen.getByPlaceholderText('Filter transcriptions...'), { target: { value: 'zebra' } });
    expect(screen.getByText('No matching transcriptions')).toBeTruthy();
  });

  it('moves the selection with the arrows and stops at both ends', async () => {
    await mount();
    key('ArrowUp');
    expect(selected()).toBe(0);
    key('ArrowDown');
    key('ArrowDown');
    key('ArrowDown');
    expect(selected()).toBe(2);
  });

  it('pastes the whole text of the selected row with Enter, once, and then hides its window', async () => {
    const pasted: string[] = [];
    let finish: () => void = () => {};
    core.handle('paste_text_to_app', ({ text }) => {
      pasted.push(text);
      return new Promise((resolve) => (finish = () => resolve(null)));
    });
    await mount();
    key('ArrowDown');
    key('Enter');
    key('Enter'); // ignored while the first paste runs
    key('Enter', { repeat: true });
    expect(pasted).toEqual(['Please call the adjuster back']);
    finish();
    await waitFor(() => expect(core.callsOf('plugin:window|hide')).toHaveLength(1));
  });

  it('does nothing on Enter with a modifier, a repeat or an empty list, and never lets the field see Enter', async () => {
    core.handle('paste_text_to_app', () => null);
    await mount();
    expect(key('Enter', { ctrlKey: true })).toBe(true);
    expect(key('Enter', { metaKey: true })).toBe(true);
    key('Enter', { repeat: true });
    fireEvent.input(screen.getByPlaceholderText('Filter transcriptions...'), { target: { value: 'zebra' } });
    expect(key('Enter')).toBe(false); // default prevented
    expect(core.callsOf('paste_text_to_app')).toEqual([]);
  });

  it("shows the core's sentence after a failed paste and keeps the window; a new showing clears it", async () => {
    core.handle('paste_text_to_app', () => Promise.reject('Could not paste: no application to paste into.'));
    await mount();
    key('Enter', { shiftKey: true });
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'Could not paste: no application to paste into.',
    );
    expect(core.callsOf('plugin:window|hide')).toEqual([]);

    fireEvent.input(screen.getByPlaceholderText('Filter transcriptions...'), { target: { value: 'photos' } });
    history = [record('4', 'A newer take'), ...history];
    core.emit('recall-shown', null);
    await waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(4));
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByPlaceholderText('Filter transcriptions...') as HTMLInputElement).value).toBe('');
    expect(refreshSettings).toHaveBeenCalled();
  });

  it('pastes a clicked row and selects a row only when the pointer really moved', async () => {
    core.handle('paste_text_to_app', () => null);
    await mount();
    const rows = screen.getAllByRole('option');
    fireEvent.mouseMove(rows[2], { screenX: 5, screenY: 5 });
    expect(selected()).toBe(2);
    key('ArrowUp');
    fireEvent.mouseMove(rows[2], { screenX: 5, screenY: 5 }); // the list moved, the pointer did not
    expect(selected()).toBe(1);
    fireEvent.click(rows[0]);
    await settle();
    expect(core.callsOf('paste_text_to_app')).toEqual([{ text: 'Claim 4471 was approved for payment' }]);
  });

  it('hides its window with Escape and keeps the old list when loading fails', async () => {
    await mount();
    key('Escape');
    await settle();
    expect(core.callsOf('plugin:window|hide')).toHaveLength(1);

    core.handle('get_transcription_history', () => Promise.reject('Failed to get history: disk full'));
    core.emit('recall-shown', null);
    await settle();
    await settle();
    expect(screen.getAllByRole('option')).toHaveLength(3);
    expect(console.error).toHaveBeenCalledWith('Failed to load history:', 'Failed to get history: disk full');
  });

  // The palette shown before the load from the page's start answered: that answer, coming late with
  // what was saved then (nothing), neither ends the loading nor shows an empty list.
  it('lists what is saved on its first showing though the load from its start answers late', async () => {
    const answers: ((records: TranscriptionRecord[]) => void)[] = [];
    core.handle(
      'get_transcription_history',
      () => new Promise<TranscriptionRecord[]>((resolve) => answers.push(resolve)),
    );
    render(<Recall refreshSettings={refreshSettings} />);
    await waitFor(() => expect(answers).toHaveLength(1));
    core.emit('recall-shown', null);
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[0]([]);
    await settle();
    expect(screen.queryByText('No transcriptions yet')).toBeNull();
    expect(screen.getByText('Loading...')).toBeTruthy();
    answers[1](history);
    expect(await screen.findAllByRole('option')).toHaveLength(3);
  });

  // The library is asked to be open before the list is; a list that could not be loaded is not
  // shown as an empty one.
  it('asks for the library first and never calls a failed load empty', async () => {
    core.handle('ensure_backend_ready', () => Promise.reject('Database not initialized'));
    render(<Recall refreshSettings={refreshSettings} />);
    expect(await screen.findByText(LOAD_FAILED)).toBeTruthy();
    expect(screen.queryByText('No transcriptions yet')).toBeNull();
    expect(core.calls.map((call) => call.command)).toEqual(['ensure_backend_ready']);

    core.handle('ensure_backend_ready', () => null);
    core.emit('recall-shown', null);
    expect(await screen.findAllByRole('option')).toHaveLength(3);
    expect(core.calls.map((call) => call.command).filter((name) => name !== 'get_app_icon')).toEqual([
      'ensure_backend_ready',
      'ensure_backend_ready',
      'get_transcription_history',
    ]);
  });

  it('says so when there is nothing yet', async () => {
    history = [];
    render(<Recall refreshSettings={refreshSettings} />);
    expect(screen.getByText('Loading...')).toBeTruthy();
    expect(await screen.findByText('No transcriptions yet')).toBeTruthy();
  });
});
