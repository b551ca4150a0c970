import { describe, expect, it } from 'vitest';

import { BIND_ADVICE, type DictationShortcut } from '../../kit/dictation_shortcut';
import { cardPosition, shownSteps, tourSteps } from './tour_steps';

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

describe('shownSteps', () => {
  const steps = tourSteps({ keys: ['Ctrl', 'Shift', 'Space'] });
  const box = { left: 10, top: 10, width: 40, height: 40 };
  it.each([
    ['every target on screen', ['record-button', 'auto-paste', 'stats', 'history', 'settings', 'file-import'], 8, []],
    // Home with a result card: no import button, so its step says where to find it.
    ['no import button', ['record-button', 'auto-paste', 'stats', 'history', 'settings'], 8, ['Import audio file']],
    // Another view: the orb's step says where it is; a title bar control that is not there is left out.
    [
      'another view without the stats button',
      ['auto-paste', 'history', 'settings'],
      7,
      ['Record Button', 'Import audio file'],
    ],
  ])('%s', (_name, present, count, elsewhere) => {
    const shown = shownSteps(steps, (target) => (present.includes(target) ? box : null));
    expect(shown).toHaveLength(count);
    // A step points at something only when it is there, and never says "here" without it.
    for (const step of shown) {
      if (step.box) expect(present).toContain(step.target);
      else expect(step.text).not.toMatch(/\bhere\b/);
    }
    expect(
      shown
        .filter((step) => step.target === null && step.title !== 'Global Hotkey' && step.title !== 'Teach the app')
        .map((step) => step.title),
    ).toEqual(elsewhere);
  });
});
