import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { installFakeBridge, settle, type FakeBridge } from '../testing/fake_bridge';
import { appStore } from './app_store';
import { shortcutTake } from './shortcut_take';
import { BUSY_MESSAGE, downloadLine, failureLine, restartNow, updateBusy, updateNow } from './update_install';
import { updateState } from './update_state';

describe('the update install flow', () => {
  let core: FakeBridge;
  let finish: ((value: null) => void) | null = null;
  let fail: ((error: string) => void) | null = null;

  beforeEach(() => {
    core = installFakeBridge({
      'plugin:updater|download_and_install': () =>
        new Promise<null>((resolve, reject) => {
          finish = resolve;
          fail = reject;
        }),
    });
    updateState.setState({
      update: { version: '0.2.0', notes: '' },
      install: { phase: 'idle' },
      dismissedVersion: null,
    });
  });
  afterEach(() => {
    core.restore();
    appStore.setState({ isRecording: false, isProcessing: false });
    shortcutTake.setState({ recording: false, processing: false });
  });

  it('follows Started, Progress and Finished to ready, and is busy meanwhile', async () => {
    const running = updateNow();
    expect(core.callsOf('plugin:updater|download_and_install')).toEqual([{ version: '0.2.0' }]);
    expect(updateBusy()).toBe(true);
    core.emit('updater-download', { event: 'Started', data: { contentLength: 4 * 1024 * 1024 } });
    core.emit('updater-download', { event: 'Progress', data: { chunkLength: 1024 * 1024 } });
    core.emit('updater-download', { event: 'Progress', data: { chunkLength: 1024 * 1024 } });
    const install = updateState.getState().install;
    expect(install).toEqual({ phase: 'downloading', downloaded: 2 * 1024 * 1024, total: 4 * 1024 * 1024 });
    expect(downloadLine('0.2.0', install as { downloaded: number; total: number | null })).toBe(
      'Downloading 0.2.0... 50%',
    );
    core.emit('updater-download', { event: 'Finished' });
    finish?.(null);
    await running;
    expect(updateState.getState().install).toEqual({ phase: 'ready' });
    expect(updateBusy()).toBe(true);
    expect(core.listenerCount('updater-download')).toBe(0);
  });

  it("shows the updater's failure, cut to 80 characters", async () => {
    const running = updateNow();
    const long = `The update's signature does not match; nothing was installed. ${'x'.repeat(40)}`;
    fail?.(long);
    await running;
    const install = updateState.getState().install;
    expect(install).toEqual({ phase: 'error', error: long });
    expect(failureLine(long)).toBe(`Update failed: ${long.slice(0, 80)}`);
    expect(failureLine('')).toBe('Update failed.');
  });

  it.each<[string, () => void]>([
    ['records on Home', () => appStore.setState({ isRecording: true })],
    ['is transcribed on Home', () => appStore.setState({ isProcessing: true })],
    ["records from the desktop's shortcut", () => shortcutTake.setState({ recording: true })],
    ["is transcribed from the desktop's shortcut", () => shortcutTake.setState({ processing: true })],
  ])('asks to finish the recording first and downloads nothing while a take %s', async (_, takeRuns) => {
    takeRuns();
    expect(updateBusy()).toBe(true);
    await updateNow();
    expect(updateState.getState().install).toEqual({ phase: 'error', error: BUSY_MESSAGE });
    expect(core.callsOf('plugin:updater|download_and_install')).toEqual([]);
  });

  it('counts megabytes without a total, and a failed restart says so', async () => {
    expect(downloadLine('0.2.0', { downloaded: 1.5 * 1024 * 1024, total: null })).toBe('Downloading 0.2.0... 1.5 MB');
    core.handle('restart_after_update', () => Promise.reject('Failed to start the program again'));
    await restartNow();
    await settle();
    expect(updateState.getState().install).toEqual({
      phase: 'error',
      error: 'Restart failed: Failed to start the program again',
    });
  });
});
