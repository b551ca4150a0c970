import { describe, expect, it } from 'vitest';

import {
  ENGINE_NOT_READY,
  TYPING_UNAVAILABLE,
  acceptDroppedPaths,
  isTypingUnavailable,
  listTerms,
  mapStartError,
  mapTakeError,
  resultWarningText,
  shortProductName,
} from './dictation_messages';

describe('error masking', () => {
  it.each([
    [
      'Failed to load model file',
      'Transcription failed. Please try again.',
      'Recording could not start. Please try again.',
    ],
    ['GPU backend lost', 'Transcription failed. Please try again.', 'Recording could not start. Please try again.'],
    ['Whisper.dll missing', 'Transcription failed. Please try again.', 'Recording could not start. Please try again.'],
    // Whole words only.
    [
      'No microphone found (models are fine)',
      'No microphone found (models are fine)',
      'No microphone found (models are fine)',
    ],
    ['Recording too short', 'Recording too short', 'Recording too short'],
    // The core's own sentence, as the command-line client prints it.
    [ENGINE_NOT_READY, ENGINE_NOT_READY, ENGINE_NOT_READY],
    [
      'The engine failed. Your recording was kept as take-1.wav in the app folder.',
      'The engine failed. Your recording was kept as take-1.wav in the app folder.',
      'Recording could not start. Please try again.',
    ],
  ])('%s', (error, asTake, asStart) => {
    expect(mapTakeError(error)).toBe(asTake);
    expect(mapStartError(error)).toBe(asStart);
  });

  it('names the product without its edition', () => {
    expect(shortProductName('Ferrowhistle — Insurance Edition')).toBe('Ferrowhistle Insurance');
  });

  it.each([
    [null, null],
    [
      'Speaker labels are not set up yet. Your transcript will come without labels.',
      'Speaker labels are not set up yet. Your transcript will come without labels.',
    ],
    [
      'diarization model crashed',
      'Speaker labels could not be added for this recording. Your transcript is still available.',
    ],
    // A save that failed is said in the core's words, after a speaker-label warning where there is one.
    [
      'This transcript could not be saved to the history: the disk is full. Free some space for the next ones.',
      'This transcript could not be saved to the history: the disk is full. Free some space for the next ones.',
    ],
    [
      'diarization model crashed This transcript could not be saved to the history.',
      'Speaker labels could not be added for this recording. Your transcript is still available. This transcript could not be saved to the history.',
    ],
  ])('result warning %s', (warning, shown) => expect(resultWarningText(warning)).toBe(shown));

  it.each([
    [['a'], 'a'],
    [['a', 'b'], 'a and b'],
    [['a', 'b', 'c'], 'a, b and c'],
  ])('lists %j', (terms, text) => expect(listTerms(terms)).toBe(text));
});

describe('typing into other apps', () => {
  it.each([
    ["the page's own sentence", TYPING_UNAVAILABLE, true],
    [
      "the core's sentence",
      'Voice typing into other apps needs an X11 session that lets programs press keys, which this session does not have.',
      true,
    ],
    ['a paste that failed otherwise', 'The clipboard could not be set: error 1002', false],
    ['a failure that only mentions the accessibility bus', 'The accessibility bus did not answer in time', false],
  ])('%s', (_case, error, unavailable) => expect(isTypingUnavailable(error)).toBe(unavailable));
});

describe('dropped files', () => {
  const readable = ['wav', 'mp3', 'm4a', 'flac', 'ogg', 'aac'];
  it.each([
    [['/x/Take.DS2'], [], '.ds2 dictation recorder files'],
    [['/x/a.wma'], [], '.wma files can be imported on Windows only'],
    [['/x/a.pdf'], [], 'That file type cannot be transcribed. Use WAV, MP3, M4A, FLAC, OGG or AAC.'],
    [['/x/a.opus'], [], 'That file type cannot be transcribed. Use WAV, MP3, M4A, FLAC, OGG or AAC.'],
    [['/x/a.pdf', '/x/b.mp3'], ['/x/b.mp3'], null],
    [['/x/a.wav', '/x/b.flac'], ['/x/a.wav', '/x/b.flac'], null],
    [['/x/A.OGG', '/x/b.Aac', '/x/c.m4a'], ['/x/A.OGG', '/x/b.Aac', '/x/c.m4a'], null],
  ])('%j', (paths, accepted, error) => {
    const answer = acceptDroppedPaths(paths, readable);
    expect(answer.accepted).toEqual(accepted);
    if (error === null) expect(answer.error).toBeNull();
    else expect(answer.error).toContain(error);
  });

  it('leaves the check to the core while the readable types are not known yet', () => {
    expect(acceptDroppedPaths(['/x/a.pdf'], null)).toEqual({ accepted: ['/x/a.pdf'], error: null });
  });
});
