import { describe, expect, it } from 'vitest';

import { defaultExportName, withExtension } from './exporters';

describe('file names', () => {
  it('names the default file by local date and time', () => {
    expect(defaultExportName('srt', new Date(2024, 2, 9, 4, 7))).toBe('ferrowhistle_library_2024-03-09_0407.srt');
  });

  it.each([
    ['/home/a/Downloads/notes', 'txt', '/home/a/Downloads/notes.txt'],
    ['/home/a/Downloads/NOTES.TXT', 'txt', '/home/a/Downloads/NOTES.TXT'],
    ['/home/a/Downloads/notes.md', 'txt', '/home/a/Downloads/notes.md.txt'],
    ['/home/a/Downloads/subs.Vtt', 'vtt', '/home/a/Downloads/subs.Vtt'],
  ] as const)('%s as %s is saved as %s', (path, format, saved) => {
    expect(withExtension(path, format)).toBe(saved);
  });
});
