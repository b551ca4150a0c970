// The Export menu: the records the view shows (all or starred, with the search) into a file of the
// chosen format where the user saves it.
import { Download } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import { counted } from '../../kit/format';
import { saveExport } from '../../kit/files';
import { useAction } from '../../kit/hooks';
import { useShell } from '../../kit/shell_context';
import { EXPORT_FORMATS, defaultExportName, exportContent, withExtension, type ExportFormat } from './exporters';
import { EVERYTHING } from './library_records';
import { filterRecords, type LibraryFilter } from './library_search';

// The Downloads folder and the file name joined the way the folder is written.
function fileName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

export function ExportMenu({ filter }: { filter: LibraryFilter }) {
  const shell = useShell();
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);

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
      const records = filterRecords(await call('get_transcription_history', { limit: EVERYTHING }), filter);
      if (records.length === 0) {
        shell.toast('Nothing to export in this view', 3000);
        return;
      }
      const now = new Date();
      const option = EXPORT_FORMATS.find((item) => item.format === format)!;
      const path = await saveExport({
        title: 'Export Library (save in Downloads, Desktop or Documents)',
        name: defaultExportName(format, now),
        filter: { name: option.filterName, extensions: [format] },
        content: exportContent(format, records, now),
        path: (chosen) => withExtension(chosen, format),
      });
      if (path === null) return;
      shell.toast(`Exported ${counted(records.length, 'dictation')} to ${fileName(path)}`, 3500);
    },
    { onError: (text) => shell.toast(text.trim() === '' ? 'Export failed. Please try again.' : text, 3500) },
  );

  const heading = `Export ${filter.starredOnly ? 'starred' : 'all'}${filter.search.trim() !== '' ? ' matching' : ''} dictations as`;
  return (
    <div class="library-export-menu" ref={menu} onMouseLeave={() => setOpen(false)}>
      <button class="button" aria-expanded={open} onClick={() => setOpen((now) => !now)}>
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
