import { describe, expect, it } from 'vitest';

import { MODIFIER_REQUIRED, RESERVED, captureShortcut, type KeyPress } from './shortcut_capture';

const press = (code: string, mods: string, key = code): KeyPress => ({
  key,
  code,
  metaKey: mods.includes('meta'),
  ctrlKey: mods.includes('ctrl'),
  shiftKey: mods.includes('shift'),
  altKey: mods.includes('alt'),
});

describe('captureShortcut', () => {
  it.each([
    ['macos', press('Space', 'meta shift', ' '), 'Command+Shift+Space'],
    ['macos', press('KeyK', 'alt shift ctrl meta'), 'Command+Control+Shift+Alt+K'],
    ['linux', press('KeyK', 'alt shift ctrl meta'), 'Control+Super+Shift+Alt+K'],
    ['linux', press('KeyA', 'shift', 'A'), 'Shift+A'],
    ['macos', press('Digit1', 'alt', '¡'), 'Alt+1'],
    ['linux', press('NumpadEnter', 'ctrl', 'Enter'), 'Control+Enter'],
    ['linux', press('Backquote', 'ctrl', '`'), 'Control+`'],
    ['linux', press('Backslash', 'ctrl', '\\'), 'Control+\\'],
    ['linux', press('F12', 'ctrl alt'), 'Control+Alt+F12'],
    ['macos', press('KeyQ', 'meta shift'), 'Command+Shift+Q'],
    ['linux', press('KeyQ', 'meta'), 'Super+Q'],
  ] as const)('%s %o gives %s', (platform, key, shortcut) => {
    expect(captureShortcut(key, platform)).toEqual({ kind: 'shortcut', shortcut });
  });

  it.each(['KeyQ', 'KeyW', 'KeyH', 'KeyM', 'Tab', 'Space'])('refuses ⌘ alone with %s on the Mac', (code) => {
    expect(captureShortcut(press(code, 'meta'), 'macos')).toEqual({ kind: 'refused', message: RESERVED });
  });

  it.each(['KeyA', 'Space', 'F5'])('asks for a modifier with %s alone', (code) => {
    expect(captureShortcut(press(code, ''), 'linux')).toEqual({ kind: 'refused', message: MODIFIER_REQUIRED });
  });

  it.each([
    [press('ShiftLeft', 'shift', 'Shift'), 'ignore'],
    [press('F13', 'ctrl'), 'ignore'],
    [press('NumpadAdd', 'ctrl', '+'), 'ignore'],
    [press('Escape', 'ctrl', 'Escape'), 'cancel'],
  ] as const)('%o is %s', (key, kind) => {
    expect(captureShortcut(key, 'linux').kind).toBe(kind);
  });
});
