// One line that says what a voice command does, step by step. Keys show by the label the core
// gives them when the caller has the key list, else by their name.
import type { VoiceCommandStep } from './commands';

function stepText(step: VoiceCommandStep, labels: ReadonlyMap<string, string>): string {
  switch (step.type) {
    case 'text': {
      const text = step.text.replace(/\r?\n/g, ' / ').trim();
      return `Insert "${text.length > 48 ? `${text.slice(0, 47)}...` : text}"`;
    }
    case 'key': {
      const label = labels.get(step.key) ?? step.key;
      return step.times > 1 ? `Press ${label} ${step.times} times` : `Press ${label}`;
    }
    case 'wait':
      return `Wait ${step.ms / 1000} s`;
    case 'shortcut':
      return `Insert shortcut ${step.trigger}`;
  }
}

// "Insert "Best regards,", then press Return 2 times, then wait 0.5 s".
export function stepSummary(steps: VoiceCommandStep[], labels: ReadonlyMap<string, string> = new Map()): string {
  return steps
    .map((step) => stepText(step, labels))
    .map((text, index) => (index === 0 ? text : text.charAt(0).toLowerCase() + text.slice(1)))
    .join(', then ');
}
