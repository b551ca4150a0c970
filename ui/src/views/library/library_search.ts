// What the Library shows of its search: the view, and the search words marked in a text. The core
// finds the records; the marks are literal: no character of the search has a special meaning.

export interface LibraryFilter {
  search: string;
  starredOnly: boolean;
}

export interface TextPiece {
  text: string;
  hit: boolean;
}

// The lower-cased search split at white space, as the core reads it: a text in double quotes is one
// word, and stars after a word only say that it may go on.
export function searchWords(search: string): string[] {
  const words: string[] = [];
  for (const [, quoted, word] of search.toLowerCase().matchAll(/"([^"]*)"\**|(\S+)/g)) {
    const text = quoted ?? word.replace(/\*+$/, '');
    if (text.trim() !== '') words.push(text);
  }
  return words;
}

// Ranges [start, end) of text where any word occurs, without regard to case, merged where they
// overlap or touch.
function hitRanges(text: string, words: string[]): [number, number][] {
  const ranges: [number, number][] = [];
  if (words.length === 0) return ranges;
  for (let start = 0; start < text.length; start += 1) {
    let end = start;
    for (const word of words) {
      if (start + word.length > text.length) continue;
      if (text.slice(start, start + word.length).toLowerCase() === word) end = Math.max(end, start + word.length);
    }
    if (end === start) continue;
    const last = ranges[ranges.length - 1];
    if (last && start <= last[1]) last[1] = Math.max(last[1], end);
    else ranges.push([start, end]);
  }
  return ranges;
}

// The text cut into plain and marked pieces.
export function highlightPieces(text: string, words: string[]): TextPiece[] {
  const pieces: TextPiece[] = [];
  let at = 0;
  for (const [start, end] of hitRanges(text, words)) {
    if (start > at) pieces.push({ text: text.slice(at, start), hit: false });
    pieces.push({ text: text.slice(start, end), hit: true });
    at = end;
  }
  if (at < text.length || pieces.length === 0) pieces.push({ text: text.slice(at), hit: false });
  return pieces;
}

const LATE_MATCH = 40;
const CONTEXT_BEFORE = 30;

// A list row's text: when the first match starts after character 40, "..." and the text from 30
// characters before it, so that the match is in view.
export function rowExcerpt(text: string, words: string[]): string {
  const first = hitRanges(text, words)[0];
  if (!first || first[0] <= LATE_MATCH) return text;
  return `...${text.slice(first[0] - CONTEXT_BEFORE)}`;
}
