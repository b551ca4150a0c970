// The categories a shortcut can be filed under: general and email, the edition's own, and any a
// stored shortcut already uses.
import type { ExpanderSnippet } from '../../kit/commands';
import type { EditionId } from '../../kit/editions';

const CATEGORY_LABELS: Record<string, string> = {
  general: 'General',
  email: 'Email',
  medical: 'Medical',
  legal: 'Legal',
  finance: 'Finance',
  insurance: 'Insurance',
};
const EDITION_CATEGORY: Partial<Record<EditionId, string>> = {
  legal: 'legal',
  healthcare: 'medical',
  finance: 'finance',
  insurance: 'insurance',
};

export const categoryLabel = (category: string) => CATEGORY_LABELS[category] ?? category;

export function offeredSnippetCategories(editionId: EditionId, snippets: ExpanderSnippet[]): string[] {
  const list = ['general', 'email'];
  const own = EDITION_CATEGORY[editionId];
  if (own) list.push(own);
  for (const snippet of snippets) if (!list.includes(snippet.category)) list.push(snippet.category);
  return list;
}

// The shortcuts the list shows for a category ('all' for every one) and a search.
export function filterSnippets(snippets: ExpanderSnippet[], category: string, search: string): ExpanderSnippet[] {
  const needle = search.trim().toLowerCase();
  return snippets.filter(
    (snippet) =>
      (category === 'all' || snippet.category === category) &&
      (needle === '' ||
        snippet.trigger.toLowerCase().includes(needle) ||
        snippet.expansion.toLowerCase().includes(needle) ||
        snippet.spoken_name.toLowerCase().includes(needle)),
  );
}
