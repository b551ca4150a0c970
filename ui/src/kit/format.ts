// Small text functions every view shares.
import type { Platform } from './commands';
import { PLATFORM_WORDS } from './platform_words';
import { DEFAULT_HOTKEY } from './settings';

const MAC_MODIFIERS: Record<string, string> = {
  commandorcontrol: '⌘',
  cmdorctrl: '⌘',
  command: '⌘',
  cmd: '⌘',
  super: '⌘',
  meta: '⌘',
  control: '⌃',
  ctrl: '⌃',
  shift: '⇧',
  alt: '⌥',
  option: '⌥',
};

// Windows and Linux spell modifiers out, with the names the core's messages use too; the system
// key is "Win" on Windows.
function pcModifiers(platform: Platform): Record<string, string> {
  const { primaryKey, optionKey } = PLATFORM_WORDS;
  const system = platform === 'windows' ? 'Win' : PLATFORM_WORDS.systemKey;
  return {
    commandorcontrol: primaryKey,
    cmdorctrl: primaryKey,
    command: system,
    cmd: system,
    super: system,
    meta: system,
    control: primaryKey,
    ctrl: primaryKey,
    shift: 'Shift',
    alt: optionKey,
    option: optionKey,
  };
}

const KEYS: Record<string, string> = {
  space: 'Space',
  enter: '↩',
  return: '↩',
  escape: 'esc',
  esc: 'esc',
  tab: 'Tab',
  backspace: '⌫',
  delete: '⌦',
  up: '↑',
  arrowup: '↑',
  down: '↓',
  arrowdown: '↓',
  left: '←',
  arrowleft: '←',
  right: '→',
  arrowright: '→',
};

function keyCap(part: string, modifiers: Record<string, string>): string {
  const lower = part.toLowerCase();
  if (lower in modifiers) return modifiers[lower];
  if (lower in KEYS) return KEYS[lower];
  const letter = /^Key([A-Za-z])$/.exec(part);
  if (letter) return letter[1].toUpperCase();
  const digit = /^Digit([0-9])$/.exec(part);
  if (digit) return digit[1];
  if ([...part].length === 1) return part.toUpperCase();
  return part;
}

// The key caps of a shortcut such as "CommandOrControl+Shift+Space", as the platform names them.
export function shortcutKeys(shortcut: string, platform: Platform): string[] {
  const text = shortcut.trim() === '' ? DEFAULT_HOTKEY : shortcut;
  const modifiers = platform === 'macos' ? MAC_MODIFIERS : pcModifiers(platform);
  // A "+" key itself leaves an empty part between two separators.
  return text
    .split('+')
    .map((part, index, parts) => (part === '' && index > 0 && parts[index - 1] === '' ? '+' : part))
    .filter((part) => part !== '')
    .map((part) => keyCap(part.trim(), modifiers));
}

// Whole seconds as minutes, ":" and two-digit seconds.
export function formatClock(seconds: number): string {
  const whole = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function startOfDay(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

// Calendar days from then to now in local time (daylight-saving days count as one).
function calendarDaysBetween(then: Date, now: Date): number {
  return Math.round((startOfDay(now) - startOfDay(then)) / 86_400_000);
}

// A date formatter made on first use and kept: toLocaleDateString with options builds a new one
// each call, which a long list pays for on every row it draws.
export function dateFormat(options: Intl.DateTimeFormatOptions): (date: Date) => string {
  let format: Intl.DateTimeFormat | null = null;
  return (date) => (format ??= new Intl.DateTimeFormat(undefined, options)).format(date);
}

const shortMonthDay = dateFormat({ month: 'short', day: 'numeric' });

// How long ago a time was, in the main page's words.
export function relativeTime(time: string | Date, now: Date = new Date()): string {
  const then = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(then.getTime())) return '';
  const seconds = Math.floor((now.getTime() - then.getTime()) / 1000);
  if (seconds < 60) return 'Just now';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const days = calendarDaysBetween(then, now);
  if (days <= 0) return `${Math.floor(minutes / 60)}h ago`;
  if (days === 1) return 'Yesterday';
  if (days < 7) return `${days}d ago`;
  return shortMonthDay(then);
}

// Where a transcription came from, for people.
export function sourceLabel(source: string | null | undefined): string {
  if (!source) return 'Dictation';
  if (source === 'system_hotkey') return 'Global hotkey';
  if (source === 'microphone') return 'Microphone';
  if (source.startsWith('file:')) return source.slice('file:'.length) || 'Imported file';
  return source;
}

// The name of the file an imported recording came from (stored with it as its source); null for a
// dictation.
export function importedFileName(source: string | null | undefined): string | null {
  return source?.startsWith('file:') ? sourceLabel(source) : null;
}

// Where a saved record came from, as lists name it: the file of an import, else the application
// the text went into, else the source. `app` is the application whose icon goes with it.
export function recordOrigin(record: { source: string; target_app: string }): { name: string; app: string | null } {
  const file = importedFileName(record.source);
  if (file !== null) return { name: file, app: null };
  if (record.target_app) return { name: record.target_app, app: record.target_app };
  return { name: sourceLabel(record.source), app: null };
}

// The number of white-space separated words.
export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? 0 : trimmed.split(/\s+/).length;
}

// A count or an amount as every view and the tray write it: thousands grouped, in the same
// way whatever the desktop's language ("100,001", "1,072.1"), with a fixed number of decimals.
export function grouped(value: number, decimals = 0): string {
  return value.toLocaleString('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
}

// The noun that goes with a count shown on its own: the singular for 1, the plural otherwise.
export function nounFor(count: number, singular: string, plural = `${singular}s`): string {
  return count === 1 ? singular : plural;
}

// A counted noun: "1 term", "4,340 terms".
export function counted(count: number, singular: string, plural = `${singular}s`): string {
  return `${grouped(count)} ${nounFor(count, singular, plural)}`;
}

const SIZE_UNITS = [
  ['KB', 1024],
  ['MB', 1024 ** 2],
  ['GB', 1024 ** 3],
] as const;

// A size as every view and the core write it (util/number_text.h): in multiples of 1,024 with one
// decimal and thousands grouped, "1.5 GB" for 1,624,555,275 bytes, in the largest unit it makes at
// least 1.0 of once rounded to the nearest tenth (halves up); below 1.0 KB in bytes.
export function byteSize(bytes: number): string {
  const whole = Number.isFinite(bytes) ? Math.max(0, Math.round(bytes)) : 0;
  let unit: (typeof SIZE_UNITS)[number] | null = null;
  for (const candidate of SIZE_UNITS) if (Math.round((whole * 10) / candidate[1]) >= 10) unit = candidate;
  if (unit === null) return counted(whole, 'byte');
  const tenths = Math.round((whole * 10) / unit[1]);
  return `${grouped(Math.floor(tenths / 10))}.${tenths % 10} ${unit[0]}`;
}
