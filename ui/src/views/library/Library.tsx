// The Library: the saved dictations and file transcripts with search, the starred filter, paging,
// a detail pane, and the export of what the view shows.
import { CircleHelp, Search, X } from 'lucide-preact';
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { ErrorText } from '../../kit/components';
import { NoteLine, useNote } from '../../kit/note';
import { useShell } from '../../kit/shell_context';
import { ExportMenu } from './ExportMenu';
import { countText, useLibraryCount } from './library_count';
import { useLibraryRecords } from './library_records';
import { searchWords } from './library_search';
import { RecordDetail } from './RecordDetail';
import { RecordList } from './RecordList';
import { UnreadableNote } from './UnreadableNote';
import './library.css';

function SearchField({ search, onSearch }: { search: string; onSearch(text: string): void }) {
  return (
    <label class="search-field library-search">
      <Search size={14} />
      <input
        type="text"
        value={search}
        placeholder="Search dictations..."
        aria-label="Search dictations"
        onInput={(event) => onSearch((event.target as HTMLInputElement).value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && search !== '') {
            event.preventDefault();
            event.stopPropagation();
            onSearch('');
          }
        }}
      />
      {search !== '' && (
        <button class="library-clear-search" aria-label="Clear search" onClick={() => onSearch('')}>
          <X size={12} />
        </button>
      )}
    </label>
  );
}

function StarredChoice({ starredOnly, onChange }: { starredOnly: boolean; onChange(on: boolean): void }) {
  return (
    <div class="segmented" role="group" aria-label="Show">
      <button class={!starredOnly ? 'on' : ''} aria-pressed={!starredOnly} onClick={() => onChange(false)}>
        All
      </button>
      <button class={starredOnly ? 'on' : ''} aria-pressed={starredOnly} onClick={() => onChange(true)}>
        Starred
      </button>
    </div>
  );
}

export function Library() {
  const shell = useShell();
  // What an export came to, under the header until the user moves on.
  const exportNote = useNote();
  const [search, setSearch] = useState('');
  const [starredOnly, setStarredOnly] = useState(false);
  // The record open in the detail pane stays there when its row scrolls out of the page.
  const [chosen, setChosen] = useState<TranscriptionRecord | null>(null);
  const [confirmDeleteId, setConfirmDeleteId] = useState<string | null>(null);
  const filter = useMemo(() => ({ search, starredOnly }), [search, starredOnly]);
  const words = useMemo(() => searchWords(search), [search]);
  const records = useLibraryRecords(filter, shell.recentHistory);
  const { count, more, anyRecords, loading, searching, error, loadMore, replace } = records;
  const counted = useLibraryCount(filter, shell.recentHistory);

  // A hidden window forgets the search and the filter, as leaving the view does.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState !== 'hidden') return;
      setSearch('');
      setStarredOnly(false);
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, []);

  const changeSearch = (text: string) => setSearch(text);
  const changeStarred = (on: boolean) => setStarredOnly(on);

  // A new view opens its first row.
  useEffect(() => setChosen(null), [filter]);

  const full = more;
  const selected = chosen ?? records.row(0) ?? null;

  const replaceRow = useCallback(
    (record: TranscriptionRecord) => {
      replace(record);
      setChosen((now) => (now?.id === record.id ? record : now));
      if (shell.recentHistory.some((item) => item.id === record.id)) shell.updateRecent(record);
    },
    [replace, shell],
  );
  const dropRow = (record: TranscriptionRecord) => {
    setConfirmDeleteId(null);
    records.remove(record);
    if (chosen?.id === record.id) setChosen(null);
    shell.reloadRecent();
    shell.reloadToday();
  };

  return (
    <section class="library">
      <header class="library-header">
        <div class="library-title">
          <h2>Library</h2>
          <button
            class="icon-button"
            title="Help"
            aria-label="Library help"
            onClick={() => shell.openHelp({ topic: 'library' })}
          >
            <CircleHelp size={14} />
          </button>
          <span class="library-count">
            {countText(counted, filter, loading ? null : { rows: count, more: full, searching })}
          </span>
        </div>
        <div class="library-controls">
          <StarredChoice starredOnly={starredOnly} onChange={changeStarred} />
          <ExportMenu filter={filter} empty={count === 0 && !loading} say={exportNote.say} />
          <SearchField search={search} onSearch={changeSearch} />
        </div>
      </header>
      {/* Under the header, not over the list: floating, it covered the first row's time. */}
      <NoteLine note={exportNote.note} at="export" onDismiss={exportNote.clear} class="library-export-note" />
      <ErrorText error={error} />
      <UnreadableNote recent={shell.recentHistory} />
      <div class="library-body">
        <RecordList
          count={count}
          row={records.row}
          selectedId={selected?.id ?? null}
          words={words}
          filter={filter}
          anyRecords={anyRecords}
          loading={loading || searching}
          full={full}
          onSelect={(record) => {
            setChosen(record);
            setConfirmDeleteId(null);
          }}
          onMore={loadMore}
          onShow={records.show}
        />
        <div class="library-detail">
          {selected ? (
            <RecordDetail
              record={selected}
              words={words}
              confirmingDelete={confirmDeleteId === selected.id}
              onConfirmDelete={(asking) => setConfirmDeleteId(asking ? selected.id : null)}
              onStarred={replaceRow}
              onDeleted={dropRow}
            />
          ) : (
            <p class="library-empty">Select a dictation</p>
          )}
        </div>
      </div>
    </section>
  );
}
