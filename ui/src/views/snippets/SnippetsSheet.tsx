// The Text Shortcuts sheet: the list with its filters, the add and edit form with macro chips and
// a preview, and the import and export of shortcut files.
import { CircleHelp, Mic, Minus, Plus, X } from 'lucide-preact';
import { useEffect, useMemo, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { ExpanderSnippet } from '../../kit/commands';
import { ErrorText, Switch } from '../../kit/components';
import { edition } from '../../kit/edition';
import type { EditionId } from '../../kit/editions';
import { exportFailure, pickTextFile, saveJsonExport } from '../../kit/files';
import { counted } from '../../kit/format';
import { useStoreValue } from '../../kit/hooks';
import { errorText, invoke } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import { MACROS, exportSnippets, importMessage, previewExpansion, readSnippetFile, utcDay } from './snippet_files';
import { spokenNameError, spokenNameHint, storedSpokenName } from './spoken_name';
import './snippets.css';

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
const label = (category: string) => CATEGORY_LABELS[category] ?? category;

export function offeredSnippetCategories(editionId: EditionId, snippets: ExpanderSnippet[]): string[] {
  const list = ['general', 'email'];
  const own = EDITION_CATEGORY[editionId];
  if (own) list.push(own);
  for (const snippet of snippets) if (!list.includes(snippet.category)) list.push(snippet.category);
  return list;
}

interface Draft {
  id: string | null;
  trigger: string;
  expansion: string;
  category: string;
  spokenName: string;
  caseSensitive: boolean;
  enabled: boolean;
}

const newDraft = (): Draft => ({
  id: null,
  trigger: '',
  expansion: '',
  category: 'general',
  spokenName: '',
  caseSensitive: true,
  enabled: true,
});

const refreshExpander = () =>
  void invoke('refresh_global_expander').catch((error: unknown) => console.warn('Failed to refresh the text expander:', error));

export function SnippetsSheet({ onClose }: { onClose(): void }) {
  const shell = useShell();
  const snippets = useStoreValue(appStore, (state) => state.snippets);
  const expansionOn = useStoreValue(appStore, (state) => state.settings.snippetExpansion);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [filter, setFilter] = useState('all');
  const [search, setSearch] = useState('');
  const [draft, setDraft] = useState<Draft | null>(null);
  const [saving, setSaving] = useState(false);

  const load = () =>
    invoke('get_expander_snippets').then(
      (list) => {
        appStore.getState().setSnippets(list);
        setLoading(false);
      },
      (failure: unknown) => {
        setError(`Failed to load shortcuts: ${errorText(failure)}`);
        setLoading(false);
      },
    );
  useEffect(() => void load(), []);

  const categories = useMemo(() => offeredSnippetCategories(edition.id, snippets), [snippets]);
  const shownFilter = filter === 'all' || categories.includes(filter) ? filter : 'all';
  const needle = search.trim().toLowerCase();
  const rows = snippets.filter(
    (snippet) =>
      (shownFilter === 'all' || snippet.category === shownFilter) &&
      (needle === '' ||
        snippet.trigger.toLowerCase().includes(needle) ||
        snippet.expansion.toLowerCase().includes(needle) ||
        snippet.spoken_name.toLowerCase().includes(needle)),
  );
  const enabledCount = snippets.filter((snippet) => snippet.enabled).length;

  const edit = (snippet: ExpanderSnippet) => {
    setError(null);
    setDraft({
      id: snippet.id,
      trigger: snippet.trigger,
      expansion: snippet.expansion,
      category: snippet.category,
      spokenName: snippet.spoken_name,
      caseSensitive: snippet.case_sensitive,
      enabled: snippet.enabled,
    });
  };

  const save = async () => {
    if (!draft) return;
    const trigger = draft.trigger.trim();
    if (trigger === '') return setError('Trigger is required');
    if (draft.expansion.trim() === '') return setError('Expansion text is required');
    const refused = spokenNameError(draft.spokenName, snippets, draft.id);
    if (refused) return setError(refused);
    const spokenName = storedSpokenName(draft.spokenName);
    setSaving(true);
    setError(null);
    try {
      if (draft.id) {
        await invoke('update_expander_snippet', {
          id: draft.id,
          trigger,
          expansion: draft.expansion,
          category: draft.category,
          caseSensitive: draft.caseSensitive,
          enabled: draft.enabled,
          spokenName,
        });
        const id = draft.id;
        appStore.getState().setSnippets(
          snippets.map((snippet) =>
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
        const added = await invoke('add_expander_snippet', {
          trigger,
          expansion: draft.expansion,
          category: draft.category,
          caseSensitive: draft.caseSensitive,
          spokenName,
        });
        appStore.getState().setSnippets([...snippets, added]);
      }
      refreshExpander();
      setDraft(null);
    } catch (failure) {
      setError(`Failed to save: ${errorText(failure)}`);
    } finally {
      setSaving(false);
    }
  };

  const remove = async (id: string) => {
    try {
      await invoke('delete_expander_snippet', { id });
      appStore.getState().setSnippets(appStore.getState().snippets.filter((snippet) => snippet.id !== id));
      refreshExpander();
      setDraft(null);
    } catch (failure) {
      setError(`Failed to delete: ${errorText(failure)}`);
    }
  };

  const runExport = async () => {
    try {
      await saveJsonExport(
        'Export Text Shortcuts',
        `ferrowhistle_shortcuts_${utcDay(new Date())}.json`,
        exportSnippets(appStore.getState().snippets),
      );
    } catch (failure) {
      setError(exportFailure(errorText(failure)));
    }
  };

  const runImport = async () => {
    setMessage(null);
    try {
      const text = await pickTextFile('.json,application/json');
      if (text === null) return;
      const { snippets: entries, dropped } = readSnippetFile(text);
      const answer = await invoke('import_expander_snippets', { snippets: entries });
      await load();
      refreshExpander();
      setMessage(importMessage(answer, dropped));
    } catch (failure) {
      setError(`Failed to import: ${errorText(failure)}`);
    }
  };

  const detail = () => {
    if (!draft) {
      return (
        <div class="empty-state">
          <p class="empty-state-title">Select a shortcut to edit</p>
          <p>or click Add to create a new one</p>
        </div>
      );
    }
    const set = (changes: Partial<Draft>) => setDraft({ ...draft, ...changes });
    return (
      <form
        class="snippet-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <h3 class="detail-title">{draft.id ? 'Edit Shortcut' : 'Add New Shortcut'}</h3>
        <div class="snippet-form-pair">
          <label class="field">
            <span class="field-label">Trigger *</span>
            <input
              class="input mono"
              placeholder="e.g., /sig, /soap, /ty"
              value={draft.trigger}
              onInput={(event) => set({ trigger: event.currentTarget.value })}
            />
            <span class="field-hint">The abbreviation that triggers expansion</span>
          </label>
          <label class="field">
            <span class="field-label">Category</span>
            <select class="input" value={draft.category} onChange={(event) => set({ category: event.currentTarget.value })}>
              {categories.map((category) => (
                <option key={category} value={category}>
                  {label(category)}
                </option>
              ))}
            </select>
          </label>
        </div>
        <label class="field">
          <span class="field-label">Spoken name</span>
          <input
            class="input"
            placeholder="e.g., normal exam"
            value={draft.spokenName}
            onInput={(event) => set({ spokenName: event.currentTarget.value })}
          />
          <span class="field-hint">{spokenNameHint(draft.spokenName, expansionOn)}</span>
        </label>
        <label class="field">
          <span class="field-label">Expansion *</span>
          <textarea
            class="input"
            rows={5}
            placeholder="The full text to expand to..."
            value={draft.expansion}
            onInput={(event) => set({ expansion: event.currentTarget.value })}
          />
        </label>
        <div class="snippet-chips">
          {MACROS.map((item) => (
            <button
              type="button"
              key={item.macro}
              class="chip"
              title={item.label}
              onClick={() => set({ expansion: draft.expansion + item.macro })}
            >
              {item.macro}
            </button>
          ))}
        </div>
        {draft.expansion.includes('%') && (
          <div class="field">
            <span class="field-label">Preview</span>
            <pre class="snippet-preview">{previewExpansion(draft.expansion, new Date())}</pre>
          </div>
        )}
        <div class="field-row">
          <div>
            <div class="field-label">Case sensitive</div>
            <div class="field-hint">Match trigger exactly as typed</div>
          </div>
          <Switch checked={draft.caseSensitive} label="Case sensitive" onChange={(on) => set({ caseSensitive: on })} />
        </div>
        {draft.id && (
          <div class="field-row">
            <div>
              <div class="field-label">Enabled</div>
              <div class="field-hint">Turn off to keep it but skip it during expansion</div>
            </div>
            <Switch checked={draft.enabled} label="Enabled" onChange={(on) => set({ enabled: on })} />
          </div>
        )}
      </form>
    );
  };

  return (
    <div class="panel-sheet snippets-sheet">
      <header class="panel-sheet-head">
        <div class="grow">
          <h2 class="panel-sheet-title">Text Shortcuts</h2>
          <p class="panel-sheet-line">Type a trigger, or say "insert" and the spoken name while dictating.</p>
        </div>
        <button class="icon-button" aria-label="Help" onClick={() => shell.openHelp({ topic: 'text-shortcuts' })}>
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
      <div class="panel-sheet-body">
        <div class="master">
          <div class="master-tools">
            <select class="input" aria-label="Category" value={shownFilter} onChange={(event) => setFilter(event.currentTarget.value)}>
              <option value="all">All Categories</option>
              {categories.map((category) => (
                <option key={category} value={category}>
                  {label(category)}
                </option>
              ))}
            </select>
            <input
              class="input"
              placeholder="Search shortcuts..."
              value={search}
              onInput={(event) => setSearch(event.currentTarget.value)}
            />
          </div>
          <ul class="master-list">
            {loading ? (
              <li class="empty-state">Loading...</li>
            ) : rows.length === 0 ? (
              <li class="empty-state">
                <p class="empty-state-title">{needle ? 'No matching shortcuts' : 'No shortcuts yet'}</p>
                <p>{needle ? 'Try a different search.' : 'Add triggers that expand to full text'}</p>
              </li>
            ) : (
              rows.map((snippet) => (
                <li key={snippet.id}>
                  <button class={`master-row${draft?.id === snippet.id ? ' selected' : ''}`} onClick={() => edit(snippet)}>
                    <span class="master-row-top">
                      <span class="mono">{snippet.trigger}</span>
                      {snippet.spoken_name && (
                        <span class="snippet-spoken" title={`Say "insert ${snippet.spoken_name}" while dictating`}>
                          <Mic size={11} /> insert {snippet.spoken_name}
                        </span>
                      )}
                      <span class="master-row-tag">{snippet.enabled ? label(snippet.category) : 'Off'}</span>
                    </span>
                    <span class="master-row-line">{snippet.expansion.replace(/\r?\n/g, ' ')}</span>
                  </button>
                </li>
              ))
            )}
          </ul>
          <div class="master-foot">
            <button
              class="icon-button"
              aria-label="Add shortcut"
              onClick={() => {
                setError(null);
                setDraft(newDraft());
              }}
            >
              <Plus size={14} />
            </button>
            <button
              class="icon-button"
              aria-label="Remove shortcut"
              disabled={!draft?.id}
              onClick={() => draft?.id && void remove(draft.id)}
            >
              <Minus size={14} />
            </button>
            <span class="grow" />
            {counted(snippets.length, 'shortcut')}, {enabledCount} enabled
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
              {draft.id ? 'Save Changes' : 'Add Shortcut'}
            </button>
          </>
        ) : (
          <>
            <span class="grow">Use macros like %date% and %time% for dynamic content.</span>
            <button class="button" onClick={() => void runImport()}>
              Import
            </button>
            <button class="button" disabled={snippets.length === 0} onClick={() => void runExport()}>
              Export
            </button>
            <button class="button primary" onClick={onClose}>
              Done
            </button>
          </>
        )}
      </footer>
    </div>
  );
}
