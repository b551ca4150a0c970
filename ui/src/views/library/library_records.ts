// The records the Library shows: one page, or with a search or the starred filter every record
// read and filtered here; loaded again on every change of the view or of the recent history, a
// search after a moment's wait that a newer change cancels.
import { useEffect, useRef, useState } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { useCommand, type Call } from '../../kit/hooks';
import { filterRecords, type LibraryFilter } from './library_search';

export const PAGE_STEP = 50;
export const EVERYTHING = 1_000_000;
const SEARCH_WAIT_MS = 200;

async function loadView(call: Call, filter: LibraryFilter, pageSize: number): Promise<TranscriptionRecord[]> {
  if (filter.search.trim() === '' && !filter.starredOnly) return call('get_transcription_history', { limit: pageSize });
  const all = await call('get_transcription_history', { limit: EVERYTHING });
  return filterRecords(all, filter).slice(0, pageSize);
}

export function useLibraryRecords(filter: LibraryFilter, pageSize: number, recent: unknown) {
  const [rows, setRows] = useState<TranscriptionRecord[]>([]);
  const [anyRecords, setAnyRecords] = useState(true);
  // What to load, once it has stood still for the wait.
  const [asked, setAsked] = useState({ filter, pageSize, recent });
  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    const timer = setTimeout(() => setAsked({ filter, pageSize, recent }), filter.search.trim() === '' ? 0 : SEARCH_WAIT_MS);
    return () => clearTimeout(timer);
  }, [filter, pageSize, recent]);
  const loaded = useCommand(async (call) => ({ asked, records: await loadView(call, asked.filter, asked.pageSize) }), [asked]);

  useEffect(() => {
    if (!loaded.data) return;
    const { asked: answered, records } = loaded.data;
    setRows(records);
    if (records.length > 0) setAnyRecords(true);
    else if (!answered.filter.starredOnly && answered.filter.search.trim() === '') setAnyRecords(false);
  }, [loaded.data]);

  return { rows, setRows, anyRecords, loading: loaded.loading, error: loaded.error };
}
