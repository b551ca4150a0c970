// The audit log exports the page builds itself: a JSON report and a CSV table of every entry.
import type { AuditEntry, AuditStats } from '../../kit/commands';

export type { AuditStats };

export type AuditRow = AuditEntry & { [field: string]: unknown };

export const AUDIT_CSV_HEADER =
  'Timestamp,Event Type,Edition,Audio Source,Duration (sec),Word Count,Network Status,App Version,OS Version,Checksum';

// RFC 4180: a field with a comma, a double quote or a line break is quoted, inner quotes doubled.
export function csvField(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function auditCsv(entries: AuditRow[]): string {
  const lines = entries.map((entry) =>
    [
      entry.created_at,
      entry.event_type,
      entry.edition,
      entry.audio_source,
      typeof entry.audio_duration_secs === 'number' ? entry.audio_duration_secs.toFixed(2) : '',
      typeof entry.word_count === 'number' ? String(entry.word_count) : '',
      entry.network_status,
      entry.app_version,
      entry.os_version,
      entry.checksum,
    ]
      .map(csvField)
      .join(','),
  );
  return [AUDIT_CSV_HEADER, ...lines].join('\n');
}

// The engine and model path describe this computer, not the record: they stay out of the report.
export function auditJson(entries: AuditRow[], summary: AuditStats | null, now: Date = new Date()): string {
  const report = {
    report_type: 'Ferrowhistle Privacy Audit Log',
    generated_at: now.toISOString(),
    summary,
    entries: entries.map(({ engine: _engine, model_path: _modelPath, ...kept }) => kept),
  };
  return JSON.stringify(report, null, 2);
}

// A short code a person can read out and find again in the export: the checksum's first eight
// characters in two groups of four; the whole checksum stays in the exports.
export function entryCode(checksum: unknown): string {
  const start = String(checksum ?? '').slice(0, 8).toUpperCase();
  return start.length > 4 ? `${start.slice(0, 4)}-${start.slice(4)}` : start;
}

// The default file name carries today's date in UTC.
export function auditFileName(extension: 'json' | 'csv', now: Date = new Date()): string {
  return `ferrowhistle_audit_log_${now.toISOString().slice(0, 10)}.${extension}`;
}
