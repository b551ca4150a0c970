import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { TakeSettings } from './commands';
import { EDITION_PROFILES } from './editions';
import { invoke, listen } from './shell';
import { createAppStore, guardedStorage, type AppStore } from './store';
import { syncTakeSettings, takeSettings } from './take_settings';
import { installFakeBridge, settle, type FakeBridge } from '../testing/fake_bridge';

const coreSettings: TakeSettings = {
  removeFillers: true,
  autoPunctuate: true,
  snippetExpansion: false,
  speakerDiarization: false,
  autoSave: true,
  autoCopy: false,
  speakerCount: 4,
  spellAddToDictionary: true,
  notifications: false,
  appModes: [{ appName: 'Microsoft Word', label: 'Reports', overrides: { autoCopy: true } }],
};

let core: FakeBridge;
let store: AppStore;
let stop: () => void = () => {};

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  store = createAppStore(
    EDITION_PROFILES.insurance,
    guardedStorage(() => localStorage),
  );
});

afterEach(() => {
  stop();
  core.restore();
  vi.restoreAllMocks();
});

// The shortcut take's settings belong to the core; the page shows them and hands changes over.
describe('the shortcut take settings', () => {
  it('hand what the page kept over once, when the core has none yet', async () => {
    store.getState().updateSettings({ removeFillers: true, speakerCount: 3 });
    store.getState().setAppModes([{ appName: 'Slack', label: 'Chat', overrides: { autoPunctuate: true } }]);
    let stored: TakeSettings | null = null;
    core = installFakeBridge({
      get_take_settings: () => stored,
      set_take_settings: ({ settings }) => {
        stored = settings;
        return null;
      },
    });
    stop = syncTakeSettings(invoke, listen, store);
    await settle();
    expect(core.callsOf('set_take_settings')).toEqual([
      { settings: takeSettings(store.getState().settings, store.getState().appModes) },
    ]);
    expect(stored).toMatchObject({
      removeFillers: true,
      speakerCount: 3,
      appModes: [{ appName: 'Slack', label: 'Chat' }],
    });

    // The next start reads them and sends nothing back.
    stop();
    stop = syncTakeSettings(invoke, listen, store);
    await settle();
    expect(core.callsOf('set_take_settings')).toHaveLength(1);
  });

  it("show the core's settings over the page's copy and write back only the user's changes", async () => {
    store.getState().updateSettings({ removeFillers: false, notifications: true });
    core = installFakeBridge({ get_take_settings: () => coreSettings, set_take_settings: () => null });
    stop = syncTakeSettings(invoke, listen, store);
    await settle();
    const { settings, appModes } = store.getState();
    expect(settings).toMatchObject({
      removeFillers: true,
      snippetExpansion: false,
      speakerCount: 4,
      notifications: false,
    });
    expect(appModes).toEqual([{ appName: 'Microsoft Word', label: 'Reports', overrides: { autoCopy: true } }]);
    expect(core.callsOf('set_take_settings')).toEqual([]);

    store.getState().updateSettings({ theme: 'light' });
    expect(core.callsOf('set_take_settings')).toEqual([]);
    store.getState().updateSettings({ autoCopy: true });
    expect(core.callsOf('set_take_settings')).toEqual([{ settings: { ...coreSettings, autoCopy: true } }]);
  });

  it('write nothing while the library is closed, and read once it opens', async () => {
    let open = false;
    core = installFakeBridge({
      get_take_settings: () => (open ? coreSettings : Promise.reject('Database not initialized')),
      set_take_settings: () => null,
    });
    stop = syncTakeSettings(invoke, listen, store);
    await settle();
    store.getState().updateSettings({ removeFillers: false });
    expect(core.callsOf('set_take_settings')).toEqual([]);

    open = true;
    core.emit('library-unavailable', null);
    await settle();
    expect(store.getState().settings.removeFillers).toBe(true);
    expect(core.callsOf('set_take_settings')).toEqual([]);
  });
});
