// The chosen record in full: where it went, how it was made, its text with the search words marked,
// and Copy, Paste to App, Star and Delete (asked once more).
import { Clipboard, FileAudio, Mic, Star, Trash2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';

import type { TranscriptionRecord } from '../../kit/commands';
import { AppBadge, ErrorText } from '../../kit/components';
import { counted, dateFormat, formatClock, importedFileName, sourceLabel, wordCount } from '../../kit/format';
import { useAction, type Call } from '../../kit/hooks';
import { Highlighted } from './Highlighted';

const detailDay = dateFormat({ weekday: 'long', month: 'long', day: 'numeric' });
const detailTime = dateFormat({ hour: 'numeric', minute: '2-digit' });

function detailDate(created: string): string {
  const date = new Date(created);
  if (Number.isNaN(date.getTime())) return created;
  return `${detailDay(date)} at ${detailTime(date)}`;
}

export interface RecordDetailProps {
  record: TranscriptionRecord;
  words: string[];
  confirmingDelete: boolean;
  onConfirmDelete(asking: boolean): void;
  onStarred(record: TranscriptionRecord): void;
  onDeleted(record: TranscriptionRecord): void;
}

export function RecordDetail({
  record,
  words,
  confirmingDelete,
  onConfirmDelete,
  onStarred,
  onDeleted,
}: RecordDetailProps) {
  const [copied, setCopied] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  useEffect(() => {
    setCopied(false);
    setActionError(null);
  }, [record.id]);

  // The record's buttons share one failure line, cleared when another is pressed.
  const useRecordAction = (steps: (call: Call) => Promise<unknown>) =>
    useAction(
      (call) => {
        setActionError(null);
        return steps(call);
      },
      { onError: setActionError },
    );
  const copy = useRecordAction(async (call) => {
    await call('copy_text_private', { text: record.text });
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  });
  const paste = useRecordAction((call) => call('paste_to_previous_app', { text: record.text }));
  const star = useRecordAction(async (call) => {
    const starred = await call('toggle_favorite', { id: record.id });
    onStarred({ ...record, is_favorite: starred === true });
  });
  const remove = useRecordAction(async (call) => {
    await call('delete_transcription', { id: record.id });
    onDeleted(record);
  });

  return (
    <article class="detail" data-id={record.id}>
      <p class="library-detail-source">
        {record.is_favorite ? 'Starred · ' : ''}
        {sourceLabel(record.source)}
      </p>
      <h3 class="library-detail-date">{detailDate(record.created_at)}</h3>
      <div class="library-chips">
        {record.target_app && importedFileName(record.source) === null && (
          <span class="chip">
            <AppBadge name={record.target_app} size={12} /> Into {record.target_app}
          </span>
        )}
        <span class="chip">
          {record.source.startsWith('file:') ? <FileAudio size={12} /> : <Mic size={12} />}
          {sourceLabel(record.source)}
        </span>
        {record.audio_length_secs > 0 && <span class="chip">{formatClock(record.audio_length_secs)} spoken</span>}
        <span class="chip">{counted(wordCount(record.text), 'word')}</span>
        {record.duration_ms > 0 && <span class="chip">Ready in {(record.duration_ms / 1000).toFixed(1)}s</span>}
      </div>
      <p class="library-detail-text">
        <Highlighted text={record.text} words={words} />
      </p>
      <ErrorText error={actionError} />
      {confirmingDelete ? (
        <div class="library-detail-actions confirm">
          <span>Delete permanently?</span>
          <button class="button" onClick={() => onConfirmDelete(false)}>
            Keep
          </button>
          <button class="button danger" onClick={() => void remove.run()}>
            Delete
          </button>
        </div>
      ) : (
        <div class="library-detail-actions">
          <button class="button" onClick={() => void copy.run()}>
            <Clipboard size={14} /> {copied ? 'Copied' : 'Copy'}
          </button>
          <button class="button primary" onClick={() => void paste.run()}>
            Paste to App
          </button>
          <button
            class={`button${record.is_favorite ? ' starred' : ''}`}
            aria-pressed={record.is_favorite}
            onClick={() => void star.run()}
          >
            <Star size={14} /> {record.is_favorite ? 'Starred' : 'Star'}
          </button>
          <button class="button" onClick={() => onConfirmDelete(true)}>
            <Trash2 size={14} /> Delete
          </button>
        </div>
      )}
    </article>
  );
}
