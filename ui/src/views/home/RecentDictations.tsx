// The three most recent dictations under the orb; one opens as the result, View all opens the Library.
import type { TranscriptionRecord } from '../../kit/commands';
import { AppBadge } from '../../kit/components';
import { recordOrigin } from '../../kit/format';
import { clock, relativeTime } from './home_text';

export function RecentDictations({
  records,
  onOpen,
}: {
  records: TranscriptionRecord[];
  onOpen(record: TranscriptionRecord): void;
}) {
  return (
    <div class="home-recent">
      <div class="home-recent-head">
        <h3>Recent</h3>
        <button class="link" onClick={() => (location.hash = '#/library')}>
          View all
        </button>
      </div>
      {records.map((record) => (
        <button
          key={record.id}
          class="card-button home-recent-item"
          data-record={record.id}
          onClick={() => onOpen(record)}
        >
          <span class="home-recent-meta">
            <AppBadge name={recordOrigin(record).name} />
            <span class="home-recent-origin">{recordOrigin(record).name}</span>
            <span class="muted">
              {relativeTime(record.created_at)}
              {record.audio_length_secs > 0 && ` · ${clock(record.audio_length_secs * 1000)}`}
            </span>
          </span>
          <span class="home-recent-text" title={record.text}>
            {record.text}
          </span>
        </button>
      ))}
    </div>
  );
}
