// The packs and documents sheet, opened from the Personal Dictionary: team packs and terms from
// the user's own files. While a scan runs the sheet stays open and on the Documents tab.
import { X } from 'lucide-preact';
import { useState } from 'preact/hooks';

import { ErrorText } from '../../kit/components';
import { appStore } from '../../kit/app_store';
import { useAction, useChoiceFollowing, warnFailure } from '../../kit/hooks';
import { DocumentsTab } from './DocumentsTab';
import { PacksTab } from './PacksTab';
import './imports.css';

export type ImportsTabKey = 'packs' | 'documents';

const HEADS: Record<ImportsTabKey, [string, string]> = {
  packs: ['Team packs', 'Share one vocabulary and shortcut standard with your team'],
  documents: ['Terms from your documents', 'Find names and terms in your own files, on this device'],
};

export function ImportsSheet({ tab: asked, onClose }: { tab: ImportsTabKey; onClose(): void }) {
  const [tab, setTab] = useChoiceFollowing<ImportsTabKey>(asked);
  const [scanning, setScanning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [title, line] = HEADS[tab];
  const close = () => !scanning && onClose();
  // The dictionary sheet underneath reloads its terms and sets.
  const reloading = useAction(
    (call) => call('get_dictionary').then((terms) => appStore.getState().setDictionaryTerms(terms)),
    {
      onError: warnFailure('Failed to reload the dictionary:'),
    },
  );
  const changed = () => void reloading.run();
  const show = (text: string) => {
    setError(null);
    setMessage(text);
  };

  return (
    <div class="panel-sheet imports-sheet">
      <header class="panel-sheet-head">
        <div class="grow">
          <h2 class="panel-sheet-title">{title}</h2>
          <p class="panel-sheet-line">{line}</p>
        </div>
        <nav class="segmented">
          <button class={tab === 'packs' ? 'on' : ''} disabled={scanning} onClick={() => setTab('packs')}>
            Packs
          </button>
          <button class={tab === 'documents' ? 'on' : ''} onClick={() => setTab('documents')}>
            Documents
          </button>
        </nav>
        <button class="icon-button" aria-label="Close" disabled={scanning} onClick={close}>
          <X size={16} />
        </button>
      </header>
      <ErrorText error={error} class="imports-banner" />
      {message && !error && <p class="notice imports-banner">{message}</p>}
      <div class="panel-sheet-body imports-body">
        {tab === 'packs' ? (
          <PacksTab onError={setError} onMessage={show} onChanged={changed} />
        ) : (
          <DocumentsTab
            scanning={scanning}
            setScanning={setScanning}
            onError={setError}
            onMessage={show}
            onChanged={changed}
          />
        )}
      </div>
    </div>
  );
}
