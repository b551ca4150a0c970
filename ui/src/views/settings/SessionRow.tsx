// Settings, the shortcut's session: what the desktop lets the shortcut and pasting reach.
import { SESSION_LINES, useDesktopSession } from '../../kit/desktop_session';
import { Row } from './rows';

export function SessionRow() {
  const session = useDesktopSession();
  if (!session) return null;
  return <Row label="Desktop session" line={SESSION_LINES[session.session]} />;
}
