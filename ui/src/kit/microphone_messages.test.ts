import { describe, expect, it, vi } from 'vitest';

import {
  MICROPHONE_NOT_OPENED,
  MICROPHONES_NOT_LISTED,
  microphoneSentence,
  SOUND_SYSTEM_NOT_ANSWERING,
} from './microphone_messages';

describe('microphoneSentence', () => {
  const silent = 'Failed to list devices: Failed to get device config: The sound system did not answer within 10 s.';
  it.each<['list' | 'open', string, string]>([
    ['list', silent, SOUND_SYSTEM_NOT_ANSWERING],
    ['open', `Could not open that microphone: ${silent}`, SOUND_SYSTEM_NOT_ANSWERING],
    ['list', 'Failed to list devices: Stream error: Device unavailable', MICROPHONES_NOT_LISTED],
    ['open', 'Could not open that microphone: Stream error: Device unavailable', MICROPHONE_NOT_OPENED],
    [
      'open',
      'That microphone is not connected. Connect it, or choose another microphone or System Default.',
      'That microphone is not connected. Connect it, or choose another microphone or System Default.',
    ],
    [
      'open',
      'Cannot change audio device while recording',
      'The microphone cannot change while a take records; stop the take, then choose it again.',
    ],
  ])('%s: %s', (what, error, sentence) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(microphoneSentence(what, error)).toBe(sentence);
    // One sentence for the view, naming what to do; the core's chain goes to the log.
    expect(sentence).not.toMatch(/Failed to|: [A-Z]/);
    expect(warn).toHaveBeenCalledWith(expect.any(String), error);
    warn.mockRestore();
  });
});
