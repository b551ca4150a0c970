// The settings of takes started with the recording shortcut (the switches, the per-app modes)
// belong to the core, which finishes those takes without a page. The store shows the core's copy
// and hands the user's changes to it. What the page kept before the core had any is handed over
// once: the core answers null until then.
import type { TakeOverrides, TakeSettings } from './commands';
import { readCoreSetting } from './core_setting';
import { warnError } from './warn';
import type { Call, Listen } from './hooks';
import { speakerCountArgument, takeOptions, type AppMode, type Settings } from './settings';
import type { AppStore } from './store';

const SWITCHES = [
  'removeFillers',
  'autoPunctuate',
  'snippetExpansion',
  'speakerDiarization',
  'autoSave',
  'autoCopy',
] as const;

// The store's take settings in the core's form.
export function takeSettings(settings: Settings, appModes: AppMode[]): TakeSettings {
  return {
    ...takeOptions(settings),
    autoCopy: settings.autoCopy === true,
    spellAddToDictionary: settings.spellAddToDictionary === true,
    notifications: settings.notifications !== false,
    appModes: appModes.map((mode) => ({
      appName: mode.appName,
      ...(mode.label !== undefined ? { label: mode.label } : {}),
      overrides: takeOverrides(mode.overrides),
    })),
  };
}

function takeOverrides(overrides: Partial<Settings>): TakeOverrides {
  const chosen: TakeOverrides = {};
  for (const key of SWITCHES) {
    if (typeof overrides[key] === 'boolean') chosen[key] = overrides[key];
  }
  if ('speakerCount' in overrides) chosen.speakerCount = speakerCountArgument(overrides.speakerCount);
  return chosen;
}

function modeOverrides(overrides: TakeOverrides): Partial<Settings> {
  const chosen: Partial<Settings> = {};
  for (const key of SWITCHES) {
    if (typeof overrides[key] === 'boolean') chosen[key] = overrides[key];
  }
  if (typeof overrides.speakerCount === 'number') chosen.speakerCount = overrides.speakerCount;
  return chosen;
}

// The core's settings laid into the store; an automatic speaker count keeps the store's choice.
export function applyTakeSettings(store: AppStore, core: TakeSettings): void {
  const { appModes, speakerCount, ...flags } = core;
  store.getState().updateSettings({ ...flags, ...(speakerCount !== null ? { speakerCount } : {}) });
  store.getState().setAppModes(
    appModes.map((mode) => ({
      appName: mode.appName,
      ...(mode.label !== undefined ? { label: mode.label } : {}),
      overrides: modeOverrides(mode.overrides),
    })),
  );
}

// Reads the core's settings into the store (or hands the page's over, once), then writes each
// change the user makes. Nothing is written before the core's settings were read, so an older copy
// in the page never replaces them. A library another program held at start is read once it opens.
export function syncTakeSettings(call: Call, listen: Listen, store: AppStore): () => void {
  let held: string | null = null;
  const current = () => takeSettings(store.getState().settings, store.getState().appModes);
  const write = (settings: TakeSettings) => {
    held = JSON.stringify(settings);
    call('set_take_settings', { settings }).catch(warnError('Failed to save the shortcut take settings'));
  };
  const stopReading = readCoreSetting(call, listen, 'get_take_settings', {
    known: () => held !== null,
    answer: (stored) => {
      if (stored === null) return write(current());
      applyTakeSettings(store, stored);
      held = JSON.stringify(current());
    },
    failure: 'Failed to read the shortcut take settings',
  });
  const stopStore = store.subscribe(() => {
    if (held === null) return;
    const settings = current();
    if (JSON.stringify(settings) !== held) write(settings);
  });
  return () => {
    stopReading();
    stopStore();
  };
}
