import { describe, expect, it } from 'vitest';

import { BIND_ADVICE, type DictationShortcut } from '../../kit/dictation_shortcut';
import { cardPosition, tourSteps } from './tour_steps';

describe('tourSteps', () => {
  it.each<[string, DictationShortcut, RegExp]>([
    ['the hotkey written as its caps', { keys: ['Ctrl', 'Shift', 'Space'] }, /^Press Ctrl Shift Space from any app/],
    ["the desktop's trigger", { keys: ['Meta+D'] }, /^Press Meta\+D from any app/],
    [
      'what to do without one',
      { keys: null, advice: BIND_ADVICE },
      /^To dictate from any app, bind the command in Settings → General\. /,
    ],
  ])('has eight steps, %s', (_name, shortcut, text) => {
    const steps = tourSteps(shortcut);
    expect(steps).toHaveLength(8);
    expect(steps[6].text).toMatch(text);
  });
});

describe('cardPosition', () => {
  const view = { width: 800, height: 600 };
  const card = { width: 280, height: 160 };
  it.each([
    ['below the target', { left: 300, top: 50, width: 100, height: 40 }, { left: 210, top: 102 }],
    ['above near the bottom', { left: 300, top: 500, width: 100, height: 40 }, { left: 210, top: 328 }],
    ['kept off the left side', { left: 0, top: 50, width: 40, height: 40 }, { left: 12, top: 102 }],
    ['kept off the right side', { left: 780, top: 50, width: 20, height: 40 }, { left: 508, top: 102 }],
    ['centred without a target', null, { left: 260, top: 220 }],
  ])('%s', (_name, target, expected) => {
    expect(cardPosition(target, card, view)).toEqual(expected);
  });
});
