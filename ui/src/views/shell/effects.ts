// The main page's standing effects: settings mirrored into the core at start and on every change.
import { sendBackupSettings } from '../../kit/backup_queue';
import type { Call } from '../../kit/hooks';
import type { Settings } from '../../kit/settings';
import type { AppState, AppStore } from '../../kit/store';
import { warnError } from '../../kit/warn';

export const BACKUP_SETTINGS_DELAY_MS = 1000;

type Mirror = {
  key: keyof Settings;
  send(call: Call, value: Settings[keyof Settings]): Promise<unknown>;
  what: string;
};

const MIRRORS: Mirror[] = [
  {
    key: 'unloadModelWhenIdle',
    send: (call, value) => call('set_idle_unload_enabled', { enabled: value === true }),
    what: 'Failed to set idle unload',
  },
  {
    key: 'automaticBackup',
    send: (call, value) => call('set_automatic_backup_enabled', { enabled: value === true }),
    what: 'Failed to set automatic backups',
  },
];

export interface EffectHooks {
  engineReady(): boolean;
  // Starts the engine again (the language changed).
  restartEngine(): void;
}

// Mirrors settings into the core; the returned function stops it.
export function startStandingEffects(call: Call, store: AppStore, hooks: EffectHooks): () => void {
  const stops: (() => void)[] = [];
  let state = store.getState();

  for (const mirror of MIRRORS) mirror.send(call, state.settings[mirror.key]).catch(warnError(mirror.what));

  let backupTimer: ReturnType<typeof setTimeout> | undefined;
  const scheduleBackupSettings = () => {
    clearTimeout(backupTimer);
    backupTimer = setTimeout(() => {
      sendBackupSettings(store).catch(warnError('Failed to save settings for backups'));
    }, BACKUP_SETTINGS_DELAY_MS);
  };

  stops.push(
    store.subscribe((next: AppState) => {
      const previous = state;
      state = next;
      for (const mirror of MIRRORS) {
        if (next.settings[mirror.key] !== previous.settings[mirror.key]) {
          mirror.send(call, next.settings[mirror.key]).catch(warnError(mirror.what));
        }
      }
      if (next.settings.language !== previous.settings.language && hooks.engineReady()) hooks.restartEngine();
      if (next.settings !== previous.settings || next.appModes !== previous.appModes) scheduleBackupSettings();
    }),
  );
  stops.push(() => clearTimeout(backupTimer));

  return () => stops.forEach((stop) => stop());
}

// The banner text for other running editions that use the same shortcut.
export function conflictText(names: string[]): string {
  const joined = names.join(' and ');
  return names.length === 1
    ? `${joined} is also running and uses the same shortcut. Change one of them in Settings.`
    : `${joined} are also running and use the same shortcut. Change one of them in Settings.`;
}

export const CONFLICT_POLL_MS = 15_000;
export const TODAY_POLL_MS = 60_000;

// Local calendar day of a time, to refresh today's numbers only when the day changed.
export function dayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}
