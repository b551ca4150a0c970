import { describe, expect, it, vi } from 'vitest';

import { EDITION_PROFILES } from './editions';
import { DEFAULT_SETTINGS } from './settings';
import {
  HISTORY_LIMIT,
  createAppStore,
  defaultPersistedState,
  guardedStorage,
  mergeStoredState,
  type PersistedState,
} from './store';

const insurance = EDITION_PROFILES.insurance;
const defaults = defaultPersistedState(insurance);
const entries = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `t${i}`, text: `take ${i}` }));

describe('merging the stored state into the defaults', () => {
  const cases: { name: string; stored: unknown; expect: (merged: PersistedState) => void }[] = [
    { name: 'nothing stored', stored: null, expect: (merged) => expect(merged).toEqual(defaults) },
    { name: 'not an object', stored: 'garbage', expect: (merged) => expect(merged).toEqual(defaults) },
    {
      name: 'an older document without formatLegalCitations reads it as true',
      stored: { settings: { theme: 'light', removeFillers: true } },
      expect: (merged) => {
        expect(merged.settings.formatLegalCitations).toBe(true);
        expect(merged.settings.theme).toBe('light');
        expect(merged.settings.removeFillers).toBe(true);
      },
    },
    {
      name: 'obsolete settings are dropped',
      stored: { settings: { aiPolish: true, aiPolishModel: 'large', language: 'de' } },
      expect: (merged) => {
        expect(merged.settings).not.toHaveProperty('aiPolish');
        expect(merged.settings).not.toHaveProperty('aiPolishModel');
        expect(merged.settings.language).toBe('de');
      },
    },
    {
      name: 'a mode loses language and the obsolete overrides, keeping the rest',
      stored: {
        appModes: [
          { appName: 'Slack', label: 'Chat', overrides: { language: 'fr', aiPolish: true, removeFillers: true } },
        ],
      },
      expect: (merged) =>
        expect(merged.appModes).toEqual([{ appName: 'Slack', label: 'Chat', overrides: { removeFillers: true } }]),
    },
    {
      name: 'modes without a name or with unreadable overrides',
      stored: { appModes: [{ overrides: {} }, { appName: 'Mail', overrides: 'x' }, 7] },
      expect: (merged) => expect(merged.appModes).toEqual([{ appName: 'Mail', overrides: {} }]),
    },
    {
      name: 'the obsolete top-level flag is not carried',
      stored: { aiPolishOff1685Done: true, hasCompletedOnboarding: true },
      expect: (merged) => {
        expect(merged).not.toHaveProperty('aiPolishOff1685Done');
        expect(merged.hasCompletedOnboarding).toBe(true);
      },
    },
    {
      name: 'flags of the wrong type keep their defaults',
      stored: { hasCompletedOnboarding: 'yes', hasCompletedTour: 1 },
      expect: (merged) => {
        expect(merged.hasCompletedOnboarding).toBe(false);
        expect(merged.hasCompletedTour).toBe(false);
      },
    },
    {
      name: 'the history keeps its newest 500 entries',
      stored: { transcriptionHistory: entries(HISTORY_LIMIT + 20) },
      expect: (merged) => {
        expect(merged.transcriptionHistory).toHaveLength(HISTORY_LIMIT);
        expect(merged.transcriptionHistory[0].id).toBe('t0');
      },
    },
  ];
  it.each(cases)('$name', ({ stored, expect: check }) => check(mergeStoredState(stored, defaults)));

  it('starts from the edition overrides', () => {
    expect(defaultPersistedState(EDITION_PROFILES.general).settings).toEqual(DEFAULT_SETTINGS);
    expect(defaults.settings).toMatchObject({ removeFillers: false, autoPunctuate: false, theme: 'dark' });
  });
});

