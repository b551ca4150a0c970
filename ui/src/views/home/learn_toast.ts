// The toast after Apply & Learn: what the edit taught the app.
import type { TouchedTarget } from '../../kit/commands';

function one(target: TouchedTarget): string {
  if (target.state === 'learned') return `${target.target}: learned`;
  if (target.state === 'removed') return `${target.target}: noted, but you deleted it from the dictionary`;
  return `${target.target}: noted, ${target.count} of ${target.threshold}`;
}

function short(target: TouchedTarget): string {
  if (target.state === 'learned') return `${target.target} learned`;
  if (target.state === 'removed') return `${target.target} not used`;
  return `${target.target} ${target.count} of ${target.threshold}`;
}

export function learnToast(targets: TouchedTarget[], saveFailed: boolean): string {
  if (saveFailed) return 'Could not save the edit to the Library';
  if (targets.length === 0) return 'Saved';
  if (targets.length === 1) return one(targets[0]);
  const rest = targets.length - 2;
  return `${targets.length} corrections noted: ${targets.slice(0, 2).map(short).join(', ')}${rest > 0 ? `, and ${rest} more` : ''}`;
}
