// The last take's text (by speaker when it has several) with Copy and Paste to App, and Edit & teach:
// the corrected text is learned from and saved into the Library.
import { useState } from 'preact/hooks';

import type { TouchedTarget, TranscriptionRecord } from '../../kit/commands';
import { ErrorText } from '../../kit/components';
import { TYPING_UNAVAILABLE, resultWarningText, wordCount } from '../../kit/dictation_messages';
import { counted } from '../../kit/format';
import { useAction } from '../../kit/hooks';
import { useShell } from '../../kit/shell_context';
import { learnToast } from './learn_toast';
import type { TakeResult } from './main_take';

export interface ResultCardProps {
  result: TakeResult;
  copied: boolean;
  flashCopied(): void;
  setResult(result: TakeResult): void;
}

export function ResultCard({ result, copied, flashCopied, setResult }: ResultCardProps) {
  const shell = useShell();
  const [editing, setEditing] = useState<string | null>(null);
  const [pasteError, setPasteError] = useState<string | null>(null);

  const copy = useAction(
    async (call) => {
      await call('copy_text_private', { text: result.text });
      flashCopied();
    },
    { onError: setPasteError },
  );
  const paste = useAction((call) => call('paste_to_previous_app', { text: result.text }), {
    onError: (text) => setPasteError(text || 'Paste failed. Please try again.'),
  });
  // X11 has no permission to grant: without what typing needs the paste answers why.
  const pasteToApp = () => {
    setPasteError(null);
    void paste.run();
  };

  // The edit teaches the app what was misheard, then replaces the saved record's text.
  const applyEdit = useAction(async (call, edited: string) => {
    const changed = edited !== result.text;
    let targets: TouchedTarget[] = [];
    let saveFailed = false;
    if (changed) {
      try {
        targets = (await call('learn_from_edit', { original: result.text, edited })).targets;
      } catch (failure) {
        console.warn('Failed to learn from the edit:', failure);
      }
    }
    if (changed && result.id) {
      try {
        let record: TranscriptionRecord | undefined = shell.recentHistory.find((item) => item.id === result.id);
        if (!record)
          record = (await call('get_transcription_history', { limit: 50 })).find((item) => item.id === result.id);
        if (!record) throw new Error('not found');
        await call('save_transcription', {
          record: {
            ...record,
            tags: record.tags ?? [],
            target_app: record.target_app ?? '',
            text: edited,
            updated_at: new Date().toISOString(),
          },
        });
        shell.reloadRecent();
      } catch (failure) {
        console.warn('Failed to save the edit:', failure);
        saveFailed = true;
      }
    }
    setResult({ ...result, text: edited });
    setEditing(null);
    // A save the Library did not take stays in sight until the user acts on it.
    const told = learnToast(targets, saveFailed);
    if (saveFailed) shell.toast({ kind: 'failed', text: told });
    else shell.toast({ kind: 'told', text: told, ms: targets.length > 1 ? 5000 : 3500 });
  });

  const warning = resultWarningText(result.warning);
  const words = wordCount(result.text);

  return (
    <div class="home-result-card" data-record={result.id ?? ''}>
      {editing !== null ? (
        <>
          <textarea
            aria-label="Edit transcript"
            value={editing}
            onInput={(event) => setEditing((event.target as HTMLTextAreaElement).value)}
          />
          <p class="muted">Edit the words, then apply. Corrections teach the app for next time.</p>
          <div class="home-result-actions">
            <button class="button" onClick={() => setEditing(null)}>
              Cancel
            </button>
            <button class="button primary" onClick={() => void applyEdit.run(editing)}>
              Apply &amp; Learn
            </button>
          </div>
        </>
      ) : (
        <>
          {result.segments.length >= 2 ? (
            result.segments.map((segment, index) => (
              <div key={index} class="segment">
                <h4>Speaker {segment.speaker}</h4>
                <p>{segment.text}</p>
              </div>
            ))
          ) : (
            <p class="home-result-text">{result.text}</p>
          )}
          {warning && <p class="muted">{warning}</p>}
          <div class="home-result-actions">
            <span class="muted">
              {counted(words, 'word')}
              {copied && ' · Copied'}
            </span>
            <span class="spacer" />
            <button
              class="button"
              title="Edit to teach the app, corrections improve future transcriptions"
              onClick={() => setEditing(result.text)}
            >
              Edit &amp; teach
            </button>
            <button class="button" onClick={() => void copy.run()}>
              {copied ? 'Copied' : 'Copy'}
            </button>
            <button
              class="button primary"
              title={shell.accessibilityGranted ? undefined : TYPING_UNAVAILABLE}
              onClick={pasteToApp}
            >
              Paste to App
            </button>
          </div>
          <ErrorText error={pasteError} />
        </>
      )}
    </div>
  );
}
