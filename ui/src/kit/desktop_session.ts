// The kind of graphical session the program runs in, as the core detected it at start, and what
// it means for the shortcut, pasting and text shortcuts, in the desktop's own words.
import type { DesktopSession } from './commands';
import { useCommand } from './hooks';

export type SessionKind = DesktopSession['session'];

export const SESSION_LINES: Record<SessionKind, string> = {
  x11: 'This is an X11 session, where the shortcut, pasting and text shortcuts reach every app.',
  wayland:
    'This is a Wayland session: the desktop lets programs see shortcut keys, type and watch typing only in apps that run through X11 (Xwayland).',
  none: 'No display was found, so the shortcut and pasting have nothing to work with.',
};

// Nothing until the core answers (and when it cannot).
export function useDesktopSession(): DesktopSession | null {
  const answer = useCommand((call) => call('get_desktop_session'), [], { onError: () => {} });
  return answer.data ?? null;
}
