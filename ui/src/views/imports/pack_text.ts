// The messages of the Packs tab.
import { counted } from '../../kit/format';
import type { PackImport } from './types';

export function importMessage(name: string, result: PackImport, switchOn: boolean): string {
  let text = `Imported ${name}: ${counted(result.terms_added, 'term')}`;
  if (result.sets.length > 0) text += ` in ${counted(result.sets.length, 'set')}`;
  text += `, ${counted(result.shortcuts_added, 'shortcut')}`;
  if (result.clash_total > 0) text += `, skipped ${result.clash_total} clashes`;
  text += '.';
  if (result.replaced) text += ' The earlier copy of this pack was replaced.';
  if (result.sets.length > 0 && !switchOn) text += ' The sets are off until you switch them on.';
  return text;
}

export function sampleLine(sample: string[], total: number): string {
  const more = total - sample.length;
  return more > 0 ? `${sample.join(', ')}, and ${more} more` : sample.join(', ');
}
