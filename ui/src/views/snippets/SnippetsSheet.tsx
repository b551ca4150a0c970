// The Text Shortcuts sheet: the list with its filters, the add and edit form, and the import and
// export of shortcut files.
import { Mic } from 'lucide-preact';
import { useMemo, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { ExpanderSnippet } from '../../kit/commands';
import { edition } from '../../kit/edition';
import { pickTextFile } from '../../kit/files';
import { counted, grouped } from '../../kit/format';
import { useAction, useCommand, useStoreValue, warnFailure, type Call } from '../../kit/hooks';
import { useListDraft } from '../../kit/list_draft';
import { EmptyState, ExportButton, ListPane, ListRow, ListSheet, SheetFoot, useSheetLines } from '../../kit/list_sheet';
import { errorText } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import { exportSnippets, importMessage, readSnippetFile, utcDay } from './snippet_files';
import { categoryLabel, filterSnippets, offeredSnippetCategories } from './snippet_categories';
import { SnippetForm, newSnippetDraft, type SnippetDraft } from './SnippetForm';
import { spokenNameError, storedSpokenName } from './spoken_name';
import './snippets.css';

const refreshExpander = (call: Call) =>
  void call('refresh_global_expander').catch(warnFailure('Failed to refresh the text expander:'));

const draftOf = (snippet: ExpanderSnippet): SnippetDraft => ({
  id: snippet.id,
  trigger: snippet.trigger,
  expansion: snippet.expansion,
  category: snippet.category,
  spokenName: snippet.spoken_name,
  caseSensitive: snippet.case_sensitive,
  enabled: snippet.enabled,
});

async function saveSnippet(call: Call, draft: SnippetDraft) {
  const trigger = draft.trigger.trim();
  const spokenName = storedSpokenName(draft.spokenName);
  const store = appStore.getState();
  if (draft.id) {
    const id = draft.id;
    await call('update_expander_snippet', {
      id,
      trigger,
      expansion: draft.expansion,
      category: draft.category,
      caseSensitive: draft.caseSensitive,
      enabled: draft.enabled,
      spokenName,
    });
    store.setSnippets(
      store.snippets.map((snippet) =>
        snippet.id === id
          ? {
              ...snippet,
              trigger,
              expansion: draft.expansion,
              category: draft.category,
              case_sensitive: draft.caseSensitive,
              enabled: draft.enabled,
              spoken_name: spokenName,
            }
          : snippet,
      ),
    );
  } else {
    const added = await call('add_expander_snippet', {
      trigger,
      expansion: draft.expansion,
      category: draft.category,
      caseSensitive: draft.caseSensitive,
      spokenName,
    });
    store.setSnippets([...store.snippets, added]);
  }
  refreshExpander(call);
}

async function removeSnippet(call: Call, id: string) {
  await call('delete_expander_snippet', { id });
  appStore.getState().setSnippets(appStore.getState().snippets.filter((snippet) => snippet.id !== id));
  refreshExpander(call);
}

export function SnippetsSheet({ onClose }: { onClose(): void }) {
  const shell = useShell();
  const snippets = useStoreValue(appStore, (state) => state.snippets);
  const expansionOn = useStoreValue(appStore, (state) => state.settings.snippetExpansion);
  const { error, message, setError, setMessage } = useSheetLines();
  const [filter, setFilter] = useState('all');
  const [search, setSearch] = useState('');

  const load = (call: Call) =>
    call('get_expander_snippets').then(
      (list) => appStore.getState().setSnippets(list),
      (failure: unknown) => setError(errorText(failure)),
    );
  const stored = useCommand(load);
  const editor = useListDraft<SnippetDraft>({
    check: (draft) => {
      if (draft.trigger.trim() === '') return 'Trigger is required';
      if (draft.expansion.trim() === '') return 'Expansion text is required';
      return spokenNameError(draft.spokenName, appStore.getState().snippets, draft.id);
    },
    save: saveSnippet,
    remove: removeSnippet,
    setError,
  });
  const importing = useAction(
    async (call) => {
      setMessage(null);
      const text = await pickTextFile('.json,application/json');
      if (text === null) return;
      const { snippets: entries, dropped } = readSnippetFile(text);
      const answer = await call('import_expander_snippets', { snippets: entries });
      await load(call);
      refreshExpander(call);
      setMessage(importMessage(answer, dropped));
    },
    { onError: setError },
  );

  const categories = useMemo(() => offeredSnippetCategories(edition.id, snippets), [snippets]);
  const shownFilter = filter === 'all' || categories.includes(filter) ? filter : 'all';
  const rows = filterSnippets(snippets, shownFilter, search);
  const searching = search.trim() !== '';
  const enabledCount = snippets.filter((snippet) => snippet.enabled).length;
  const { draft } = editor;

  return (
    <ListSheet
      class="snippets-sheet"
      title="Text Shortcuts"
      line='Type a trigger, or say "insert" and the spoken name while dictating.'
      onHelp={() => shell.openHelp({ topic: 'text-shortcuts' })}
      onClose={onClose}
      error={error}
      message={message}
      onDismissMessage={() => setMessage(null)}
    >
      <ListPane
        tools={
          <>
            <select
              class="input"
              aria-label="Category"
              value={shownFilter}
              onChange={(event) => setFilter(event.currentTarget.value)}
            >
              <option value="all">All Categories</option>
              {categories.map((category) => (
                <option key={category} value={category}>
                  {categoryLabel(category)}
                </option>
              ))}
            </select>
            <input
              class="input"
              placeholder="Search shortcuts..."
              value={search}
              onInput={(event) => setSearch(event.currentTarget.value)}
            />
          </>
        }
        loading={stored.loading}
        empty={
          rows.length > 0
            ? null
            : searching
              ? { title: 'No matching shortcuts', line: 'Try a different search.' }
              : { title: 'No shortcuts yet', line: 'Add triggers that expand to full text' }
        }
        edit={{ noun: 'shortcut', onAdd: () => editor.open(newSnippetDraft()), onRemove: editor.remove }}
        count={`${counted(snippets.length, 'shortcut')}, ${grouped(enabledCount)} enabled`}
        detail={
          draft ? (
            <SnippetForm
              draft={draft}
              categories={categories}
              expansionOn={expansionOn}
              onChange={editor.change}
              onSubmit={editor.save}
            />
          ) : (
            <EmptyState title="Select a shortcut to edit" line="or press + below the list to add one" />
          )
        }
      >
        {rows.map((snippet) => (
          <ListRow
            key={snippet.id}
            selected={draft?.id === snippet.id}
            onClick={() => editor.open(draftOf(snippet))}
            top={
              <>
                <span class="snippets-mono">{snippet.trigger}</span>
                {snippet.spoken_name && (
                  <span class="snippets-spoken" title={`Say "insert ${snippet.spoken_name}" while dictating`}>
                    <Mic size={11} /> insert {snippet.spoken_name}
                  </span>
                )}
                <span class="master-row-tag">{snippet.enabled ? categoryLabel(snippet.category) : 'Off'}</span>
              </>
            }
            line={snippet.expansion.replace(/\r?\n/g, ' ')}
          />
        ))}
      </ListPane>
      <SheetFoot editing={{ noun: 'Shortcut', editor }} onDone={onClose}>
        <span class="grow">Use macros like %date% and %time% for dynamic content.</span>
        <button class="button" onClick={() => void importing.run()}>
          Import
        </button>
        <ExportButton
          title="Export Text Shortcuts"
          fileName={() => `ferrowhistle_shortcuts_${utcDay(new Date())}.json`}
          content={() => exportSnippets(appStore.getState().snippets)}
          disabled={snippets.length === 0}
          onError={setError}
        />
      </SheetFoot>
    </ListSheet>
  );
}
