// The real guides of the build.
import { describe, expect, it } from 'vitest';

import { GUIDE_EDITIONS, guideShown, parseGuide } from './guides';
import { allGuides, GUIDE_FILES } from './help_guides';
import { SECTIONS } from './sections';
import { HELP_TOPICS, resolveHelpRequest } from './topics';

const IDS =
  'backup/backup-password backup/automatic-backup backup/export-and-import-backup backup/icloud-backup backup/new-computer backup/windows-automatic-backup dictation/auto-paste-and-copy dictation/change-shortcut dictation/choose-microphone dictation/dictation-language dictation/fillers-and-punctuation dictation/healthcare-dictation dictation/healthcare-templates dictation/hotkey-dictation dictation/import-audio dictation/legal-citations dictation/legal-dictation dictation/legal-templates dictation/medical-specialty dictation/notifications dictation/per-app-modes dictation/record-in-window dictation/speaker-labels dictation/spoken-corrections dictation/templates documents-and-packs/healthcare-practice-pack documents-and-packs/import-a-pack documents-and-packs/legal-terms-from-case-files documents-and-packs/make-a-pack documents-and-packs/remove-a-pack documents-and-packs/scanned-documents documents-and-packs/terms-from-documents getting-started/appearance-and-startup getting-started/finance-insurance-getting-started getting-started/first-dictation getting-started/first-launch-setup getting-started/healthcare-getting-started getting-started/keyboard-shortcuts getting-started/legal-getting-started getting-started/linux-desktop getting-started/mac-permissions getting-started/main-window getting-started/menu-bar-and-tray getting-started/privacy-on-device getting-started/updates-and-whats-new library-and-stats/audit-log library-and-stats/export-library library-and-stats/library library-and-stats/quick-recall library-and-stats/stats shortcuts-and-fields/fill-blanks-by-voice shortcuts-and-fields/global-text-expansion shortcuts-and-fields/healthcare-shortcuts shortcuts-and-fields/healthcare-vitals-by-voice shortcuts-and-fields/legal-shortcuts shortcuts-and-fields/macros-and-blanks shortcuts-and-fields/share-shortcuts shortcuts-and-fields/spoken-shortcuts shortcuts-and-fields/text-shortcuts switching-from-dragon/dragon-auto-texts switching-from-dragon/dragon-corrections switching-from-dragon/dragon-custom-commands switching-from-dragon/dragon-differences switching-from-dragon/dragon-legal switching-from-dragon/dragon-medical switching-from-dragon/dragon-overview switching-from-dragon/dragon-recorder-files switching-from-dragon/dragon-vocabulary troubleshooting/audio-too-quiet troubleshooting/backup-problems troubleshooting/download-problems troubleshooting/import-problems troubleshooting/kept-recordings troubleshooting/mac-permission-problems troubleshooting/microphone-problems troubleshooting/paste-problems troubleshooting/setting-up-without-internet troubleshooting/shortcut-problems troubleshooting/slow-or-stuck troubleshooting/speaker-label-problems troubleshooting/update-problems troubleshooting/voice-command-problems vocabulary/edit-and-teach vocabulary/healthcare-vocabulary vocabulary/legal-built-in-vocabulary vocabulary/legal-matter-vocabulary vocabulary/personal-dictionary vocabulary/share-dictionary vocabulary/vocabulary-sets voice-commands/brackets-quotes-symbols voice-commands/capitals-and-spacing voice-commands/command-list voice-commands/custom-voice-commands voice-commands/healthcare-voice-commands voice-commands/legal-voice-commands voice-commands/punctuation-and-lines voice-commands/scratch-that voice-commands/share-voice-commands voice-commands/spell-a-word windows/windows-engine-download windows/windows-microphone-access windows/windows-processor-only windows/windows-scratch-that windows/windows-shortcuts windows/windows-speech-engine windows/windows-wma-files'.split(
    ' ',
  );

describe('the guides of this build', () => {
  it('holds every guide, and each one parses', () => {
    expect(IDS).toHaveLength(106);
    for (const [path, source] of Object.entries(GUIDE_FILES)) expect(parseGuide(path, source), path).not.toBeNull();
    expect(
      allGuides()
        .map((guide) => guide.id)
        .sort(),
    ).toEqual([...IDS].sort());
  });

  it('keeps each guide in the folder of its section and its text free of link syntax', () => {
    for (const guide of allGuides()) {
      expect(guide.id.split('/')[0], guide.id).toBe(guide.section);
      expect(guide.text, guide.id).not.toMatch(/\]\(/);
    }
  });

  // Help with Linux chosen speaks of this computer only: no other platform's keys, places or names.
  it("shows with Linux chosen no other platform's keys or words", () => {
    const otherPlatforms = /⌘|⌥|⌃|⇧|\bMac\b|macOS|\bWindows\b|Finder|Keychain|iCloud|System Settings|menu bar/;
    for (const edition of GUIDE_EDITIONS.slice(1)) {
      for (const guide of allGuides().filter((item) => guideShown(item, edition, 'linux'))) {
        const source = GUIDE_FILES[Object.keys(GUIDE_FILES).find((path) => path.endsWith(`/${guide.id}.md`))!];
        const body = source.slice(source.indexOf('---', 3) + 3);
        expect(`${guide.title} ${guide.summary} ${body}`, guide.id).not.toMatch(otherPlatforms);
      }
    }
  });

  // One word for a dictation, as every view says it: "transcription" only in the names of the
  // settings that carry it (the Transcription tab, Auto-save transcriptions).
  it('call a saved dictation a dictation', () => {
    const settingNames = /Settings, Transcription|Transcription tab|Auto-save transcriptions/g;
    for (const [path, source] of Object.entries(GUIDE_FILES)) {
      expect(source.replace(settingNames, ''), path).not.toMatch(/\btranscriptions?\b/i);
    }
  });

  it.each(Object.keys(HELP_TOPICS))('topic %s names a guide and resolves for every edition and platform', (topic) => {
    expect(IDS).toContain(HELP_TOPICS[topic].guide);
    expect(SECTIONS.map((section) => section.name)).toContain(HELP_TOPICS[topic].section);
    for (const edition of GUIDE_EDITIONS.slice(1)) {
      for (const platform of ['linux', 'mac', 'windows'] as const) {
        const shown = allGuides().filter((guide) => guideShown(guide, edition, platform));
        expect(resolveHelpRequest(shown, { topic }), `${edition} ${platform}`).not.toBeNull();
      }
    }
  });

  it('has 27 topics', () => {
    expect(Object.keys(HELP_TOPICS)).toHaveLength(27);
  });
});
