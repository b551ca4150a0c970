import { counted } from './format';

// The evening notification of the words dictated today: from 18:00 local time, once a local day.
export const SUMMARY_HOUR = 18;
export const SUMMARY_CHECK_MS = 3_600_000;
export const SUMMARY_DATE_KEY = 'fw-daily-summary-date';

export function localDay(now: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

// Whether the stats should be read now: after 18:00, and not yet sent today.
export function summaryDue(now: Date, lastSentDay: string | null): boolean {
  return now.getHours() >= SUMMARY_HOUR && lastSentDay !== localDay(now);
}

// The notification's text, or null when there is nothing worth telling (then the next hour tries again).
export function summaryText(words: number, timeSavedMinutes: number): string | null {
  const minutes = Math.round(timeSavedMinutes);
  if (!(words > 0) || !(minutes > 0)) return null;
  return `You saved an estimated ${counted(minutes, 'minute')} today by dictating ${counted(words, 'word')} instead of typing (estimate at 40 words per minute).`;
}
