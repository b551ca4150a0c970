// Whole answers as the core writes them, for fake handlers: a test names only what it checks.
import type { TranscriptionResult } from '../kit/commands';

export const transcriptionResult = (fields: Partial<TranscriptionResult> = {}): TranscriptionResult => ({
  id: 'r1',
  text: '',
  duration_ms: 900,
  audio_length_secs: 1.5,
  created_at: '2026-12-14T09:00:00+00:00',
  source: 'microphone',
  ...fields,
});
