// The kind of graphical session the program runs in, as the core detected it at start, what it
// means for the shortcut, pasting and text shortcuts, and on a Wayland session the command lines to
// bind in the desktop's keyboard settings, since the program cannot see a shortcut there itself.
import type { DesktopSession } from './commands';
import { useCopyText } from './copy_text';
import { useCommand } from './hooks';

export type SessionKind = DesktopSession['session'];

export const SESSION_LINES: Record<SessionKind, string> = {
  x11: 'This is an X11 session, where the shortcut, pasting and text shortcuts reach every app.',
  wayland:
    'This is a Wayland session: the desktop lets programs see shortcut keys, type and watch typing only in apps that run through X11 (Xwayland).',
  none: 'No display was found, so the shortcut and pasting have nothing to work with.',
};

export const BIND_LINE = "To start and stop dictation from any app, add these commands as custom shortcuts in your desktop's keyboard settings.";

// Nothing until the core answers (and when it cannot).
export function useDesktopSession(): DesktopSession | null {
  const answer = useCommand((call) => call('get_desktop_session'), [], { onError: () => {} });
  return answer.data ?? null;
}

function CommandLine({ label, line }: { label: string; line: string }) {
  const { copied, copy, error } = useCopyText(line);
  return (
    <div class="session-command">
      <span class="session-command-label">{label}</span>
      <code class="session-command-line">{line}</code>
      <button class="button" aria-label={`Copy the command: ${label}`} onClick={copy}>
        {copied ? 'Copied' : 'Copy'}
      </button>
      {error && <span class="alert">{error}</span>}
    </div>
  );
}

// The session's line, and where the desktop keeps shortcuts to itself, the commands to bind.
export function SessionCommands({ session }: { session: DesktopSession }) {
  if (session.session !== 'wayland' || !session.commands) return null;
  return (
    <div class="session-commands">
      <p>{BIND_LINE}</p>
      <CommandLine label="Start and stop dictation" line={session.commands.toggle_recording} />
      <CommandLine label="Quick Recall" line={session.commands.quick_recall} />
    </div>
  );
}
