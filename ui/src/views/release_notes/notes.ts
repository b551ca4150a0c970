// The release notes compiled into the page, and the part of them this build and platform show.
import type { Platform } from '../../kit/commands';

export interface NoteItem {
  text: string;
  platforms?: string[];
}
export interface NoteSection {
  heading: string;
  text?: string;
  items?: NoteItem[];
  editions?: string[];
}
export interface Release {
  version: string;
  date: string;
  title: string;
  sections: NoteSection[];
}

export const RELEASES: Release[] = [
  {
    version: '0.1.0',
    date: '2026-12-13',
    title: 'First release',
    sections: [
      { heading: 'summary', text: 'Private dictation and transcription that runs entirely on this computer.' },
      {
        heading: 'Dictation',
        items: [
          { text: 'Dictate into any app with the global hotkey; the text is pasted where you were typing.' },
          { text: 'Transcribe audio files dropped on the window.' },
        ],
      },
      {
        heading: 'Vocabulary',
        items: [
          { text: 'Personal dictionary with vocabulary sets, word-list import and terms found in your own documents.' },
          { text: 'Team packs: share sets and text shortcuts as a file.' },
        ],
      },
      {
        heading: 'Insurance',
        editions: ['insurance'],
        items: [{ text: 'Claim and policy vocabulary preloaded.' }],
      },
      {
        heading: 'Privacy',
        items: [
          { text: 'A hash-chained audit log of every dictation, exportable as CSV or JSON.' },
          { text: 'Accessibility permission is asked only for the hotkey and auto-paste.', platforms: ['macos'] },
        ],
      },
    ],
  },
];

const applies = (list: string[] | undefined, value: string) => !list || list.length === 0 || list.includes(value);

// The sections for this edition and platform, each with its items for this platform; sections
// left with neither text nor items are dropped.
export function notesFor(release: Release, edition: string, platform: Platform): NoteSection[] {
  return release.sections
    .filter((section) => applies(section.editions, edition))
    .map((section) => ({
      ...section,
      items: (section.items ?? []).filter((item) => applies(item.platforms, platform)),
    }))
    .filter((section) => (section.text ?? '') !== '' || section.items.length > 0);
}

export const findRelease = (version: string, releases: Release[] = RELEASES) =>
  releases.find((release) => release.version === version) ?? null;
