// The Library: the saved dictations and file transcripts with search, the starred filter, paging,
// a detail pane, and the export of what the view shows.
import { CircleHelp, Clipboard, Download, FileAudio, Mic, Search, Star, Trash2, X } from 'lucide-preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { TranscriptionRecord } from '../../kit/commands';
import { AppBadge, ErrorText, KeyCaps } from '../../kit/components';
import { counted, formatClock, relativeTime, shortcutKeys, sourceLabel, wordCount } from '../../kit/format';
import { inFolder } from '../../kit/files';
import { usePlatform, useStoreValue } from '../../kit/hooks';
import { errorText, invoke } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import { EXPORT_FORMATS, defaultExportName, exportContent, withExtension, type ExportFormat } from './exporters';
import { filterRecords, highlightPieces, rowExcerpt, searchWords, type LibraryFilter } from './library_search';
import './library.css';

export const PAGE_STEP = 50;
const EVERYTHING = 1_000_000;
const SEARCH_WAIT_MS = 200;

// The records of the view: with a search or the starred filter every record is read and filtered
// here, else only one page is asked for.
async function loadView(filter: LibraryFilter, pageSize: number): Promise<TranscriptionRecord[]> {
  if (filter.search.trim() === '' && !filter.starredOnly) {
    return invoke('get_transcription_history', { limit: pageSize });
  }
  const all = await invoke('get_transcription_history', { limit: EVERYTHING });
  return filterRecords(all, filter).slice(0, pageSize);
}

export function countText(count: number, full: boolean, filter: LibraryFilter): string {
  const n = `${count}${full ? '+' : ''}`;
  if (filter.search.trim() !== '') return `${n} ${count === 1 ? 'match' : 'matches'}`;
  if (filter.starredOnly) return `${n} starred`;
  return `${n} ${count === 1 ? 'dictation' : 'dictations'}, text only`;
}

function Highlighted({ text, words }: { text: string; words: string[] }) {
  return (
    <>
      {highlightPieces(text, words).map((piece, index) =>
        piece.hit ? <mark key={index}>{piece.text}</mark> : <span key={index}>{piece.text}</span>,
      )}
    </>
  );
}

function detailDate(created: string): string {
  const date = new Date(created);
  if (Number.isNaN(date.getTime())) return created;
  const day = date.toLocaleDateString(undefined, { weekday: 'long', month: 'long', day: 'numeric' });
  return `${day} at ${date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}`;
}

// The Downloads folder and the file name joined the way the folder is written.
function fileName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

