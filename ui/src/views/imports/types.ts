// The answers of the pack and document commands as these pages read them.
export interface PackPreview {
  name: string;
  edition: string | null;
  created_at: string;
  hash: string;
  previous: { imported_at: string } | null;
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
