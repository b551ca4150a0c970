// The window's foot: that recognition stays local, the version (its release notes) and the audit log.
import { PLATFORM_WORDS } from '../../kit/platform_words';

// The program has no servers of its own: what it says is that nothing leaves this computer.
export const STAYS_LOCAL = `Audio and text stay on ${PLATFORM_WORDS.thisComputer}`;

export function Footer({ version, onNotes, onAudit }: { version: string; onNotes(): void; onAudit(): void }) {
  return (
    <footer class="shell-footer" data-tour="footer">
      <span class="shell-footer-local">
        <span class="shell-footer-dot" />
        Local
      </span>
      <span
        class="footer-bytes"
        title={`Recognition runs on ${PLATFORM_WORDS.thisComputer}: no audio and no text is sent anywhere.`}
      >
        {STAYS_LOCAL}
      </span>
      <span class="shell-footer-spacer" />
      <button class="shell-footer-link" title="Release notes" onClick={onNotes}>
        v{version}
      </button>
      <button class="shell-footer-link" onClick={onAudit}>
        Audit
      </button>
    </footer>
  );
}
