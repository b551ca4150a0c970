import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../testing/fake_bridge';
import { ErrorText } from './components';
import { useAction, useCommand, useEvent } from './hooks';
import { invoke } from './shell';

let core: FakeBridge;
beforeEach(() => {
  core = installFakeBridge({ get_today_stats: () => ({ words: 7, sessions: 1, time_saved_minutes: 0 }) });
});
afterEach(() => core.restore());

function Today() {
  const today = useCommand(() => invoke('get_today_stats'));
  if (today.loading) return <p>loading</p>;
  return (
    <>
      <p>{today.data ? `${today.data.words} words` : 'none'}</p>
      <ErrorText error={today.error} />
      <button onClick={today.reload}>again</button>
    </>
  );
}

function Levels() {
  const seen: number[] = [];
  useEvent('audio-level', (level) => seen.push(level));
  return <p>listening</p>;
}

function Copy() {
  const copy = useAction((text: string) => invoke('copy_text_private', { text }));
  return (
    <>
      <button disabled={copy.busy} onClick={() => void copy.run('hello')}>
        copy
      </button>
      <ErrorText error={copy.error} />
    </>
  );
}

describe('shared hooks', () => {
  it("call a command with its loading state and show the core's sentence unchanged on failure", async () => {
    render(<Today />);
    expect(screen.getByText('loading')).toBeTruthy();
    expect(await screen.findByText('7 words')).toBeTruthy();
    core.handle('get_today_stats', () => Promise.reject('Failed to get today stats: Query error: disk I/O error'));
    fireEvent.click(screen.getByText('again'));
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to get today stats: Query error: disk I/O error');
    // The last good answer stays.
    expect(screen.getByText('7 words')).toBeTruthy();
  });

  it('listen while mounted and stop listening on unmount', () => {
    const view = render(<Levels />);
    expect(core.listenerCount('audio-level')).toBe(1);
    view.unmount();
    expect(core.listenerCount('audio-level')).toBe(0);
  });

  it('run a command on demand and show an unknown command the way the shell answers it', async () => {
    render(<Copy />);
    fireEvent.click(screen.getByText('copy'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('command copy_text_private not found'));
    expect(core.callsOf('copy_text_private')).toEqual([{ text: 'hello' }]);
  });
});