describe('the persisted store', () => {
  const storage = guardedStorage(() => localStorage);
  const stored = () => JSON.parse(localStorage.getItem(insurance.storeKey)!);

  it('writes {state, version: 0} with exactly the persisted fields after a change', () => {
    const store = createAppStore(insurance, storage);
    store.getState().updateSettings({ theme: 'light' });
    store.getState().patch({ isRecording: true, partialText: 'not kept' });
    const document = stored();
    expect(document.version).toBe(0);
    expect(Object.keys(document.state).sort()).toEqual(
      ['appModes', 'hasCompletedOnboarding', 'hasCompletedTour', 'settings', 'transcriptionHistory'].sort(),
    );
    expect(document.state.settings.theme).toBe('light');
  });

  it.each([
    ['the earlier name only', { iCloudSync: true }, true],
    ['both names: the current one wins', { iCloudSync: true, automaticBackup: false }, false],
    ['neither: the default', {}, false],
  ])('moves the automatic-backup switch stored under its earlier name: %s', async (_case, settings, expected) => {
    localStorage.setItem(insurance.storeKey, JSON.stringify({ state: { settings }, version: 0 }));
    const store = createAppStore(insurance, storage);
    await store.persist.rehydrate();
    expect(store.getState().settings.automaticBackup).toBe(expected);
    expect(store.getState().settings).not.toHaveProperty('iCloudSync');
    store.getState().updateSettings({ theme: 'light' });
    expect(stored().state.settings).not.toHaveProperty('iCloudSync');
  });

  it('survives a reload, migrating what it reads', async () => {
    localStorage.setItem(
      insurance.storeKey,
      JSON.stringify({
        state: {
          settings: { theme: 'system', aiPolish: true },
          aiPolishOff1685Done: true,
          hasCompletedOnboarding: true,
        },
        version: 0,
      }),
    );
    const store = createAppStore(insurance, storage);
    await store.persist.rehydrate();
    expect(store.getState().settings.theme).toBe('system');
    expect(store.getState().settings).not.toHaveProperty('aiPolish');
    expect(store.getState().hasCompletedOnboarding).toBe(true);

    // Another page changes the document; a re-read picks it up.
    const other = createAppStore(insurance, storage);
    other.getState().updateSettings({ theme: 'light' });
    await store.persist.rehydrate();
    expect(store.getState().settings.theme).toBe('light');
  });

  it('puts new history first and keeps 500', () => {
    const store = createAppStore(insurance, storage);
    store.getState().setHistory(entries(HISTORY_LIMIT));
    store.getState().addHistoryEntry({ id: 'new', text: 'newest' });
    const history = store.getState().transcriptionHistory;
    expect(history).toHaveLength(HISTORY_LIMIT);
    expect(history[0].id).toBe('new');
    expect(history.at(-1)!.id).toBe(`t${HISTORY_LIMIT - 2}`);
  });

  it('reads a damaged document or failing storage as missing', async () => {
    localStorage.setItem(insurance.storeKey, '{not json');
    const store = createAppStore(insurance, storage);
    await store.persist.rehydrate();
    expect(store.getState().settings).toEqual(defaults.settings);

    const broken = guardedStorage(() => {
      throw new Error('storage disabled');
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const offline = createAppStore(insurance, broken);
    await offline.persist.rehydrate();
    offline.getState().updateSettings({ theme: 'light' });
    expect(offline.getState().settings.theme).toBe('light');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('keeps the dictionary sorted by term and the shortcuts by trigger', () => {
    const store = createAppStore(insurance, storage);
    const term = (text: string) => ({ term: text }) as never;
    store.getState().setDictionaryTerms([term('beta'), term('Alpha'), term('gamma')]);
    expect(store.getState().dictionaryTerms.map((t) => t.term)).toEqual(['Alpha', 'beta', 'gamma']);
    const snippet = (trigger: string) => ({ trigger }) as never;
    store.getState().setSnippets([snippet('zz'), snippet('aa')]);
    expect(store.getState().snippets.map((s) => s.trigger)).toEqual(['aa', 'zz']);
  });
});
