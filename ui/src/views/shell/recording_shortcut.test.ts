import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DEFAULT_HOTKEY } from '../../kit/settings';
import { invoke, listen } from '../../kit/shell';
import type { AppStore } from '../../kit/store';
import { endEffectTest, startEffectTest } from '../../testing/effect_tests';
import type { FakeBridge } from '../../testing/fake_bridge';
import { SHORTCUT_ATTEMPTS, followRecordingShortcut } from './recording_shortcut';

let core: FakeBridge;
let store: AppStore;
let stop: () => void;
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  ({ core, store } = startEffectTest({ change_global_shortcut: () => null }));
  stop = () => {};
});

afterEach(() => endEffectTest(core, stop));

describe('the recording shortcut', () => {
  // The core's shortcut is shown, never replaced by the page's older copy; the page's copy reaches
  // the core only when the core never had one, and the default is never sent.
  it.each([
    { kept: 'CommandOrControl+Alt+D', core: 'Ctrl+Alt+K', shown: 'Ctrl+Alt+K', handedOver: [] },
    { kept: DEFAULT_HOTKEY, core: 'Ctrl+Alt+K', shown: 'Ctrl+Alt+K', handedOver: [] },
    {
      kept: 'CommandOrControl+Alt+D',
      core: null,
      shown: 'CommandOrControl+Alt+D',
      handedOver: [{ shortcutStr: 'CommandOrControl+Alt+D' }],
    },
    { kept: DEFAULT_HOTKEY, core: null, shown: DEFAULT_HOTKEY, handedOver: [] },
  ])('is the core one at start (kept $kept, core $core)', async ({ kept, core: stored, shown, handedOver }) => {
    store.getState().updateSettings({ hotkey: kept });
    core.handle('get_recording_shortcut', () => stored);
    stop = followRecordingShortcut(invoke, listen, store);
    await flush();
    expect(store.getState().settings.hotkey).toBe(shown);
    expect(core.callsOf('change_global_shortcut')).toEqual(handedOver);
  });

  it('is handed over with ten attempts 500 ms apart before the default stays', async () => {
    core.handle('get_recording_shortcut', () => null);
    core.handle('change_global_shortcut', () => Promise.reject('That shortcut could not be registered.'));
    store.getState().updateSettings({ hotkey: 'CommandOrControl+Alt+D' });
    stop = followRecordingShortcut(invoke, listen, store);
    await vi.advanceTimersByTimeAsync(500 * 20);
    expect(core.callsOf('change_global_shortcut')).toHaveLength(SHORTCUT_ATTEMPTS);
    expect(core.callsOf('change_global_shortcut')[0]).toEqual({ shortcutStr: 'CommandOrControl+Alt+D' });
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringContaining('CommandOrControl+Alt+D could not be registered'),
      'That shortcut could not be registered.',
    );
  });

  it('is read again once a library held elsewhere opens, unless the user chose meanwhile', async () => {
    let open = false;
    core.handle('get_recording_shortcut', () => (open ? 'Ctrl+Alt+K' : Promise.reject('Database not initialized')));
    store.getState().updateSettings({ hotkey: 'CommandOrControl+Alt+D' });
    stop = followRecordingShortcut(invoke, listen, store);
    await flush();
    expect(store.getState().settings.hotkey).toBe('CommandOrControl+Alt+D');
    open = true;
    core.emit('library-unavailable', null);
    await flush();
    expect(store.getState().settings.hotkey).toBe('Ctrl+Alt+K');
    expect(core.callsOf('change_global_shortcut')).toEqual([]);

    stop();
    open = false;
    stop = followRecordingShortcut(invoke, listen, store);
    await flush();
    store.getState().updateSettings({ hotkey: 'Ctrl+Alt+J' });
    open = true;
    core.emit('library-unavailable', null);
    await flush();
    expect(store.getState().settings.hotkey).toBe('Ctrl+Alt+J');
  });
});
