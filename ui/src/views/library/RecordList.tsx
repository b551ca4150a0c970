// The list of records with the search words marked, Load more, and what an empty list means. Only
// the rows in and near view are in the page (row_window.ts).
import { FileAudio, Star } from 'lucide-preact';
import { useEffect, useRef } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { AppBadge, KeyCaps } from '../../kit/components';
import { useDictationShortcut } from '../../kit/dictation_shortcut';
import { importedFileName, recordOrigin, relativeTime } from '../../kit/format';
import { Highlighted } from './Highlighted';
import { rowExcerpt, type LibraryFilter } from './library_search';
import { listHeight, rowPlace, useRowWindow } from './row_window';

function EmptyList({ anyRecords, filter }: { anyRecords: boolean; filter: LibraryFilter }) {
  const shortcut = useDictationShortcut();
  const searching = filter.search.trim() !== '';
  if (!anyRecords && !searching && !filter.starredOnly) {
    return (
      <div class="library-empty">
        <p class="library-empty-title">No dictations yet</p>
        <p>
          {shortcut.keys ? (
            <>
              Press <KeyCaps keys={shortcut.keys} /> from any app, or tap the orb.
            </>
          ) : (
            `Tap the orb to record. ${shortcut.advice}`
          )}
        </p>
      </div>
    );
  }
  if (filter.starredOnly && !searching) {
    return (
      <div class="library-empty">
        <p>No starred dictations yet. Open one and press Star to keep it here.</p>
      </div>
    );
  }
  return (
    <div class="library-empty">
      <p class="library-empty-title">No matching dictations</p>
    </div>
  );
}

// The application the text went into, or the file an import came from.
function RowOrigin({ row }: { row: TranscriptionRecord }) {
  const origin = recordOrigin(row);
  return (
    <>
      {origin.app ? (
        <AppBadge name={origin.app} size={14} />
      ) : (
        importedFileName(row.source) !== null && <FileAudio size={14} />
      )}
      <span class="library-row-source" title={origin.name}>
        {origin.name}
      </span>
    </>
  );
}

export interface RecordListProps {
  count: number;
  row(index: number): TranscriptionRecord | undefined;
  selectedId: string | null;
  words: string[];
  filter: LibraryFilter;
  anyRecords: boolean;
  loading: boolean;
  full: boolean;
  onSelect(record: TranscriptionRecord): void;
  onMore(): void;
  // The rows first to last are in view.
  onShow(first: number, last: number): void;
}

// Calls onMore whenever the Load more button comes into view in the list, so that scrolling down
// loads the next page; the button stays for the keyboard.
function useLoadWhenSeen(
  list: { current: HTMLElement | null },
  button: { current: HTMLElement | null },
  onMore: () => void,
  armed: boolean,
) {
  const latest = useRef(onMore);
  latest.current = onMore;
  useEffect(() => {
    if (!armed || !button.current || typeof IntersectionObserver === 'undefined') return;
    const watcher = new IntersectionObserver(
      (entries) => entries.some((entry) => entry.isIntersecting) && latest.current(),
      {
        root: list.current,
        rootMargin: '0px 0px 200px 0px',
      },
    );
    watcher.observe(button.current);
    return () => watcher.disconnect();
  }, [list, button, armed]);
}

function Row({
  row,
  selected,
  words,
  onSelect,
}: {
  row: TranscriptionRecord;
  selected: boolean;
  words: string[];
  onSelect(record: TranscriptionRecord): void;
}) {
  return (
    <button class={`library-row${selected ? ' selected' : ''}`} data-id={row.id} onClick={() => onSelect(row)}>
      <span class="library-row-meta">
        <RowOrigin row={row} />
        {row.is_favorite && <Star class="library-row-star" size={12} aria-label="Starred" />}
        <span class="library-row-time">{relativeTime(row.created_at)}</span>
      </span>
      <span class="library-row-text">
        <Highlighted text={rowExcerpt(row.text, words)} words={words} />
      </span>
    </button>
  );
}

export function RecordList(props: RecordListProps) {
  const { count, words, loading } = props;
  const list = useRef<HTMLDivElement>(null);
  const more = useRef<HTMLButtonElement>(null);
  // Armed again after each load, so that a button still in view asks for the page after.
  useLoadWhenSeen(list, more, props.onMore, props.full && !loading);
  const { first, last } = useRowWindow(list, count, props.onShow);
  // A new view starts at the top.
  const view = `${props.filter.starredOnly}\u0000${props.filter.search.trim()}`;
  useEffect(() => list.current?.scrollTo?.(0, 0), [view]);

  const rows = [];
  for (let index = first; index <= last; index += 1) {
    const row = props.row(index);
    rows.push(
      <li key={row?.id ?? `pending-${index}`} style={rowPlace(index)}>
        {row ? (
          <Row row={row} selected={props.selectedId === row.id} words={words} onSelect={props.onSelect} />
        ) : (
          <span class="library-row-pending" />
        )}
      </li>,
    );
  }
  return (
    <div class="library-list" aria-busy={loading} ref={list}>
      {count === 0 && !loading ? (
        <EmptyList anyRecords={props.anyRecords} filter={props.filter} />
      ) : (
        <ul style={{ height: `${listHeight(count)}px` }} data-rows={count}>
          {rows}
        </ul>
      )}
      {props.full && (
        <button class="button library-load-more" ref={more} disabled={loading} onClick={props.onMore}>
          {loading ? 'Loading...' : 'Load more'}
        </button>
      )}
    </div>
  );
}
