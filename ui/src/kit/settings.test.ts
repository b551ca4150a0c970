import { describe, expect, it } from 'vitest';

import { DEFAULT_SETTINGS, appModeMatches, settingsForApp, speakerCountArgument, type AppMode } from './settings';

describe('per-application modes', () => {
  it.each([
    ['Microsoft Teams', 'msteams', true],
    ['Microsoft Teams', 'ms-teams', true],
    ['Microsoft Teams', 'Teams.exe', true],
    ['Microsoft Word', 'WINWORD.EXE', true],
    ['Microsoft Outlook', 'olk', true],
    ['Visual Studio Code', 'code', true],
    ['Terminal', 'wt', true],
    ['Terminal', 'WindowsTerminal.exe', true],
    ['Messages', 'iMessage', true],
    ['Slack', 'slack.exe', true],
    ['Google Chrome', 'google-chrome', true],
    ['Slack', 'Discord', false],
    // Aliases work from the mode's name to the application's, not the other way round.
    ['code', 'Visual Studio Code', false],
    ['Microsoft Teams', 'Microsoft Word', false],
  ])('a mode for %s applies to %s: %s', (mode, app, expected) => {
    expect(appModeMatches(mode, app)).toBe(expected);
  });

  it('lays the matching mode over the global settings, never the language', () => {
    const modes: AppMode[] = [
      { appName: 'Slack', overrides: { removeFillers: true, language: 'fr' } },
      { appName: 'Mail', overrides: { autoCopy: true } },
    ];
    const global = { ...DEFAULT_SETTINGS, language: 'de' };
    expect(settingsForApp(global, modes, 'slack')).toEqual({ ...global, removeFillers: true });
    expect(settingsForApp(global, modes, 'Terminal')).toBe(global);
    expect(settingsForApp(global, modes, null)).toBe(global);
  });

  it.each([
    [2, 2],
    [6, 6],
    [7, null],
    [1, null],
    [1.5, null],
    ['3', null],
  ])('speakerCount %s is sent as %s', (value, sent) => {
    expect(speakerCountArgument(value)).toBe(sent);
  });
});
