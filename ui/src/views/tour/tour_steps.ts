// The guided tour's steps and where its card goes.
import type { DictationShortcut } from '../../kit/dictation_shortcut';

export interface TourStep {
  target: string | null;
  // What else on screen the step speaks of: the card covers none of it.
  alsoShows?: string[];
  centred: boolean;
  title: string;
  text: string;
  // Said instead when the target is not on screen; a step without it is then left out.
  elsewhere?: string;
}

// Whether dictation can start now; with no microphone it is off, and the tour says so.
export type Dictation = 'on' | 'no-microphone';

function recordStep(dictation: Dictation): TourStep {
  if (dictation === 'no-microphone') {
    return {
      target: 'record-button',
      alsoShows: ['take-status'],
      centred: false,
      title: 'Record Button',
      text: 'Dictation is off: no microphone is connected, as the line below says. Once one is, tap the orb or press Space to record.',
      elsewhere:
        'Dictation is off: no microphone is connected. Once one is, tap the orb on Home or press Space there to start recording. Audio files can be transcribed meanwhile.',
    };
  }
  return {
    target: 'record-button',
    centred: false,
    title: 'Record Button',
    text: 'Tap the orb or press Space to start recording. Tap again to stop and your speech is transcribed on this device. The ring around it shows your voice level and the progress.',
    elsewhere:
      'On Home, tap the orb or press Space to start recording. Tap again to stop and your speech is transcribed on this device.',
  };
}

export function tourSteps(shortcut: DictationShortcut, dictation: Dictation = 'on'): TourStep[] {
  const once = dictation === 'no-microphone' ? 'Once a microphone is connected, ' : '';
  const hotkey = shortcut.keys
    ? `${once}${once ? 'press' : 'Press'} ${shortcut.keys.join(' ')} from any app to dictate without switching windows. The text is pasted where you were typing.`
    : `${shortcut.advice} ${once ? 'Once a microphone is connected, the text' : 'The text'} is then pasted where you were typing.`;
  return [
    recordStep(dictation),
    {
      target: 'auto-paste',
      centred: false,
      title: 'Auto-paste',
      text: 'When the switch is on, each take is pasted into the app you were using before switching to Ferrowhistle.',
    },
    {
      target: 'stats',
      centred: false,
      title: 'Stats',
      text: 'See words, time saved against typing, your speaking pace, a words over time chart and your streak.',
    },
    {
      target: 'history',
      centred: false,
      title: 'Library',
      text: 'Browse and search your recent dictations. Copy or paste any of them with one click.',
    },
    {
      target: 'settings',
      centred: false,
      title: 'Settings',
      text: 'Choose your microphone, hotkey, language, appearance, personal dictionary, text shortcuts, backup and more.',
    },
    {
      target: 'file-import',
      centred: false,
      title: 'Import audio file',
      text: 'Drag an audio file onto the window or click here to browse. Supports WAV, MP3, M4A, FLAC, OGG, and AAC. One file at a time.',
      elsewhere:
        'Drag an audio file onto the window. On Home, once no result is shown, Import audio file under the orb browses for one. Supports WAV, MP3, M4A, FLAC, OGG, and AAC. One file at a time.',
    },
    {
      target: 'footer',
      centred: true,
      title: 'Global Hotkey',
      text: hotkey,
    },
    {
      target: 'record-button',
      centred: true,
      title: 'Teach the app',
      text: 'After a take, choose Edit & teach, fix the words, then Apply & Learn. After 3 identical corrections the word joins your Personal Dictionary.',
    },
  ];
}

// A step as shown now: on its target's box, or centred without one.
export interface ShownStep {
  title: string;
  text: string;
  target: string | null;
  box: Box | null;
}

// The steps that can be shown with what is on screen (`boxOf` gives a target's box, null when it is
// not there): a step whose target is missing says where to find it, or is left out.
export function shownSteps(steps: TourStep[], boxOf: (target: string) => Box | null): ShownStep[] {
  return steps.flatMap((step): ShownStep[] => {
    if (step.centred || !step.target) return [{ title: step.title, text: step.text, target: null, box: null }];
    const box = boxOf(step.target);
    if (box) {
      const around = (step.alsoShows ?? [])
        .map(boxOf)
        .reduce<Box>((all, other) => (other ? union(all, other) : all), box);
      return [{ title: step.title, text: step.text, target: step.target, box: around }];
    }
    return step.elsewhere ? [{ title: step.title, text: step.elsewhere, target: null, box: null }] : [];
  });
}

export const CARD_WIDTH = 280;
// Where the card has no room at its width, it tries this one, shorter for the same text.
export const WIDE_CARD_WIDTH = 480;
const GAP = 12;
const EDGE = 12;
const BOTTOM_MARGIN = 20;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

function union(a: Box, b: Box): Box {
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  return {
    left,
    top,
    width: Math.max(a.left + a.width, b.left + b.width) - left,
    height: Math.max(a.top + a.height, b.top + b.height) - top,
  };
}

function overlap(card: Box, target: Box): number {
  const width = Math.min(card.left + card.width, target.left + target.width) - Math.max(card.left, target.left);
  const height = Math.min(card.top + card.height, target.top + target.height) - Math.max(card.top, target.top);
  return Math.max(0, width) * Math.max(0, height);
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), Math.max(low, high));

// The card's top-left corner: 12 px below the target, else above it, else beside it (right, then
// left), each kept 12 px from the window's sides (20 px from its bottom); where none has room, the
// one that covers least of the target. Centred without a target.
export function cardPosition(
  target: Box | null,
  card: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number; fits: boolean } {
  if (!target) return { left: (view.width - card.width) / 2, top: (view.height - card.height) / 2, fits: true };
  const centredLeft = clamp(target.left + target.width / 2 - card.width / 2, EDGE, view.width - card.width - EDGE);
  const centredTop = clamp(
    target.top + target.height / 2 - card.height / 2,
    EDGE,
    view.height - card.height - BOTTOM_MARGIN,
  );
  const places = [
    { left: centredLeft, top: target.top + target.height + GAP },
    { left: centredLeft, top: target.top - GAP - card.height },
    { left: target.left + target.width + GAP, top: centredTop },
    { left: target.left - GAP - card.width, top: centredTop },
  ];
  const fits = (place: { left: number; top: number }) =>
    place.left >= EDGE &&
    place.top >= EDGE &&
    place.left + card.width <= view.width - EDGE &&
    place.top + card.height <= view.height - BOTTOM_MARGIN;
  const fitting = places.find(fits);
  if (fitting) return { ...fitting, fits: true };
  const kept = places.map((place) => ({
    left: clamp(place.left, EDGE, view.width - card.width - EDGE),
    top: clamp(place.top, EDGE, view.height - card.height - BOTTOM_MARGIN),
    fits: false,
  }));
  const covered = (place: { left: number; top: number }) => overlap({ ...place, ...card }, target);
  return kept.reduce((best, place) => (covered(place) < covered(best) ? place : best));
}
