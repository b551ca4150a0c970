import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

import { localDatePattern } from './local_dates';

const fixture = path.resolve(__dirname, '../../../tests/fixtures/library_export/date_pattern_en_us.json');

describe("the page's way of writing dates, for the core", () => {
  it('is what the core is tested with for en-US', () => {
    expect(localDatePattern('en-US')).toEqual(JSON.parse(readFileSync(fixture, 'utf8')));
  });

  it.each([
    ['de-DE', 'h23', [{ field: 'day', width: 1 }, { literal: '.' }, { field: 'month', width: 1 }]],
    ['en-GB', 'h23', [{ field: 'day', width: 2 }, { literal: '/' }, { field: 'month', width: 2 }]],
  ])('reads %s from its formatter', (locale, hourCycle, start) => {
    const pattern = localDatePattern(locale);
    expect(pattern.hourCycle).toBe(hourCycle);
    expect(pattern.parts.slice(0, 3)).toEqual(start);
    expect(pattern.digits).toBeNull();
  });

  it('gives the digits of a locale that does not write 0 to 9', () => {
    expect(localDatePattern('ar-EG').digits).toEqual(['٠', '١', '٢', '٣', '٤', '٥', '٦', '٧', '٨', '٩']);
  });
});
