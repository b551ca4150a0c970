// Quick Recall: pick one of the ten newest transcriptions with the keyboard or the mouse and the
// core pastes it into the application that was in front.
import { Search } from 'lucide-preact';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { AppBadge, ErrorText, KeyCaps } from '../../kit/components';
import { useAction, useCommand, useEvent } from '../../kit/hooks';
import { clampIndex, filterItems, previewText, recallTime, wordsText } from './recall_list';
import './recall.css';

export interface RecallProps {
  // Re-reads the persisted settings (the theme may have changed in the main window).
  refreshSettings(): Promise<void>;
}

const HISTORY_LIMIT = 10;
// The list before the first answer, one array so that the filtered list is not worked out again.
const NO_RECORDS: TranscriptionRecord[] = [];
export const LOAD_FAILED = 'Your dictations could not be loaded. Close Quick Recall and open it again.';

export function Recall({ refreshSettings }: RecallProps) {
  const [activeIndex, setActiveIndex] = useState(0);
  const [filter, setFilter] = useState('');
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);
  const lastPointer = useRef<{ x: number; y: number } | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);

  // The newest ten, again each time the palette is shown; the list stays while they load. The
  // library is asked to be open first, as at every page's start. Only the answer to the newest
  // request counts: an earlier one answering late neither ends the loading nor empties the list.
  const history = useCommand(async (call) => {
    try {
      await call('ensure_backend_ready');
      return await call('get_transcription_history', { limit: HISTORY_LIMIT });
    } catch (failure) {
      console.error('Failed to load history:', failure);
      throw failure;
    }
  });
  const items = history.data ?? NO_RECORDS;
  const filtered = useMemo(() => filterItems(items, filter), [items, filter]);
  const active = clampIndex(activeIndex, filtered.length);

  const focusFilter = (delay: number) => setTimeout(() => input.current?.focus(), delay);
  const { run: hide } = useAction((call) => call('plugin:window|hide'), {
    onError: (text) => console.error('Failed to hide window:', text),
  });
  const hideWindow = useCallback(() => void hide(), [hide]);
  const dragging = useAction((call) => call('plugin:window|start_dragging'), { onError: () => {} });
  const startDragging = (event: MouseEvent) => {
    if (event.button === 0) void dragging.run();
  };

  const { run: pasteToApp } = useAction(
    async (call, text: string) => {
      await call('paste_text_to_app', { text });
      busy.current = false;
      hideWindow();
    },
    {
      onError: (text) => {
        console.error('Failed to paste:', text);
        setError(text);
        busy.current = false;
      },
    },
  );
  const paste = useCallback(
    async (text: string) => {
      if (busy.current) return;
      busy.current = true;
      setError(null);
      await pasteToApp(text);
    },
    [pasteToApp],
  );

  useEffect(() => {
    const focus = focusFilter(100);
    return () => clearTimeout(focus);
  }, []);
  useEvent('recall-shown', () => {
    setFilter('');
    setActiveIndex(0);
    setError(null);
    refreshSettings().catch((failure: unknown) => console.error('Failed to refresh settings:', failure));
    void history.reload();
    focusFilter(50);
  });

  // One handler sees every key first; the filter field never acts on Enter. It reads the list as
  // rendered last, so keys pressed in quick succession all count.
  const shown = useRef({ filtered, active });
  shown.current = { filtered, active };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.isComposing || event.metaKey || event.ctrlKey || event.altKey) return;
      const { filtered: rows, active: current } = shown.current;
      switch (event.key) {
        case 'ArrowDown':
        case 'ArrowUp': {
          event.preventDefault();
          if (rows.length === 0) break;
          const step = event.key === 'ArrowDown' ? 1 : -1;
          const next = clampIndex(current + step, rows.length);
          shown.current = { filtered: rows, active: next };
          setActiveIndex(next);
          break;
        }
        case 'Enter':
          event.preventDefault();
          if (!event.repeat && rows.length > 0) void paste(rows[current].text);
          break;
        case 'Escape':
          event.preventDefault();
          hideWindow();
          break;
        default:
          break;
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [paste, hideWindow]);

  useLayoutEffect(() => {
    const row = list.current?.querySelector<HTMLElement>(`[data-index="${active}"]`);
    row?.scrollIntoView?.({ block: 'nearest' });
  }, [active, filtered]);

  const onPointer = (index: number, event: MouseEvent) => {
    const position = { x: event.screenX, y: event.screenY };
    const last = lastPointer.current;
    lastPointer.current = position;
    if (last && last.x === position.x && last.y === position.y) return;
    setActiveIndex(index);
  };

  let body;
  if (items.length === 0 && history.loading) {
    body = <p class="recall-empty">Loading...</p>;
  } else if (items.length === 0 && history.error !== null) {
    body = <p class="recall-empty">{LOAD_FAILED}</p>;
  } else if (filtered.length === 0) {
    body = <p class="recall-empty">{filter.trim() !== '' ? 'No matching transcriptions' : 'No transcriptions yet'}</p>;
  } else {
    body = (
      <ul class="recall-list" ref={list} role="listbox" aria-label="Recent dictations">
        {filtered.map((item, index) => {
          const app = item.target_app?.trim() ?? '';
          return (
            <li
              key={item.id}
              data-index={index}
              role="option"
              aria-selected={index === active}
              class={`recall-row${index === active ? ' selected' : ''}`}
              onClick={() => void paste(item.text)}
              onMouseMove={(event) => onPointer(index, event)}
            >
              <div class="recall-texts">
                <span class="recall-preview">{previewText(item.text)}</span>
                <span class="recall-meta">
                  {recallTime(item.created_at)} · {wordsText(item.text)}
                </span>
              </div>
              {app !== '' && (
                <span class="recall-app">
                  <AppBadge name={app} size={14} />
                  <span class="recall-app-name">{app}</span>
                </span>
              )}
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <div class="recall-panel">
      <header class="recall-header" onMouseDown={startDragging}>
        <span class="recall-dot" />
        <strong>Quick Recall</strong>
        <span class="recall-close-hint">
          <KeyCaps keys={['esc']} /> to close
        </span>
      </header>
      <label class="search-field recall-filter">
        <Search size={14} aria-hidden="true" />
        <input
          ref={input}
          type="text"
          value={filter}
          placeholder="Filter transcriptions..."
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellcheck={false}
          {...{ writingsuggestions: 'false' }}
          onInput={(event) => {
            setFilter((event.target as HTMLInputElement).value);
            setActiveIndex(0);
          }}
        />
      </label>
      <ErrorText error={error} class="recall-error" />
      {body}
      <footer class="recall-footer">
        <KeyCaps keys={['↑', '↓']} /> navigate <KeyCaps keys={['↩']} /> paste
      </footer>
    </div>
  );
}
