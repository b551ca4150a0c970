// The list logic of Quick Recall: filtering, clamping the selection and the row texts.
import type { TranscriptionRecord } from '../../kit/commands';
import { counted, wordCount } from '../../kit/format';

export const PREVIEW_LENGTH = 60;

export function filterItems(items: TranscriptionRecord[], filter: string): TranscriptionRecord[] {
  const needle = filter.trim().toLowerCase();
  if (needle === '') return items;
  return items.filter((item) => item.text.toLowerCase().includes(needle));
}

// An index that always points at a row (0 for an empty list).
export function clampIndex(index: number, count: number): number {
  if (count === 0 || !Number.isFinite(index) || index < 0) return 0;
  return Math.min(Math.floor(index), count - 1);
}

// The first 60 UTF-16 code units of a longer text, trimmed, with "...".
export function previewText(text: string): string {
  return text.length > PREVIEW_LENGTH ? `${text.slice(0, PREVIEW_LENGTH).trim()}...` : text;
}

export function wordsText(text: string): string {
  return counted(wordCount(text.trim()), 'word');
}

// How long ago, in Quick Recall's words (whole periods; a date after a week).
export function recallTime(createdAt: string, now: Date = new Date()): string {
  const then = new Date(createdAt);
  if (Number.isNaN(then.getTime())) return '';
  const s = Math.floor((now.getTime() - then.getTime()) / 1000);
  const m = Math.floor(s / 60);
  const h = Math.floor(m / 60);
  const d = Math.floor(h / 24);
  if (s < 60) return 'Just now';
  if (m < 60) return `${m}m ago`;
  if (h < 24) return `${h}h ago`;
  if (d < 7) return `${d}d ago`;
  return then.toLocaleDateString();
}
