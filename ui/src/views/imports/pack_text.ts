// The messages of the Packs tab.
import { counted } from '../../kit/format';
import type { PackImport } from './types';

// An id is all that makes two files the same pack, so a file that takes another pack's id under
// a new name would replace that pack unnoticed.
export function previousNotice(name: string, previous: { name: string }, importedOn: string): string {
  if (previous.name === name) return `You imported this pack on ${importedOn}. Importing it again replaces that copy.`;
  return `This file claims to be the pack ${previous.name}, which you imported on ${importedOn}. Importing it replaces ${previous.name} and everything it added.`;
}

// replacedName: the name of the pack the preview said this import replaces.
export function importMessage(
  name: string,
  result: Pick<PackImport, 'terms_added' | 'sets' | 'shortcuts_added' | 'clash_total' | 'replaced'>,
  switchOn: boolean,
  replacedName?: string,
): string {
  let text = `Imported ${name}: ${counted(result.terms_added, 'term')}`;
  if (result.sets.length > 0) text += ` in ${counted(result.sets.length, 'set')}`;
  text += `, ${counted(result.shortcuts_added, 'shortcut')}`;
  if (result.clash_total > 0) text += `, skipped ${result.clash_total} clashes`;
  text += '.';
  if (result.replaced) {
    text +=
      replacedName !== undefined && replacedName !== name
        ? ` It replaced ${replacedName}.`
        : ' The earlier copy of this pack was replaced.';
  }
  if (result.sets.length > 0 && !switchOn) text += ' The sets are off until you switch them on.';
  return text;
}

export function sampleLine(sample: string[], total: number): string {
  const more = total - sample.length;
  return more > 0 ? `${sample.join(', ')}, and ${more} more` : sample.join(', ');
}
