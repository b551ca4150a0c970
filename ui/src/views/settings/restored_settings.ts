// What a restored backup may change in this page's settings and per-app modes, and the line that
// sums up a restore.
import type { BackupPreview } from '../../kit/commands';
import { counted } from '../../kit/format';
import type { AppMode, Settings } from '../../kit/settings';
import { OBSOLETE_SETTINGS, isObject, readModes, withCurrentNames, without } from '../../kit/store';

// Choices that belong to this computer: a backup made elsewhere never changes them.
export const LOCAL_ONLY_SETTINGS = ['audioDevice', 'autoStart', 'automaticBackup'];

export interface RestoredChoices {
  // The settings to merge, without the hotkey.
  settings: Partial<Settings>;
  // A different shortcut to register before it is stored, or null.
  hotkey: string | null;
  // The modes that replace the current ones, or null to keep them.
  appModes: AppMode[] | null;
}

// Reads the backed-up {settings, appModes}; null when there is nothing to apply.
export function restoredChoices(restored: unknown, current: Settings): RestoredChoices | null {
  if (!isObject(restored)) return null;
  const raw = isObject(restored.settings)
    ? without(withCurrentNames(restored.settings), [...OBSOLETE_SETTINGS, ...LOCAL_ONLY_SETTINGS])
    : {};
  const { hotkey, ...settings } = raw;
  const wanted = typeof hotkey === 'string' && hotkey !== '' && hotkey !== current.hotkey ? hotkey : null;
  const appModes = Array.isArray(restored.appModes)
    ? readModes(restored.appModes.filter((mode) => isObject(mode) && isObject(mode.overrides)))
    : null;
  if (!isObject(restored.settings) && appModes === null) return null;
  return { settings: settings as Partial<Settings>, hotkey: wanted, appModes };
}

export interface RestoreCounts {
  transcriptions: number;
  dictionary: number;
  shortcuts: number;
  learned_corrections: number;
  // One sentence per kind of item the restore left out, with how many and why.
  skipped?: string[];
}

function joinedList(parts: string[]): string {
  return parts.length < 2 ? parts.join('') : `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;
}

export function restoreSummary(counts: RestoreCounts, settingsApplied: boolean): string {
  const parts = [counted(counts.transcriptions, 'transcription')];
  if (counts.dictionary) parts.push(counted(counts.dictionary, 'dictionary change'));
  if (counts.shortcuts) parts.push(counted(counts.shortcuts, 'text shortcut'));
  if (counts.learned_corrections) parts.push(counted(counts.learned_corrections, 'learned correction'));
  if (settingsApplied) parts.push('your settings');
  const restored = `Restored ${joinedList(parts)}`;
  return counts.skipped?.length ? `${restored}. ${counts.skipped.join(' ')}` : restored;
}

// What the file holds, as the confirmation before a restore names it.
export function backupContents(preview: BackupPreview): string {
  const parts = [counted(preview.transcriptions, 'dictation')];
  if (preview.dictionary) parts.push(counted(preview.dictionary, 'dictionary term'));
  if (preview.shortcuts) parts.push(counted(preview.shortcuts, 'text shortcut'));
  if (preview.learned_corrections) parts.push(counted(preview.learned_corrections, 'learned correction'));
  if (preview.voice_commands) parts.push(counted(preview.voice_commands, 'voice command'));
  if (preview.settings) parts.push('your settings');
  return `It holds ${joinedList(parts)}.`;
}

// What a restore of the file would replace here.
export function backupReplaces(preview: BackupPreview): string[] {
  const lines: string[] = [];
  const replaced = preview.transcriptions_replaced;
  if (replaced > 0) {
    lines.push(
      `${counted(replaced, 'of these dictations is', 'of these dictations are')} also here and will be replaced by the backup's copy.`,
    );
  }
  if (preview.dictionary || preview.shortcuts) {
    lines.push("Dictionary terms and text shortcuts that are also here will be replaced by the backup's.");
  }
  if (preview.settings) {
    lines.push(
      "Your settings will be replaced by the backup's, apart from this computer's microphone, start at login and automatic backup.",
    );
  }
  lines.push('Dictations changed here after the backup was made are kept, and nothing you added since is deleted.');
  return lines;
}
