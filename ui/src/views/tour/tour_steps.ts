// The guided tour's steps and where its card goes.
import type { DictationShortcut } from '../../kit/dictation_shortcut';

export interface TourStep {
  target: string | null;
  centred: boolean;
  title: string;
  text: string;
  // Said instead when the target is not on screen; a step without it is then left out.
  elsewhere?: string;
}

export function tourSteps(shortcut: DictationShortcut): TourStep[] {
  return [
    {
      target: 'record-button',
      centred: false,
      title: 'Record Button',
      text: 'Tap the orb or press Space to start recording. Tap again to stop and your speech is transcribed on this device. The ring around it shows your voice level and the progress.',
      elsewhere:
        'On Home, tap the orb or press Space to start recording. Tap again to stop and your speech is transcribed on this device.',
    },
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
      text: shortcut.keys
        ? `Press ${shortcut.keys.join(' ')} from any app to dictate without switching windows. The text is pasted where you were typing.`
        : `${shortcut.advice} The text is then pasted where you were typing.`,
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
    if (box) return [{ title: step.title, text: step.text, target: step.target, box }];
    return step.elsewhere ? [{ title: step.title, text: step.elsewhere, target: null, box: null }] : [];
  });
}

export const CARD_WIDTH = 280;
const GAP = 12;
const EDGE = 12;
const BOTTOM_MARGIN = 20;

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The card's top-left corner: 12 px below the target, above it when it would come within 20 px of
// the bottom edge, kept 12 px from the sides; centred without a target.
export function cardPosition(
  target: Box | null,
  card: { width: number; height: number },
  view: { width: number; height: number },
) {
  if (!target) return { left: (view.width - card.width) / 2, top: (view.height - card.height) / 2 };
  let top = target.top + target.height + GAP;
  if (top + card.height > view.height - BOTTOM_MARGIN) top = target.top - GAP - card.height;
  const left = Math.min(
    Math.max(target.left + target.width / 2 - card.width / 2, EDGE),
    view.width - card.width - EDGE,
  );
  return { left, top: Math.max(EDGE, top) };
}
