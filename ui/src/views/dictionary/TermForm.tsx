// The form of one dictionary term: spelling, misrecognitions, category, vocabulary set (not for an
// edition's preloaded terms) and whether the recognition context includes it.
import type { DictionaryTerm, VocabSet } from '../../kit/commands';
import { SelectField, Switch } from '../../kit/components';
import type { Category } from './FilterSelect';
import { categoryLabel, isPreloadedTerm, shownCategory, type TermFilter } from './terms';

export interface TermDraft {
  id: string | null;
  preloaded: boolean;
  term: string;
  alternatives: string;
  category: string;
  vocabSet: string;
  useInPrompt: boolean;
}

// A new term files under the category or the set the list shows.
export const newTermDraft = (filter: TermFilter): TermDraft => ({
  id: null,
  preloaded: false,
  term: '',
  alternatives: '',
  category: filter.kind === 'category' ? filter.value : 'general',
  vocabSet: filter.kind === 'set' ? filter.name : '',
  useInPrompt: true,
});

export const termDraftOf = (term: DictionaryTerm): TermDraft => ({
  id: term.id,
  preloaded: isPreloadedTerm(term.id),
  term: term.term,
  alternatives: term.alternatives.join(', '),
  category: shownCategory(term.category),
  vocabSet: term.vocab_set,
  useInPrompt: term.use_in_prompt,
});

export function TermForm({
  draft,
  categories,
  sets,
  onChange,
  onSubmit,
}: {
  draft: TermDraft;
  categories: Category[];
  sets: VocabSet[];
  onChange(changes: Partial<TermDraft>): void;
  onSubmit(): void;
}) {
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      <h3 class="detail-title">{draft.id ? 'Edit Term' : 'Add New Term'}</h3>
      <label class="field">
        <span class="field-label">Correct spelling *</span>
        <input class="input" value={draft.term} onInput={(event) => onChange({ term: event.currentTarget.value })} />
        <span class="field-hint">The correct way to spell this word or phrase</span>
      </label>
      <label class="field">
        <span class="field-label">Common misrecognitions</span>
        <input
          class="input"
          value={draft.alternatives}
          onInput={(event) => onChange({ alternatives: event.currentTarget.value })}
        />
        <span class="field-hint">Comma separated. These are corrected automatically.</span>
      </label>
      <SelectField label="Category" value={draft.category} onChange={(category) => onChange({ category })}>
        {categories.map((category) => (
          <option key={category.value} value={category.value}>
            {category.label}
          </option>
        ))}
        {!categories.some((category) => category.value === draft.category) && (
          <option value={draft.category}>{categoryLabel(draft.category)}</option>
        )}
      </SelectField>
      {!draft.preloaded && (
        <label class="field">
          <span class="field-label">Vocabulary set</span>
          <select
            class="input"
            value={draft.vocabSet}
            onChange={(event) => onChange({ vocabSet: event.currentTarget.value })}
          >
            <option value="">None, always on</option>
            {sets.map((item) => (
              <option key={item.name} value={item.name}>
                {item.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <div class="field-row">
        <div>
          <div class="field-label">Include in recognition context</div>
          <div class="field-hint">Tell the local speech engine this word may appear</div>
        </div>
        <Switch
          checked={draft.useInPrompt}
          label="Include in recognition context"
          onChange={(on) => onChange({ useInPrompt: on })}
        />
      </div>
    </form>
  );
}
