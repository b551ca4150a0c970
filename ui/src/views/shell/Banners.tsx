// The banners under the title bar: other running editions on the same shortcut, and an update that
// is ready.
import { useEffect, useState } from 'preact/hooks';

import { useCommand, useStoreValue, warnFailure } from '../../kit/hooks';
import { promptNoteLines } from '../../kit/update_check';
import { updateState } from '../../kit/update_state';
import { CONFLICT_POLL_MS, conflictText } from './effects';

// Other running editions on the same shortcut: asked again every little while and whenever the
// shortcut changes.
export function useHotkeyConflicts(hotkey: string): string[] {
  const conflicts = useCommand((call) => call('get_hotkey_conflicts').then((names) => (Array.isArray(names) ? names : [])), [hotkey], {
    onError: warnFailure('Failed to check shortcut conflicts:'),
  });
  useEffect(() => {
    const timer = setInterval(() => void conflicts.reload(), CONFLICT_POLL_MS);
    return () => clearInterval(timer);
  }, [hotkey]);
  return conflicts.data ?? [];
}

export function ConflictBanner({ hotkey, conflicts, onOpenSettings }: { hotkey: string; conflicts: string[]; onOpenSettings(): void }) {
  const [dismissed, setDismissed] = useState<string | null>(null);
  const key = `${hotkey}\n${conflicts.join('\n')}`;
  if (conflicts.length === 0 || dismissed === key) return null;
  return (
    <div class="banner" role="status">
      <span>{conflictText(conflicts)}</span>
      <button class="button" onClick={onOpenSettings}>
        Open Settings
      </button>
      <button class="banner-dismiss" aria-label="Dismiss" onClick={() => setDismissed(key)}>
        ×
      </button>
    </div>
  );
}

export function UpdateBanner({ onNotes }: { onNotes(version: string, fallback: string[]): void }) {
  const update = useStoreValue(updateState, (state) => state.update);
  const dismissed = useStoreValue(updateState, (state) => state.dismissedVersion);
  if (!update || dismissed === update.version) return null;
  return (
    <div class="banner" role="status">
      <span>Ferrowhistle {update.version} is ready</span>
      <button class="button" onClick={() => onNotes(update.version, promptNoteLines(update.notes))}>
        What's new
      </button>
      <button class="banner-dismiss" aria-label="Later" onClick={() => updateState.setState({ dismissedVersion: update.version })}>
        Later
      </button>
    </div>
  );
}
