// The first start without a speech model and without a way to download it: what file is needed,
// how big it is, where it goes, and where Help says more; the folder opens from here and the app
// looks again for a model put there by hand, without a restart.
import { FolderOpen, RefreshCw } from 'lucide-preact';
import { useState } from 'preact/hooks';

import type { SpeechModelStatus } from '../../kit/commands';
import { byteSize, grouped } from '../../kit/format';
import { useAction } from '../../kit/hooks';

export const OFFLINE_GUIDE = 'troubleshooting/setting-up-without-internet';

// "1.5 GB (1,624,555,275 bytes)": the rounded size to recognise, the exact one to check.
export function modelSize(bytes: number): string {
  return `${byteSize(bytes)} (${grouped(bytes)} bytes)`;
}

export interface OfflineSetupProps {
  status: SpeechModelStatus;
  // Starts the engine again: it loads a model that is there, or tries the download again.
  retryEngine(): void;
  openGuide(): void;
}

export function OfflineSetup({ status, retryEngine, openGuide }: OfflineSetupProps) {
  // A file of the wrong size in the folder is named from the start.
  const [note, setNote] = useState<string | null>(status.problem);
  const [asked, setAsked] = useState(false);
  // The desktop may have no file manager that answers: the note always says where the folder is.
  const reveal = useAction(
    async (call) => {
      await call('reveal_models_folder');
      setAsked(true);
    },
    {
      onError: (error) => {
        console.warn('Opening the models folder failed:', error);
        setNote(`The file manager could not be started; open ${status.folder} yourself.`);
      },
    },
  );
  const look = useAction(
    async (call) => {
      setNote(null);
      const now = await call('get_speech_model_status');
      if (now.found) retryEngine();
      else setNote(now.problem ?? `${now.file_name} is not in the folder yet.`);
    },
    { onError: setNote },
  );

  return (
    <section class="shell-offline-setup" aria-labelledby="shell-offline-title">
      <h1 id="shell-offline-title">The speech model could not be downloaded</h1>
      <p class="shell-offline-lead">
        Ferrowhistle recognises speech on this computer with one model file, downloaded the first time it starts.
        Without an internet connection, put the file in its folder by hand, then choose Look Again.
      </p>
      <dl class="shell-offline-facts">
        <dt>File</dt>
        <dd>
          <code>{status.file_name}</code>, {modelSize(status.size_bytes)}
        </dd>
        <dt>Folder</dt>
        <dd>
          <code>{status.folder}</code>
        </dd>
      </dl>
      <p class="shell-offline-guide">
        The Help guide{' '}
        <button class="link" onClick={openGuide}>
          Setting up without internet
        </button>{' '}
        says where to get the file and how to check it.
      </p>
      {note && (
        <p class="shell-offline-note" role="status">
          {note}
        </p>
      )}
      {asked && (
        <p class="shell-offline-asked" role="status">
          Asked the file manager to show {status.folder}; if no window opens, open that folder yourself.
        </p>
      )}
      <div class="shell-offline-actions">
        <button class="button" disabled={reveal.busy} onClick={() => void reveal.run()}>
          <FolderOpen size={14} /> Open Models Folder
        </button>
        <button class="button primary" disabled={look.busy} onClick={() => void look.run()}>
          <RefreshCw size={14} /> Look Again
        </button>
        <button class="button" onClick={retryEngine}>
          Try Download Again
        </button>
      </div>
    </section>
  );
}
