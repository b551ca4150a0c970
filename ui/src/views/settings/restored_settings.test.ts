import { describe, expect, it } from 'vitest';

import { DEFAULT_SETTINGS } from '../../kit/settings';
import { restoreSummary, restoredChoices } from './restored_settings';

const current = { ...DEFAULT_SETTINGS, hotkey: 'Ctrl+Alt+D', audioDevice: 'USB Mic', autoStart: true };

describe('restoredChoices', () => {
  it.each([
    ['not an object', 'text'],
    ['null', null],
    ['an array', [1]],
    ['neither settings nor modes', { other: 1 }],
  ])('ignores %s', (_name, restored) => {
    expect(restoredChoices(restored, current)).toBeNull();
  });

  // A backup made before the automatic-backup switch was renamed carries it under the earlier key.
  it.each(['automaticBackup', 'iCloudSync'])(
    'keeps the local choices (%s), drops obsolete keys and takes the rest',
    (backupKey) => {
      const choices = restoredChoices(
        {
          settings: {
            audioDevice: 'Other Mic',
            autoStart: false,
            [backupKey]: true,
            aiPolish: true,
            theme: 'light',
            removeFillers: true,
          },
        },
        current,
      );
      expect(choices).toEqual({ settings: { theme: 'light', removeFillers: true }, hotkey: null, appModes: null });
    },
  );

  it.each([
    ['a different shortcut', 'Ctrl+Shift+K', 'Ctrl+Shift+K'],
    ['the same shortcut', 'Ctrl+Alt+D', null],
    ['an empty shortcut', '', null],
    ['a shortcut that is not text', 42, null],
  ])('asks to register %s', (_name, hotkey, wanted) => {
    const choices = restoredChoices({ settings: { hotkey, theme: 'light' } }, current);
    expect(choices?.hotkey).toBe(wanted);
    expect(choices?.settings).toEqual({ theme: 'light' });
  });

  it('keeps modes with a text name and an object of overrides, without per-app obsolete keys', () => {
    const choices = restoredChoices(
      {
        settings: null,
        appModes: [
          { appName: 'Mail', overrides: { autoPunctuate: false, language: 'de', aiPolish: true } },
          { appName: 'Notes', overrides: 'x' },
          { appName: 7, overrides: {} },
          'junk',
        ],
      },
      current,
    );
    expect(choices?.appModes).toEqual([{ appName: 'Mail', overrides: { autoPunctuate: false } }]);
    expect(choices?.settings).toEqual({});
  });
});

describe('restoreSummary', () => {
  it.each([
    [{ transcriptions: 0, dictionary: 0, shortcuts: 0, learned_corrections: 0 }, false, 'Restored 0 transcriptions'],
    [
      { transcriptions: 1, dictionary: 0, shortcuts: 0, learned_corrections: 0 },
      true,
      'Restored 1 transcription and your settings',
    ],
    [
      { transcriptions: 3, dictionary: 1, shortcuts: 2, learned_corrections: 1 },
      true,
      'Restored 3 transcriptions, 1 dictionary change, 2 text shortcuts, 1 learned correction and your settings',
    ],
    [
      { transcriptions: 2, dictionary: 4, shortcuts: 0, learned_corrections: 0 },
      false,
      'Restored 2 transcriptions and 4 dictionary changes',
    ],
    [
      {
        transcriptions: 2,
        dictionary: 0,
        shortcuts: 0,
        learned_corrections: 0,
        skipped: ['1 text shortcut was not restored: A trigger can be up to 100 characters.'],
      },
      false,
      'Restored 2 transcriptions. 1 text shortcut was not restored: A trigger can be up to 100 characters.',
    ],
  ])('%j with settings %s', (counts, applied, text) => {
    expect(restoreSummary(counts, applied)).toBe(text);
  });
});
