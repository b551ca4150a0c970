// Spoken names of text shortcuts: the form stored, the form compared, and the checks before saving.
import type { ExpanderSnippet } from '../../kit/commands';
import { examples } from '../../kit/edition_examples';

export const SPOKEN_NAME_UNUSABLE = `Use words for the spoken name, for example ${examples.spokenName}`;

// Lower case words of letters and digits, without leading "insert" words: what a take is matched by.
export function normalizeSpokenName(text: string): string {
  const words = text
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter((word) => word !== '');
  while (words[0] === 'insert') words.shift();
  return words.join(' ');
}

// The name as stored: trimmed, white space collapsed, leading "insert" words (with what follows
// them up to the next word) removed.
export function storedSpokenName(text: string): string {
  const collapsed = text.trim().replace(/\s+/g, ' ');
  return collapsed.replace(/^(?:insert(?![\p{L}\p{N}])[^\p{L}\p{N}]*)+/iu, '').trim();
}

// The message that stops a save, or null. `selfId` is the shortcut being edited.
export function spokenNameError(typed: string, snippets: ExpanderSnippet[], selfId: string | null): string | null {
  if (typed.trim() === '') return null;
  const key = normalizeSpokenName(typed);
  if (key === '') return SPOKEN_NAME_UNUSABLE;
  const other = snippets.find(
    (snippet) => snippet.id !== selfId && snippet.spoken_name && normalizeSpokenName(snippet.spoken_name) === key,
  );
  return other ? `The spoken name "${storedSpokenName(typed)}" is already used by ${other.trigger}` : null;
}

export function spokenNameHint(typed: string, expansionOn: boolean): string {
  const name = storedSpokenName(typed) || '<name>';
  return `Say "insert ${name}" while dictating to add this text.${expansionOn ? '' : ' Turn on Text shortcut expansion in Settings first.'}`;
}
