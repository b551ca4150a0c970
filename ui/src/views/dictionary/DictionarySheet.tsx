// The Personal Dictionary sheet: terms (search, 300 at a time, the add and edit form, export and
// the word-list import), vocabulary sets (with a two-press delete) and what is learned from edits.
import { CircleHelp, Minus, Plus, X } from 'lucide-preact';
import { useEffect, useMemo, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { DictionaryTerm, LearningTarget, VocabSet } from '../../kit/commands';
import { ErrorText, Switch } from '../../kit/components';
import { edition } from '../../kit/edition';
import { exportFailure, saveJsonExport } from '../../kit/files';
import { counted } from '../../kit/format';
import { useEvent, useStoreValue } from '../../kit/hooks';
import { errorText, invoke } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import type { DictionaryView } from '../../kit/store';
import {
  PAGE_SIZE,
  categoryLabel,
  deletedSetMessage,
  exportTerms,
  filterTerms,
  heardFormStatus,
  isPreloadedTerm,
  learningExplanation,
  learningHeader,
  learningLine,
  learningMatches,
  learningPill,
  offeredCategories,
  parseAlternatives,
  shownCategory,
  type TermFilter,
} from './terms';
import './dictionary.css';

const SET_NAME_MAX = 60;
const WORD_LIST_EXTENSIONS = ['txt', 'text', 'csv', 'tsv', 'tab', 'xml', 'json', 'xlsx', 'lst', 'dic'];

interface Draft {
  id: string | null;
  preloaded: boolean;
  term: string;
  alternatives: string;
  category: string;
  vocabSet: string;
  useInPrompt: boolean;
}

// The import pages (team packs, document terms) open through the shell, like Help.
const openImports = (tab: 'packs' | 'documents') =>
  window.dispatchEvent(new CustomEvent('fw-open-imports', { detail: { tab } }));

// The word-list review opens through the shell too; its summary comes back as "fw-word-list-imported".
const openWordListReview = (preview: unknown, categories: { value: string; label: string }[]) =>
  window.dispatchEvent(new CustomEvent('fw-open-word-list', { detail: { preview, categories } }));

const logFailure = (what: string) => (error: unknown) => console.warn(what, error);
const refreshContext = () => invoke('refresh_recognition_context').catch(logFailure('Failed to refresh the recognition context:'));

export function DictionarySheet({ onClose }: { onClose(): void }) {
  const shell = useShell();
  const view = useStoreValue(appStore, (state) => state.dictionaryView);
  const terms = useStoreValue(appStore, (state) => state.dictionaryTerms);
  const [sets, setSets] = useState<VocabSet[]>([]);
  const [filter, setFilter] = useState<TermFilter>({ kind: 'all' });
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const categories = offeredCategories(edition.id);

  const setView = (next: DictionaryView) => {
    setError(null);
    appStore.getState().patch({ dictionaryView: next });
  };
  const loadTerms = () =>
    invoke('get_dictionary').then(
      (list) => {
        appStore.getState().setDictionaryTerms(list);
        setLoading(false);
      },
      (failure: unknown) => {
        setError(`Failed to load dictionary: ${errorText(failure)}`);
        setLoading(false);
      },
    );
  const loadSets = () => invoke('list_vocab_sets').then(setSets, logFailure('Failed to load vocabulary sets:'));
  useEffect(() => {
    void loadTerms();
    void loadSets();
  }, []);
  useEvent('vocab-sets-changed', () => void loadSets());
  useEffect(() => {
    const onImported = (event: Event) => {
      setMessage((event as CustomEvent<{ summary: string }>).detail.summary);
      void loadTerms();
      void loadSets();
    };
    window.addEventListener('fw-word-list-imported', onImported);
    return () => window.removeEventListener('fw-word-list-imported', onImported);
  }, []);

  const chooseFilter = (value: string) => {
    if (value === 'learning') return setView('learning');
    if (value === 'manage-sets') return setView('sets');
    setView('terms');
    if (value === 'all') setFilter({ kind: 'all' });
    else if (value.startsWith('set:')) setFilter({ kind: 'set', name: value.slice(4) });
    else setFilter({ kind: 'category', value: value.slice(4) });
  };
  const filterValue =
    view === 'learning'
      ? 'learning'
      : view === 'sets'
        ? 'manage-sets'
        : filter.kind === 'all'
          ? 'all'
          : filter.kind === 'set'
            ? `set:${filter.name}`
            : `cat:${filter.value}`;

  return (
    <div class="panel-sheet dictionary-sheet">
      <header class="panel-sheet-head">
        <div class="grow">
          <h2 class="panel-sheet-title">Personal Dictionary</h2>
          <p class="panel-sheet-line">Teach the app names and terms it should spell your way</p>
        </div>
        <button class="icon-button" aria-label="Help" onClick={() => shell.openHelp({ topic: 'dictionary' })}>
          <CircleHelp size={16} />
        </button>
        <button class="icon-button" aria-label="Close" onClick={onClose}>
          <X size={16} />
        </button>
      </header>
      {error && <ErrorText error={error} class="sheet-alert" />}
      {message && (
        <p class="notice" role="status">
          {message}
          <button class="icon-button" aria-label="Dismiss" onClick={() => setMessage(null)}>
            <X size={12} />
          </button>
        </p>
      )}
      {view === 'terms' ? (
        <TermsView
          terms={terms}
          sets={sets}
          filter={filter}
          filterValue={filterValue}
          onFilter={chooseFilter}
          loading={loading}
          categories={categories}
          setError={setError}
          reloadSets={loadSets}
          onClose={onClose}
        />
      ) : view === 'sets' ? (
        <SetsView
          sets={sets}
          filterValue={filterValue}
          onFilter={chooseFilter}
          categories={categories}
          reloadSets={loadSets}
          reloadTerms={loadTerms}
          setError={setError}
          setMessage={setMessage}
          onClose={onClose}
        />
      ) : (
        <LearningView
          sets={sets}
          filterValue={filterValue}
          onFilter={chooseFilter}
          categories={categories}
          reloadTerms={loadTerms}
          setError={setError}
          onClose={onClose}
        />
      )}
    </div>
  );
}

interface FilterProps {
  sets: VocabSet[];
  filterValue: string;
  onFilter(value: string): void;
  categories: { value: string; label: string }[];
}

function FilterSelect({ sets, filterValue, onFilter, categories }: FilterProps) {
  return (
    <select class="input" aria-label="Show" value={filterValue} onChange={(event) => onFilter(event.currentTarget.value)}>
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

function EmptyState({ title, line }: { title: string; line: string }) {
  return (
    <div class="empty-state">
      <p class="empty-state-title">{title}</p>
      <p>{line}</p>
    </div>
  );
}

interface TermsProps extends FilterProps {
  terms: DictionaryTerm[];
  filter: TermFilter;
  loading: boolean;
  setError(text: string | null): void;
  reloadSets(): Promise<unknown>;
  onClose(): void;
}

function TermsView(props: TermsProps) {
  const { terms, filter, loading, setError, reloadSets, sets, onClose } = props;
  const [search, setSearch] = useState('');
  const [shown, setShown] = useState(PAGE_SIZE);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [saving, setSaving] = useState(false);
  useEffect(() => setShown(PAGE_SIZE), [search, filter]);
  const rows = useMemo(() => filterTerms(terms, filter, search), [terms, filter, search]);

  const startAdd = () => {
    setError(null);
    setDraft({
      id: null,
      preloaded: false,
      term: '',
      alternatives: '',
      category: filter.kind === 'category' ? filter.value : 'general',
      vocabSet: filter.kind === 'set' ? filter.name : '',
      useInPrompt: true,
    });
  };
  const edit = (term: DictionaryTerm) => {
    setError(null);
    setDraft({
      id: term.id,
      preloaded: isPreloadedTerm(term.id),
      term: term.term,
      alternatives: term.alternatives.join(', '),
      category: shownCategory(term.category),
      vocabSet: term.vocab_set,
      useInPrompt: term.use_in_prompt,
    });
  };

  const save = async () => {
    if (!draft) return;
    const text = draft.term.trim();
    if (text === '') return setError('Term is required');
    const alternatives = parseAlternatives(draft.alternatives);
    setSaving(true);
    setError(null);
    try {
      const store = appStore.getState();
      if (draft.id) {
        const vocabSet = draft.preloaded ? null : draft.vocabSet;
        await invoke('update_dictionary_term', {
          id: draft.id,
          term: text,
          alternatives,
          category: draft.category,
          useInPrompt: draft.useInPrompt,
          vocabSet,
        });
        const id = draft.id;
        store.setDictionaryTerms(
          store.dictionaryTerms.map((term) =>
            term.id === id
              ? {
                  ...term,
                  term: text,
                  alternatives,
                  category: draft.category,
                  use_in_prompt: draft.useInPrompt,
                  vocab_set: vocabSet ?? term.vocab_set,
                }
              : term,
          ),
        );
      } else {
        const added = await invoke('add_dictionary_term', {
          term: text,
          alternatives,
          category: draft.category,
          useInPrompt: draft.useInPrompt,
          vocabSet: draft.vocabSet === '' ? null : draft.vocabSet,
        });
        store.setDictionaryTerms([...store.dictionaryTerms, added]);
      }
      await refreshContext();
      void reloadSets();
      setDraft(null);
    } catch (failure) {
      setError(`Failed to save: ${errorText(failure)}`);
    } finally {
      setSaving(false);
    }
  };

  const remove = async (id: string) => {
    try {
      await invoke('delete_dictionary_term', { id });
      const store = appStore.getState();
      store.setDictionaryTerms(store.dictionaryTerms.filter((term) => term.id !== id));
      await refreshContext();
      void reloadSets();
      setDraft(null);
    } catch (failure) {
      setError(`Failed to delete: ${errorText(failure)}`);
    }
  };

  const runExport = async () => {
    try {
      await saveJsonExport(
        'Export Personal Dictionary',
        `ferrowhistle_dictionary_${new Date().toISOString().slice(0, 10)}.json`,
        exportTerms(appStore.getState().dictionaryTerms),
      );
    } catch (failure) {
      setError(exportFailure(errorText(failure)));
    }
  };

  // The word-list review belongs to the import pages; the file is chosen by a dialog that gives a path.
  const importWordList = async () => {
    try {
      const path = await invoke('plugin:dialog|open', {
        title: 'Choose a word list to import',
        filters: [{ name: 'Word lists, Dragon exports, CSV and Excel', extensions: WORD_LIST_EXTENSIONS }],
      });
      if (typeof path !== 'string' || path === '') return;
      const preview = await invoke('vocab_import_preview', { path, categories: props.categories.map((category) => category.value) });
      openWordListReview(preview, props.categories);
    } catch (failure) {
      setError(`Could not import: ${errorText(failure)}`);
    }
  };

  const label = (term: DictionaryTerm) =>
    `${term.vocab_set && filter.kind !== 'set' ? `${term.vocab_set}, ` : ''}${categoryLabel(term.category)}`;

  const detail = () => {
    if (!draft) {
      return (
        <div class="empty-state">
          <p class="empty-state-title">Select a term to edit</p>
          <p>or click Add to create a new one</p>
          <div class="dictionary-imports">
            <button class="button" onClick={() => openImports('packs')}>
              Team packs
            </button>
            <button class="button" onClick={() => openImports('documents')}>
              Terms from your documents
            </button>
            <button class="button" onClick={() => void importWordList()}>
              Import a word list
            </button>
          </div>
          <p class="field-hint">
            Share sets with your team, find names and terms in your own files, or bring your Dragon or spreadsheet word list.
          </p>
        </div>
      );
    }
    const set = (changes: Partial<Draft>) => setDraft({ ...draft, ...changes });
    return (
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <h3 class="detail-title">{draft.id ? 'Edit Term' : 'Add New Term'}</h3>
        <label class="field">
          <span class="field-label">Correct spelling *</span>
          <input class="input" value={draft.term} onInput={(event) => set({ term: event.currentTarget.value })} />
          <span class="field-hint">The correct way to spell this word or phrase</span>
        </label>
        <label class="field">
          <span class="field-label">Common misrecognitions</span>
          <input class="input" value={draft.alternatives} onInput={(event) => set({ alternatives: event.currentTarget.value })} />
          <span class="field-hint">Comma separated. These are corrected automatically.</span>
        </label>
        <label class="field">
          <span class="field-label">Category</span>
          <select class="input" value={draft.category} onChange={(event) => set({ category: event.currentTarget.value })}>
            {props.categories.map((category) => (
              <option key={category.value} value={category.value}>
                {category.label}
              </option>
            ))}
            {!props.categories.some((category) => category.value === draft.category) && (
              <option value={draft.category}>{categoryLabel(draft.category)}</option>
            )}
          </select>
        </label>
        {!draft.preloaded && (
          <label class="field">
            <span class="field-label">Vocabulary set</span>
            <select class="input" value={draft.vocabSet} onChange={(event) => set({ vocabSet: event.currentTarget.value })}>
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
            onChange={(on) => set({ useInPrompt: on })}
          />
        </div>
      </form>
    );
  };

  return (
    <>
      <div class="panel-sheet-body">
        <div class="master">
          <div class="master-tools">
            <FilterSelect {...props} />
            <input class="input" placeholder="Search terms..." value={search} onInput={(event) => setSearch(event.currentTarget.value)} />
          </div>
          <ul class="master-list">
            {loading ? (
              <li class="empty-state">Loading...</li>
            ) : rows.length === 0 ? (
              <li>
                {search.trim() ? (
                  <EmptyState title="No matching terms" line="Try a different search." />
                ) : (
                  <EmptyState title="No terms yet" line="Add custom vocabulary for better recognition" />
                )}
              </li>
            ) : (
              rows.slice(0, shown).map((term) => (
                <li key={term.id}>
                  <button class={`master-row${draft?.id === term.id ? ' selected' : ''}`} onClick={() => edit(term)}>
                    <span class="master-row-top">
                      <span class="master-row-name">{term.term}</span>
                      {term.use_in_prompt && <span class="prompt-dot" title="Included in recognition context" />}
                      <span class="master-row-tag">{label(term)}</span>
                    </span>
                    {term.alternatives.length > 0 && <span class="master-row-line">{term.alternatives.join(', ')}</span>}
                  </button>
                </li>
              ))
            )}
            {rows.length > shown && (
              <li>
                <button class="button show-more" onClick={() => setShown(shown + PAGE_SIZE)}>
                  Show more ({rows.length - shown} left)
                </button>
              </li>
            )}
          </ul>
          <div class="master-foot">
            <button class="icon-button" aria-label="Add term" onClick={startAdd}>
              <Plus size={14} />
            </button>
            <button class="icon-button" aria-label="Remove term" disabled={!draft?.id} onClick={() => draft?.id && void remove(draft.id)}>
              <Minus size={14} />
            </button>
            <span class="grow" />
            {counted(rows.length, 'term')}
          </div>
        </div>
        <div class="detail">{detail()}</div>
      </div>
      <footer class="panel-sheet-foot">
        {draft ? (
          <>
            {draft.id && (
              <button class="button danger" onClick={() => draft.id && void remove(draft.id)}>
                Delete
              </button>
            )}
            <span class="grow" />
            <button class="button" onClick={() => setDraft(null)}>
              Cancel
            </button>
            <button class="button primary" disabled={saving} onClick={() => void save()}>
              {draft.id ? 'Save Changes' : 'Add Term'}
            </button>
          </>
        ) : (
          <>
            <span class="grow">Names, technical terms and words that are often misheard.</span>
            <button class="button" disabled={terms.length === 0} onClick={() => void runExport()}>
              Export
            </button>
            <button class="button primary" onClick={onClose}>
              Done
            </button>
          </>
        )}
      </footer>
    </>
  );
}

interface SetsProps extends FilterProps {
  reloadSets(): Promise<unknown>;
  reloadTerms(): Promise<unknown>;
  setError(text: string | null): void;
  setMessage(text: string | null): void;
  onClose(): void;
}

function SetsView(props: SetsProps) {
  const { sets, reloadSets, reloadTerms, setError, setMessage, onClose } = props;
  const [selected, setSelected] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [confirming, setConfirming] = useState(false);
  const chosen = sets.find((set) => set.name === selected) ?? null;
  useEffect(() => setConfirming(false), [selected]);

  const create = async () => {
    if (name.trim() === '') return setError('Give the set a name.');
    try {
      const created = await invoke('create_vocab_set', { name: name.trim() });
      await reloadSets();
      setSelected(created);
      setCreating(false);
      setName('');
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const switchSet = async (set: VocabSet, active: boolean) => {
    try {
      await invoke('set_vocab_set_active', { name: set.name, active });
      await reloadSets();
    } catch (failure) {
      setError(errorText(failure));
      void reloadSets();
    }
  };

  const remove = async (set: VocabSet) => {
    if (!confirming) return setConfirming(true);
    try {
      const deleted = await invoke('delete_vocab_set', { name: set.name });
      setMessage(deletedSetMessage(set.name, deleted));
      setSelected(null);
      await reloadSets();
      await reloadTerms();
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const activeCount = sets.filter((set) => set.active).length;
  return (
    <>
      <div class="panel-sheet-body">
        <div class="master">
          <div class="master-tools">
            <FilterSelect {...props} />
          </div>
          <ul class="master-list">
            {sets.length === 0 ? (
              <li>
                <EmptyState title="No vocabulary sets yet" line="Create one per matter or client, for example Smith v. Jones." />
              </li>
            ) : (
              sets.map((set) => (
                <li key={set.name}>
                  <button
                    class={`master-row${selected === set.name && !creating ? ' selected' : ''}`}
                    onClick={() => {
                      setCreating(false);
                      setSelected(set.name);
                    }}
                  >
                    <span class="master-row-top">
                      {set.name}
                      <span class="master-row-tag">{set.active ? 'On' : 'Off'}</span>
                    </span>
                    <span class="master-row-line">{counted(set.term_count, 'term')}</span>
                  </button>
                </li>
              ))
            )}
          </ul>
          <div class="master-foot">
            <span class="grow" />
            {counted(sets.length, 'set')}, {activeCount} on
          </div>
        </div>
        <div class="detail">
          {creating ? (
            <form
              onSubmit={(event) => {
                event.preventDefault();
                void create();
              }}
            >
              <h3 class="detail-title">New Set</h3>
              <label class="field">
                <span class="field-label">Name</span>
                <input
                  class="input"
                  maxLength={SET_NAME_MAX}
                  placeholder="e.g., Smith v. Jones"
                  value={name}
                  onInput={(event) => setName(event.currentTarget.value)}
                />
                <span class="field-hint">A matter, a client or a clinic. Switch the set on while you work on it.</span>
              </label>
            </form>
          ) : chosen ? (
            <>
              <h3 class="detail-title">{chosen.name}</h3>
              <div class="field-row">
                <div>
                  <div class="field-label">Use this set</div>
                  <div class="field-hint">
                    When off, its {counted(chosen.term_count, 'term')} are not used for recognition or corrections.
                  </div>
                </div>
                <Switch checked={chosen.active} label="Use this set" onChange={(on) => void switchSet(chosen, on)} />
              </div>
              <p class="field-hint">
                Add terms to the set from the term list, or switch whole sets on and off in Settings.
              </p>
            </>
          ) : (
            <EmptyState title="Select a set" line="or click New Set to create one" />
          )}
        </div>
      </div>
      <footer class="panel-sheet-foot">
        {creating ? (
          <>
            <span class="grow">Word lists per matter or client.</span>
            <button class="button" onClick={() => setCreating(false)}>
              Cancel
            </button>
            <button class="button primary" onClick={() => void create()}>
              Create Set
            </button>
          </>
        ) : (
          <>
            {chosen && (
              <button class="button danger" onClick={() => void remove(chosen)}>
                {confirming ? `Delete the set and its ${counted(chosen.term_count, 'term')}` : 'Delete Set'}
              </button>
            )}
            <span class="grow" />
            <button
              class="button"
              onClick={() => {
                setError(null);
                setCreating(true);
              }}
            >
              New Set
            </button>
            <button class="button primary" onClick={onClose}>
              Done
            </button>
          </>
        )}
      </footer>
    </>
  );
}

interface LearningProps extends FilterProps {
  reloadTerms(): Promise<unknown>;
  setError(text: string | null): void;
  onClose(): void;
}

function LearningView(props: LearningProps) {
  const { reloadTerms, setError, onClose } = props;
  const [targets, setTargets] = useState<LearningTarget[] | null>(null);
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  useEffect(() => {
    invoke('get_learning_progress').then(
      (list) => setTargets(Array.isArray(list) ? list : []),
      (failure: unknown) => {
        setTargets([]);
        setError(`Failed to load learning: ${errorText(failure)}`);
      },
    );
  }, []);
  const rows = (targets ?? []).filter((target) => learningMatches(target, search));
  const chosen = (targets ?? []).find((target) => target.target === selected) ?? null;
  const learned = (targets ?? []).filter((target) => target.state === 'learned').length;

  const forget = async (target: string) => {
    try {
      await invoke('forget_learning_target', { target });
      setTargets((list) => (list ?? []).filter((item) => item.target !== target));
      setSelected(null);
      await reloadTerms();
    } catch (failure) {
      setError(`Failed to forget: ${errorText(failure)}`);
    }
  };

  return (
    <>
      <div class="panel-sheet-body">
        <div class="master">
          <div class="master-tools">
            <FilterSelect {...props} />
            <input class="input" placeholder="Search corrections..." value={search} onInput={(event) => setSearch(event.currentTarget.value)} />
          </div>
          <ul class="master-list">
            {targets === null ? (
              <li class="empty-state">Loading...</li>
            ) : rows.length === 0 ? (
              <li>
                {search.trim() ? (
                  <EmptyState title="No matching corrections" line="Try a different search." />
                ) : (
                  <EmptyState title="Nothing to learn yet" line="Edit a transcript and choose Apply & Learn to teach the app your fixes." />
                )}
              </li>
            ) : (
              rows.map((target) => (
                <li key={target.target}>
                  <button class={`master-row${selected === target.target ? ' selected' : ''}`} onClick={() => setSelected(target.target)}>
                    <span class="master-row-top">
                      {target.target}
                      <span class={`pill${target.state === 'learned' ? '' : ' muted'} master-row-tag`}>{learningPill(target)}</span>
                    </span>
                    <span class="master-row-line">{learningLine(target)}</span>
                  </button>
                </li>
              ))
            )}
          </ul>
          <div class="master-foot">
            <span class="grow" />
            {counted((targets ?? []).length, 'word')}, {learned} learned
          </div>
        </div>
        <div class="detail">
          {chosen ? (
            <>
              <div class="learning-head">
                <h3 class="detail-title">{learningHeader(chosen)}</h3>
                <span class={`pill${chosen.state === 'learned' ? '' : ' muted'}`}>{learningPill(chosen)}</span>
              </div>
              <div class="field">
                <span class="field-label">It writes</span>
                <span class="learning-target">{chosen.target}</span>
              </div>
              <div class="field">
                <span class="field-label">When the app hears</span>
                {chosen.originals.map((original) => (
                  <div key={original.id} class="learning-form">
                    <span>{original.original}</span>
                    <span class="field-hint">{original.count === 1 ? 'once' : `${original.count} times`}</span>
                    <span class="grow" />
                    <span class="field-hint">{heardFormStatus(chosen, original)}</span>
                  </div>
                ))}
              </div>
              {learningExplanation(chosen).map((line) => (
                <p key={line} class="field-hint">
                  {line}
                </p>
              ))}
              <button class="button" onClick={() => void forget(chosen.target)}>
                Forget
              </button>
            </>
          ) : (
            <EmptyState
              title="Select a word"
              line="When you correct a name 3 times with Apply & Learn, however it was misheard, it joins your dictionary."
            />
          )}
        </div>
      </div>
      <footer class="panel-sheet-foot">
        <span class="grow">Words you corrected with Apply & Learn.</span>
        <button class="button primary" onClick={onClose}>
          Done
        </button>
      </footer>
    </>
  );
}
