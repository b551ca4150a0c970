// Settings, Audit Log: the chain check, the totals, the newest 100 entries and the exports.
import { ShieldAlert, ShieldCheck } from 'lucide-preact';
import { useState } from 'preact/hooks';

import { ErrorText } from '../../kit/components';
import { askSavePath } from '../../kit/files';
import { NoteLine, useNote } from '../../kit/note';
import { counted, grouped, nounFor } from '../../kit/format';
import { useAction, useCommand, useEvent } from '../../kit/hooks';
import { auditFileName, entryCode } from './audit_export';

const LABELS: Record<string, string> = {
  engine_init: 'Engine Initialized',
  transcription_complete: 'Transcription',
  file_import: 'File Import',
};
// What the network status of an entry means, in words.
const NETWORK: Record<string, string> = { audio_and_text_local: 'Audio and text stayed on this device' };
const dotClass = (type: string) => (type === 'engine_init' ? 'accent' : type === 'file_import' ? 'amber' : 'green');

function AuditTile({ count, singular, plural }: { count: number; singular: string; plural: string }) {
  return (
    <div class="settings-audit-tile">
      <strong>{grouped(count)}</strong>
      <span>{nounFor(count, singular, plural)}</span>
    </div>
  );
}

export function AuditTab() {
  const { note, say, clear } = useNote();
  const audit = useCommand((call) =>
    Promise.all([call('get_audit_log', { limit: 100 }), call('get_audit_stats')]).then(([entries, stats]) => ({
      entries,
      stats,
    })),
  );
  const loaded = audit.data ?? null;

  // What an export came to stays below its buttons until the user moves on.
  const show = (text: string, isError: boolean) => say(text, isError ? 'failed' : 'done', 'export');

  // The core writes the file as it reads the log, however long; the line shows how far it got.
  const [written, setWritten] = useState<number | null>(null);
  useEvent('export-progress', (payload) => setWritten((now) => (now === null ? now : payload.done)));
  const exporting = useAction(
    async (call, kind: 'json' | 'csv') => {
      const path = await askSavePath('Export Audit Log', auditFileName(kind), {
        name: kind.toUpperCase(),
        extensions: [kind],
      });
      if (path === null) return;
      setWritten(0);
      try {
        const outcome = await call('export_audit_file', { path, format: kind });
        if (outcome.cancelled) show('Export cancelled. Nothing was saved.', false);
        else show(`Saved to ${path.split(/[\\/]/).pop()}`, false);
      } finally {
        setWritten(null);
      }
    },
    { onError: (text) => show(text, true) },
  );
  const cancel = useAction((call) => call('cancel_export'));
  const exportAs = (kind: 'json' | 'csv') => void exporting.run(kind);
  const error = audit.error;

  if (error) return <ErrorText error={error} />;
  if (!loaded) return <p class="settings-note">Loading audit log...</p>;
  const { entries, stats } = loaded;
  const none = stats.total_events <= 0;

  return (
    <div class="settings-audit-tab">
      <div class={`settings-audit-banner${stats.chain_valid ? ' valid' : ' broken'}`}>
        {stats.chain_valid ? <ShieldCheck size={16} /> : <ShieldAlert size={16} />}
        {stats.chain_valid
          ? 'Audit chain verified, no tampering detected'
          : 'Audit chain broken, the log may have been modified'}
      </div>
      {!none && (
        <div class="settings-audit-tiles">
          <AuditTile count={stats.total_transcriptions} singular="Transcription" plural="Transcriptions" />
          <AuditTile
            count={Math.round(stats.total_audio_seconds / 60)}
            singular="Minute processed"
            plural="Minutes processed"
          />
          <AuditTile count={stats.total_words} singular="Word, all local" plural="Words, all local" />
        </div>
      )}
      <p class="settings-note">
        Each transcription is logged with its time, source, duration, word count, edition and app version. The entries
        are linked by a SHA-256 hash chain, so a later change to the log can be detected. The log holds no audio or
        text, and it does not measure network traffic. You can export it as a record of your own.
      </p>
      <div class="settings-audit-actions">
        <button class="button" disabled={none || exporting.busy} onClick={() => void exportAs('csv')}>
          Export CSV
        </button>
        <button class="button" disabled={none || exporting.busy} onClick={() => void exportAs('json')}>
          Export JSON
        </button>
        {written !== null && (
          <span class="settings-audit-message" role="status">
            Exporting {grouped(written)} of {grouped(stats.total_events)}...{' '}
            <button class="link" disabled={cancel.busy} onClick={() => void cancel.run()}>
              Cancel
            </button>
          </span>
        )}
      </div>
      {written === null && <NoteLine note={note} at="export" onDismiss={clear} class="settings-audit-note" />}
      {entries.length === 0 ? (
        <p class="settings-note">No audit entries yet. Entries are recorded when you transcribe audio.</p>
      ) : (
        <ul class="settings-audit-entries">
          {entries.map((entry) => (
            <li key={entry.id} class="settings-audit-entry">
              <span class={`settings-audit-dot ${dotClass(entry.event_type)}`} />
              <span class="settings-audit-label">{LABELS[entry.event_type] ?? entry.event_type}</span>
              <code
                class="settings-audit-checksum"
                title={`This entry's checksum in the hash chain: ${entry.checksum ?? ''}`}
              >
                {entryCode(entry.checksum)}
              </code>
              <span class="grow" />
              <span>{new Date(entry.created_at).toLocaleString()}</span>
              {typeof entry.audio_duration_secs === 'number' && <span>{entry.audio_duration_secs.toFixed(1)}s</span>}
              {typeof entry.word_count === 'number' && <span>{counted(entry.word_count, 'word')}</span>}
              <span>{NETWORK[entry.network_status] ?? entry.network_status}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
