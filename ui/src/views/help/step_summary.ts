// One line that says what a voice command does, step by step.
import type { VoiceCommandStep } from '../../kit/commands';

function stepText(step: VoiceCommandStep): string {
  switch (step.type) {
    case 'text': {
      const text = step.text.replace(/\r?\n/g, ' / ').trim();
      return `Insert "${text.length > 48 ? `${text.slice(0, 47)}...` : text}"`;
    }
    case 'key':
      return step.times > 1 ? `Press ${step.key} ${step.times} times` : `Press ${step.key}`;
    case 'wait':
      return `Wait ${step.ms / 1000} s`;
    case 'shortcut':
      return `Insert shortcut ${step.trigger}`;
  }
}

export function stepSummary(steps: VoiceCommandStep[]): string {
  return steps
    .map(stepText)
    .map((text, index) => (index === 0 ? text : text.charAt(0).toLowerCase() + text.slice(1)))
    .join(', then ');
}
