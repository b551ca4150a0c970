// The term list of the Personal Dictionary: search, 300 at a time, the add and edit form, the
// export, and the ways to bring in terms from elsewhere.
import { useEffect, useMemo, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { DictionaryTerm } from '../../kit/commands';
import { counted, grouped } from '../../kit/format';
import { useAction, warnFailure, type Call } from '../../kit/hooks';
import { useListDraft } from '../../kit/list_draft';
import { EmptyState, ExportButton, ListPane, ListRow, SheetFoot } from '../../kit/list_sheet';
import { SearchTools, type Category, type FilterProps } from './FilterSelect';
import { TermForm, newTermDraft, termDraftOf, type TermDraft } from './TermForm';
import { PAGE_SIZE, categoryLabel, exportTerms, filterTerms, parseAlternatives, type TermFilter } from './terms';

const WORD_LIST_EXTENSIONS = ['txt', 'text', 'csv', 'tsv', 'tab', 'xml', 'json', 'xlsx', 'lst', 'dic'];

// The import pages (team packs, document terms) open through the shell, like Help.
const openImports = (tab: 'packs' | 'documents') =>
  window.dispatchEvent(new CustomEvent('fw-open-imports', { detail: { tab } }));

// The word-list review opens through the shell too; its summary comes back as "fw-word-list-imported".
const openWordListReview = (preview: unknown, categories: Category[]) =>
  window.dispatchEvent(new CustomEvent('fw-open-word-list', { detail: { preview, categories } }));

const refreshContext = (call: Call) =>
  call('refresh_recognition_context').catch(warnFailure('Failed to refresh the recognition context:'));

async function saveTerm(call: Call, draft: TermDraft) {
  const text = draft.term.trim();
  const alternatives = parseAlternatives(draft.alternatives);
  const store = appStore.getState();
  if (draft.id) {
    const id = draft.id;
    const vocabSet = draft.preloaded ? null : draft.vocabSet;
    await call('update_dictionary_term', {
      id,
      term: text,
      alternatives,
      category: draft.category,
      useInPrompt: draft.useInPrompt,
      vocabSet,
    });
    store.setDictionaryTerms(
      appStore.getState().dictionaryTerms.map((term) =>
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
    const added = await call('add_dictionary_term', {
      term: text,
      alternatives,
      category: draft.category,
      useInPrompt: draft.useInPrompt,
      vocabSet: draft.vocabSet === '' ? null : draft.vocabSet,
    });
    store.setDictionaryTerms([...appStore.getState().dictionaryTerms, added]);
  }
  await refreshContext(call);
}

async function removeTerm(call: Call, id: string) {
  await call('delete_dictionary_term', { id });
  const store = appStore.getState();
  store.setDictionaryTerms(store.dictionaryTerms.filter((term) => term.id !== id));
  await refreshContext(call);
}

export interface TermsProps extends FilterProps {
  terms: DictionaryTerm[];
  filter: TermFilter;
  loading: boolean;
  setError(text: string | null): void;
  reloadSets(): Promise<unknown>;
  onClose(): void;
}

export function TermsView(props: TermsProps) {
  const { terms, filter, loading, setError, reloadSets, sets, categories, onClose } = props;
  const [search, setSearch] = useState('');
  const [shown, setShown] = useState(PAGE_SIZE);
  useEffect(() => setShown(PAGE_SIZE), [search, filter]);
  const rows = useMemo(() => filterTerms(terms, filter, search), [terms, filter, search]);

  const editor = useListDraft<TermDraft>({
    check: (draft) => (draft.term.trim() === '' ? 'Term is required' : null),
    save: async (call, draft) => {
      await saveTerm(call, draft);
      void reloadSets();
    },
    remove: async (call, id) => {
      await removeTerm(call, id);
      void reloadSets();
    },
    setError,
  });
  const { draft } = editor;

  // The word-list review belongs to the import pages; the file is chosen by a dialog that gives a path.
  const importWordList = useAction(
    async (call) => {
      const path = await call('plugin:dialog|open', {
        title: 'Choose a word list to import',
        filters: [{ name: 'Word lists, Dragon exports, CSV and Excel', extensions: WORD_LIST_EXTENSIONS }],
      });
      if (typeof path !== 'string' || path === '') return;
      const preview = await call('vocab_import_preview', {
        path,
        categories: categories.map((category) => category.value),
      });
      openWordListReview(preview, categories);
    },
    { onError: setError },
  );

  const label = (term: DictionaryTerm) =>
    `${term.vocab_set && filter.kind !== 'set' ? `${term.vocab_set}, ` : ''}${categoryLabel(term.category)}`;

  return (
    <>
      <ListPane
        tools={<SearchTools {...props} placeholder="Search terms..." search={search} onSearch={setSearch} />}
        loading={loading}
        empty={
          rows.length > 0
            ? null
            : search.trim()
              ? { title: 'No matching terms', line: 'Try a different search.' }
              : { title: 'No terms yet', line: 'Add custom vocabulary for better recognition' }
        }
        edit={{ noun: 'term', onAdd: () => editor.open(newTermDraft(filter)), onRemove: editor.remove }}
        count={counted(rows.length, 'term')}
        detail={
          draft ? (
            <TermForm
              draft={draft}
              categories={categories}
              sets={sets}
              onChange={editor.change}
              onSubmit={editor.save}
            />
          ) : (
            <EmptyState title="Select a term to edit" line="or press + below the list to add one">
              <div class="dictionary-imports">
                <button class="button" onClick={() => openImports('packs')}>
                  Team packs
                </button>
                <button class="button" onClick={() => openImports('documents')}>
                  Terms from your documents
                </button>
                <button class="button" onClick={() => void importWordList.run()}>
                  Import a word list
                </button>
              </div>
              <p class="field-hint">
                Share sets with your team, find names and terms in your own files, or bring your Dragon or spreadsheet
                word list.
              </p>
            </EmptyState>
          )
        }
      >
        {rows.slice(0, shown).map((term) => (
          <ListRow
            key={term.id}
            selected={draft?.id === term.id}
            onClick={() => editor.open(termDraftOf(term))}
            top={
              <>
                <span class="dictionary-master-row-name">{term.term}</span>
                {term.use_in_prompt && <span class="dictionary-prompt-dot" title="Included in recognition context" />}
                <span class="master-row-tag">{label(term)}</span>
              </>
            }
            line={term.alternatives.length > 0 ? term.alternatives.join(', ') : null}
          />
        ))}
        {rows.length > shown && (
          <li>
            <button class="button dictionary-show-more" onClick={() => setShown(shown + PAGE_SIZE)}>
              Show more ({grouped(rows.length - shown)} left)
            </button>
          </li>
        )}
      </ListPane>
      <SheetFoot editing={{ noun: 'Term', editor }} onDone={onClose}>
        <span class="grow">Names, technical terms and words that are often misheard.</span>
        <ExportButton
          title="Export Personal Dictionary"
          fileName={() => `ferrowhistle_dictionary_${new Date().toISOString().slice(0, 10)}.json`}
          content={() => exportTerms(appStore.getState().dictionaryTerms)}
          disabled={terms.length === 0}
          onError={setError}
        />
      </SheetFoot>
    </>
  );
}
