// The records the Library shows, asked of the core a page at a time, newest first: the first page
// at once (a search after a moment's wait that a newer change cancels), each further page from
// where the last one ended. Only the pages in and near view hold their rows (record_pages.ts).
// A search's first page comes within about a second: while the library's indexes are still being
// prepared, as the matches found by then, shown while the whole page is asked for and replaces them.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { useAction, type Call } from '../../kit/hooks';
import type { LibraryFilter } from './library_search';
import { PAGE_STEP, RecordPages, type PageEnd } from './record_pages';

export { PAGE_STEP };
const SEARCH_WAIT_MS = 200;
// How long a search's first page may walk the newest rows before it answers with the matches found
// so far, while an index the search needs is still being prepared.
const FIRST_PAGE_WITHIN_MS = 900;
// Pages held beyond those in view, on either side.
const NEAR_PAGES = 1;

// One page of the view: the search command for a search, the history for the rest.
export function loadPage(
  call: Call,
  filter: LibraryFilter,
  limit: number,
  before?: PageEnd,
): Promise<TranscriptionRecord[]> {
  const search = filter.search.trim();
  const paging = { starred: filter.starredOnly, ...(before ? { before } : {}) };
  if (search !== '')
    return call('search_library_page', { query: search, limit, ...paging }).then((page) => page.records);
  return call('get_transcription_history', { limit, ...paging });
}

export function useLibraryRecords(filter: LibraryFilter, recent: unknown) {
  // The pages change in place; each change counts a version, which renders the view again.
  const pages = useRef(new RecordPages());
  const [version, changed] = useReducer((count: number) => count + 1, 0);
  const [anyRecords, setAnyRecords] = useState(true);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  // The first page shown is a search's matches so far; the whole page is on its way.
  const [searching, setSearching] = useState(false);
  // Every view takes a number; an answer for an older one is dropped.
  const generation = useRef(0);
  const filterRef = useRef(filter);
  filterRef.current = filter;
  // The pages last in view, read again after the records changed elsewhere.
  const inView = useRef<[number, number]>([0, 0]);
  const reading = useRef(new Set<number>());

  const { run: readPage } = useAction(
    async (call, mine: number, view: LibraryFilter, index: number | null) => {
      const book = pages.current;
      const appending = index === null;
      try {
        // A search's first page, as far as the core found it within its deadline.
        const found =
          appending && book.pageCount === 0 && view.search.trim() !== ''
            ? await call('search_library_page', {
                query: view.search.trim(),
                limit: PAGE_STEP,
                starred: view.starredOnly,
                within_ms: FIRST_PAGE_WITHIN_MS,
              })
            : null;
        if (mine !== generation.current) return;
        if (found && !found.complete) {
          setError(null);
          book.append(found.records);
          book.more = false;
          setSearching(true);
          setLoading(false);
          changed(undefined);
          const whole = await loadPage(call, view, PAGE_STEP);
          if (mine !== generation.current) return;
          // The rows shown are the first of the whole page: it takes their place.
          const complete = new RecordPages();
          complete.append(whole);
          pages.current = complete;
          changed(undefined);
          if (whole.length > 0) setAnyRecords(true);
          return;
        }
        // A page read again asks for more than a page, in case rows were added to it meanwhile.
        const rows =
          found?.records ??
          (await loadPage(call, view, appending ? PAGE_STEP : 2 * PAGE_STEP, book.before(index ?? book.pageCount)));
        if (mine !== generation.current) return;
        setError(null);
        if (appending) {
          book.append(rows);
        } else {
          book.refill(index, rows);
          // The list may have scrolled away from the page meanwhile.
          book.keepOnly(...inView.current);
        }
        changed(undefined);
        if (rows.length > 0) setAnyRecords(true);
        else if (book.count === 0 && !view.starredOnly && view.search.trim() === '') setAnyRecords(false);
      } finally {
        if (!appending) reading.current.delete(index);
        if (appending && mine === generation.current) {
          setLoading(false);
          setSearching(false);
        }
      }
    },
    { onError: setError },
  );

  const readMissing = useCallback(
    (first: number, last: number) => {
      for (const index of pages.current.missing(first, last)) {
        if (reading.current.has(index)) continue;
        reading.current.add(index);
        void readPage(generation.current, filterRef.current, index);
      }
    },
    [readPage],
  );

  // A new view starts over; the same view after a change of the recent history (a new or deleted
  // dictation) reads the pages in view again and the others when they come back into view.
  const viewKey = `${filter.starredOnly}\u0000${filter.search.trim()}`;
  const lastView = useRef<string | null>(null);
  useEffect(() => {
    const sameView = lastView.current === viewKey && pages.current.pageCount > 0;
    lastView.current = viewKey;
    const mine = ++generation.current;
    reading.current.clear();
    setSearching(false);
    if (sameView) {
      pages.current.forget();
      changed(undefined);
      readMissing(0, 0);
      readMissing(...inView.current);
      return;
    }
    pages.current = new RecordPages();
    inView.current = [0, 0];
    changed(undefined);
    const wait = filterRef.current.search.trim() === '' ? 0 : SEARCH_WAIT_MS;
    setLoading(true);
    const timer = setTimeout(() => void readPage(mine, filterRef.current, null), wait);
    return () => clearTimeout(timer);
  }, [viewKey, recent, readPage, readMissing]);

  // The rows first to last are in view: their pages and those near them are read, the others let go.
  const show = useCallback(
    (first: number, last: number) => {
      const book = pages.current;
      if (book.count === 0) return;
      const from = Math.max(0, book.pageOf(first) - NEAR_PAGES);
      const to = book.pageOf(Math.min(last, book.count - 1)) + NEAR_PAGES;
      if (from === inView.current[0] && to === inView.current[1]) return;
      inView.current = [from, to];
      book.keepOnly(from, to);
      readMissing(from, to);
    },
    [readMissing],
  );

  // The next page, after the last row read; nothing while one is read or when there is no more.
  const more = useCallback(() => {
    const book = pages.current;
    if (!book.more || loading || book.count === 0) return;
    setLoading(true);
    void readPage(generation.current, filterRef.current, null);
  }, [loading, readPage]);

  const replace = useCallback((record: TranscriptionRecord) => {
    pages.current.replace(record);
    changed(undefined);
  }, []);
  const remove = useCallback((record: TranscriptionRecord) => {
    pages.current.remove(record);
    changed(undefined);
  }, []);

  const book = pages.current;
  // The book changes in place; its version marks new rows.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const shown = useMemo(() => ({ count: book.count, row: (index: number) => book.row(index) }), [book, version]);
  return {
    ...shown,
    more: book.more,
    version,
    replace,
    remove,
    show,
    anyRecords,
    loading,
    searching,
    error,
    loadMore: more,
  };
}
