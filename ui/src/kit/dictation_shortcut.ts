// What starts and stops dictation from other apps, as the pages name it: the program's own chord
// where it sees shortcut keys, the trigger the desktop assigned where its portal runs the shortcut,
// or nothing to press when nothing is registered and the user has to bind the command themselves.
import { appStore } from './app_store';
import type { DesktopSession, Platform } from './commands';
import { useDesktopSession } from './desktop_session';
import { shortcutKeys } from './format';
import { usePlatform, useStoreValue } from './hooks';

export type DictationShortcut = { keys: string[] } | { keys: null; advice: string };

export const BIND_ADVICE = 'To dictate from any app, bind the command in Settings → General.';
export const ASSIGN_ADVICE = "To dictate from any app, give the shortcut a key in your desktop's keyboard settings.";

// Until the core names the session the chord stands, as it did before sessions were told apart.
export function dictationShortcut(
  session: DesktopSession | null,
  hotkey: string,
  platform: Platform,
): DictationShortcut {
  if (session?.session !== 'wayland') return { keys: shortcutKeys(hotkey, platform) };
  if (!session.assigned) return { keys: null, advice: BIND_ADVICE };
  // The desktop's own words for its trigger, kept whole: its notation is not ours.
  const trigger = session.assigned.toggle_recording.trim();
  return trigger ? { keys: [trigger] } : { keys: null, advice: ASSIGN_ADVICE };
}

export function useDictationShortcut(): DictationShortcut {
  const session = useDesktopSession();
  const platform = usePlatform();
  const hotkey = useStoreValue(appStore, (state) => state.settings.hotkey);
  return dictationShortcut(session, hotkey, platform);
}
