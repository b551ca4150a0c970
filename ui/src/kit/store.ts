// The pages' store: the persisted part (settings, per-app modes, history, onboarding flags) lives
// in the webview's local storage under the edition's key as {state, version: 0}; the rest lives
// only in memory. The main page, Quick Recall and the overlay all read the same document.
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware';
import { createStore, type StoreApi } from 'zustand/vanilla';

import type { DictionaryTerm, ExpanderSnippet } from './commands';
import type { EditionProfile } from './editions';
import { defaultSettings, type AppMode, type Settings } from './settings';

export const HISTORY_LIMIT = 500;

// One entry of the history the main page keeps of its takes (newest first).
export interface HistoryEntry {
  id: string;
  text: string;
  [field: string]: unknown;
}

export interface PersistedState {
  transcriptionHistory: HistoryEntry[];
  settings: Settings;
  appModes: AppMode[];
  hasCompletedOnboarding: boolean;
  hasCompletedTour: boolean;
}

export type DictionaryView = 'terms' | 'sets' | 'learning';

export interface MemoryState {
  isRecording: boolean;
  isProcessing: boolean;
  currentText: string;
  partialText: string;
  progress: number;
  dictionaryTerms: DictionaryTerm[];
  snippets: ExpanderSnippet[];
  dictionaryOpen: boolean;
  snippetsOpen: boolean;
  // The view the Dictionary sheet opens on.
  dictionaryView: DictionaryView;
  restartAfterRestore: boolean;
  librarySelection: string[];
  // Why the system-wide text expander did not start, as the core said it; null once it runs or is off.
  expanderFailure: string | null;
}

export interface StoreActions {
  updateSettings(changes: Partial<Settings>): void;
  setAppModes(modes: AppMode[]): void;
  addHistoryEntry(entry: HistoryEntry): void;
  setHistory(entries: HistoryEntry[]): void;
  completeOnboarding(): void;
  completeTour(): void;
  setDictionaryTerms(terms: DictionaryTerm[]): void;
  setSnippets(snippets: ExpanderSnippet[]): void;
  patch(changes: Partial<MemoryState>): void;
}

export type AppState = PersistedState & MemoryState & StoreActions;
export type AppStore = StoreApi<AppState> & { persist: { rehydrate(): Promise<void> } };

export const OBSOLETE_SETTINGS = ['aiPolish', 'aiPolishModel'];
// Settings stored under an earlier name: the value moves to the current one.
const RENAMED_SETTINGS: Record<string, keyof Settings> = { iCloudSync: 'automaticBackup' };

// The stored settings with every earlier name replaced by the current one; a value already stored
// under the current name wins.
export function withCurrentNames(settings: Record<string, unknown>): Record<string, unknown> {
  const renamed = without(settings, Object.keys(RENAMED_SETTINGS));
  for (const [earlier, current] of Object.entries(RENAMED_SETTINGS)) {
    if (earlier in settings && !(current in settings)) renamed[current] = settings[earlier];
  }
  return renamed;
}
const OBSOLETE_OVERRIDES = ['language', 'aiPolish', 'aiPolishModel'];

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function without(object: Record<string, unknown>, keys: string[]): Record<string, unknown> {
  const copy = { ...object };
  for (const key of keys) delete copy[key];
  return copy;
}

export function readModes(value: unknown): AppMode[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((mode): mode is Record<string, unknown> => isObject(mode) && typeof mode.appName === 'string')
    .map((mode) => ({
      ...mode,
      appName: mode.appName as string,
      overrides: isObject(mode.overrides) ? (without(mode.overrides, OBSOLETE_OVERRIDES) as Partial<Settings>) : {},
    }));
}

// The stored state merged into the defaults: settings added in a later version get their default,
// obsolete keys are dropped, the history keeps its newest entries. Anything unreadable counts as
// missing.
export function mergeStoredState(stored: unknown, defaults: PersistedState): PersistedState {
  if (!isObject(stored)) return defaults;
  const settings = isObject(stored.settings)
    ? ({ ...defaults.settings, ...without(withCurrentNames(stored.settings), OBSOLETE_SETTINGS) } as Settings)
    : defaults.settings;
  const history = Array.isArray(stored.transcriptionHistory)
    ? (stored.transcriptionHistory as HistoryEntry[]).slice(0, HISTORY_LIMIT)
    : defaults.transcriptionHistory;
  return {
    transcriptionHistory: history,
    settings,
    appModes: 'appModes' in stored ? readModes(stored.appModes) : defaults.appModes,
    hasCompletedOnboarding:
      typeof stored.hasCompletedOnboarding === 'boolean'
        ? stored.hasCompletedOnboarding
        : defaults.hasCompletedOnboarding,
    hasCompletedTour:
      typeof stored.hasCompletedTour === 'boolean' ? stored.hasCompletedTour : defaults.hasCompletedTour,
  };
}

