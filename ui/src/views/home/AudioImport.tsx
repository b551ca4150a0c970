// Audio files into Home: the Import button with its file dialog, and a drop anywhere on the window
// while files are dragged over it.
import { useEffect, useState } from 'preact/hooks';

import { AUDIO_EXTENSIONS } from '../../kit/dictation_messages';
import { useAction } from '../../kit/hooks';
import { droppedPaths } from './home_text';

export function ImportButton({ onPaths, onError }: { onPaths(paths: string[]): void; onError(text: string): void }) {
  const pick = useAction(
    async (call) => {
      const path = await call('plugin:dialog|open', {
        title: 'Import audio file',
        filters: [{ name: 'Audio', extensions: AUDIO_EXTENSIONS }],
      });
      if (typeof path === 'string' && path !== '') onPaths([path]);
    },
    { onError },
  );
  return (
    <div class="home-import">
      <button class="button" onClick={() => void pick.run()}>
        Import audio file
      </button>
      <p class="muted">or drop an audio file anywhere · m4a, mp3, wav, flac</p>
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

export function DropTarget() {
  return (
    <div class="home-drop-target">
      <strong>Drop audio file</strong>
      <span>MP3, WAV, M4A, FLAC, OGG</span>
    </div>
  );
}
