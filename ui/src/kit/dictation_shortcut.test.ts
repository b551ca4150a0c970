import { describe, expect, it } from 'vitest';

import type { DesktopSession } from './commands';
import { ASSIGN_ADVICE, BIND_ADVICE, dictationShortcut } from './dictation_shortcut';

const commands = {
  toggle_recording: '/usr/bin/ferrowhistle --toggle-recording',
  quick_recall: '/usr/bin/ferrowhistle --quick-recall',
};
const session = (
  kind: DesktopSession['session'],
  assigned: DesktopSession['assigned'],
  keys = false,
): DesktopSession => ({
  session: kind,
  shortcut_route: assigned ? 'desktop_portal' : kind === 'wayland' ? 'command' : 'chord',
  commands: kind === 'wayland' ? commands : null,
  assigned,
  keys_reach_every_app: keys,
  can_add_shortcuts: false,
});

describe('dictationShortcut', () => {
  it.each([
    ['before the core answers, the chord', null, { keys: ['Ctrl', 'Shift', 'Space'] }],
    ['on X11, the chord', session('x11', null, true), { keys: ['Ctrl', 'Shift', 'Space'] }],
    ['without a display, the chord', session('none', null), { keys: ['Ctrl', 'Shift', 'Space'] }],
    [
      "where the desktop runs it, the desktop's trigger whole",
      session('wayland', { toggle_recording: ' Ctrl+Alt+D ', quick_recall: '' }),
      { keys: ['Ctrl+Alt+D'] },
    ],
    [
      'where the desktop runs it but gave it no key, where to give one',
      session('wayland', { toggle_recording: '', quick_recall: 'Meta+R' }),
      { keys: null, advice: ASSIGN_ADVICE },
    ],
    [
      'where nothing runs it, even with typing through the portal, the command to bind',
      session('wayland', null, true),
      { keys: null, advice: BIND_ADVICE },
    ],
  ] as const)('%s', (_name, given, expected) => {
    expect(dictationShortcut(given, 'CommandOrControl+Shift+Space', 'linux')).toEqual(expected);
  });
});
