// The banners under the title bar: other running editions on the same shortcut, and an update that
// is ready.
import { useState } from 'preact/hooks';

import { ProgressBar } from '../../kit/components';
import { useCommand, useStoreValue, warnFailure } from '../../kit/hooks';
import { useShownInterval } from '../../kit/shown_interval';
import { downloadLine, failureLine, restartNow, retryUpdate, updateNow } from '../../kit/update_install';
import { updateState } from '../../kit/update_state';
import { CONFLICT_POLL_MS, conflictText } from './effects';

// Other running editions on the same shortcut: asked again every little while the window is shown,
// when it shows and whenever the shortcut changes.
export function useHotkeyConflicts(hotkey: string): string[] {
  const conflicts = useCommand(
    (call) => call('get_hotkey_conflicts').then((names) => (Array.isArray(names) ? names : [])),
    [hotkey],
    {
      onError: warnFailure('Failed to check shortcut conflicts:'),
    },
  );
  useShownInterval(() => void conflicts.refresh(), CONFLICT_POLL_MS, [hotkey]);
  return conflicts.data ?? [];
}

export function ConflictBanner({
  hotkey,
  conflicts,
  onOpenSettings,
}: {
  hotkey: string;
  conflicts: string[];
  onOpenSettings(): void;
}) {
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

// A known update: the offer, the download's progress, the restart it waits for, or its failure.
export function UpdateBanner() {
  const update = useStoreValue(updateState, (state) => state.update);
  const dismissed = useStoreValue(updateState, (state) => state.dismissedVersion);
  const install = useStoreValue(updateState, (state) => state.install);
  if (!update) return null;
  const later = () => updateState.setState({ dismissedVersion: update.version, promptOpen: false, promptOwedAt: null });
  switch (install.phase) {
    case 'idle':
      if (dismissed === update.version) return null;
      return (
        <div class="banner" role="status">
          <span>Ferrowhistle {update.version} is ready</span>
          <button class="button" onClick={() => updateState.setState({ promptOpen: true })}>
            What's new
          </button>
          <button class="button primary" onClick={() => void updateNow()}>
            Update now
          </button>
          <button class="button" onClick={later}>
            Later
          </button>
        </div>
      );
    case 'downloading': {
      const fraction = install.total ? Math.min(1, install.downloaded / install.total) : null;
      return (
        <div class="banner shell-update-banner" role="status">
          <span>{downloadLine(update.version, install)}</span>
          <ProgressBar fraction={fraction} label="Downloading the update" />
        </div>
      );
    }
    case 'ready':
      return (
        <div class="banner" role="status">
          <span>Update ready, restart to finish installing {update.version}.</span>
          <button class="button primary" onClick={() => void restartNow()}>
            Restart now
          </button>
        </div>
      );
    case 'error':
      return (
        <div class="banner" role="alert">
          <span>{failureLine(install.error)}</span>
          <button class="button" onClick={retryUpdate}>
            Retry
          </button>
          <button
            class="banner-dismiss"
            aria-label="Dismiss"
            onClick={() => {
              retryUpdate();
              later();
            }}
          >
            ×
          </button>
        </div>
      );
  }
}
