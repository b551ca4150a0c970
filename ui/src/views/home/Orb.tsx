// The record orb and its ring of ticks. The ring is drawn a step at a time only while it moves
// (see orb_motion.ts), and the face's spinner turns with it; at rest the ring is drawn once, again
// when the theme or a prop changes.
import { MicOff } from 'lucide-preact';
import { useEffect, useRef } from 'preact/hooks';

import { smoothingOver } from '../../kit/motion';
import { bandAt, nextStepAfter, resultArc, type OrbState } from './orb_motion';

export type { OrbState } from './orb_motion';

const TICKS = 72;
// One turn of the face's spinner; slower with reduced motion.
const SPIN_MS = 900;
const SPIN_REDUCED_MS = 3000;
const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

function motionQuery(): MediaQueryList | null {
  try {
    return window.matchMedia(REDUCED_MOTION);
  } catch {
    return null;
  }
}

function cssColor(element: Element, name: string, fallback: string): string {
  return getComputedStyle(element).getPropertyValue(name).trim() || fallback;
}

interface OrbProps {
  state: OrbState;
  size: number;
  level: number;
  fraction: number | null;
  percent: number | null;
  disabled: boolean;
  // A press cannot record (no microphone, no speech engine): the face says dictation is off rather
  // than asking the user to speak.
  off?: boolean;
  title: string;
  onPress(): void;
}

