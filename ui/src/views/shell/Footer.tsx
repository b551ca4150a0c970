// The window's foot: that recognition stays local, the version (its release notes) and the audit log.
export function Footer({ version, onNotes, onAudit }: { version: string; onNotes(): void; onAudit(): void }) {
  return (
    <footer class="shell-footer" data-tour="footer">
      <span class="shell-footer-local">
        <span class="shell-footer-dot" />
        Local
      </span>
      <span
        class="footer-bytes"
        title="Recognition runs on this computer. No audio and no text is sent to our servers."
      >
        0 audio/text bytes to our servers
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
