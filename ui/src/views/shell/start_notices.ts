// What the core's start has to tell the user (an update undone), shown once as a notice when the
// main window is first seen: a start into the tray keeps it until the window opens.
import type { Call } from '../../kit/hooks';

const NOTICE_MS = 12_000;

export function followStartNotices(call: Call, toast: (text: string, ms: number) => void): () => void {
  let taken = false;
  const take = () => {
    if (taken || document.visibilityState !== 'visible') return;
    taken = true;
    call('take_start_notices').then(
      (notices) => notices.forEach((text) => toast(text, NOTICE_MS)),
      (error: unknown) => console.warn('Failed to read what the start has to tell:', error),
    );
  };
  take();
  document.addEventListener('visibilitychange', take);
  return () => document.removeEventListener('visibilitychange', take);
}
