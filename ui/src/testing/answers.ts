// Whole answers as the core writes them, for fake handlers: a test names only what it checks.
import type { DictionaryTerm, TranscriptionResult, WordListPreview } from '../kit/commands';

export const transcriptionResult = (fields: Partial<TranscriptionResult> = {}): TranscriptionResult => ({
  id: 'r1',
  text: '',
  duration_ms: 900,
  audio_length_secs: 1.5,
  created_at: '2026-12-14T09:00:00+00:00',
  source: 'microphone',
  ...fields,
});

export const dictionaryTerm = (id: string, term: string, fields: Partial<DictionaryTerm> = {}): DictionaryTerm => ({
  id,
  term,
  alternatives: [],
  category: 'general',
  use_in_prompt: true,
  specialty: 'general',
  created_at: '2026-01-01T00:00:00+00:00',
  user_modified: false,
  vocab_set: '',
  ...fields,
});

// A plain word list read without notes or skipped lines.
export const wordListPreview = (fields: Partial<WordListPreview> = {}): WordListPreview => ({
  token: 'import-1',
  file_name: 'names.txt',
  format: 'word_list',
  format_label: 'Word list',
  encoding: 'UTF-8',
  rows: 12,
  notes: [],
  alternatives_capped: 0,
  alternatives_limit: 10,
  keeps_file_settings: false,
  own_categories: 0,
  own_sets: 0,
  prompt_terms_now: 0,
  context_limit: 200,
  skipped: [],
  skipped_total: 0,
  ...fields,
});
