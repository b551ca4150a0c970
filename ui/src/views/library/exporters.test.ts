import { describe, expect, it } from 'vitest';

import type { TranscriptionRecord } from '../../kit/commands';
import {
  audioLength,
  cueTime,
  defaultExportName,
  subtitleCues,
  toMarkdown,
  toSrt,
  toText,
  toVtt,
  withExtension,
} from './exporters';

const record = (text: string, fields: Partial<TranscriptionRecord> = {}): TranscriptionRecord => ({
  id: 'id',
  text,
  source: 'system_hotkey',
  duration_ms: 0,
  audio_length_secs: 0,
  created_at: '2024-03-09T14:05:00+00:00',
  updated_at: '2024-03-09T14:05:00+00:00',
  is_favorite: false,
  tags: [],
  target_app: '',
  ...fields,
});

const wordsOf = (count: number) => Array.from({ length: count }, (_, index) => `w${index}`).join(' ');
const time = () => 'T';

describe('subtitle cues', () => {
  it.each([
    ['25 words in 10 s give one cue', [record(wordsOf(25), { audio_length_secs: 10 })], [[0, 10, 25]]],
    ['60 words in 12 s give cues of 50 and 10', [record(wordsOf(60), { audio_length_secs: 12 })], [[0, 10, 50], [10, 12, 10]]],
    ['5 words without audio last 2 s', [record(wordsOf(5))], [[0, 2, 5]]],
    [
      'records follow one another; one without words takes no time',
      [record('one two', { audio_length_secs: 4 }), record('   '), record('three', { audio_length_secs: 1 })],
      [[0, 4, 2], [4, 5, 1]],
    ],
    ['a slow record still gets one word per cue at least', [record('a b', { audio_length_secs: 100 })], [[0, 50, 1], [50, 100, 1]]],
  ])('%s', (_name, records, expected) => {
    expect(subtitleCues(records).map((cue) => [cue.start, cue.end, cue.text.split(' ').length])).toEqual(expected);
  });

  it.each([
    [0, ',', '00:00:00,000'],
    [1.2345, ',', '00:00:01,235'],
    [3599.9996, '.', '01:00:00.000'],
    [61.5, '.', '00:01:01.500'],
    [360_000, ',', '100:00:00,000'],
  ] as const)('time %s with "%s" is %s', (seconds, separator, text) => {
    expect(cueTime(seconds, separator)).toBe(text);
  });

  it('writes numbered srt cues and a vtt header, each file ending with a line break', () => {
    const records = [record('hello there', { audio_length_secs: 2 }), record('again', { audio_length_secs: 1.5 })];
    expect(toSrt(records)).toBe(
      '1\n00:00:00,000 --> 00:00:02,000\nhello there\n\n2\n00:00:02,000 --> 00:00:03,500\nagain\n',
    );
    expect(toVtt(records)).toBe(
      'WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nhello there\n\n00:00:02.000 --> 00:00:03.500\nagain\n',
    );
    expect(toVtt([])).toBe('WEBVTT\n');
  });
});

describe('text and Markdown', () => {
  it('separates records in plain text with a rule', () => {
    expect(toText([record('first'), record('second')], time)).toBe('[T]\nfirst\n\n---\n\n[T]\nsecond\n');
  });

  it('gives each record a heading and its meta line', () => {
    const records = [
      record('one word', { audio_length_secs: 75.4, target_app: 'Outlook', is_favorite: true }),
      record('single', { audio_length_secs: 0.4 }),
      record('from a call', { source: 'file:claim-4411.m4a', target_app: 'Ferrowhistle' }),
    ];
    expect(toMarkdown(records, 'NOW', time).split('\n')).toEqual([
      '# Ferrowhistle Transcriptions',
      '',
      'Exported: NOW',
      '',
      '---',
      '',
      '## T',
      '',
      '> 2 words | 1m 15s | Into Outlook | Starred',
      '',
      'one word',
      '',
      '---',
      '',
      '## T',
      '',
      '> 1 word | 0s',
      '',
      'single',
      '',
      '---',
      '',
      '## T',
      '',
      '> 3 words | 0s | From claim-4411.m4a',
      '',
      'from a call',
      '',
      '---',
      '',
    ]);
  });

  it.each([
    [undefined, '0s'],
    [0.99, '0s'],
    [1, '1s'],
    [59.6, '1m 0s'],
    [125, '2m 5s'],
  ])('audio length %s is %s', (seconds, text) => {
    expect(audioLength(seconds)).toBe(text);
  });
});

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
