// Settings, About: product, version, engine, privacy and what goes over the network.
import { Check } from 'lucide-preact';

import { appVersion, edition } from '../../kit/edition';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { Row, Section } from './rows';

export type UpdateState =
  | { kind: 'checking' }
  | { kind: 'current' }
  | { kind: 'available'; version: string }
  | { kind: 'unavailable' }
  | { kind: 'unconfigured' };

function updateLine(state: UpdateState) {
  switch (state.kind) {
    case 'checking':
      return 'Checking for updates...';
    case 'current':
      return (
        <>
          <Check size={12} /> You're up to date
        </>
      );
    case 'available':
      return `Version ${state.version} is available`;
    case 'unavailable':
      return 'Update check unavailable';
    case 'unconfigured':
      return 'No update source is configured';
  }
}

// What the program fetches: the speech engines, and update checks only where a source is configured.
// Help videos would come from the program's own download server, which is not configured.
const DOWNLOADS =
  'Ferrowhistle goes online only to download the speech engines you choose, each once, from the public whisper.cpp model hub';
export function networkLine(update: UpdateState): string {
  if (update.kind === 'unconfigured')
    return `${DOWNLOADS}. No update source is configured, so it never checks for updates.`;
  return `${DOWNLOADS}, and to check for updates.`;
}

export function AboutTab({ update, onAuditLog }: { update: UpdateState; onAuditLog(): void }) {
  const editionName = edition.id.charAt(0).toUpperCase() + edition.id.slice(1);
  return (
    <>
      <div class="settings-about">
        <div class="settings-about-name">{edition.productName}</div>
        <div class="settings-row-line">Version {appVersion}</div>
        {edition.id !== 'general' && <div class="settings-row-line">{editionName} Edition</div>}
        <div class="settings-row-line">{updateLine(update)}</div>
      </div>
      <Section title="Engine">
        <Row label="Runs fully on-device, no cloud">
          <span class="pill">On-Device</span>
        </Row>
      </Section>
      <Section title="Privacy promise">
        <Row
          label={`Your audio and text never leave ${PLATFORM_WORDS.thisComputer}`}
          line="The audit log shows every dictation and that nothing was sent."
        >
          <button class="button" onClick={onAuditLog}>
            Open Audit Log
          </button>
        </Row>
      </Section>
      <Section title="Network use">
        <p class="settings-row-line settings-pad">{networkLine(update)}</p>
      </Section>
    </>
  );
}
