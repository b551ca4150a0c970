// The Export menu: the records the view shows (all or starred, with the search) into a file of the
// chosen format where the user saves it. The core reads and writes them a piece at a time, so a
// library of any size exports; the header shows how far it got, with Cancel, and what it came to
// is told under the header (the Library's note) until the user moves on.
import { Download } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import type { Events } from '../../kit/commands';
import { askSavePath } from '../../kit/files';
import { counted, grouped } from '../../kit/format';
import { useAction, useEvent } from '../../kit/hooks';
import { localDatePattern } from '../../kit/local_dates';
import type { NoteKind } from '../../kit/note';
import { EXPORT_FORMATS, defaultExportName, withExtension, type ExportFormat } from './exporters';
import type { LibraryFilter } from './library_search';

// The Downloads folder and the file name joined the way the folder is written.
function fileName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

function progressText(progress: Events['export-progress']): string {
  const done = grouped(progress.done);
  return progress.total === null ? `Exporting ${done}...` : `Exporting ${done} of ${grouped(progress.total)}...`;
}

export function ExportMenu({
  filter,
  empty,
  say,
}: {
  filter: LibraryFilter;
  empty: boolean;
  say(text: string, kind: NoteKind, at: string): void;
}) {
  const [open, setOpen] = useState(false);
  const [progress, setProgress] = useState<Events['export-progress'] | null>(null);
  const menu = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  // The menu closes on Escape (before the window's own Escape) and on a click outside it.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    };
    const onPointer = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onPointer);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('mousedown', onPointer);
    };
  }, [open]);

  const exporting = useAction(
    async (call, format: ExportFormat) => {
      if (empty) {
        say('Nothing to export in this view', 'failed', 'export');
        return;
      }
      const now = new Date();
      const option = EXPORT_FORMATS.find((item) => item.format === format)!;
      const chosen = await askSavePath(
        'Export Library (save in Downloads, Desktop or Documents)',
        defaultExportName(format, now),
        {
          name: option.filterName,
          extensions: [format],
        },
      );
      if (chosen === null) return;
      const path = withExtension(chosen, format);
      focusAfterProgress.current = true;
      setProgress({ done: 0, total: null });
      try {
        const outcome = await call('export_library', {
          path,
          format,
          search: filter.search.trim(),
          starred: filter.starredOnly,
          dates: localDatePattern(),
          exportedAt: now.toLocaleString(),
        });
        if (outcome.cancelled) say('Export cancelled. Nothing was saved.', 'done', 'export');
        else say(`Exported ${counted(outcome.written, 'dictation')} to ${fileName(path)}`, 'done', 'export');
      } finally {
        setProgress(null);
      }
    },
    { onError: (text) => say(text.trim() === '' ? 'Export failed. Please try again.' : text, 'failed', 'export') },
  );
  // The progress stands in the Export button's place for a while; the focus goes back to it after.
  const focusAfterProgress = useRef(false);
  useEffect(() => {
    if (progress || exporting.busy || !focusAfterProgress.current) return;
    focusAfterProgress.current = false;
    if (!document.activeElement || document.activeElement === document.body) button.current?.focus();
  }, [progress, exporting.busy]);
  // Only while this page's export shows its progress.
  useEvent('export-progress', (payload) => setProgress((now) => (now ? payload : now)));
  const cancel = useAction((call) => call('cancel_export'));

  const heading = `Export ${filter.starredOnly ? 'starred' : 'all'}${filter.search.trim() !== '' ? ' matching' : ''} dictations as`;
  if (progress) {
    return (
      <div class="library-export-menu library-exporting" role="status">
        <span>{progressText(progress)}</span>
        <button class="button" disabled={cancel.busy} onClick={() => void cancel.run()}>
          Cancel
        </button>
      </div>
    );
  }
  return (
    <div class="library-export-menu" ref={menu} onMouseLeave={() => setOpen(false)}>
      <button
        ref={button}
        class="button"
        aria-expanded={open}
        disabled={exporting.busy}
        onClick={() => setOpen((now) => !now)}
      >
        <Download size={14} /> Export
      </button>
      {open && (
        <div class="library-export-list" role="menu">
          <p class="library-export-heading">{heading}</p>
          {EXPORT_FORMATS.map((option) => (
            <button
              key={option.format}
              role="menuitem"
              data-format={option.format}
              onClick={() => {
                // As a menu does, it hands the focus back to its button as it closes.
                button.current?.focus();
                setOpen(false);
                void exporting.run(option.format);
              }}
            >
              {option.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