export function Library() {
  const shell = useShell();
  const platform = usePlatform();
  const hotkey = useStoreValue(appStore, (state) => state.settings.hotkey);
  const [search, setSearch] = useState('');
  const [starredOnly, setStarredOnly] = useState(false);
  const [pageSize, setPageSize] = useState(PAGE_STEP);
  const [rows, setRows] = useState<TranscriptionRecord[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [confirmDeleteId, setConfirmDeleteId] = useState<string | null>(null);
  const [exportOpen, setExportOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [anyRecords, setAnyRecords] = useState(true);
  const menu = useRef<HTMLDivElement>(null);
  const filter = useMemo(() => ({ search, starredOnly }), [search, starredOnly]);
  const words = useMemo(() => searchWords(search), [search]);

  // Loading: again on every change of the view or of the recent history; a search waits a moment
  // and a newer change cancels the wait.
  useEffect(() => {
    let live = true;
    const timer = setTimeout(
      () => {
        setLoading(true);
        loadView(filter, pageSize).then(
          (records) => {
            if (!live) return;
            setRows(records);
            setLoadError(null);
            setLoading(false);
            if (records.length > 0) setAnyRecords(true);
            else if (!filter.starredOnly && filter.search.trim() === '') setAnyRecords(false);
          },
          (error: unknown) => {
            if (!live) return;
            setLoadError(errorText(error));
            setLoading(false);
          },
        );
      },
      search.trim() === '' ? 0 : SEARCH_WAIT_MS,
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [filter, pageSize, shell.recentHistory]);

  // A hidden window forgets the search and the filter, as leaving the view does.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState !== 'hidden') return;
      setSearch('');
      setStarredOnly(false);
      setPageSize(PAGE_STEP);
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, []);

  // The export menu closes on Escape (before the window's own Escape) and on a click outside it.
  useEffect(() => {
    if (!exportOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      setExportOpen(false);
    };
    const onPointer = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) setExportOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onPointer);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('mousedown', onPointer);
    };
  }, [exportOpen]);

  const changeSearch = (text: string) => {
    setSearch(text);
    setPageSize(PAGE_STEP);
  };
  const changeStarred = (on: boolean) => {
    setStarredOnly(on);
    setPageSize(PAGE_STEP);
  };

  const full = rows.length >= pageSize;
  const selected = rows.find((row) => row.id === selectedId) ?? rows[0] ?? null;

  useEffect(() => {
    setCopied(false);
    setActionError(null);
  }, [selected?.id]);

  const replaceRow = useCallback(
    (record: TranscriptionRecord) => {
      setRows((list) => list.map((row) => (row.id === record.id ? record : row)));
      if (shell.recentHistory.some((item) => item.id === record.id)) shell.updateRecent(record);
    },
    [shell],
  );

  const copy = async (record: TranscriptionRecord) => {
    setActionError(null);
    try {
      await invoke('copy_text_private', { text: record.text });
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch (error) {
      setActionError(errorText(error));
    }
  };

  const paste = async (record: TranscriptionRecord) => {
    setActionError(null);
    try {
      await invoke('paste_to_previous_app', { text: record.text });
    } catch (error) {
      setActionError(errorText(error));
    }
  };

  const star = async (record: TranscriptionRecord) => {
    setActionError(null);
    try {
      const starred = await invoke('toggle_favorite', { id: record.id });
      replaceRow({ ...record, is_favorite: starred === true });
    } catch (error) {
      setActionError(errorText(error));
    }
  };

  const remove = async (record: TranscriptionRecord) => {
    setActionError(null);
    try {
      await invoke('delete_transcription', { id: record.id });
      setConfirmDeleteId(null);
      setRows((list) => list.filter((row) => row.id !== record.id));
      if (selectedId === record.id) setSelectedId(null);
      shell.reloadRecent();
      shell.reloadToday();
    } catch (error) {
      setActionError(errorText(error));
    }
  };

  const runExport = async (format: ExportFormat) => {
    setExportOpen(false);
    try {
      const all = await invoke('get_transcription_history', { limit: EVERYTHING });
      const records = filterRecords(all, filter);
      if (records.length === 0) {
        shell.toast('Nothing to export in this view', 3000);
        return;
      }
      const now = new Date();
      const name = defaultExportName(format, now);
      const folder = await invoke('plugin:path|download_dir').catch(() => null);
      const option = EXPORT_FORMATS.find((item) => item.format === format)!;
      const chosen = await invoke('plugin:dialog|save', {
        title: 'Export Library (save in Downloads, Desktop or Documents)',
        defaultPath: folder ? inFolder(folder, name) : name,
        filters: [{ name: option.filterName, extensions: [format] }],
      });
      if (typeof chosen !== 'string' || chosen === '') return;
      const path = withExtension(chosen, format);
      await invoke('write_export_file', { path, content: exportContent(format, records, now) });
      shell.toast(`Exported ${counted(records.length, 'dictation')} to ${fileName(path)}`, 3500);
    } catch (error) {
      const text = errorText(error);
      shell.toast(text.trim() === '' ? 'Export failed. Please try again.' : text, 3500);
    }
  };

  const exportHeader = `Export ${starredOnly ? 'starred' : 'all'}${search.trim() !== '' ? ' matching' : ''} dictations as`;

  const empty = () => {
    if (!anyRecords && search.trim() === '' && !starredOnly) {
      return (
        <div class="library-empty">
          <p class="library-empty-title">No transcriptions yet</p>
          <p>
            Press <KeyCaps keys={shortcutKeys(hotkey, platform)} /> from any app, or tap the orb.
          </p>
        </div>
      );
    }
    if (starredOnly && search.trim() === '') {
      return (
        <div class="library-empty">
          <p>No starred dictations yet. Open one and press Star to keep it here.</p>
        </div>
      );
    }
    return (
      <div class="library-empty">
        <p class="library-empty-title">No matching transcriptions</p>
      </div>
    );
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
          <span class="library-count">{countText(rows.length, full, filter)}</span>
        </div>
        <div class="library-controls">
          <div class="segmented" role="group" aria-label="Show">
            <button class={!starredOnly ? 'on' : ''} aria-pressed={!starredOnly} onClick={() => changeStarred(false)}>
              All
            </button>
            <button class={starredOnly ? 'on' : ''} aria-pressed={starredOnly} onClick={() => changeStarred(true)}>
              Starred
            </button>
          </div>
          <div class="export-menu" ref={menu} onMouseLeave={() => setExportOpen(false)}>
            <button class="button" aria-expanded={exportOpen} onClick={() => setExportOpen((open) => !open)}>
              <Download size={14} /> Export
            </button>
            {exportOpen && (
              <div class="export-list" role="menu">
                <p class="export-heading">{exportHeader}</p>
                {EXPORT_FORMATS.map((option) => (
                  <button
                    key={option.format}
                    role="menuitem"
                    data-format={option.format}
                    onClick={() => void runExport(option.format)}
                  >
                    {option.label}
                  </button>
                ))}
              </div>
            )}
          </div>
          <label class="library-search">
            <Search size={14} />
            <input
              type="text"
              value={search}
              placeholder="Search transcriptions..."
              aria-label="Search transcriptions"
              onInput={(event) => changeSearch((event.target as HTMLInputElement).value)}
              onKeyDown={(event) => {
                if (event.key === 'Escape' && search !== '') {
                  event.preventDefault();
                  event.stopPropagation();
                  changeSearch('');
                }
              }}
            />
            {search !== '' && (
              <button class="clear-search" aria-label="Clear search" onClick={() => changeSearch('')}>
                <X size={12} />
              </button>
            )}
          </label>
        </div>
      </header>
      <ErrorText error={loadError} />
      <div class="library-body">
        <div class="library-list" aria-busy={loading}>
          {rows.length === 0 && !loading ? (
            empty()
          ) : (
            <ul>
              {rows.map((row) => (
                <li key={row.id}>
                  <button
                    class={`library-row${selected?.id === row.id ? ' selected' : ''}`}
                    data-id={row.id}
                    onClick={() => {
                      setSelectedId(row.id);
                      setConfirmDeleteId(null);
                    }}
                  >
                    <span class="row-meta">
                      {row.target_app ? <AppBadge name={row.target_app} size={14} /> : null}
                      <span class="row-source">{row.target_app || sourceLabel(row.source)}</span>
                      {row.is_favorite && <Star class="row-star" size={12} aria-label="Starred" />}
                      <span class="row-time">{relativeTime(row.created_at)}</span>
                    </span>
                    <span class="row-text">
                      <Highlighted text={rowExcerpt(row.text, words)} words={words} />
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          {full && (
            <button class="button load-more" disabled={loading} onClick={() => setPageSize((size) => size + PAGE_STEP)}>
              {loading ? 'Loading...' : 'Load more'}
            </button>
          )}
        </div>
        <div class="library-detail">
          {selected ? (
            <article class="detail" data-id={selected.id}>
              <p class="detail-source">
                {selected.is_favorite ? 'Starred · ' : ''}
                {sourceLabel(selected.source)}
              </p>
              <h3 class="detail-date">{detailDate(selected.created_at)}</h3>
              <div class="chips">
                {selected.target_app && (
                  <span class="chip">
                    <AppBadge name={selected.target_app} size={12} /> Into {selected.target_app}
                  </span>
                )}
                <span class="chip">
                  {selected.source.startsWith('file:') ? <FileAudio size={12} /> : <Mic size={12} />}
                  {sourceLabel(selected.source)}
                </span>
                {selected.audio_length_secs > 0 && (
                  <span class="chip">{formatClock(selected.audio_length_secs)} spoken</span>
                )}
                <span class="chip">{counted(wordCount(selected.text), 'word')}</span>
                {selected.duration_ms > 0 && (
                  <span class="chip">Ready in {(selected.duration_ms / 1000).toFixed(1)}s</span>
                )}
              </div>
              <p class="detail-text">
                <Highlighted text={selected.text} words={words} />
              </p>
              <ErrorText error={actionError} />
              {confirmDeleteId === selected.id ? (
                <div class="detail-actions confirm">
                  <span>Delete permanently?</span>
                  <button class="button" onClick={() => setConfirmDeleteId(null)}>
                    Keep
                  </button>
                  <button class="button danger" onClick={() => void remove(selected)}>
                    Delete
                  </button>
                </div>
              ) : (
                <div class="detail-actions">
                  <button class="button" onClick={() => void copy(selected)}>
                    <Clipboard size={14} /> {copied ? 'Copied' : 'Copy'}
                  </button>
                  <button class="button primary" onClick={() => void paste(selected)}>
                    Paste to App
                  </button>
                  <button
                    class={`button${selected.is_favorite ? ' starred' : ''}`}
                    aria-pressed={selected.is_favorite}
                    onClick={() => void star(selected)}
                  >
                    <Star size={14} /> {selected.is_favorite ? 'Starred' : 'Star'}
                  </button>
                  <button class="button" onClick={() => setConfirmDeleteId(selected.id)}>
                    <Trash2 size={14} /> Delete
                  </button>
                </div>
              )}
            </article>
          ) : (
            <p class="library-empty">Select a dictation</p>
          )}
        </div>
      </div>
    </section>
  );
}
