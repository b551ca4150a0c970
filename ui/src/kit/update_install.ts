// "Update now" and "Restart now": the updater downloads and installs the known update while the
// banner shows its progress; a take in progress comes first.
import type { UpdaterDownloadEvent } from './commands';
import { byteSize } from './format';
import { errorText, invoke, listen } from './shell';
import { takeRoute } from './take_route';
import { takeUnderway } from './take_underway';
import { updateState, type InstallState } from './update_state';

export const BUSY_MESSAGE = 'Finish your recording first, then try again.';

// A take records or is processed, in the main window, through the desktop's shortcut or in a
// template.
export function takeBusy(): boolean {
  return takeUnderway() || takeRoute.getState().templateRecording;
}

// Busy for update checks: a take, or an update downloading or waiting for its restart.
export function updateBusy(): boolean {
  const phase = updateState.getState().install.phase;
  return takeBusy() || phase === 'downloading' || phase === 'ready';
}

export function applyDownloadEvent(install: InstallState, event: UpdaterDownloadEvent): InstallState {
  if (install.phase !== 'downloading') return install;
  switch (event.event) {
    case 'Started':
      return { ...install, total: event.data.contentLength };
    case 'Progress':
      return { ...install, downloaded: install.downloaded + event.data.chunkLength };
    case 'Finished':
      return install;
  }
}

export function downloadLine(version: string, install: { downloaded: number; total: number | null }): string {
  if (install.total && install.total > 0) {
    return `Downloading ${version}... ${Math.min(100, Math.floor((install.downloaded / install.total) * 100))}%`;
  }
  return `Downloading ${version}... ${byteSize(install.downloaded)}`;
}

export function failureLine(error: string): string {
  return error ? `Update failed: ${error.slice(0, 80)}` : 'Update failed.';
}

const setInstall = (install: InstallState) => updateState.setState({ install });

export async function updateNow(): Promise<void> {
  const { update, install } = updateState.getState();
  if (!update || install.phase === 'downloading' || install.phase === 'ready') return;
  updateState.setState({ promptOpen: false, promptOwedAt: null });
  if (takeBusy()) {
    setInstall({ phase: 'error', error: BUSY_MESSAGE });
    return;
  }
  setInstall({ phase: 'downloading', downloaded: 0, total: null });
  const stop = listen('updater-download', (event) =>
    setInstall(applyDownloadEvent(updateState.getState().install, event)),
  );
  try {
    await invoke('plugin:updater|download_and_install', { version: update.version });
    setInstall({ phase: 'ready' });
  } catch (failure) {
    setInstall({ phase: 'error', error: errorText(failure) });
  } finally {
    stop();
  }
}

export async function restartNow(): Promise<void> {
  try {
    await invoke('restart_after_update');
  } catch (failure) {
    setInstall({ phase: 'error', error: `Restart failed: ${errorText(failure)}` });
  }
}

export function retryUpdate(): void {
  setInstall({ phase: 'idle' });
}
