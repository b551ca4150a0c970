import { describe, expect, it } from 'vitest';

import { AUDIT_CSV_HEADER, auditCsv, auditFileName, auditJson, csvField, type AuditRow } from './audit_export';

const entry = (over: Partial<AuditRow> = {}): AuditRow => ({
  id: 'e1',
  created_at: '2026-12-13T09:00:00+00:00',
  event_type: 'transcription_complete',
  edition: 'insurance',
  audio_source: 'microphone',
  audio_duration_secs: 3.456,
  word_count: 12,
  network_status: 'offline',
  app_version: '1.0.0',
  os_version: 'Linux',
  checksum: 'abcdef0123456789',
  engine: 'whisper',
  model_path: '/models/tiny.bin',
  ...over,
});

describe('csvField', () => {
  it.each([
    ['plain', 'plain'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['cr\rhere', '"cr\rhere"'],
    [null, ''],
    [undefined, ''],
    [7, '7'],
  ])('%j is written %j', (value, expected) => {
    expect(csvField(value)).toBe(expected);
  });
});

describe('auditCsv', () => {
  it('writes the header and one line per entry, LF-joined with no final newline', () => {
    const csv = auditCsv([entry(), entry({ id: 'e2', audio_duration_secs: 1, word_count: null, audio_source: 'file, dropped' })]);
    expect(csv).toBe(
      [
        AUDIT_CSV_HEADER,
        '2026-12-13T09:00:00+00:00,transcription_complete,insurance,microphone,3.46,12,offline,1.0.0,Linux,abcdef0123456789',
        '2026-12-13T09:00:00+00:00,transcription_complete,insurance,"file, dropped",1.00,,offline,1.0.0,Linux,abcdef0123456789',
      ].join('\n'),
    );
    expect(csv.endsWith('\n')).toBe(false);
    expect(csv.includes('\r')).toBe(false);
  });

  it('leaves a null duration empty and gives only the header for no entries', () => {
    expect(auditCsv([entry({ audio_duration_secs: null })]).split('\n')[1].split(',')[4]).toBe('');
    expect(auditCsv([])).toBe(AUDIT_CSV_HEADER);
  });
});

describe('auditJson', () => {
  const now = new Date('2026-12-13T10:11:12.345Z');
  const stats = {
    total_events: 1,
    total_transcriptions: 1,
    total_audio_seconds: 3,
    total_words: 12,
    first_event: '2026-12-13T09:00:00+00:00',
    last_event: '2026-12-13T09:00:00+00:00',
    chain_valid: true,
  };

  it('is a 2-space report without the engine and model path of each entry', () => {
    const text = auditJson([entry({ extra_field: 'kept' })], stats, now);
    expect(text.split('\n')[1]).toBe('  "report_type": "Ferrowhistle Privacy Audit Log",');
    const report = JSON.parse(text);
    expect(report).toEqual({
      report_type: 'Ferrowhistle Privacy Audit Log',
      generated_at: '2026-12-13T10:11:12.345Z',
      summary: stats,
      entries: [expect.not.objectContaining({ engine: expect.anything() })],
    });
    expect(Object.keys(report.entries[0])).not.toContain('model_path');
    expect(report.entries[0].extra_field).toBe('kept');
  });

  it('names files after the UTC date', () => {
    const late = new Date('2026-12-31T23:30:00Z');
    expect(auditFileName('csv', late)).toBe('ferrowhistle_audit_log_2026-12-31.csv');
    expect(auditFileName('json', late)).toBe('ferrowhistle_audit_log_2026-12-31.json');
  });
});
