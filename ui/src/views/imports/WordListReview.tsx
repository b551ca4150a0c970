// The review of an imported word list: what the file holds, where its terms go, a paged list with
// ticks, and the import. Closing without importing ends the review in the core.
import { X } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';

import { Switch } from '../../kit/components';
import { counted, grouped, nounFor } from '../../kit/format';
import { useAction, useCommand, warnFailure } from '../../kit/hooks';
import type { WordListPreview, WordListRow, WordListStatus } from './types';
import {
  appliedSummary,
  choiceIds,
  comparedSetKey,
  formatNote,
  importCount,
  importableStatuses,
  isTicked,
  NEW_SET,
  selectAll,
  selectNone,
  toggle,
  type Selection,
} from './word_list_review';
import './imports.css';
import { examples } from '../../kit/edition_examples';

const PAGE_ROWS = 200;
const SEARCH_DELAY_MS = 150;

type Group = 'all' | WordListStatus | 'skipped';

const STATUS_LABELS: Record<WordListStatus, string> = {
  new: 'New',
  existing: 'Already in your dictionary',
  duplicate: 'Repeated in the file',
  deleted: 'You deleted it earlier',
};

export interface WordListReviewProps {
  preview: WordListPreview;
  categories: { value: string; label: string }[];
  // The summary of an import, or null when the review was cancelled.
  onClose(summary: string | null): void;
}

