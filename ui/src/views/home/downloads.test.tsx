import { act, fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import type { ModelDownloadProgress } from '../../kit/commands';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { BackgroundDownloads } from './BackgroundDownloads';
import { applyDownload, downloadFootnote, downloadPercent, downloadTitle, type BackgroundDownload } from './downloads';

const MB = 1048576;

function payload(overrides: Partial<ModelDownloadProgress> = {}): BackgroundDownload {
  return {
    kind: 'speaker-labels',
    background: true,
    state: 'downloading',
    progress: 0,
    downloaded_bytes: 0,
    total_bytes: 0,
    label: 'speaker labels',
    status: '',
    ...overrides,
  };
}

describe('row texts', () => {
  it.each([
    [
      { downloaded_bytes: 12 * MB, total_bytes: 1500 * MB, eta_secs: 30 },
      'Downloading speaker labels, 12.0 MB of 1.5 GB, less than a minute left',
    ],
    [{ downloaded_bytes: 12 * MB, eta_secs: 61 }, 'Downloading speaker labels, 12.0 MB, about 2 min left'],
    [{ label: '' }, 'Downloading speech engine'],
    [{ state: 'verifying' as const }, 'Verifying speaker labels'],
    [{ state: 'done' as const }, 'Speaker labels ready.'],
    [{ state: 'failed' as const, label: '' }, 'Could not download the speech engine.'],
  ])('%o gives "%s"', (overrides, title) => {
    expect(downloadTitle(payload(overrides))).toBe(title);
  });

  it.each([
    [{ downloaded_bytes: MB, total_bytes: 4 * MB, progress: 0.9 }, 25],
    [{ progress: 0.4 }, 40],
    [{ progress: 7 }, null],
    [{ state: 'verifying' as const, downloaded_bytes: MB, total_bytes: 2 * MB }, null],
  ])('%o shows percentage %s', (overrides, percent) => {
    expect(downloadPercent(payload(overrides))).toBe(percent);
  });

  it.each([
    [
      { state: 'failed' as const, error: 'The network went away.' },
      'The network went away. Dictation keeps working with the current engine.',
    ],
    [{ state: 'failed' as const }, 'Dictation keeps working with the current engine.'],
    [{ state: 'done' as const }, 'Switching over between dictations.'],
    [{ state: 'verifying' as const }, 'Checking the file before it is used. Dictation keeps working.'],
    [{}, 'Dictation keeps working while it downloads.'],
  ])('%o has footnote "%s"', (overrides, footnote) => {
    expect(downloadFootnote(payload(overrides))).toBe(footnote);
  });
});

describe('rows per kind', () => {
  it('a restart with nothing downloaded keeps the figures and takes the new status', () => {
    const rows = applyDownload({}, payload({ downloaded_bytes: 5 * MB, total_bytes: 10 * MB, status: 'first' }));
    const next = applyDownload(rows, payload({ status: 'Resuming' }));
    expect(next['speaker-labels']).toMatchObject({ downloaded_bytes: 5 * MB, status: 'Resuming' });
  });

  it('another kind keeps its own row', () => {
    let rows = applyDownload({}, payload());
    rows = applyDownload(rows, payload({ kind: 'speech-engine-upgrade', label: 'faster engine' }));
    rows = applyDownload(rows, payload({ status: 'Resuming' }));
    expect(Object.keys(rows)).toEqual(['speaker-labels', 'speech-engine-upgrade']);
    expect(rows['speech-engine-upgrade']).toMatchObject({ label: 'faster engine' });
  });
});

describe('on Home', () => {
  let core: FakeBridge;
  afterEach(() => {
    core.restore();
    vi.useRealTimers();
  });

  it('shows only background payloads, one row per kind, and drops a done row after 4 s', async () => {
    vi.useFakeTimers();
    core = installFakeBridge({});
    renderInShell(<BackgroundDownloads retryEngine={() => {}} />);
    await act(async () => {
      core.emit('model-download-progress', payload({ background: false, kind: 'base', label: 'base model' }));
      core.emit('model-download-progress', payload({ downloaded_bytes: MB, total_bytes: 2 * MB }));
      core.emit('model-download-progress', payload({ downloaded_bytes: 2 * MB, total_bytes: 2 * MB }));
    });
    expect(screen.queryByText(/base model/)).toBeNull();
    expect(screen.getAllByText(/^Downloading speaker labels/)).toHaveLength(1);
    expect(screen.getByText('100%')).toBeTruthy();
    await act(async () => core.emit('model-download-progress', payload({ state: 'done' })));
    expect(screen.getByText('Speaker labels ready.')).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(4000);
    });
    expect(screen.queryByText('Speaker labels ready.')).toBeNull();
  });

  it.each([
    ['speaker-labels', 'prepare_diarization_engine'],
    ['speech-engine-upgrade', 'retry_windows_engine_download'],
    ['speech-engine-backup', 'retry_windows_engine_download'],
  ] as const)('Retry on a failed %s row calls %s', async (kind, command) => {
    core = installFakeBridge({ prepare_diarization_engine: () => null, retry_windows_engine_download: () => null });
    const retryEngine = vi.fn();
    appStore.getState().updateSettings({ speakerDiarization: false });
    renderInShell(<BackgroundDownloads retryEngine={retryEngine} />);
    await act(async () => core.emit('model-download-progress', payload({ kind, state: 'failed' })));
    fireEvent.click(screen.getByText('Retry'));
    await waitFor(() => expect(core.callsOf(command)).toHaveLength(1));
    expect(retryEngine).not.toHaveBeenCalled();
    if (kind === 'speaker-labels')
      await waitFor(() => expect(appStore.getState().settings.speakerDiarization).toBe(true));
  });

  it('Retry on any other failed kind starts the engine again', async () => {
    core = installFakeBridge({});
    const retryEngine = vi.fn();
    renderInShell(<BackgroundDownloads retryEngine={retryEngine} />);
    await act(async () =>
      core.emit('model-download-progress', payload({ kind: 'speech-engine', state: 'failed', error: 'Disk full.' })),
    );
    expect(screen.getByText('Disk full. Dictation keeps working with the current engine.')).toBeTruthy();
    fireEvent.click(screen.getByText('Retry'));
    expect(retryEngine).toHaveBeenCalledTimes(1);
  });
});
