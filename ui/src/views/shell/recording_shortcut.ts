// The recording shortcut belongs to the core, which keeps the user's in the library and puts it in
// place at start, before any page has loaded. The page shows the core's; Settings changes it through
// the core. The page's own stored shortcut reaches the core only when the core never had one (the
// user chose before the core kept it): once at start, retried while the core refuses it.
import { readCoreSetting } from '../../kit/core_setting';
import type { Call, Listen } from '../../kit/hooks';
import { DEFAULT_HOTKEY } from '../../kit/settings';
import type { AppStore } from '../../kit/store';

export const SHORTCUT_ATTEMPTS = 10;
export const SHORTCUT_RETRY_MS = 500;

// Reads the core's shortcut into the store (again once a library held elsewhere opens); the
// returned function stops it.
export function followRecordingShortcut(call: Call, listen: Listen, store: AppStore): () => void {
  // Whether the store already shows the core's shortcut, or the user's newer choice.
  let known = false;
  let stopped = false;
  let retry: ReturnType<typeof setTimeout> | undefined;
  const handOver = (hotkey: string) => {
    let attempt = 0;
    const register = () => {
      attempt += 1;
      call('change_global_shortcut', { shortcutStr: hotkey }).catch((error: unknown) => {
        if (stopped) return;
        if (attempt < SHORTCUT_ATTEMPTS) {
          retry = setTimeout(register, SHORTCUT_RETRY_MS);
        } else {
          console.warn(`The shortcut ${hotkey} could not be registered; the default stays active:`, error);
        }
      });
    };
    register();
  };
  const stopReading = readCoreSetting(call, listen, 'get_recording_shortcut', {
    known: () => known,
    answer: (hotkey) => {
      known = true;
      const kept = store.getState().settings.hotkey;
      if (hotkey === null) {
        if (kept && kept !== DEFAULT_HOTKEY) handOver(kept);
      } else if (hotkey !== kept) {
        store.getState().updateSettings({ hotkey });
      }
    },
    failure: 'Failed to read the recording shortcut',
  });
  const stopStore = store.subscribe((next, previous) => {
    if (next.settings.hotkey !== previous.settings.hotkey) known = true;
  });
  return () => {
    stopped = true;
    clearTimeout(retry);
    stopReading();
    stopStore();
  };
}