export function WordListReview({ preview, categories, onClose }: WordListReviewProps) {
  const keeps = preview.keeps_file_settings;
  const [category, setCategory] = useState(categories[0]?.value ?? 'general');
  const [setChoice, setSetChoice] = useState('');
  const [newSetName, setNewSetName] = useState('');
  const [useInPrompt, setUseInPrompt] = useState(true);
  const [restoreDeleted, setRestoreDeleted] = useState(false);
  const [group, setGroup] = useState<Group>('all');
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const [offset, setOffset] = useState(0);
  const [selection, setSelection] = useState<Selection>(selectAll);
  const [error, setError] = useState<string | null>(null);

  const chosenSet = setChoice === NEW_SET ? newSetName.trim() || null : setChoice || null;

  const stored = useCommand((call) => call('list_vocab_sets'), [], {
    onError: warnFailure('Failed to load vocabulary sets:'),
  });
  const sets = stored.data ?? [];

  useEffect(() => {
    const timer = window.setTimeout(() => {
      setSearch(typed);
      setOffset(0);
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [typed]);

  // The page of rows for the group, the search and the set; the newest request wins.
  const view = useCommand(
    (call) => {
      const status = group === 'all' || group === 'skipped' ? 'all' : group;
      const set = keeps ? null : chosenSet;
      return call('vocab_import_view', { token: preview.token, set, status, search, offset, limit: PAGE_ROWS });
    },
    [preview.token, chosenSet, group, search, offset],
    { onError: setError },
  );
  const page = view.data ?? null;

  // Other rows become new or existing under another set, so the ticks start again.
  const comparedSet = comparedSetKey(setChoice, newSetName, sets);
  useEffect(() => setSelection((current) => ({ mode: current.mode, exceptions: new Map() })), [comparedSet]);

  const importable = importableStatuses(restoreDeleted, keeps);
  const counts = page?.counts ?? null;
  const toImport = counts ? importCount(selection, counts, importable) : null;
  const total = counts ? counts.new + counts.existing + counts.duplicate + counts.deleted : 0;
  const overContext = useInPrompt && toImport !== null && preview.prompt_terms_now + toImport > preview.context_limit;

  const cancelling = useAction((call) => call('vocab_import_cancel'), {
    onError: warnFailure('Failed to cancel the import:'),
  });
  const cancel = () => {
    void cancelling.run();
    onClose(null);
  };

  const applying = useAction(
    async (call) => {
      setError(null);
      const ids = choiceIds(selection, importable);
      const result = await call('vocab_import_apply', {
        choice: {
          token: preview.token,
          category,
          set: keeps ? null : chosenSet,
          use_in_prompt: useInPrompt,
          restore_deleted: restoreDeleted,
          ...ids,
        },
      });
      onClose(appliedSummary(result, preview, keeps ? null : chosenSet));
    },
    { onError: setError },
  );
  const busy = applying.busy;
  const apply = () =>
    setChoice === NEW_SET && !newSetName.trim()
      ? setError('Name the new vocabulary set, or choose No set.')
      : void applying.run();

  const chooseGroup = (next: Group) => {
    setGroup(next);
    setOffset(0);
  };

  const groups: [Group, string, number][] = counts
    ? [
        ['all', 'All', total],
        ['new', 'New', counts.new],
        ['existing', 'Already in your dictionary', counts.existing],
        ['duplicate', 'Repeated in the file', counts.duplicate],
        ...(counts.deleted > 0 ? ([['deleted', 'Deleted earlier', counts.deleted]] as [Group, string, number][]) : []),
        ['skipped', 'Skipped lines', preview.skipped_total],
      ]
    : [];

  const row = (item: WordListRow) => {
    const enabled = importable.has(item.status);
    return (
      <li key={item.id} class="imports-word-list-row">
        <input
          type="checkbox"
          aria-label={item.term}
          disabled={!enabled}
          checked={enabled && isTicked(selection, item.id)}
          onChange={() => setSelection(toggle(selection, item.id, item.status))}
        />
        <div class="grow">
          <strong>{item.term}</strong>
          {item.alternatives.length > 0 && (
            <span class="imports-word-list-heard"> Heard as {item.alternatives.join(', ')}</span>
          )}
          <div class="imports-word-list-meta">{[item.category, item.set].filter(Boolean).join(', ')}</div>
        </div>
        <span class="imports-word-list-meta">
          {item.status === 'new' ? `Line ${item.line}` : STATUS_LABELS[item.status]}
        </span>
      </li>
    );
  };

  const list = () => {
    if (group === 'skipped') {
      if (preview.skipped.length === 0)
        return <Empty title="No lines were skipped" line="Every line with a term was read." />;
      return (
        <ul class="imports-word-list-rows">
          {preview.skipped.map((item) => (
            <li key={item.line} class="imports-word-list-row">
              <span class="imports-word-list-meta">Line {item.line}</span>
              <span class="grow">{item.text || 'Empty'}</span>
              <span class="imports-word-list-meta">{item.reason}</span>
            </li>
          ))}
        </ul>
      );
    }
    if (!page) return null;
    if (page.rows.length === 0) {
      return search.trim() ? (
        <Empty title="Nothing matches" line="Try another word." />
      ) : (
        <Empty title="Nothing to show" line="No terms in this group." />
      );
    }
    return <ul class="imports-word-list-rows">{page.rows.map(row)}</ul>;
  };

  const importLabel = busy
    ? 'Importing...'
    : toImport === null
      ? 'Counting...'
      : toImport === 0
        ? 'Nothing to import'
        : `Import ${counted(toImport, 'term')}`;

  return (
    <div class="panel-sheet imports-word-list-sheet">
      <header class="panel-sheet-head">
        <div class="grow">
          <h2 class="panel-sheet-title">Import your vocabulary</h2>
          <p class="panel-sheet-line">{preview.file_name}</p>
        </div>
        <button class="icon-button" aria-label="Close" onClick={cancel}>
          <X size={16} />
        </button>
      </header>
      <div class="imports-detail">
        <div class="imports-word-list-chips">
          <span class="chip">{preview.format_label}</span>
          {preview.encoding.toUpperCase() !== 'UTF-8' && <span class="chip">{preview.encoding}</span>}
          <span class="imports-word-list-meta">{formatNote(preview)}</span>
        </div>
        {error && (
          <p class="error-text" role="alert">
            {error}
          </p>
        )}
        {counts && (
          <div class="imports-figures imports-word-list-figures">
            <div>
              <strong>{grouped(counts.new)}</strong>
              <span>{nounFor(counts.new, 'new term')}</span>
            </div>
            <div>
              <strong>{grouped(counts.existing)}</strong>
              <span>already in your dictionary</span>
            </div>
            <div>
              <strong>{grouped(counts.duplicate)}</strong>
              <span>repeated in the file</span>
            </div>
            <div>
              <strong>{grouped(preview.skipped_total)}</strong>
              <span>{nounFor(preview.skipped_total, 'line skipped', 'lines skipped')}</span>
            </div>
          </div>
        )}
        {counts && counts.deleted > 0 && (
          <div class="notice imports-word-list-deleted">
            <span class="grow">
              {counts.deleted === 1
                ? '1 term in this file is a built-in or learned term'
                : `${grouped(counts.deleted)} terms in this file are built-in or learned terms`}{' '}
              you deleted earlier. Restore deleted terms? They stay out unless you switch this on.
            </span>
            <Switch checked={restoreDeleted} label="Restore deleted terms" onChange={setRestoreDeleted} />
          </div>
        )}
        {!keeps && (
          <div class="imports-word-list-options">
            <label>
              Category
              <select class="input" value={category} onChange={(event) => setCategory(event.currentTarget.value)}>
                {categories.map((item) => (
                  <option key={item.value} value={item.value}>
                    {item.label}
                  </option>
                ))}
              </select>
            </label>
            <label>
              Vocabulary set
              <select class="input" value={setChoice} onChange={(event) => setSetChoice(event.currentTarget.value)}>
                <option value="">No set, always on</option>
                {sets.map((item) => (
                  <option key={item.name} value={item.name}>
                    {item.name}
                  </option>
                ))}
                <option value={NEW_SET}>New set...</option>
              </select>
            </label>
            {setChoice === NEW_SET && (
              <label>
                New set name
                <input
                  class="input"
                  maxLength={60}
                  placeholder={`e.g., ${examples.wordListSet}`}
                  value={newSetName}
                  onInput={(event) => setNewSetName(event.currentTarget.value)}
                />
              </label>
            )}
            <label class="word-list-switch">
              <Switch checked={useInPrompt} label="Include in recognition context" onChange={setUseInPrompt} />
              Include in recognition context
            </label>
            {(preview.own_categories > 0 || preview.own_sets > 0) && (
              <p class="imports-word-list-meta">Rows that name their own category or set in the file keep it.</p>
            )}
            {overContext && (
              <p class="imports-word-list-meta">
                Only {preview.context_limit} of your terms fit in the recognition context at a time, so the app will
                choose among these. All of them still fix spellings. For a long list, consider switching it off.
              </p>
            )}
          </div>
        )}
        <div class="imports-word-list-tools">
          <input
            class="input grow"
            type="search"
            placeholder="Search the list..."
            value={typed}
            onInput={(event) => setTyped(event.currentTarget.value)}
          />
          <select
            class="input"
            aria-label="Group"
            value={group}
            onChange={(event) => chooseGroup(event.currentTarget.value as Group)}
          >
            {groups.map(([key, label, count]) => (
              <option key={key} value={key}>{`${label} (${grouped(count)})`}</option>
            ))}
          </select>
          <button class="button" onClick={() => setSelection(selectAll())}>
            Select all
          </button>
          <button class="button" onClick={() => setSelection(selectNone())}>
            Select none
          </button>
        </div>
        <div class="imports-word-list-list">{list()}</div>
        {page && group !== 'skipped' && page.matching > 0 && (
          <div class="imports-word-list-pages">
            <span class="grow">
              Showing {offset + 1} to {Math.min(offset + PAGE_ROWS, page.matching)} of {page.matching}
            </span>
            <button class="button" disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - PAGE_ROWS))}>
              Previous
            </button>
            <button
              class="button"
              disabled={offset + PAGE_ROWS >= page.matching}
              onClick={() => setOffset(offset + PAGE_ROWS)}
            >
              Next
            </button>
          </div>
        )}
        <div class="imports-foot">
          <span class="grow imports-word-list-meta">Read on this device. Nothing you already have is changed.</span>
          <button class="button" onClick={cancel}>
            Cancel
          </button>
          <button class="button primary" disabled={busy || !toImport} onClick={() => void apply()}>
            {importLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

function Empty({ title, line }: { title: string; line: string }) {
  return (
    <div class="empty-state">
      <p class="empty-state-title">{title}</p>
      <p>{line}</p>
    </div>
  );
}