export function Orb({ state, size, level, fraction, percent, disabled, off = false, title, onPress }: OrbProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const orb = useRef<HTMLButtonElement>(null);
  const live = useRef({ state, level, fraction, size });
  live.current = { state, level, fraction, size };

  const wake = useRef<() => void>(() => {});

  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const motion = motionQuery();
    // The frame asked for and the wait for the next step; 0 when there is none.
    let frame = 0;
    let step = 0;
    let smoothLevel = 0.06;
    let shownFraction = 0;
    let previous: OrbState | null = null;
    let stateSince = 0;
    let drawnAt: number | null = null;
    const drawSoon = () => {
      if (frame === 0) frame = requestAnimationFrame(draw);
    };
    const draw = (time: number) => {
      frame = 0;
      window.clearTimeout(step);
      step = 0;
      const { state: now, level: rawLevel, fraction: real, size: orbSize } = live.current;
      if (now !== previous) {
        stateSince = time;
        previous = now;
      }
      const since = time - stateSince;
      const sinceDrawn = drawnAt === null ? Infinity : time - drawnAt;
      drawnAt = time;
      const still = motion?.matches ?? false;
      const next = nextStepAfter(now, since, still);
      if (next !== null) step = window.setTimeout(drawSoon, next);
      const ratio = window.devicePixelRatio || 1;
      const extent = orbSize + 80;
      if (element.width !== extent * ratio) {
        element.width = extent * ratio;
        element.height = extent * ratio;
      }
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      context.clearRect(0, 0, extent, extent);
      const accent = cssColor(element, '--accent', '#38bdf8');
      const muted = cssColor(element, '--text-muted', '#94a3b8');
      const red = cssColor(element, '--alert-text', '#f87171');
      const centre = extent / 2;
      const radius = orbSize / 2 + 20;
      const seconds = time / 1000;
      const target = Math.min(1, Math.max(0, Math.sqrt(9 * rawLevel)));
      smoothLevel = Math.max(0.06, smoothLevel + (target - smoothLevel) * smoothingOver(0.22, sinceDrawn));
      if (real !== null) shownFraction += (real - shownFraction) * smoothingOver(0.15, sinceDrawn);
      const arc = now === 'result' ? resultArc(since) : null;
      if (orb.current) {
        orb.current.style.transform = now === 'recording' ? `scale(${1 + 0.035 * smoothLevel})` : '';
        const spinner = orb.current.querySelector<HTMLElement>('.home-orb-spinner');
        const turn = still ? SPIN_REDUCED_MS : SPIN_MS;
        if (spinner) spinner.style.transform = `rotate(${((360 * (since % turn)) / turn).toFixed(1)}deg)`;
      }

      for (let index = 0; index < TICKS; index += 1) {
        const part = index / TICKS;
        const angle = part * Math.PI * 2 - Math.PI / 2;
        let length = 3;
        let alpha = 0.12;
        let colour = muted;
        if (now === 'recording') {
          const wave = still
            ? 0.7
            : 0.55 + 0.25 * Math.sin(3 * angle + 4.2 * seconds) + 0.2 * Math.sin(7 * angle - 6.1 * seconds);
          length = 3 + 17 * smoothLevel * Math.max(0.1, wave);
          alpha = 0.85;
          colour = red;
        } else if (now === 'processing' && real !== null) {
          const lit = Math.floor(shownFraction * TICKS);
          if (index < lit) {
            length = 7;
            alpha = 0.9;
            colour = accent;
          } else if (index === lit) {
            length = 5;
            alpha = 0.45 + 0.45 * Math.abs(Math.sin(8 * seconds));
            colour = accent;
          }
        } else if (now === 'processing') {
          const head = (seconds / 1.6) % 1;
          const behind = (head - part + 1) % 1;
          const x = 1 - behind / 0.28;
          if (behind < 0.28) {
            const w = Math.exp(9 * (x - 1));
            length = 3 + 4 * w;
            alpha = 0.12 + 0.8 * w;
            colour = accent;
          }
        } else if (arc) {
          if (part <= arc.grown) {
            length = 7;
            alpha = 0.12 + 0.78 * arc.fade;
            colour = accent;
          }
        } else {
          const band = bandAt(now, since, still);
          let d = Math.abs(part - band);
          d = Math.min(d, 1 - d);
          const w = Math.exp(-(d * d) / 0.0035);
          length = 3 + 3 * w;
          alpha = 0.12 + 0.75 * w;
          if (w > 0.08) colour = accent;
        }
        const cos = Math.cos(angle);
        const sin = Math.sin(angle);
        context.globalAlpha = alpha;
        context.strokeStyle = colour;
        context.lineWidth = 2;
        context.lineCap = 'round';
        context.beginPath();
        context.moveTo(centre + cos * radius, centre + sin * radius);
        context.lineTo(centre + cos * (radius + length), centre + sin * (radius + length));
        context.stroke();
      }
      context.globalAlpha = 1;
    };
    wake.current = drawSoon;
    wake.current();
    // A resting ring is drawn again in the other theme's colours, and stops or moves with the
    // reduced-motion preference.
    const themes = new MutationObserver(() => wake.current());
    themes.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    const onMotion = () => wake.current();
    motion?.addEventListener?.('change', onMotion);
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(step);
      frame = 0;
      step = 0;
      wake.current = () => {};
      themes.disconnect();
      motion?.removeEventListener?.('change', onMotion);
    };
  }, []);

  useEffect(() => wake.current(), [state, level, fraction, size]);

  return (
    <div class="home-orb-wrap" style={{ width: `${size + 80}px`, height: `${size + 80}px` }}>
      <canvas
        ref={canvas}
        class="home-orb-ring"
        style={{ width: `${size + 80}px`, height: `${size + 80}px` }}
        aria-hidden="true"
      />
      <button
        ref={orb}
        type="button"
        class={`home-orb home-orb-${state}`}
        data-orb={state}
        data-tour="record-button"
        style={{ width: `${size}px`, height: `${size}px` }}
        title={title}
        aria-label={title}
        disabled={disabled}
        onClick={onPress}
      >
        {state === 'recording' ? (
          <span class="home-orb-stop" />
        ) : state === 'processing' ? (
          percent !== null ? (
            <span class="home-orb-percent">{percent}%</span>
          ) : (
            <span class="home-orb-spinner" />
          )
        ) : off ? (
          <span class="home-orb-off">
            <MicOff size={22} aria-hidden="true" />
            OFF
          </span>
        ) : (
          <span class="orb-speak">SPEAK</span>
        )}
      </button>
    </div>
  );
}
