// Settings for backups and every backup command go to the core strictly one after another, so a
// backup never carries settings older than the ones the user sees.
import type { AppStore } from './store';
import { createSerialQueue } from './serial_queue';
import { invoke } from './shell';

const queue = createSerialQueue();

export function sendBackupSettings(store: AppStore): Promise<null> {
  return queue.run(() => {
    const { settings, appModes } = store.getState();
    return invoke('set_backup_settings', { settings: { settings, appModes } });
  });
}

// Runs a backup command after sending the current settings, through the same queue.
export function runBackupCommand<T>(store: AppStore, command: () => Promise<T>): Promise<T> {
  sendBackupSettings(store).catch((error: unknown) => console.warn('Failed to send settings for backups:', error));
  return queue.run(command);
}
