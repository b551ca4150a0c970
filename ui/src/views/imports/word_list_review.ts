// The word-list review's selection and messages. The selection is kept as exceptions to "all" or
// to "none", so that a list of any length needs no id per row.
import { counted } from '../../kit/format';
import type { WordListApplied, WordListPreview, WordListStatus } from './types';

export interface Selection {
  mode: 'all' | 'none';
  // The rows whose tick differs from the mode, with the status they had when ticked or unticked.
  exceptions: Map<number, WordListStatus>;
}

export const selectAll = (): Selection => ({ mode: 'all', exceptions: new Map() });
export const selectNone = (): Selection => ({ mode: 'none', exceptions: new Map() });

// Which statuses may be imported: new rows; deleted ones when restoring; existing ones when the
// file's own settings are kept (they gain its misrecognitions).
export function importableStatuses(restoreDeleted: boolean, keepsFileSettings: boolean): Set<WordListStatus> {
  const statuses = new Set<WordListStatus>(['new']);
  if (restoreDeleted) statuses.add('deleted');
  if (keepsFileSettings) statuses.add('existing');
  return statuses;
}

export function isTicked(selection: Selection, id: number): boolean {
  return selection.mode === 'all' ? !selection.exceptions.has(id) : selection.exceptions.has(id);
}

export function toggle(selection: Selection, id: number, status: WordListStatus): Selection {
  const exceptions = new Map(selection.exceptions);
  if (exceptions.has(id)) exceptions.delete(id);
  else exceptions.set(id, status);
  return { mode: selection.mode, exceptions };
}

function importableExceptions(selection: Selection, importable: Set<WordListStatus>): number[] {
  return [...selection.exceptions].filter(([, status]) => importable.has(status)).map(([id]) => id);
}

export function importCount(
  selection: Selection,
  counts: Record<WordListStatus, number>,
  importable: Set<WordListStatus>,
): number {
  const exceptions = importableExceptions(selection, importable).length;
  if (selection.mode === 'none') return exceptions;
  const total = [...importable].reduce((sum, status) => sum + (counts[status] ?? 0), 0);
  return Math.max(0, total - exceptions);
}

// The ids the core is told about: the unticked ones when selecting all, the ticked ones otherwise.
export function choiceIds(
  selection: Selection,
  importable: Set<WordListStatus>,
): { excluded: number[] | null; only: number[] | null } {
  const ids = importableExceptions(selection, importable);
  return selection.mode === 'all' ? { excluded: ids, only: null } : { excluded: null, only: ids };
}

// The set choice that holds a new set's name.
export const NEW_SET = '\u0000new';

const asciiLower = (text: string) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

// Which set the rows are compared with, as far as the ticks go: changing it clears them. A new
// set's name counts only when it names a set that exists, so typing the name letter by letter
// keeps the ticks.
export function comparedSetKey(setChoice: string, newSetName: string, sets: readonly { name: string }[]): string {
  if (setChoice !== NEW_SET) return setChoice;
  const name = asciiLower(newSetName.trim());
  return NEW_SET + (sets.find((set) => asciiLower(set.name) === name)?.name ?? '');
}

const FORMAT_NOTES: Record<WordListPreview['format'], string> = {
  ferrowhistle:
    'Each term keeps the category, set and recognition setting from the export. Terms you already have gain any new misrecognitions in it.',
  word_list: 'One term per line.',
  dragon_list: 'Written forms become terms; spoken forms become misrecognitions.',
  dragon_xml: 'Written forms become terms; spoken forms become misrecognitions.',
  csv: 'Columns: term, misrecognitions, category and set.',
  tab_text: 'Columns: term, misrecognitions, category and set.',
  excel: 'Columns: term, misrecognitions, category and set.',
};

export function formatNote(preview: WordListPreview): string {
  let note = preview.notes.length > 0 ? preview.notes.join(' ') : FORMAT_NOTES[preview.format];
  if (preview.alternatives_capped > 0) {
    const was = preview.alternatives_capped === 1 ? 'was' : 'were';
    note += ` ${counted(preview.alternatives_capped, 'misrecognition')} over the limit of ${preview.alternatives_limit} per term ${was} left out.`;
  }
  return note;
}

function joinedList(parts: string[]): string {
  return parts.length < 2 ? parts.join('') : `${parts.slice(0, -1).join(', ')} and ${parts[parts.length - 1]}`;
}

// The summary handed back to the dictionary sheet after an import.
export function appliedSummary(result: WordListApplied, preview: WordListPreview, set: string | null): string {
  const lines = [`Added ${counted(result.added, 'term')} from ${preview.file_name}${set ? ` to ${set}` : ''}.`];
  if (result.sets_created.length > 0) {
    if (preview.keeps_file_settings) lines.push('Any new sets from the export start switched off.');
    else {
      const one = result.sets_created.length === 1;
      lines.push(`New set${one ? '' : 's'} ${joinedList(result.sets_created)} ${one ? 'is' : 'are'} switched on.`);
    }
  }
  if (result.restored > 0) lines.push(`Restored ${counted(result.restored, 'term')} you had deleted.`);
  if (result.merged > 0) lines.push(`${counted(result.merged, 'existing term')} gained new spellings.`);
  if (result.already > 0) lines.push(`Left as they are: ${result.already} already in your dictionary.`);
  const skipped = preview.skipped_total + result.invalid;
  const notAdded = [
    result.unticked > 0 ? `${result.unticked} unticked` : '',
    result.deleted_skipped > 0 ? `${result.deleted_skipped} deleted earlier` : '',
    result.duplicates > 0 ? counted(result.duplicates, 'repeated line') : '',
    skipped > 0 ? counted(skipped, 'skipped line') : '',
  ].filter(Boolean);
  if (notAdded.length > 0) lines.push(`Not added: ${notAdded.join(', ')}.`);
  return lines.join(' ');
}
