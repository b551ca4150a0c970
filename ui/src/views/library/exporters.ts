// The Library's export formats and file names; the core writes the files (export_library).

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
