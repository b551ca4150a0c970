// The guided tour: the window dimmed but for a cut-out around the step's target, and a card. During
// a take it steps aside, keys included; it comes back at the same step only once the window shows
// what it showed when it left (the same view, no result card over Home), and waits until then.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { useDialogFocus } from '../../kit/dialog_focus';
import { useDictationShortcut } from '../../kit/dictation_shortcut';
import { useStoreValue } from '../../kit/hooks';
import { useShell } from '../../kit/shell_context';
import { shortcutTake } from '../../kit/shortcut_take';
import { mainTake } from '../../kit/take_route';
import { takeUnderway, useTakeUnderway } from '../../kit/take_underway';
import { useRoute } from '../shell/router';
import { type Box, CARD_WIDTH, WIDE_CARD_WIDTH, cardPosition, shownSteps, tourSteps } from './tour_steps';
import './tour.css';

const PAD = 6;

function targetBox(target: string): Box | null {
  const element = document.querySelector(`[data-tour="${target}"]`);
  if (!element) return null;
  const rect = element.getBoundingClientRect();
  if (rect.width === 0 && rect.height === 0) return null;
  return { left: rect.left - PAD, top: rect.top - PAD, width: rect.width + 2 * PAD, height: rect.height + 2 * PAD };
}

// What the window shows, as far as the tour's steps go: the view, and a result card over Home (or
// a shortcut take's text about to be shown there: it finished, and Home has not shown it yet).
function useScene(): string {
  const route = useRoute();
  const showsResult = useStoreValue(mainTake, (state) => state.showsResult);
  const shownSequence = useStoreValue(mainTake, (state) => state.shownSequence);
  const finished = useStoreValue(shortcutTake, (state) => state.sequence);
  return `${route}${showsResult || finished !== shownSequence ? ' with a result' : ''}`;
}

// Whether the tour is out of the way: during a take, and after it until the scene it left is back.
// Decided as it renders, not in an effect: a take that starts and ends between two effects (a quick
// press, a busy machine) still leaves its result card to the user.
function useSteppedAside(): boolean {
  const taking = useTakeUnderway();
  const scene = useScene();
  const lastShown = useRef(scene);
  const leftFrom = useRef<string | null>(null);
  if (leftFrom.current === null && (taking || scene !== lastShown.current)) leftFrom.current = lastShown.current;
  else if (leftFrom.current !== null && !taking && scene === leftFrom.current) leftFrom.current = null;
  const aside = taking || leftFrom.current !== null;
  if (!aside) lastShown.current = scene;
  return aside;
}

export function Tour({ onEnd }: { onEnd(): void }) {
  const [, setSize] = useState(0);
  const aside = useSteppedAside();
  // The keys read it between renders: a take that just began is seen before the tour re-renders.
  const asideNow = useRef(aside);
  asideNow.current = aside;
  const { engine } = useShell();
  const dictation = engine.kind === 'ready' && engine.microphone === false ? 'no-microphone' : 'on';
  const steps = shownSteps(tourSteps(useDictationShortcut(), dictation), targetBox);
  const [at, setIndex] = useState(0);
  const index = Math.min(at, steps.length - 1);
  const card = useRef<HTMLDivElement>(null);
  const [cardHeight, setCardHeight] = useState(160);
  // A step whose card has no room beside its target at the usual width tries the wide one.
  const [wideAt, setWideAt] = useState<number | null>(null);
  const step = steps[index];
  const last = index === steps.length - 1;
  // Counted from the index React holds, not the one rendered: a second key before the re-render
  // moves on again instead of repeating the same step.
  const forward = () => (last ? onEnd() : setIndex((i) => Math.min(i, steps.length - 1) + 1));
  const back = () => setIndex((i) => Math.max(0, Math.min(i, steps.length - 1) - 1));
  // The key listener is set once and reads this render's actions: one set again after each paint
  // answered keys pressed between a render and its effect with the step before.
  const keys = useRef({ forward, back, onEnd });
  keys.current = { forward, back, onEnd };
  useDialogFocus(card, !aside);

  useEffect(() => {
    const onResize = () => setSize((n) => n + 1);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (asideNow.current || takeUnderway()) return;
      if (event.key === 'Escape') keys.current.onEnd();
      else if (event.key === 'ArrowRight' || event.key === 'Enter') keys.current.forward();
      else if (event.key === 'ArrowLeft') keys.current.back();
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
  const view = { width: window.innerWidth, height: window.innerHeight };
  const cardWidth = wideAt === index ? Math.min(WIDE_CARD_WIDTH, view.width - 24) : CARD_WIDTH;
  const position = cardPosition(step.box, { width: cardWidth, height: cardHeight }, view);
  useLayoutEffect(() => {
    if (card.current) setCardHeight(card.current.offsetHeight);
  }, [index, aside, cardWidth]);
  useLayoutEffect(() => {
    if (!position.fits && cardWidth === CARD_WIDTH && card.current?.offsetHeight === cardHeight) setWideAt(index);
  }, [position.fits, cardWidth, cardHeight, index]);

  if (aside) return null;

  const { box } = step;
  return (
    <div class="tour" role="dialog" aria-modal="true" aria-label="Guided tour" data-target={step.target ?? ''}>
      <svg class="tour-dim" width="100%" height="100%" onClick={onEnd}>
        <defs>
          <mask id="tour-cut">
            <rect width="100%" height="100%" fill="white" />
            {box && <rect x={box.left} y={box.top} width={box.width} height={box.height} rx={10} fill="black" />}
          </mask>
        </defs>
        <rect width="100%" height="100%" class="tour-shade" mask="url(#tour-cut)" />
        {box && <rect x={box.left} y={box.top} width={box.width} height={box.height} rx={10} class="tour-outline" />}
      </svg>
      <div
        class="tour-card"
        ref={card}
        style={{ left: `${position.left}px`, top: `${position.top}px`, width: `${cardWidth}px` }}
      >
        <div class="tour-card-head">
          <span>
            Step {index + 1} of {steps.length}
          </span>
          <button class="tour-skip" onClick={onEnd}>
            Skip tour
          </button>
        </div>
        <h3 class="tour-title">{step.title}</h3>
        <p class="tour-text">{step.text}</p>
        <div class="tour-foot">
          <span class="tour-dots">
            {steps.map((_, at) => (
              <span key={at} class={`tour-dot${at === index ? ' on' : ''}`} />
            ))}
          </span>
          <span class="grow" />
          <button class="button" disabled={index === 0} onClick={back}>
            Back
          </button>
          <button class="button primary" data-autofocus onClick={forward}>
            {last ? 'Done' : 'Next'}
          </button>
        </div>
      </div>
    </div>
  );
}