export function defaultPersistedState(profile: EditionProfile): PersistedState {
  return {
    transcriptionHistory: [],
    settings: defaultSettings(profile),
    appModes: [],
    hasCompletedOnboarding: false,
    hasCompletedTour: false,
  };
}

const initialMemory: MemoryState = {
  isRecording: false,
  isProcessing: false,
  currentText: '',
  partialText: '',
  progress: 0,
  dictionaryTerms: [],
  snippets: [],
  dictionaryOpen: false,
  snippetsOpen: false,
  dictionaryView: 'terms',
  restartAfterRestore: false,
  librarySelection: [],
  expanderFailure: null,
};

// Local storage with every access guarded: a failure behaves as a missing value.
export function guardedStorage(storage: () => Storage | undefined): StateStorage {
  return {
    getItem(name) {
      try {
        return storage()?.getItem(name) ?? null;
      } catch {
        return null;
      }
    },
    setItem(name, value) {
      try {
        storage()?.setItem(name, value);
      } catch (error) {
        console.warn('Could not save settings:', error);
      }
    },
    removeItem(name) {
      try {
        storage()?.removeItem(name);
      } catch {
        // Nothing to do: the value is gone either way as far as the page can tell.
      }
    },
  };
}

// The unguarded JSON reader of zustand throws on a damaged document; read it as missing instead.
function tolerantJson(storage: StateStorage): StateStorage {
  return {
    ...storage,
    getItem(name) {
      const text = storage.getItem(name) as string | null;
      if (text === null) return null;
      try {
        JSON.parse(text);
        return text;
      } catch {
        return null;
      }
    },
  };
}

export function createAppStore(profile: EditionProfile, storage: StateStorage): AppStore {
  const defaults = defaultPersistedState(profile);
  return createStore<AppState>()(
    persist(
      (set) => ({
        ...defaults,
        ...initialMemory,
        updateSettings: (changes) => set((state) => ({ settings: { ...state.settings, ...changes } })),
        setAppModes: (modes) => set({ appModes: modes }),
        addHistoryEntry: (entry) =>
          set((state) => ({ transcriptionHistory: [entry, ...state.transcriptionHistory].slice(0, HISTORY_LIMIT) })),
        setHistory: (entries) => set({ transcriptionHistory: entries.slice(0, HISTORY_LIMIT) }),
        completeOnboarding: () => set({ hasCompletedOnboarding: true }),
        completeTour: () => set({ hasCompletedTour: true }),
        setDictionaryTerms: (terms) =>
          set({ dictionaryTerms: [...terms].sort((a, b) => a.term.localeCompare(b.term)) }),
        setSnippets: (snippets) =>
          set({ snippets: [...snippets].sort((a, b) => (a.trigger < b.trigger ? -1 : a.trigger > b.trigger ? 1 : 0)) }),
        patch: (changes) => set(changes),
      }),
      {
        name: profile.storeKey,
        version: 0,
        storage: createJSONStorage(() => tolerantJson(storage)),
        partialize: (state): PersistedState => ({
          transcriptionHistory: state.transcriptionHistory,
          settings: state.settings,
          appModes: state.appModes,
          hasCompletedOnboarding: state.hasCompletedOnboarding,
          hasCompletedTour: state.hasCompletedTour,
        }),
        // Documents of any version are read through the same merge.
        migrate: (state) => state as PersistedState,
        merge: (stored, current) => ({ ...current, ...mergeStoredState(stored, defaults) }),
      },
    ),
  ) as AppStore;
}

// Reads one persisted field straight from the stored document (before the store exists, or from
// a page without it); null when missing or unreadable.
export function readStoredField(storage: StateStorage, key: string, field: keyof PersistedState): unknown {
  try {
    const text = storage.getItem(key) as string | null;
    if (text === null) return null;
    const document = JSON.parse(text) as { state?: Record<string, unknown> };
    return document?.state?.[field] ?? null;
  } catch {
    return null;
  }
}
