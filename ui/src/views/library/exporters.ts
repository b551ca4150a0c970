// The Library's export files, built in the page and handed to the core to write.
import type { TranscriptionRecord } from '../../kit/commands';
import { counted, importedFileName } from '../../kit/format';

export type ExportFormat = 'txt' | 'md' | 'json' | 'srt' | 'vtt';

export const EXPORT_FORMATS: { format: ExportFormat; label: string; filterName: string }[] = [
  { format: 'txt', label: 'Plain text (.txt)', filterName: 'Text' },
  { format: 'md', label: 'Markdown (.md)', filterName: 'Markdown' },
  { format: 'json', label: 'JSON (.json)', filterName: 'JSON' },
  { format: 'srt', label: 'Subtitles (.srt)', filterName: 'SubRip subtitles' },
  { format: 'vtt', label: 'WebVTT (.vtt)', filterName: 'WebVTT subtitles' },
];

const two = (value: number) => String(value).padStart(2, '0');

// "ferrowhistle_library_2024-03-09_1405.txt" in local time.
export function defaultExportName(format: ExportFormat, now: Date): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  return `ferrowhistle_library_${date}_${two(now.getHours())}${two(now.getMinutes())}.${format}`;
}

// The chosen path with the format's extension, unless it already ends with it in any letter case.
export function withExtension(path: string, format: ExportFormat): string {
  return path.toLowerCase().endsWith(`.${format}`) ? path : `${path}.${format}`;
}

// The date and time of a record in the user's locale (the stored text when it is not a time).
export function recordTime(record: TranscriptionRecord): string {
  const time = new Date(record.created_at);
  return Number.isNaN(time.getTime()) ? record.created_at : time.toLocaleString();
}

function words(text: string): string[] {
  return text.split(/\s+/).filter((word) => word !== '');
}

// "0s" when missing or under a second, else "{m}m {s}s" or "{s}s" with the seconds rounded.
export function audioLength(seconds: number | null | undefined): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 1) return '0s';
  const whole = Math.round(seconds);
  const minutes = Math.floor(whole / 60);
  return minutes > 0 ? `${minutes}m ${whole % 60}s` : `${whole}s`;
}

export function toJson(records: TranscriptionRecord[]): string {
  return JSON.stringify(records, null, 2);
}

export function toText(records: TranscriptionRecord[], time = recordTime): string {
  return records.map((record) => `[${time(record)}]\n${record.text}\n`).join('\n---\n\n');
}

export function toMarkdown(records: TranscriptionRecord[], exportedAt: string, time = recordTime): string {
  const lines = ['# Ferrowhistle Transcriptions', '', `Exported: ${exportedAt}`, '', '---', ''];
  for (const record of records) {
    const meta = [counted(words(record.text).length, 'word'), audioLength(record.audio_length_secs)];
    const file = importedFileName(record.source);
    if (file !== null) meta.push(`From ${file}`);
    else if (record.target_app) meta.push(`Into ${record.target_app}`);
    if (record.is_favorite) meta.push('Starred');
    lines.push(`## ${time(record)}`, '', `> ${meta.join(' | ')}`, '', record.text, '', '---', '');
  }
  return lines.join('\n');
}

export interface Cue {
  start: number;
  end: number;
  text: string;
}

// Cues of about 10 s of speech each, cut from the words of each record; records follow one
// another on one timeline. A record lasts its audio length, or its words at 2.5 words a second.
export function subtitleCues(records: TranscriptionRecord[]): Cue[] {
  const cues: Cue[] = [];
  let offset = 0;
  for (const record of records) {
    const list = words(record.text);
    if (list.length === 0) continue;
    const audio = record.audio_length_secs;
    const duration = typeof audio === 'number' && audio > 0 ? audio : list.length / 2.5;
    const perCue = Math.max(1, Math.ceil((list.length / duration) * 10));
    for (let first = 0; first < list.length; first += perCue) {
      const last = Math.min(first + perCue, list.length);
      cues.push({
        start: offset + (duration * first) / list.length,
        end: offset + (duration * last) / list.length,
        text: list.slice(first, last).join(' '),
      });
    }
    offset += duration;
  }
  return cues;
}

// "HH:MM:SS" then the separator and milliseconds; hours take as many digits as they need.
export function cueTime(seconds: number, separator: ',' | '.'): string {
  const ms = Math.round(seconds * 1000);
  const hours = Math.floor(ms / 3_600_000);
  const minutes = Math.floor(ms / 60_000) % 60;
  const secs = Math.floor(ms / 1000) % 60;
  return `${two(hours)}:${two(minutes)}:${two(secs)}${separator}${String(ms % 1000).padStart(3, '0')}`;
}

export function toSrt(records: TranscriptionRecord[]): string {
  return subtitleCues(records)
    .map((cue, index) => `${index + 1}\n${cueTime(cue.start, ',')} --> ${cueTime(cue.end, ',')}\n${cue.text}\n`)
    .join('\n');
}

export function toVtt(records: TranscriptionRecord[]): string {
  const cues = subtitleCues(records).map(
    (cue) => `${cueTime(cue.start, '.')} --> ${cueTime(cue.end, '.')}\n${cue.text}\n`,
  );
  return cues.length === 0 ? 'WEBVTT\n' : `WEBVTT\n\n${cues.join('\n')}`;
}

export function exportContent(format: ExportFormat, records: TranscriptionRecord[], now: Date): string {
  switch (format) {
    case 'json':
      return toJson(records);
    case 'txt':
      return toText(records);
    case 'md':
      return toMarkdown(records, now.toLocaleString());
    case 'srt':
      return toSrt(records);
    case 'vtt':
      return toVtt(records);
  }
}
