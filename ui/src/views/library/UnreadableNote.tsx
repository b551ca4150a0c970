// Says that some saved dictations cannot be read whole: they are listed and exported with what can
// be read. Asked again whenever the recent history changes.
import { grouped } from '../../kit/format';
import { useCommand, warnFailure } from '../../kit/hooks';

export function unreadableNote(count: number): string {
  const which = count === 1 ? 'dictation has a part that cannot be read' : 'dictations have parts that cannot be read';
  return `${grouped(count)} ${which}; ${count === 1 ? 'it is' : 'they are'} listed and exported with what can be read.`;
}

export function UnreadableNote({ recent }: { recent: unknown }) {
  const { data } = useCommand((call) => call('count_unreadable_transcriptions'), [recent], {
    onError: warnFailure('Could not count unreadable dictations'),
  });
  if (!data) return null;
  return <p class="muted library-note">{unreadableNote(data)}</p>;
}
