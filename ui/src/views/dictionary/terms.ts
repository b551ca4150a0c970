// The Dictionary sheet's logic: categories, the list filter, the form's alternatives, the
// preloaded-term test and the fixed texts of the learning view.
import type { DictionaryTerm, LearningTarget } from '../../kit/commands';
import type { EditionId } from '../../kit/editions';
import { counted, grouped } from '../../kit/format';

export const PAGE_SIZE = 300;

const CATEGORIES: { value: string; label: string; edition?: EditionId }[] = [
  { value: 'general', label: 'General' },
  { value: 'names', label: 'Names' },
  { value: 'technical', label: 'Technical' },
  { value: 'healthcare', label: 'Medical', edition: 'healthcare' },
  { value: 'legal', label: 'Legal', edition: 'legal' },
  { value: 'finance', label: 'Finance', edition: 'finance' },
  { value: 'insurance', label: 'Insurance', edition: 'insurance' },
];

export function offeredCategories(edition: EditionId): { value: string; label: string }[] {
  return CATEGORIES.filter((category) => !category.edition || category.edition === edition);
}

// "medical" is the older name of the healthcare category.
export function shownCategory(category: string): string {
  return category === 'medical' ? 'healthcare' : category;
}

export function categoryLabel(category: string): string {
  const value = shownCategory(category);
  return CATEGORIES.find((item) => item.value === value)?.label ?? value;
}

export function parseAlternatives(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

// Terms of an edition dictionary: "<edition>-" and 16 lower-case hex digits.
export function isPreloadedTerm(id: string): boolean {
  return /^(legal|healthcare|finance|insurance)-[0-9a-f]{16}$/.test(id);
}

export type TermFilter = { kind: 'all' } | { kind: 'category'; value: string } | { kind: 'set'; name: string };

export function filterTerms(terms: DictionaryTerm[], filter: TermFilter, search: string): DictionaryTerm[] {
  const needle = search.trim().toLowerCase();
  return terms.filter((term) => {
    if (filter.kind === 'category' && shownCategory(term.category) !== filter.value) return false;
    if (filter.kind === 'set' && term.vocab_set !== filter.name) return false;
    if (needle === '') return true;
    return (
      term.term.toLowerCase().includes(needle) ||
      term.alternatives.some((alternative) => alternative.toLowerCase().includes(needle))
    );
  });
}

export function exportTerms(terms: DictionaryTerm[]): string {
  return JSON.stringify(terms, null, 2);
}

export function deletedSetMessage(name: string, terms: number): string {
  return `Deleted the set ${name} and ${counted(terms, 'term')}.`;
}

// ---- Learning ----

export function learningMatches(target: LearningTarget, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === '') return true;
  return (
    target.target.toLowerCase().includes(needle) ||
    target.originals.some((original) => original.original.toLowerCase().includes(needle))
  );
}

const timesText = (count: number) => (count === 1 ? 'once' : `${grouped(count)} times`);

export function learningLine(target: LearningTarget): string {
  const counts = target.by_total ? counted(target.count, 'correction') : `fixed ${timesText(target.count)}`;
  const heard = target.originals.map((original) => original.original).join(', ');
  return heard === '' ? counts : `${counts}, heard as ${heard}`;
}

export function learningPill(target: LearningTarget): string {
  if (target.state === 'learned') return 'Learned';
  if (target.state === 'removed') return 'Not used';
  return `${target.count} of ${target.threshold}`;
}

export function learningHeader(target: LearningTarget): string {
  if (target.by_total) return counted(target.count, 'correction');
  return target.count === 1 ? 'Same fix once' : `Same fix ${grouped(target.count)} times`;
}

export function heardFormStatus(target: LearningTarget, original: LearningTarget['originals'][number]): string {
  if (original.applies) return 'Corrected';
  if (target.state === 'removed') return 'Not used';
  if (target.state === 'learned' && target.by_total) return `${original.count} of ${target.threshold}, ordinary words`;
  return `${original.count} of ${target.threshold}`;
}

export function learningExplanation(target: LearningTarget): string[] {
  const { target: word, count, threshold } = target;
  const lines: string[] = [];
  if (target.state === 'removed') {
    lines.push(`You deleted ${word} from the dictionary, so these corrections are not used. Forget it to start over.`);
  } else if (target.by_total && target.state === 'learned') {
    lines.push(
      `Learned. You corrected it ${counted(count, 'time')}, so it is in your dictionary and new dictations spell it this way.`,
    );
  } else if (target.by_total) {
    lines.push(
      `Learning, ${count} of ${threshold}. After ${threshold} corrections, however it was misheard, ${word} joins your dictionary.`,
    );
  } else if (target.state === 'learned') {
    lines.push(
      `Learned for the forms you fixed ${threshold} times. ${word} is an ordinary word, so each form needs its own ${threshold} fixes.`,
    );
  } else {
    lines.push(
      `Learning, ${count} of ${threshold}. ${word} is an ordinary word, so the same fix must be made ${threshold} times.`,
    );
  }
  if (target.by_total && target.state !== 'removed') {
    const everyday = target.originals.find((original) => !original.safe_alone && !original.applies);
    if (everyday) {
      lines.push(
        `Forms made of everyday words, such as ${everyday.original}, are corrected only after you fix that same form ${threshold} times, so ordinary sentences are never changed.`,
      );
    }
  }
  return lines;
}
