// The "Show" choice above every list of the sheet: all terms, a category, a vocabulary set, what
// is learned from edits, or the sets themselves.
import type { VocabSet } from '../../kit/commands';
import type { DictionaryView } from '../../kit/store';
import type { TermFilter } from './terms';

export type Category = { value: string; label: string };

export interface FilterProps {
  sets: VocabSet[];
  filterValue: string;
  onFilter(value: string): void;
  categories: Category[];
}

export function filterValueOf(view: DictionaryView, filter: TermFilter): string {
  if (view === 'learning') return 'learning';
  if (view === 'sets') return 'manage-sets';
  if (filter.kind === 'all') return 'all';
  return filter.kind === 'set' ? `set:${filter.name}` : `cat:${filter.value}`;
}

// The view and, for the term list, the filter that a choice stands for.
export function choiceOf(value: string): { view: DictionaryView; filter?: TermFilter } {
  if (value === 'learning') return { view: 'learning' };
  if (value === 'manage-sets') return { view: 'sets' };
  if (value === 'all') return { view: 'terms', filter: { kind: 'all' } };
  if (value.startsWith('set:')) return { view: 'terms', filter: { kind: 'set', name: value.slice(4) } };
  return { view: 'terms', filter: { kind: 'category', value: value.slice(4) } };
}

export function FilterSelect({ sets, filterValue, onFilter, categories }: FilterProps) {
  return (
    <select
      class="input"
      aria-label="Show"
      value={filterValue}
      onChange={(event) => onFilter(event.currentTarget.value)}
    >
      <option value="all">All Categories</option>
      {categories.map((category) => (
        <option key={category.value} value={`cat:${category.value}`}>
          {category.label}
        </option>
      ))}
      <option value="learning">Learning from your edits</option>
      {sets.length > 0 && (
        <optgroup label="Vocabulary sets">
          {sets.map((set) => (
            <option key={set.name} value={`set:${set.name}`}>
              {set.name}
              {set.active ? '' : ' (off)'}
            </option>
          ))}
        </optgroup>
      )}
      <option value="manage-sets">Manage vocabulary sets</option>
    </select>
  );
}

// The tools above a searchable list of the sheet: the "Show" choice and the search field.
export function SearchTools({
  placeholder,
  search,
  onSearch,
  ...filter
}: FilterProps & { placeholder: string; search: string; onSearch(text: string): void }) {
  return (
    <>
      <FilterSelect {...filter} />
      <input
        class="input"
        placeholder={placeholder}
        aria-label={placeholder.replace(/\.+$/, '')}
        value={search}
        onInput={(event) => onSearch(event.currentTarget.value)}
      />
    </>
  );
}
