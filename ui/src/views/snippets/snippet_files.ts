// The shortcut export file, its reading back and the import's message; the expansion preview.
import type { ExpanderSnippet, SnippetInput } from '../../kit/commands';
import { counted } from '../../kit/format';

export const NOT_SHORTCUTS = 'The file is not a shortcuts export.';

export function exportSnippets(snippets: ExpanderSnippet[]): string {
  return JSON.stringify(snippets, null, 2);
}

// The entries of an export file, and how many were dropped for lacking a text trigger or expansion.
export function readSnippetFile(text: string): { snippets: SnippetInput[]; dropped: number } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(NOT_SHORTCUTS);
  }
  if (!Array.isArray(parsed)) throw new Error(NOT_SHORTCUTS);
  const snippets: SnippetInput[] = [];
  for (const entry of parsed as Record<string, unknown>[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    if (typeof entry.trigger !== 'string' || typeof entry.expansion !== 'string') continue;
    snippets.push({
      trigger: entry.trigger,
      expansion: entry.expansion,
      category: typeof entry.category === 'string' && entry.category !== '' ? entry.category : 'general',
      case_sensitive: typeof entry.case_sensitive === 'boolean' ? entry.case_sensitive : true,
      enabled: typeof entry.enabled === 'boolean' ? entry.enabled : true,
      spoken_name: typeof entry.spoken_name === 'string' ? entry.spoken_name : '',
    });
  }
  return { snippets, dropped: parsed.length - snippets.length };
}

export function importMessage(
  answer: { added: number; duplicates: number; invalid: number; spoken_names_dropped: number },
  dropped: number,
): string {
  let text = `Added ${counted(answer.added, 'shortcut')}`;
  if (answer.duplicates > 0) text += `, skipped ${counted(answer.duplicates, 'shortcut')} whose trigger already exists`;
  const invalid = answer.invalid + dropped;
  if (invalid > 0) text += `, ignored ${counted(invalid, 'incomplete entry', 'incomplete entries')}`;
  if (answer.spoken_names_dropped > 0) {
    text += `, added ${counted(answer.spoken_names_dropped, 'shortcut')} without its spoken name because another shortcut already uses it`;
  }
  return `${text}.`;
}

const pad = (value: number) => String(value).padStart(2, '0');

// The expansion with its macros and blanks as they would come out now.
export function previewExpansion(expansion: string, now: Date): string {
  const date = now.toLocaleDateString('en-US', { month: 'long', day: 'numeric', year: 'numeric' });
  const time = now.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit', hour12: true });
  const values: Record<string, string> = {
    '%date%': date,
    '%shortdate%': `${pad(now.getMonth() + 1)}/${pad(now.getDate())}/${now.getFullYear()}`,
    '%time%': time,
    '%datetime%': `${date} at ${time}`,
    '%day%': now.toLocaleDateString('en-US', { weekday: 'long' }),
    '%clipboard%': '[clipboard]',
  };
  return expansion
    .replace(/%(?:date|shortdate|time|datetime|day|clipboard)%/g, (macro) => values[macro])
    .replace(/\{[A-Za-z0-9_]+\}/g, '___');
}

export const MACROS: { macro: string; label: string }[] = [
  { macro: '%date%', label: 'Full date (February 15, 2026)' },
  { macro: '%shortdate%', label: 'Short date (02/15/2026)' },
  { macro: '%time%', label: 'Current time (2:30 PM)' },
  { macro: '%datetime%', label: 'Date and time' },
  { macro: '%day%', label: 'Day of week (Saturday)' },
  { macro: '%clipboard%', label: 'Clipboard contents' },
];

// The UTC date in export file names.
export function utcDay(now: Date): string {
  return now.toISOString().slice(0, 10);
}
