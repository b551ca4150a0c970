// Search over the shown guides, with Help's own scoring and a snippet around the first hit.
import type { Guide } from './guides';
import { plainText } from './markdown';

export interface SearchResult {
  guide: Guide;
  score: number;
  snippet: string;
}

export function searchTokens(query: string): string[] {
  return query
    .toLowerCase()
    .replace(/[^\p{L}\p{N}%+#./-]+/gu, ' ')
    .split(' ')
    .map((token) => token.replace(/^[./-]+|[./-]+$/g, ''))
    .filter((token) => token !== '');
}

function occurrences(text: string, token: string, cap: number): number {
  let count = 0;
  let at = text.indexOf(token);
  while (at >= 0 && count < cap) {
    count += 1;
    at = text.indexOf(token, at + token.length);
  }
  return count;
}

function beginsWord(text: string, token: string): boolean {
  let at = text.indexOf(token);
  while (at >= 0) {
    if (at === 0 || !/[\p{L}\p{N}]/u.test(text[at - 1])) return true;
    at = text.indexOf(token, at + 1);
  }
  return false;
}

export function scoreGuide(guide: Guide, tokens: string[]): number {
  const title = guide.title.toLowerCase();
  const keywords = guide.keywords.join(' ');
  const summary = guide.summary.toLowerCase();
  let score = 0;
  for (const token of tokens) {
    let points = 0;
    if (title.includes(token)) points += beginsWord(title, token) ? 12 : 8;
    if (guide.keywords.includes(token)) points += 9;
    else if (keywords.includes(token)) points += 6;
    if (summary.includes(token)) points += 4;
    const found = occurrences(guide.text, token, 20);
    if (found > 0) points += Math.min(4, 1 + found / 3);
    if (points === 0) return 0;
    score += points;
  }
  if (tokens.length > 1) {
    const phrase = tokens.join(' ');
    if (title.includes(phrase) || keywords.includes(phrase)) score += 10;
    else if (guide.text.includes(phrase)) score += 4;
  }
  return score;
}

export function snippetFor(guide: Guide, tokens: string[]): string {
  const text = plainText(guide.blocks);
  const lower = text.toLowerCase();
  let first = -1;
  for (const token of tokens) {
    const at = lower.indexOf(token);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  if (first < 0) return guide.summary;
  const start = Math.max(0, first - 50);
  const end = Math.min(text.length, first + 110);
  return `${start > 0 ? '...' : ''}${text.slice(start, end)}${end < text.length ? '...' : ''}`;
}

export function searchGuides(guides: Guide[], query: string): SearchResult[] {
  const tokens = searchTokens(query);
  if (tokens.length === 0) return [];
  const results: SearchResult[] = [];
  for (const guide of guides) {
    const score = scoreGuide(guide, tokens);
    if (score > 0) results.push({ guide, score, snippet: snippetFor(guide, tokens) });
  }
  return results.sort((a, b) => b.score - a.score || a.guide.title.localeCompare(b.guide.title));
}

// Pieces of a text with the tokens marked, for highlighting.
export function highlightParts(text: string, tokens: string[]): { text: string; hit: boolean }[] {
  const lower = text.toLowerCase();
  const marks = new Array<boolean>(text.length).fill(false);
  for (const token of tokens) {
    let at = lower.indexOf(token);
    while (at >= 0) {
      marks.fill(true, at, at + token.length);
      at = lower.indexOf(token, at + token.length);
    }
  }
  const parts: { text: string; hit: boolean }[] = [];
  for (let index = 0; index < text.length; index += 1) {
    const last = parts[parts.length - 1];
    if (last && last.hit === marks[index]) last.text += text[index];
    else parts.push({ text: text[index], hit: marks[index] });
  }
  return parts;
}
