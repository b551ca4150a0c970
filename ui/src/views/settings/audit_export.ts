// What the audit log's list shows of an entry and the names of its export files; the core writes
// the files themselves (export_audit_file).

// A short code a person can read out and find again in the export: the checksum's first eight
// characters in two groups of four; the whole checksum stays in the exports.
export function entryCode(checksum: unknown): string {
  const start = String(checksum ?? '')
    .slice(0, 8)
    .toUpperCase();
  return start.length > 4 ? `${start.slice(0, 4)}-${start.slice(4)}` : start;
}

// The default file name carries today's date in UTC.
export function auditFileName(extension: 'json' | 'csv', now: Date = new Date()): string {
  return `ferrowhistle_audit_log_${now.toISOString().slice(0, 10)}.${extension}`;
}
