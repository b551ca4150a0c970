// What lies over the routed view: Settings or Help, the packs and documents sheet, the word-list
// review, the release notes and the tour. Other parts of the page ask for them with DOM events.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { useEvent } from '../../kit/hooks';
import type { SettingsTab } from '../../kit/shell_context';
import type { AppStore } from '../../kit/store';
import { updateState } from '../../kit/update_state';
import type { ImportsTabKey } from '../imports/ImportsSheet';
import type { WordListPreview } from '../imports/types';

export type Sheet =
  { kind: 'settings'; tab: SettingsTab } | { kind: 'help'; topic?: string; guide?: string; counter: number } | null;
export type WordList = { preview: WordListPreview; categories: { value: string; label: string }[] };
export type Notes = { version: string; fallback?: string[] };

// The tour starts this long after the engine is first ready.
const TOUR_START_MS = 600;
// Every request for Help counts, so that asking again for the same topic reopens it.
let helpRequests = 0;

// Listens to a DOM event of the window while mounted.
function useWindowEvent(name: string, handler: (event: Event) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    const listener = (event: Event) => latest.current(event);
    window.addEventListener(name, listener);
    return () => window.removeEventListener(name, listener);
  }, [name]);
}

export function useOverlays(store: AppStore, engineReady: boolean) {
  const [sheet, setSheet] = useState<Sheet>(null);
  // The packs and documents sheet sits above the dictionary sheet that opens it.
  const [imports, setImports] = useState<ImportsTabKey | null>(null);
  const [wordList, setWordList] = useState<WordList | null>(null);
  const [notes, setNotes] = useState<Notes | null>(null);
  const [touring, setTouring] = useState(false);

  const openHelp = useCallback(
    (detail: { topic?: string; guide?: string } = {}) => setSheet({ kind: 'help', ...detail, counter: ++helpRequests }),
    [],
  );
  const openSettings = useCallback((tab: SettingsTab = 'general') => setSheet({ kind: 'settings', tab }), []);
  useWindowEvent('fw-open-help', (event) =>
    openHelp((event as CustomEvent<{ topic?: string; guide?: string }>).detail ?? {}),
  );
  useWindowEvent('fw-open-imports', (event) => {
    const tab = (event as CustomEvent<{ tab?: string }>).detail?.tab;
    setImports(tab === 'documents' ? 'documents' : 'packs');
  });
  useWindowEvent('fw-open-word-list', (event) => setWordList((event as CustomEvent<WordList>).detail));
  useEvent('tray-open-update', () => {
    if (updateState.getState().update) updateState.setState({ promptOpen: true });
  });

  // The tour: from Help, and once after the engine is first ready until it was taken or skipped.
  useWindowEvent('fw-start-tour', () => setTouring(true));
  const tourOffered = useRef(false);
  useEffect(() => {
    if (!engineReady || tourOffered.current || store.getState().hasCompletedTour) return;
    tourOffered.current = true;
    const timer = window.setTimeout(() => setTouring(true), TOUR_START_MS);
    return () => window.clearTimeout(timer);
  }, [store, engineReady]);

  return {
    sheet,
    imports,
    wordList,
    notes,
    touring,
    openSettings,
    openHelp,
    closeSheet: () => setSheet(null),
    closeImports: () => setImports(null),
    closeWordList: () => setWordList(null),
    showNotes: (next: Notes) => setNotes(next),
    closeNotes: () => setNotes(null),
    endTour: () => {
      setTouring(false);
      store.getState().completeTour();
    },
  };
}

export type OverlayState = ReturnType<typeof useOverlays>;
