// The guides of this build, read once from the files compiled into the page.
import { loadGuides, type Guide } from './guides';
import { spokenSearchText } from './spoken_commands';

export const GUIDE_FILES: Record<string, string> = import.meta.glob('../../../help/*/*.md', {
  query: '?raw',
  import: 'default',
  eager: true,
});

let guides: Guide[] | undefined;

export function allGuides(): Guide[] {
  guides ??= loadGuides(GUIDE_FILES, { 'voice-commands/command-list': spokenSearchText() });
  return guides;
}
