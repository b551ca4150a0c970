import { describe, expect, it } from 'vitest';

import { RESERVED, captureShortcut, type KeyPress } from './shortcut_capture';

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

  it.each([
    ['KeyA', 'linux', 'At least one modifier key is required (Ctrl, Shift, Alt, Super)'],
    ['Space', 'windows', 'At least one modifier key is required (Ctrl, Shift, Alt, Win)'],
    ['F5', 'macos', 'At least one modifier key is required (⌘, ⇧, ⌥, ⌃)'],
  ] as const)('asks for a modifier with %s alone, naming the keys of %s', (code, platform, message) => {
    expect(captureShortcut(press(code, ''), platform)).toEqual({ kind: 'refused', message });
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
