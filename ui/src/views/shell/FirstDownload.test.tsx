import { render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';

import type { ModelDownloadProgress } from '../../kit/commands';
import { FirstDownload, LOADING_HINT, downloadFigures } from './FirstDownload';

const payload = (changes: Partial<ModelDownloadProgress>): ModelDownloadProgress => ({
  kind: 'main',
  background: false,
  state: 'downloading',
  progress: 0.25,
  downloaded_bytes: 0,
  total_bytes: 0,
  label: 'Speech engine',
  status: 'Downloading the speech engine',
  ...changes,
});

describe('first download', () => {
  it.each([
    [{ downloaded_bytes: 5 * 1024 * 1024, total_bytes: 20 * 1024 * 1024 }, '5.0 MB / 20.0 MB'],
    [{ downloaded_bytes: 1572864 }, '1.5 MB'],
  ])('figures %#', (changes, text) => {
    expect(downloadFigures(payload(changes))).toBe(text);
  });

  it('shows the steps, the saved progress hint and the percentage', () => {
    render(
      <FirstDownload
        payload={payload({ step_current: 2, step_total: 3, downloaded_bytes: 1024, total_bytes: 4096 })}
      />,
    );
    expect(screen.getByText('Step 2 of 3')).toBeTruthy();
    expect(screen.getByText('Setting Up Ferrowhistle')).toBeTruthy();
    expect(screen.getByText('Continuing saved setup progress for this edition.')).toBeTruthy();
    expect(screen.getByText('25%')).toBeTruthy();
  });

  it('has no steps for one step and no percentage while indeterminate', () => {
    render(<FirstDownload payload={payload({ progress: -1, step_total: 1 })} />);
    expect(screen.queryByText(/Step 1 of/)).toBeNull();
    expect(screen.queryByText(/%$/)).toBeNull();
    expect(screen.getByText('Needed the first time this edition downloads its local speech engine.')).toBeTruthy();
  });

  it('says a model on disk is loading, not downloading', () => {
    // The core's event of a load: no kind, no total.
    const load = {
      progress: -1,
      downloaded_bytes: 0,
      total_bytes: null,
      status: 'Loading speech engine...',
      background: false,
    };
    render(<FirstDownload payload={load as unknown as ModelDownloadProgress} />);
    expect(screen.getByText('Loading speech engine...')).toBeTruthy();
    expect(screen.getByText(LOADING_HINT)).toBeTruthy();
    expect(screen.queryByText(/MB/)).toBeNull();
  });
});
