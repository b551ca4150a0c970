// What the main page's shell shares with its views.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';

import type { TodayStats, TranscriptionRecord } from './commands';

// A ready engine without an open microphone (`microphone` false) transcribes files; dictation waits
// for a microphone, or for the sound system when that is what did not answer (`soundSystemSilent`).
export type EngineState =
  | { kind: 'loading' }
  | { kind: 'ready'; microphone?: boolean; soundSystemSilent?: boolean }
  | { kind: 'failed'; error: string };

// A message at the foot of the window. What happened, or why a press did nothing now, is `told` and
// goes after its time; a failure stays until the user acts on it (its Dismiss, another control
// pressed, Escape), so it is never missed for having come and gone.
export type Toast = { kind: 'told'; text: string; ms?: number } | { kind: 'failed'; text: string };

export type SettingsTab =
  'general' | 'transcription' | 'shortcuts' | 'voice-commands' | 'app-modes' | 'sync' | 'audit' | 'about';

export interface ShellContextValue {
  engine: EngineState;
  retryEngine(): void;
  // Opens the chosen microphone for a ready engine that has none; a sentence saying what to do on
  // failure, null when the engine's state says it already (the sound system does not answer).
  connectMicrophone(): Promise<string | null>;
  recentHistory: TranscriptionRecord[];
  todayStats: TodayStats | null;
  // Reloads the recent history and today's numbers after a view changed the saved records.
  reloadRecent(): void;
  reloadToday(): void;
  // Puts a changed record into the recent history, where it is.
  updateRecent(record: TranscriptionRecord): void;
  // False when the core says keys cannot be sent to other apps here (the paste button then says why).
  accessibilityGranted: boolean;
  autoPaste: boolean;
  openSettings(tab?: SettingsTab): void;
  openHelp(detail?: { topic?: string; guide?: string }): void;
  toast(message: Toast): void;
}

export const ShellContext = createContext<ShellContextValue | null>(null);

export function useShell(): ShellContextValue {
  const value = useContext(ShellContext);
  if (!value) throw new Error('useShell outside the main page shell');
  return value;
}
