// The kind of graphical session the program runs in, as the core detected it at start, what it
// means for the shortcut, pasting and text shortcuts, and on a Wayland session either the triggers
// the desktop assigned to the program's shortcuts (where its portal runs them) or the command lines
// to bind in the desktop's keyboard settings, since the program cannot see a shortcut there itself.
import { Fragment } from 'preact';
import { useState } from 'preact/hooks';

import type { DesktopSession } from './commands';
import { useCopyText } from './copy_text';
import { useAction, useCommand, useEvent } from './hooks';

export type SessionKind = DesktopSession['session'];

export const SESSION_LINES: Record<SessionKind, string> = {
  x11: 'This is an X11 session, where the shortcut, pasting and text shortcuts reach every app.',
  wayland: '',
  none: 'No display was found, so the shortcut and pasting have nothing to work with.',
};

// A Wayland session in the desktop's own words: what runs the shortcuts and what pasting reaches.
const WAYLAND_SHORTCUT_LINES: Record<DesktopSession['shortcut_route'], string> = {
  chord: "the shortcuts run through commands you bind in the desktop's keyboard settings",
  desktop_portal: 'the desktop runs the shortcuts for Ferrowhistle',
  desktop_settings: "the shortcuts are registered in the desktop's shortcut settings",
  command: "the shortcuts run through commands you bind in the desktop's keyboard settings",
};
const WAYLAND_PASTE_LINE = 'pasting types into the app you were using';
const WAYLAND_CLIPBOARD_LINE = 'pasted text waits on the clipboard for Ctrl+V';

export function sessionLine(session: DesktopSession): string {
  if (session.session !== 'wayland') return SESSION_LINES[session.session];
  const shortcuts = WAYLAND_SHORTCUT_LINES[session.shortcut_route];
  const paste = session.keys_reach_every_app ? WAYLAND_PASTE_LINE : WAYLAND_CLIPBOARD_LINE;
  return `This is a Wayland session: ${shortcuts}, ${paste}, and text shortcuts stay off because the desktop does not let programs watch typing.`;
}

export const ASSIGNED_LINE = "Your desktop runs these shortcuts. To change them, use your desktop's keyboard settings.";
export const REGISTERED_LINE =
  "These shortcuts are registered in your desktop's shortcut settings, where you can change them.";

export const BIND_LINE =
  "To start and stop dictation from any app, add these commands as custom shortcuts in your desktop's keyboard settings.";
export const RECALL_BIND_LINE =
  "To open Quick Recall from any app, add this command as a custom shortcut in your desktop's keyboard settings.";

// Nothing until the core answers (and when it cannot).
export function useDesktopSession(): DesktopSession | null {
  return useDesktopSessionAnswer().data ?? null;
}

// The same, with a way to ask again (the desktop may allow its keyboard later). Asked again on its
// own when the desktop starts running the shortcuts, or assigns them other triggers.
export function useDesktopSessionAnswer() {
  const answer = useCommand((call) => call('get_desktop_session'), [], { onError: () => {} });
  useEvent('desktop-shortcuts-changed', () => void answer.reload());
  return answer;
}

// The words of a command line, each cut after its slashes: where a line too long for its box may
// wrap. A word never breaks at its hyphens ("ferrowhistle-ctl", "--toggle-recording").
export function commandLineWords(line: string): string[][] {
  return line.split(' ').map((word) => word.split(/(?<=\/)/).filter((part) => part !== ''));
}

export function CommandLine({ label, line }: { label: string; line: string }) {
  const { copied, copy, error } = useCopyText(line);
  const words = commandLineWords(line);
  return (
    <div class="session-command">
      <span class="session-command-label">{label}</span>
      <code class="session-command-line">
        {words.map((parts, index) => (
          <Fragment key={index}>
            {index > 0 && ' '}
            {parts.map((part, at) => (
              <Fragment key={at}>
                {at > 0 && <wbr />}
                <span class="session-command-part">{part}</span>
              </Fragment>
            ))}
          </Fragment>
        ))}
      </code>
      <button class="button" aria-label={`Copy the command: ${label}`} onClick={copy}>
        {copied ? 'Copied' : 'Copy'}
      </button>
      {error && <span class="alert">{error}</span>}
    </div>
  );
}

export const ADD_QUESTION =
  "Add “Start and stop dictation” on Ctrl+Shift+Space and “Quick Recall” on Ctrl+Shift+V to your desktop's custom shortcuts? Shortcuts you already have stay as they are.";

// On GNOME the two commands can be added to the desktop's custom shortcuts, once the user agreed.
function AddToDesktop() {
  const [asking, setAsking] = useState(false);
  const [added, setAdded] = useState<string | null>(null);
  const action = useAction(async (call) => {
    setAdded(await call('add_desktop_shortcuts'));
    setAsking(false);
  });
  if (added)
    return (
      <p class="session-added" role="status">
        {added}
      </p>
    );
  if (!asking) {
    return (
      <div class="session-add">
        <button class="button" onClick={() => setAsking(true)}>
          Add to your desktop's shortcuts
        </button>
      </div>
    );
  }
  return (
    <div class="session-add" role="group" aria-label="Add the shortcuts">
      <p>{ADD_QUESTION}</p>
      <button class="button primary" disabled={action.busy} onClick={() => void action.run()}>
        Add
      </button>
      <button class="button" disabled={action.busy} onClick={() => setAsking(false)}>
        Cancel
      </button>
      {action.error && <span class="alert">{action.error}</span>}
    </div>
  );
}

function AssignedTrigger({ label, trigger }: { label: string; trigger: string }) {
  return (
    <div class="session-command">
      <span class="session-command-label">{label}</span>
      {trigger ? (
        <kbd class="session-command-line">{trigger}</kbd>
      ) : (
        <span class="session-command-line">Not set yet</span>
      )}
    </div>
  );
}

// Where the desktop runs the shortcuts, the triggers it assigned; where it keeps shortcut keys to
// itself, the commands to bind. Without the dictation shortcut where a row of its own shows it.
export function SessionCommands({ session, dictation = true }: { session: DesktopSession; dictation?: boolean }) {
  if (session.session !== 'wayland') return null;
  if (session.assigned) {
    return (
      <div class="session-commands">
        <p>{session.shortcut_route === 'desktop_settings' ? REGISTERED_LINE : ASSIGNED_LINE}</p>
        {dictation && <AssignedTrigger label="Start and stop dictation" trigger={session.assigned.toggle_recording} />}
        <AssignedTrigger label="Quick Recall" trigger={session.assigned.quick_recall} />
      </div>
    );
  }
  if (!session.commands) return null;
  return (
    <div class="session-commands">
      <p>{dictation ? BIND_LINE : RECALL_BIND_LINE}</p>
      {dictation && <CommandLine label="Start and stop dictation" line={session.commands.toggle_recording} />}
      <CommandLine label="Quick Recall" line={session.commands.quick_recall} />
      {session.can_add_shortcuts && <AddToDesktop />}
    </div>
  );
}
