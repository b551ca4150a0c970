// Audio files into Home: the Import button with its file dialog, and a drop anywhere on the window
// while files are dragged over it.
import { useEffect, useState } from 'preact/hooks';

import { useAction } from '../../kit/hooks';
import { droppedPaths } from './home_text';

// extensions: the types the core reads, null until it has said.
export function ImportButton({
  extensions,
  onPaths,
  onError,
}: {
  extensions: string[] | null;
  onPaths(paths: string[]): void;
  onError(text: string): void;
}) {
  const pick = useAction(
    async (call) => {
      // Asked at each click: the folder is the one the last file came from.
      const options = await call('audio_import_options');
      const path = await call('plugin:dialog|open', {
        title: 'Import audio file',
        defaultPath: options.folder,
        filters: [{ name: 'Audio', extensions: options.extensions }],
      });
      if (typeof path !== 'string' || path === '') return;
      await call('remember_import_folder', { path });
      onPaths([path]);
    },
    { onError },
  );
  return (
    <div class="home-import">
      <button class="button" data-tour="file-import" onClick={() => void pick.run()}>
        Import audio file
      </button>
      <p class="muted">or drop an audio file anywhere{extensions ? ` · ${extensions.join(', ')}` : ''}</p>
    </div>
  );
}

// Whether files are being dragged over the window; a drop hands their paths over while accepting.
export function useFileDrop(accepting: boolean, onPaths: (paths: string[]) => void): boolean {
  const [dragging, setDragging] = useState(false);
  useEffect(() => {
    const over = (event: DragEvent) => {
      if (!event.dataTransfer?.types.includes('Files') && !event.dataTransfer?.types.includes('text/uri-list')) return;
      event.preventDefault();
      setDragging(true);
    };
    const leave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDragging(false);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      setDragging(false);
      if (accepting) onPaths(droppedPaths(event));
    };
    window.addEventListener('dragover', over);
    window.addEventListener('dragleave', leave);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('drop', drop);
    };
  });
  return dragging;
}

export function DropTarget({ extensions }: { extensions: string[] | null }) {
  return (
    <div class="home-drop-target">
      <strong>Drop audio file</strong>
      {extensions && <span>{extensions.map((extension) => extension.toUpperCase()).join(', ')}</span>}
    </div>
  );
}
