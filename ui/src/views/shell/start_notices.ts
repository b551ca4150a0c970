// What the core's start has to tell the user (an update undone), shown once as a notice when the
// main window is first seen: a start into the tray keeps it until the window opens. An update that
// was undone is a failure: its notice stays until the user acts on it.
import type { Call } from '../../kit/hooks';
import type { Toast } from '../../kit/shell_context';

export function followStartNotices(call: Call, toast: (message: Toast) => void): () => void {
  let taken = false;
  const take = () => {
    if (taken || document.visibilityState !== 'visible') return;
    taken = true;
    call('take_start_notices').then(
      (notices) => notices.forEach((text) => toast({ kind: 'failed', text })),
      (error: unknown) => console.warn('Failed to read what the start has to tell:', error),
    );
  };
  take();
  document.addEventListener('visibilitychange', take);
  return () => document.removeEventListener('visibilitychange', take);
}
