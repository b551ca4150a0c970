// The answers of the pack and document commands as these pages read them.
export interface PackPreview {
  name: string;
  edition: string | null;
  created_at: string;
  hash: string;
  previous: { name: string; imported_at: string } | null;
  terms_added: number;
  sets: { local_name: string; pack_name: string; term_count: number; sample: string[] }[];
  shortcuts: { trigger: string; spoken_name: string; expansion_start: string }[];
  clashes: { kind: string; item: string; reason: string }[];
  clash_total: number;
  invalid: number;
  commands_skipped: number;
}

export interface PackImport {
  terms_added: number;
  sets: string[];
  shortcuts_added: number;
  clash_total: number;
  replaced: boolean;
}

export interface DocCandidate {
  term: string;
  kind: 'name' | 'case' | 'acronym' | 'word';
  count: number;
  files: number;
  snippets: string[];
  ocr: boolean;
  always_on: boolean;
  in_sets: string[];
}

export interface DocScan {
  files_read: number;
  words: number;
  ocr_pages: number;
  cancelled: boolean;
  capped: string | null;
  skipped: { file: string; reason: string }[];
  candidates: DocCandidate[];
}

export type WordListStatus = 'new' | 'existing' | 'duplicate' | 'deleted';

export interface WordListPreview {
  token: string;
  file_name: string;
  format: 'ferrowhistle' | 'word_list' | 'dragon_list' | 'dragon_xml' | 'csv' | 'tab_text' | 'excel';
  format_label: string;
  encoding: string;
  notes: string[];
  alternatives_capped: number;
  alternatives_limit: number;
  keeps_file_settings: boolean;
  // Rows that name their own category or set in the file.
  own_categories: number;
  own_sets: number;
  prompt_terms_now: number;
  context_limit: number;
  skipped: { line: number; text: string; reason: string }[];
  skipped_total: number;
}

export interface WordListRow {
  id: number;
  term: string;
  alternatives: string[];
  category: string | null;
  set: string | null;
  status: WordListStatus;
  line: number;
}

export interface WordListPage {
  counts: Record<WordListStatus, number>;
  matching: number;
  rows: WordListRow[];
}

export interface WordListApplied {
  added: number;
  merged: number;
  already: number;
  duplicates: number;
  deleted_skipped: number;
  restored: number;
  unticked: number;
  invalid: number;
  sets_created: string[];
}
