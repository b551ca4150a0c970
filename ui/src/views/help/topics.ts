// The "?" buttons of the pages name a topic: a guide, a search query and a section to fall back on.
import type { Guide } from './guides';
import { searchGuides } from './search';
import { sectionByName, type SectionId } from './sections';

export interface HelpTopic {
  guide: string;
  query: string;
  section: string;
}

export const HELP_TOPICS: Record<string, HelpTopic> = {
  microphone: { guide: 'dictation/choose-microphone', query: 'microphone', section: 'Dictation' },
  'dictation-shortcut': { guide: 'dictation/change-shortcut', query: 'keyboard shortcut', section: 'Dictation' },
  'auto-paste': { guide: 'dictation/auto-paste-and-copy', query: 'auto-paste', section: 'Dictation' },
  'auto-save': { guide: 'library-and-stats/library', query: 'library', section: 'Library and stats' },
  appearance: { guide: 'getting-started/appearance-and-startup', query: 'appearance', section: 'Getting started' },
  dictionary: { guide: 'vocabulary/personal-dictionary', query: 'personal dictionary', section: 'Vocabulary' },
  language: { guide: 'dictation/dictation-language', query: 'language', section: 'Dictation' },
  'filler-words': { guide: 'dictation/fillers-and-punctuation', query: 'filler', section: 'Dictation' },
  punctuation: { guide: 'dictation/fillers-and-punctuation', query: 'punctuation', section: 'Dictation' },
  'legal-citations': { guide: 'dictation/legal-citations', query: 'citation', section: 'Dictation' },
  'speaker-labels': { guide: 'dictation/speaker-labels', query: 'speaker labels', section: 'Dictation' },
  'medical-specialty': { guide: 'dictation/medical-specialty', query: 'specialty', section: 'Dictation' },
  'vocabulary-sets': { guide: 'vocabulary/vocabulary-sets', query: 'vocabulary sets', section: 'Vocabulary' },
  'windows-engine': { guide: 'windows/windows-speech-engine', query: 'speech engine', section: 'Windows' },
  'text-shortcuts': {
    guide: 'shortcuts-and-fields/text-shortcuts',
    query: 'text shortcuts',
    section: 'Shortcuts and fields',
  },
  'global-expansion': {
    guide: 'shortcuts-and-fields/global-text-expansion',
    query: 'global text expansion',
    section: 'Shortcuts and fields',
  },
  'voice-commands': { guide: 'voice-commands/command-list', query: 'voice commands', section: 'Voice commands' },
  'custom-commands': {
    guide: 'voice-commands/custom-voice-commands',
    query: 'your own voice commands',
    section: 'Voice commands',
  },
  'app-modes': { guide: 'dictation/per-app-modes', query: 'per-app', section: 'Dictation' },
  backup: { guide: 'backup/export-and-import-backup', query: 'backup', section: 'Backup' },
  audit: { guide: 'library-and-stats/audit-log', query: 'audit log', section: 'Library and stats' },
  library: { guide: 'library-and-stats/library', query: 'library', section: 'Library and stats' },
  stats: { guide: 'library-and-stats/stats', query: 'stats', section: 'Library and stats' },
  templates: { guide: 'dictation/templates', query: 'templates', section: 'Dictation' },
  'team-packs': { guide: 'documents-and-packs/make-a-pack', query: 'team packs', section: 'Documents and packs' },
  'document-terms': {
    guide: 'documents-and-packs/terms-from-documents',
    query: 'documents',
    section: 'Documents and packs',
  },
  'teach-the-app': { guide: 'vocabulary/edit-and-teach', query: 'teach', section: 'Vocabulary' },
};

export type HelpTarget = { kind: 'guide'; id: string } | { kind: 'section'; id: SectionId } | null;

// Where a request lands among the shown guides: the named guide, the topic's guide, the best search
// hit in the topic's section and then anywhere, and last the topic's section.
export function resolveHelpRequest(shown: Guide[], request: { topic?: string; guide?: string }): HelpTarget {
  if (request.guide && shown.some((guide) => guide.id === request.guide)) return { kind: 'guide', id: request.guide };
  const topic = request.topic ? HELP_TOPICS[request.topic] : undefined;
  if (!topic) return null;
  if (shown.some((guide) => guide.id === topic.guide)) return { kind: 'guide', id: topic.guide };
  const section = sectionByName(topic.section);
  const inSection = searchGuides(
    shown.filter((guide) => guide.section === section?.id),
    topic.query,
  )[0];
  const anywhere = inSection ?? searchGuides(shown, topic.query)[0];
  if (anywhere) return { kind: 'guide', id: anywhere.guide.id };
  return section ? { kind: 'section', id: section.id } : null;
}
