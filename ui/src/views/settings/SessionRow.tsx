// Settings, the shortcut's session: what the desktop lets the shortcut and pasting reach, and on a
// Wayland session Quick Recall's trigger or command (the shortcut row above has the dictation's).
import { SessionCommands, sessionLine, useDesktopSession } from '../../kit/desktop_session';

export function SessionRow() {
  const session = useDesktopSession();
  if (!session) return null;
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <div class="settings-row-label">Desktop session</div>
        <div class="settings-row-line">{sessionLine(session)}</div>
        <SessionCommands session={session} dictation={false} />
      </div>
    </div>
  );
}
