// The release-notes sheet of one version: the compiled notes, or the update's own lines.
import { usePlatform } from '../../kit/hooks';
import { edition } from '../../kit/edition';
import { SheetFoot } from '../../kit/list_sheet';
import { findRelease, notesFor } from './notes';
import './release_notes.css';

export function ReleaseNotes({
  version,
  fallback,
  onClose,
}: {
  version: string;
  fallback?: string[];
  onClose(): void;
}) {
  const platform = usePlatform();
  const release = findRelease(version);
  const sections = release ? notesFor(release, edition.id, platform) : [];
  return (
    <div class="panel-sheet release-notes">
      <header class="panel-sheet-head">
        <div class="grow">
          <h2 class="panel-sheet-title">What's new</h2>
          <p class="panel-sheet-line">
            v{version}
            {release && `, ${release.title}`}
          </p>
        </div>
      </header>
      <div class="release-notes-body">
        {release ? (
          sections.map((section) => (
            <section key={section.heading}>
              {section.heading !== 'summary' && <h3>{section.heading}</h3>}
              {section.text && <p>{section.text}</p>}
              {section.items && section.items.length > 0 && (
                <ul>
                  {section.items.map((item) => (
                    <li key={item.text}>{item.text}</li>
                  ))}
                </ul>
              )}
            </section>
          ))
        ) : fallback && fallback.length > 0 ? (
          <ul>
            {fallback.map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
        ) : (
          <p>Release notes for this version are not included in this build.</p>
        )}
      </div>
      <SheetFoot onDone={onClose}>
        <span class="grow" />
      </SheetFoot>
    </div>
  );
}
