// The voice-command export file, its reading back and the import's message.
import type { VoiceCommand, VoiceCommandStep } from '../../kit/commands';
import { counted } from '../../kit/format';
import { PLATFORM_WORDS } from '../../kit/platform_words';

export const NOT_VOICE_COMMANDS = 'The file is not a voice commands export.';
export const MAX_STEPS = 20;

export type VoiceCommandEntry = { phrase: string; steps: VoiceCommandStep[]; enabled: boolean };

export function exportVoiceCommands(commands: VoiceCommand[]): string {
  return JSON.stringify(
    {
      ferrowhistleVoiceCommands: 1,
      commands: commands.map(({ phrase, steps, enabled }) => ({ phrase, steps, enabled })),
    },
    null,
    2,
  );
}

// The commands of an export file or of a bare array; the core checks each one on import.
export function readVoiceCommandFile(text: string): VoiceCommandEntry[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(NOT_VOICE_COMMANDS);
  }
  const list = Array.isArray(parsed)
    ? parsed
    : typeof parsed === 'object' && parsed !== null && Array.isArray((parsed as { commands?: unknown }).commands)
      ? (parsed as { commands: unknown[] }).commands
      : null;
  if (list === null) throw new Error(NOT_VOICE_COMMANDS);
  return list
    .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null)
    .map((entry) => ({
      phrase: typeof entry.phrase === 'string' ? entry.phrase : '',
      steps: Array.isArray(entry.steps) ? (entry.steps as VoiceCommandStep[]) : [],
      enabled: entry.enabled !== false,
    }));
}

export function voiceImportMessage(answer: { added: number; skipped: number }): string {
  const skipped =
    answer.skipped > 0
      ? `, skipped ${answer.skipped} whose phrase is already used or whose steps need a text shortcut ${PLATFORM_WORDS.thisComputer} does not have`
      : '';
  return `Added ${counted(answer.added, 'voice command')}${skipped}.`;
}

// The phrase as a take is compared with it.
export function phraseShown(phrase: string): string {
  return phrase.trim().replace(/\s+/g, ' ') || '<phrase>';
}
