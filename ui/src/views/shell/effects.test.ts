import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { runBackupCommand } from '../../kit/backup_queue';
import type { AppStore } from '../../kit/store';
import { invoke } from '../../kit/shell';
import { endEffectTest, startEffectTest } from '../../testing/effect_tests';
import type { FakeBridge } from '../../testing/fake_bridge';
import { conflictText, startStandingEffects } from './effects';

let core: FakeBridge;
let store: AppStore;
let stop: () => void;
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  ({ core, store } = startEffectTest({
    set_idle_unload_enabled: () => null,
    set_automatic_backup_enabled: () => Promise.reject('Backups are not available'),
    set_backup_settings: () => null,
  }));
  stop = () => {};
});

afterEach(() => endEffectTest(core, stop));

describe('standing effects', () => {
  it('mirror the settings at start and again on each change, failures only logged', async () => {
    stop = startStandingEffects(invoke, store, { engineReady: () => false, restartEngine: () => {} });
    expect(core.callsOf('set_idle_unload_enabled')).toEqual([{ enabled: false }]);
    expect(core.callsOf('set_automatic_backup_enabled')).toEqual([{ enabled: false }]);

    store.getState().updateSettings({ unloadModelWhenIdle: true });
    store.getState().updateSettings({ theme: 'light' });
    await flush();
    expect(core.callsOf('set_idle_unload_enabled')).toEqual([{ enabled: false }, { enabled: true }]);
    expect(core.callsOf('set_automatic_backup_enabled')).toHaveLength(1);
    expect(console.warn).toHaveBeenCalledWith('Failed to set automatic backups:', 'Backups are not available');
  });

  it('send the settings for backups 1 s after the last change, in the one queue with backup commands', async () => {
    stop = startStandingEffects(invoke, store, { engineReady: () => false, restartEngine: () => {} });
    store.getState().updateSettings({ theme: 'light' });
    await vi.advanceTimersByTimeAsync(600);
    store.getState().setAppModes([{ appName: 'Slack', overrides: { removeFillers: true } }]);
    await vi.advanceTimersByTimeAsync(999);
    expect(core.callsOf('set_backup_settings')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.callsOf('set_backup_settings')).toEqual([
      {
        settings: {
          settings: store.getState().settings,
          appModes: [{ appName: 'Slack', overrides: { removeFillers: true } }],
        },
      },
    ]);

    // A backup command sends the current settings first, and nothing overlaps.
    const order: string[] = [];
    let release: () => void = () => {};
    core.handle('set_backup_settings', () => {
      order.push('settings');
      return new Promise((resolve) => (release = () => resolve(null)));
    });
    const backup = runBackupCommand(store, async () => {
      order.push('backup');
      return 'done';
    });
    await flush();
    expect(order).toEqual(['settings']);
    release();
    await expect(backup).resolves.toBe('done');
    expect(order).toEqual(['settings', 'backup']);
  });

  it('start the engine again when the language changes while it is ready', async () => {
    let ready = false;
    const restartEngine = vi.fn();
    stop = startStandingEffects(invoke, store, { engineReady: () => ready, restartEngine });
    store.getState().updateSettings({ language: 'de' });
    expect(restartEngine).not.toHaveBeenCalled();
    ready = true;
    store.getState().updateSettings({ language: 'fr' });
    store.getState().updateSettings({ theme: 'light' });
    expect(restartEngine).toHaveBeenCalledTimes(1);
  });
});

describe('the shortcut conflict banner', () => {
  it.each([
    [
      ['Ferrowhistle Legal'],
      'Ferrowhistle Legal is also running and uses the same shortcut. Change one of them in Settings.',
    ],
    [
      ['Ferrowhistle Legal', 'Ferrowhistle Finance'],
      'Ferrowhistle Legal and Ferrowhistle Finance are also running and use the same shortcut. Change one of them in Settings.',
    ],
  ])('%j', (names, text) => expect(conflictText(names)).toBe(text));
});
