import { describe, expect, it } from 'vitest';

import { auditFileName } from './audit_export';

describe('audit export file names', () => {
  it('names files after the UTC date', () => {
    const late = new Date('2026-12-31T23:30:00Z');
    expect(auditFileName('csv', late)).toBe('ferrowhistle_audit_log_2026-12-31.csv');
    expect(auditFileName('json', late)).toBe('ferrowhistle_audit_log_2026-12-31.json');
  });
});
