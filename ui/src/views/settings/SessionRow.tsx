// Settings, the shortcut's session: what the desktop lets the shortcut and pasting reach, and on a
// Wayland session the commands to bind instead.
import { SessionCommands, sessionLine, useDesktopSession } from '../../kit/desktop_session';

export function SessionRow() {
  const session = useDesktopSession();
  if (!session) return null;
  return (
    <div class="settings-row">
      <div class="settings-row-text">
        <div class="settings-row-label">Desktop session</div>
        <div class="settings-row-line">{sessionLine(session)}</div>
        <SessionCommands session={session} />
      </div>
    </div>
  );
}
