// The user's way of writing a date and time, read once from the page's locale, for files the core
// writes: which fields in which order, with which separators and widths, the hour cycle, the words
// for morning and afternoon, and the digits. The core writes each record's time with it as the
// page's toLocaleString() would (in the Gregorian calendar).

export type DateField = 'year' | 'month' | 'day' | 'hour' | 'minute' | 'second' | 'dayPeriod';
export type DatePatternPart = { literal: string } | { field: DateField; width?: 1 | 2 };
export interface DatePattern {
  parts: DatePatternPart[];
  hourCycle: 'h11' | 'h12' | 'h23' | 'h24';
  dayPeriods: [string, string];
  // The ten digits, when the locale does not write 0 to 9.
  digits: string[] | null;
}

const FIELDS = new Set<string>(['year', 'month', 'day', 'hour', 'minute', 'second', 'dayPeriod']);
// A date whose fields tell a padded form from a plain one: 3 February 2001, 04:05:06 local.
const PROBE = new Date(2001, 1, 3, 4, 5, 6);
const AFTERNOON = new Date(2001, 1, 3, 16, 5, 6);

// The fields toLocaleString() writes.
const FIELD_OPTIONS: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
};

function formatter(locale?: string): Intl.DateTimeFormat {
  const plain = new Intl.DateTimeFormat(locale, FIELD_OPTIONS);
  // The core writes Gregorian years, with the locale's own words around them.
  if (plain.resolvedOptions().calendar === 'gregory') return plain;
  return new Intl.DateTimeFormat(locale, { ...FIELD_OPTIONS, calendar: 'gregory' });
}

function digitsOf(locale: string, numberingSystem: string): string[] | null {
  if (numberingSystem === 'latn') return null;
  const number = new Intl.NumberFormat(locale, { useGrouping: false, numberingSystem });
  return Array.from({ length: 10 }, (_, digit) => number.format(digit));
}

const EN_US: DatePattern = {
  parts: [
    { field: 'month', width: 1 },
    { literal: '/' },
    { field: 'day', width: 1 },
    { literal: '/' },
    { field: 'year', width: 1 },
    { literal: ', ' },
    { field: 'hour', width: 1 },
    { literal: ':' },
    { field: 'minute', width: 2 },
    { literal: ':' },
    { field: 'second', width: 2 },
    { literal: ' ' },
    { field: 'dayPeriod' },
  ],
  hourCycle: 'h12',
  dayPeriods: ['AM', 'PM'],
  digits: null,
};

// Every probe field but the year is one digit long unpadded: two characters mean a padded field. A
// year of two characters is written by its last two digits.
function widthOf(type: string, value: string): 1 | 2 {
  const length = [...value].length;
  if (type === 'year') return length === 2 ? 2 : 1;
  return length >= 2 ? 2 : 1;
}

// The literals as toLocaleString() writes them between the fields, which formatToParts() does not
// always give the same way (a narrow no-break space before AM there, a plain space here). The
// parts stay as they are when the fields cannot all be found in order (another calendar's year).
function asShown(parts: Intl.DateTimeFormatPart[], shown: string): Intl.DateTimeFormatPart[] {
  const result: Intl.DateTimeFormatPart[] = [];
  let at = 0;
  for (const part of parts) {
    if (part.type === 'literal') continue;
    const found = shown.indexOf(part.value, at);
    if (found < 0) return parts;
    if (found > at) result.push({ type: 'literal', value: shown.slice(at, found) });
    result.push(part);
    at = found + part.value.length;
  }
  if (at < shown.length) result.push({ type: 'literal', value: shown.slice(at) });
  return result;
}

export function localDatePattern(locale?: string): DatePattern {
  const format = formatter(locale);
  const options = format.resolvedOptions();
  const digits = digitsOf(options.locale, options.numberingSystem);
  const probe = asShown(format.formatToParts(PROBE), PROBE.toLocaleString(locale));
  const parts: DatePatternPart[] = [];
  for (const part of probe) {
    if (part.type === 'literal') {
      parts.push({ literal: part.value });
    } else if (part.type === 'dayPeriod') {
      parts.push({ field: 'dayPeriod' });
    } else if (FIELDS.has(part.type)) {
      parts.push({ field: part.type as DateField, width: widthOf(part.type, part.value) });
    } else {
      // A field the core does not write (an era, a weekday): the American form instead.
      return EN_US;
    }
  }
  const period = (date: Date) => format.formatToParts(date).find((part) => part.type === 'dayPeriod')?.value ?? '';
  return {
    parts,
    hourCycle: (options.hourCycle ?? 'h23') as DatePattern['hourCycle'],
    dayPeriods: [period(PROBE), period(AFTERNOON)],
    digits,
  };
}
