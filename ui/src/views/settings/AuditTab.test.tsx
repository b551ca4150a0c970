import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { AuditTab } from './AuditTab';

const entry = {
  id: 'e1',
  created_at: '2026-12-13T09:00:00+00:00',
  event_type: 'file_import',
  edition: 'insurance',
  audio_source: 'file',
  audio_duration_secs: 61.25,
  word_count: 150,
  network_status: 'audio_and_text_local',
  app_version: '1.0.0',
  os_version: 'Linux',
  checksum: '0123456789abcdef',
  engine: 'whisper',
  model_path: '/m.bin',
};

let core: FakeBridge;
beforeEach(() => {
  core = installFakeBridge({
    get_audit_log: () => [entry],
    get_audit_stats: () => ({
      total_events: 1,
      total_transcriptions: 1,
      total_audio_seconds: 150,
      total_words: 150,
      first_event: null,
      last_event: null,
      chain_valid: false,
    }),
    'plugin:path|download_dir': () => '/home/me/Downloads',
    'plugin:dialog|save': (args) => args.defaultPath ?? null,
    export_audit_file: () => ({ written: 1, cancelled: false }),
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

describe('Settings, Audit Log', () => {
  it('shows the chain, the totals and the entries, and exports the CSV to the chosen file', async () => {
    renderInShell(<AuditTab />);
    await screen.findByText('Audit chain broken, the log may have been modified');
    expect(screen.getByText('Minutes processed').previousSibling?.textContent).toBe('3');
    expect(screen.getByText('File Import')).toBeTruthy();
    expect(screen.getByText('0123-4567').title).toBe("This entry's checksum in the hash chain: 0123456789abcdef");
    expect(screen.getByText('150 words')).toBeTruthy();
    expect(screen.getByText('61.3s')).toBeTruthy();
    expect(screen.getByText('Audio and text stayed on this device')).toBeTruthy();
    expect(screen.queryByText('audio_and_text_local')).toBeNull();

    fireEvent.click(screen.getByText('Export CSV'));
    await screen.findByText(/^Saved to ferrowhistle_audit_log_\d{4}-\d\d-\d\d\.csv$/);
    const [written] = core.callsOf('export_audit_file');
    expect(written.path).toMatch(/^\/home\/me\/Downloads\/ferrowhistle_audit_log_.*\.csv$/);
    expect(written.format).toBe('csv');
  });

  it('shows how far a long export got, and cancels it', async () => {
    let finish: (outcome: { written: number; cancelled: boolean }) => void = () => {};
    core.handle('export_audit_file', () => new Promise((resolve) => (finish = resolve)));
    core.handle('cancel_export', () => null);
    renderInShell(<AuditTab />);
    fireEvent.click(await screen.findByText('Export JSON'));
    await waitFor(() =>
      expect(core.callsOf('export_audit_file')).toEqual([expect.objectContaining({ format: 'json' })]),
    );
    core.emit('export-progress', { done: 1, total: 1 });
    expect(await screen.findByText(/^Exporting 1 of 1\.\.\./)).toBeTruthy();
    fireEvent.click(screen.getByText('Cancel'));
    await waitFor(() => expect(core.callsOf('cancel_export')).toHaveLength(1));
    finish({ written: 1, cancelled: true });
    expect(await screen.findByText('Export cancelled. Nothing was saved.')).toBeTruthy();
  });

  it("shows the core's sentence alone when the file cannot be saved", async () => {
    const sentence =
      'There is not enough room for the file there; free some space or choose another folder, then save again.';
    core.handle('export_audit_file', () => Promise.reject(sentence));
    renderInShell(<AuditTab />);
    fireEvent.click(await screen.findByText('Export CSV'));
    await waitFor(() => expect(document.querySelector('.note-line.failed')?.textContent).toBe(sentence));
  });

  it.each([
    [1, 60, 1, ['Transcription', 'Minute processed', 'Word, all local']],
    [2, 120, 2, ['Transcriptions', 'Minutes processed', 'Words, all local']],
    [0, 10, 0, ['Transcriptions', 'Minutes processed', 'Words, all local']],
  ])('counts %i transcriptions in the right number', async (transcriptions, seconds, words, labels) => {
    core.restore();
    core = installFakeBridge({
      get_audit_log: () => [{ ...entry, word_count: 1 }],
      get_audit_stats: () => ({
        total_events: 3,
        total_transcriptions: transcriptions,
        total_audio_seconds: seconds,
        total_words: words,
        first_event: null,
        last_event: null,
        chain_valid: true,
      }),
    });
    renderInShell(<AuditTab />);
    await screen.findByText('Audit chain verified, no tampering detected');
    const tiles = [...document.querySelectorAll('.settings-audit-tile')].map(
      (tile) => tile.querySelector('span')?.textContent,
    );
    expect(tiles).toEqual(labels);
    expect(screen.getByText('1 word')).toBeTruthy();
  });

  it('shows an empty log with the exports disabled', async () => {
    core.restore();
    core = installFakeBridge({
      get_audit_log: () => [],
      get_audit_stats: () => ({
        total_events: 0,
        total_transcriptions: 0,
        total_audio_seconds: 0,
        total_words: 0,
        first_event: null,
        last_event: null,
        chain_valid: true,
      }),
    });
    renderInShell(<AuditTab />);
    await screen.findByText('No audit entries yet. Entries are recorded when you transcribe audio.');
    expect((screen.getByText('Export JSON') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText('Transcriptions')).toBeNull();
    await waitFor(() => expect(screen.getByText('Audit chain verified, no tampering detected')).toBeTruthy());
  });
});
