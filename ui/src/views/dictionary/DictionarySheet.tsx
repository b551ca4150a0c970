// The Personal Dictionary sheet: its terms, its vocabulary sets, and what is learned from edits,
// one at a time under the "Show" choice.
import { useEffect, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import { edition } from '../../kit/edition';
import { useAction, useCommand, useEvent, useStoreValue, warnFailure, type Call } from '../../kit/hooks';
import { ListSheet, useSheetLines } from '../../kit/list_sheet';
import { errorText } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import type { DictionaryView } from '../../kit/store';
import { choiceOf, filterValueOf } from './FilterSelect';
import { LearningView } from './LearningView';
import { SetsView } from './SetsView';
import { TermsView } from './TermsView';
import { offeredCategories, type TermFilter } from './terms';
import './dictionary.css';

export function DictionarySheet({ onClose }: { onClose(): void }) {
  const shell = useShell();
  const view = useStoreValue(appStore, (state) => state.dictionaryView);
  const terms = useStoreValue(appStore, (state) => state.dictionaryTerms);
  const [filter, setFilter] = useState<TermFilter>({ kind: 'all' });
  const { error, message, setError, setMessage } = useSheetLines();
  const categories = offeredCategories(edition.id);

  const loadTerms = (call: Call) =>
    call('get_dictionary').then(
      (list) => appStore.getState().setDictionaryTerms(list),
      (failure: unknown) => setError(errorText(failure)),
    );
  const stored = useCommand(loadTerms);
  const sets = useCommand((call) => call('list_vocab_sets'), [], {
    onError: warnFailure('Failed to load vocabulary sets:'),
  });
  useEvent('vocab-sets-changed', () => void sets.reload());

  // A word list imported through the review sheet: its summary, and the terms and sets it changed.
  const { run: afterImport } = useAction(async (call, summary: string) => {
    setMessage(summary);
    void loadTerms(call);
    void sets.reload();
  });
  useEffect(() => {
    const onImported = (event: Event) => void afterImport((event as CustomEvent<{ summary: string }>).detail.summary);
    window.addEventListener('fw-word-list-imported', onImported);
    return () => window.removeEventListener('fw-word-list-imported', onImported);
  }, [afterImport]);

  const setView = (next: DictionaryView) => {
    setError(null);
    appStore.getState().patch({ dictionaryView: next });
  };
  const chooseFilter = (value: string) => {
    const choice = choiceOf(value);
    setView(choice.view);
    if (choice.filter) setFilter(choice.filter);
  };
  const filterProps = {
    sets: sets.data ?? [],
    filterValue: filterValueOf(view, filter),
    onFilter: chooseFilter,
    categories,
  };

  return (
    <ListSheet
      class="dictionary-sheet"
      title="Personal Dictionary"
      line="Teach the app names and terms it should spell your way"
      onHelp={() => shell.openHelp({ topic: 'dictionary' })}
      onClose={onClose}
      error={error}
      message={message}
      onDismissMessage={() => setMessage(null)}
    >
      {view === 'terms' ? (
        <TermsView
          {...filterProps}
          terms={terms}
          filter={filter}
          loading={stored.loading}
          setError={setError}
          reloadSets={sets.reload}
          onClose={onClose}
        />
      ) : view === 'sets' ? (
        <SetsView
          {...filterProps}
          reloadSets={sets.reload}
          loadTerms={loadTerms}
          setError={setError}
          setMessage={setMessage}
          onClose={onClose}
        />
      ) : (
        <LearningView {...filterProps} loadTerms={loadTerms} setError={setError} onClose={onClose} />
      )}
    </ListSheet>
  );
}
