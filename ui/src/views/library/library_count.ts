// How many records the Library's view holds, as the core counts them: exactly, or "more than" a
// number where counting would mean reading every text; until it comes in, the rows shown so far
// with a "+" while more may follow. Asked again when the view or the recent history changes; a
// search after the same wait as its first page.
import { useEffect, useRef, useState } from 'preact/hooks';

import { useAction } from '../../kit/hooks';
import type { LibraryFilter } from './library_search';

export interface ViewCount {
  count: number;
  exact: boolean;
}

const SEARCH_WAIT_MS = 200;
const number = new Intl.NumberFormat('en-US');

// The rows the list shows, and whether more may follow: while more may, the count line says so
// until the core's count comes in, which on a large library still being prepared takes a while.
// "searching": the rows are a search's matches so far and its whole first page is still to come.
export interface ShownRows {
  rows: number;
  more: boolean;
  searching?: boolean;
}

function viewText(n: string, one: boolean, filter: LibraryFilter): string {
  if (filter.search.trim() !== '') return `${n} ${one ? 'match' : 'matches'}`;
  if (filter.starredOnly) return `${n} starred`;
  return `${n} ${one ? 'dictation' : 'dictations'}, text only`;
}

export function countText(counted: ViewCount | null, filter: LibraryFilter, shown: ShownRows | null = null): string {
  if (!counted) {
    if (shown?.searching) {
      const found = shown.rows === 0 ? 'No' : number.format(shown.rows);
      return `${viewText(found, shown.rows === 1, filter)} so far, still searching...`;
    }
    if (!shown?.more) return '';
    return viewText(`${number.format(shown.rows)}+`, false, filter);
  }
  const { count, exact } = counted;
  return viewText(`${exact ? '' : 'more than '}${number.format(count)}`, exact && count === 1, filter);
}

export function useLibraryCount(filter: LibraryFilter, recent: unknown): ViewCount | null {
  // Each count keeps the view it was asked for: another view's count is not this one's, from the
  // first render of the new view on.
  const [counted, setCounted] = useState<{ view: string; count: ViewCount } | null>(null);
  // Every view takes a number; an answer for an older one is dropped.
  const generation = useRef(0);
  const query = filter.search.trim();
  const starred = filter.starredOnly;
  const view = `${starred}\u0000${query}`;
  const { run: count } = useAction(
    async (call, mine: number, asked: { view: string; query: string; starred: boolean }) => {
      const answer = await call('count_library', { query: asked.query, starred: asked.starred });
      if (mine === generation.current) setCounted({ view: asked.view, count: answer });
    },
    { onError: (text) => console.warn('Counting the library failed:', text) },
  );
  useEffect(() => {
    const mine = ++generation.current;
    const timer = setTimeout(() => void count(mine, { view, query, starred }), query === '' ? 0 : SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [view, recent, count, query, starred]);
  return counted?.view === view ? counted.count : null;
}
