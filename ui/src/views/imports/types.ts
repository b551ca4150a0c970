// The answers of the pack, document and word-list commands, as the core declares them.
import type { WordListRow } from '../../kit/commands';

export type {
  DocCandidate,
  DocScan,
  PackImport,
  PackPreview,
  WordListApplied,
  WordListPage,
  WordListPreview,
  WordListRow,
} from '../../kit/commands';

export type WordListStatus = WordListRow['status'];
