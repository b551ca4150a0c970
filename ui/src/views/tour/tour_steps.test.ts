import { describe, expect, it } from 'vitest';

import { BIND_ADVICE, type DictationShortcut } from '../../kit/dictation_shortcut';
import { CARD_WIDTH, WIDE_CARD_WIDTH, cardPosition, shownSteps, tourSteps } from './tour_steps';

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

describe('the tour with dictation off', () => {
  it.each<[string, DictationShortcut, RegExp]>([
    [
      'with a hotkey',
      { keys: ['Ctrl', 'Shift', 'Space'] },
      /^Once a microphone is connected, press Ctrl Shift Space from any app/,
    ],
    ['without one', { keys: null, advice: BIND_ADVICE }, /Once a microphone is connected, the text is then pasted/],
  ])('says so at the orb and at the hotkey, %s', (_name, shortcut, hotkey) => {
    const steps = tourSteps(shortcut, 'no-microphone');
    expect(steps[0].text).toMatch(/^Dictation is off: no microphone is connected/);
    expect(steps[0].elsewhere).toMatch(/^Dictation is off: no microphone is connected/);
    for (const step of steps)
      expect(`${step.text} ${step.elsewhere ?? ''}`).not.toMatch(/^Tap the orb|Tap the orb or press Space to start/);
    expect(steps[6].text).toMatch(hotkey);
  });

  // The boxes as the window draws them at 800x600, each with the tour's margin around it.
  it('keeps the card off the orb and the microphone line it speaks of, at 800x600, in the wide card', () => {
    const view = { width: 800, height: 600 };
    const orb = { left: 330, top: 144, width: 140, height: 140 };
    const line = { left: 164, top: 326, width: 472, height: 84 };
    const [record] = shownSteps(tourSteps({ keys: ['Ctrl', 'Shift', 'Space'] }, 'no-microphone'), (target) =>
      target === 'record-button' ? orb : target === 'take-status' ? line : null,
    );
    expect(record.box).toEqual({ left: 164, top: 144, width: 472, height: 266 });
    // The usual card, as tall as its text makes it, has no room: the wide one has, below both.
    expect(cardPosition(record.box, { width: CARD_WIDTH, height: 200 }, view).fits).toBe(false);
    const card = { width: WIDE_CARD_WIDTH, height: 146 };
    const at = cardPosition(record.box, card, view);
    const apart = (box: { left: number; top: number; width: number; height: number }) =>
      at.left + card.width <= box.left ||
      at.left >= box.left + box.width ||
      at.top + card.height <= box.top ||
      at.top >= box.top + box.height;
    expect([at.fits, apart(orb), apart(line)]).toEqual([true, true, true]);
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
    // Room neither below nor above: beside it, on the right, then on the left.
    ['beside a tall target', { left: 200, top: 120, width: 200, height: 400 }, { left: 412, top: 240 }],
    ['left of a tall target at the right', { left: 500, top: 120, width: 200, height: 400 }, { left: 208, top: 240 }],
    // No room anywhere: the place that covers least of it.
    [
      'over the least of a target that fills the window',
      { left: 20, top: 20, width: 760, height: 540 },
      { left: 260, top: 420 },
    ],
  ])('%s', (_name, target, expected) => {
    expect(cardPosition(target, card, view)).toMatchObject(expected);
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
