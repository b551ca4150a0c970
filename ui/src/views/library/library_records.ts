// The records the Library shows, asked of the core a page at a time, newest first: the first page
// at once (a search after a moment's wait that a newer change cancels), each further page from
// where the last one ended. The page never holds more than what was scrolled through.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { useAction, type Call } from '../../kit/hooks';
import type { LibraryFilter } from './library_search';

export const PAGE_STEP = 50;
const SEARCH_WAIT_MS = 200;

type PageEnd = { created_at: string; id: string };

// One page of the view: the search command for a search, the history for the rest.
export function loadPage(call: Call, filter: LibraryFilter, limit: number, before?: PageEnd): Promise<TranscriptionRecord[]> {
  const search = filter.search.trim();
  const paging = { starred: filter.starredOnly, ...(before ? { before } : {}) };
  if (search !== '') return call('search_transcriptions', { query: search, limit, order: 'newest', ...paging });
  return call('get_transcription_history', { limit, ...paging });
}

interface Loaded {
  rows: TranscriptionRecord[];
  // The last page came back full: there may be more after it.
  more: boolean;
}

export function useLibraryRecords(filter: LibraryFilter, recent: unknown) {
  const [loaded, setLoaded] = useState<Loaded>({ rows: [], more: false });
  const [anyRecords, setAnyRecords] = useState(true);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // Every load takes a number; an answer to an older one is dropped.
  const generation = useRef(0);
  const shown = useRef(loaded);
  shown.current = loaded;
  const filterRef = useRef(filter);
  filterRef.current = filter;

  const page = useAction(
    async (call, mine: number, view: LibraryFilter, limit: number, before?: PageEnd) => {
      try {
        const rows = await loadPage(call, view, limit, before);
        if (mine !== generation.current) return;
        setError(null);
        setLoaded((now) => ({ rows: before ? [...now.rows, ...rows] : rows, more: rows.length >= limit }));
        if (rows.length > 0) setAnyRecords(true);
        else if (!before && !view.starredOnly && view.search.trim() === '') setAnyRecords(false);
      } finally {
        if (mine === generation.current) setLoading(false);
      }
    },
    { onError: setError },
  );
  const load = useCallback((mine: number, view: LibraryFilter, limit: number, before?: PageEnd) => {
    setLoading(true);
    return page.run(mine, view, limit, before);
  }, []);

  // A new view starts over; the same view after a change of the recent history (a new or deleted
  // dictation) is read again as far as it was scrolled.
  const viewKey = `${filter.starredOnly}\u0000${filter.search.trim()}`;
  const lastView = useRef<string | null>(null);
  useEffect(() => {
    const sameView = lastView.current === viewKey;
    lastView.current = viewKey;
    const mine = ++generation.current;
    const limit = sameView ? Math.max(PAGE_STEP, shown.current.rows.length) : PAGE_STEP;
    if (!sameView) setLoaded({ rows: [], more: false });
    const wait = filter.search.trim() === '' || sameView ? 0 : SEARCH_WAIT_MS;
    setLoading(true);
    const timer = setTimeout(() => void load(mine, filterRef.current, limit), wait);
    return () => clearTimeout(timer);
  }, [viewKey, recent]);

  // The next page, after the last row shown; nothing while a load runs or when there is no more.
  const more = useCallback(() => {
    const { rows, more: hasMore } = shown.current;
    if (!hasMore || loading || rows.length === 0) return;
    const last = rows[rows.length - 1];
    void load(++generation.current, filterRef.current, PAGE_STEP, { created_at: last.created_at, id: last.id });
  }, [loading]);

  const setRows = useCallback((update: (rows: TranscriptionRecord[]) => TranscriptionRecord[]) => {
    setLoaded((now) => ({ ...now, rows: update(now.rows) }));
  }, []);

  return { rows: loaded.rows, more: loaded.more, setRows, anyRecords, loading, error, loadMore: more };
}
