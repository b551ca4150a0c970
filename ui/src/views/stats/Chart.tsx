// The large chart of words over time, with its average line, and a way to read it by keyboard.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { counted, grouped } from '../../kit/format';
import { axisNumber, chartScale, labelEvery, monotonePath, shortNumber, type Bucket } from './stats_model';

export type ChartUnit = 'hour' | 'day' | 'week';

export interface ChartProps {
  title: string;
  subtitle: string;
  unit: ChartUnit;
  buckets: Bucket[];
  lineLabel: string;
  average: { values: number[]; legend: string; tooltip: string } | null;
  markLast: boolean;
}

// The drawing is as wide as its frame in pixels, so that the labels keep their size on a wide
// window; it grows taller with the width, within bounds.
const DEFAULT_WIDTH = 600;
const heightFor = (width: number) => Math.round(Math.min(320, Math.max(190, width * 0.3)));

// The width last measured: a chart drawn again (another period) starts at it, and is not drawn
// twice when its frame kept its width.
let lastWidth = DEFAULT_WIDTH;

function useFrameWidth(frame: { current: HTMLElement | null }): number {
  const [width, setWidth] = useState(lastWidth);
  // Measured before the first paint, so the chart is not drawn at a width it does not have first.
  useLayoutEffect(() => {
    const element = frame.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const measured = Math.round(element.getBoundingClientRect().width);
      if (measured > 0) setWidth((lastWidth = measured));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [frame]);
  return width;
}
const LEFT = 36;
const RIGHT = 10;
const TOP = 10;
const BOTTOM = 20;
const MAX_DRAWN_POINTS = 31;

export function Chart({ title, subtitle, unit, buckets, lineLabel, average, markLast }: ChartProps) {
  const [selected, setSelected] = useState<number | null>(null);
  const svg = useRef<SVGSVGElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  const width = useFrameWidth(frame);
  const height = heightFor(width);
  const plotWidth = width - LEFT - RIGHT;
  const plotHeight = height - TOP - BOTTOM;
  const pointCount = buckets.length;
  const x = useCallback(
    (index: number) => LEFT + (pointCount <= 1 ? plotWidth / 2 : (index * plotWidth) / (pointCount - 1)),
    [pointCount, plotWidth],
  );
  // The drawing is made again only for new buckets or a new width, not as the pointer moves.
  const { values, y, points, line, area, averageLine, grid, ticks, mean, peakIndex } = useMemo(() => {
    const values = buckets.map((bucket) => bucket.words);
    const { step, top } = chartScale([...values, ...(average?.values ?? [])]);
    const y = (value: number) => TOP + plotHeight * (1 - value / top);
    const points = values.map((value, index) => [x(index), y(value)] as [number, number]);
    const line = monotonePath(points);
    const area = points.length > 1 ? `${line} L${x(points.length - 1)} ${y(0)} L${x(0)} ${y(0)} Z` : '';
    const averageLine = average ? monotonePath(average.values.map((value, index) => [x(index), y(value)])) : '';
    const grid: number[] = [];
    for (let value = 0; value <= top + step / 2; value += step) grid.push(value);
    // Only the named points' ticks are read (and so formatted).
    const ticks: number[] = [];
    for (let index = 0; index < buckets.length; index += labelEvery(buckets.length, unit === 'hour')) ticks.push(index);
    const counting = unit === 'hour' ? values.filter((value) => value > 0) : values;
    const mean = counting.length ? counting.reduce((sum, value) => sum + value, 0) / counting.length : 0;
    const peakIndex = values.reduce((best, value, index) => (value > values[best] ? index : best), 0);
    return { values, y, points, line, area, averageLine, grid, ticks, mean, peakIndex };
  }, [buckets, average, unit, plotHeight, x]);

  const clamp = (index: number) => Math.max(0, Math.min(buckets.length - 1, index));
  const onKey = (event: KeyboardEvent) => {
    if (buckets.length === 0) return;
    const moves: Record<string, () => number | null> = {
      ArrowLeft: () => clamp((selected ?? buckets.length) - 1),
      ArrowRight: () => clamp((selected ?? -1) + 1),
      Home: () => 0,
      End: () => buckets.length - 1,
      Escape: () => null,
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    if (event.key === 'Escape') event.stopPropagation();
    setSelected(move());
  };
  const onPointer = (event: PointerEvent) => {
    const box = svg.current?.getBoundingClientRect();
    if (!box || box.width === 0 || buckets.length === 0) return;
    const at = ((event.clientX - box.left) / box.width) * width;
    let nearest = 0;
    for (let index = 1; index < buckets.length; index += 1) {
      if (Math.abs(x(index) - at) < Math.abs(x(nearest) - at)) nearest = index;
    }
    setSelected(nearest);
  };

  const chosen = selected !== null ? buckets[selected] : null;
  const announcement = chosen
    ? `${chosen.label}: ${counted(chosen.words, 'word')}, ${counted(chosen.sessions, 'dictation')}`
    : '';

  return (
    <section class="stats-card chart-card">
      <header class="stats-chart-header">
        <div>
          <h3>{title}</h3>
          <p class="muted">{subtitle}</p>
        </div>
        <div class="stats-chart-figures">
          <span>
            <strong>{shortNumber(values[peakIndex] ?? 0)}</strong> peak, {buckets[peakIndex]?.tick ?? ''}
          </span>
          <span>
            <strong>{shortNumber(mean)}</strong> avg per {unit === 'hour' ? 'active hour' : unit}
          </span>
        </div>
      </header>
      <div class="stats-chart-legend">
        <span class="stats-legend-line">{lineLabel}</span>
        {average && <span class="stats-legend-average">{average.legend}</span>}
      </div>
      <div class="stats-chart-frame" ref={frame}>
        <svg
          ref={svg}
          class="stats-chart"
          viewBox={`0 0 ${width} ${height}`}
          role="img"
          tabIndex={0}
          aria-label={`${title}, ${subtitle}. Use the left and right arrow keys to read each ${unit}.`}
          onKeyDown={onKey}
          onFocus={() => setSelected(buckets.length ? buckets.length - 1 : null)}
          onBlur={() => setSelected(null)}
          onPointerMove={onPointer}
          onPointerLeave={() => setSelected(null)}
        >
          {grid.map((value) => (
            <g key={value}>
              <line class="grid" x1={LEFT} x2={width - RIGHT} y1={y(value)} y2={y(value)} />
              <text class="axis" x={LEFT - 6} y={y(value) + 3} text-anchor="end">
                {axisNumber(value)}
              </text>
            </g>
          ))}
          {ticks.map((index) => (
            <text
              key={buckets[index].key}
              class="axis"
              x={x(index)}
              y={height - 5}
              text-anchor={index === buckets.length - 1 && buckets.length > 1 ? 'end' : 'middle'}
            >
              {buckets[index].tick}
            </text>
          ))}
          {area && <path class="area" d={area} />}
          {averageLine && <path class="average" d={averageLine} />}
          {points.length === 1 ? (
            <line class="line" x1={LEFT} x2={width - RIGHT} y1={points[0][1]} y2={points[0][1]} />
          ) : (
            <path class="line" d={line} />
          )}
          {points.length <= MAX_DRAWN_POINTS &&
            points.map(([px, py], index) => <circle key={index} class="point" cx={px} cy={py} r={2.5} />)}
          {markLast && points.length > 0 && (
            <circle class="point last" cx={points[points.length - 1][0]} cy={points[points.length - 1][1]} r={4.5} />
          )}
          {selected !== null && points[selected] && (
            <>
              <line class="cursor" x1={points[selected][0]} x2={points[selected][0]} y1={TOP} y2={height - BOTTOM} />
              <circle class="point selected" cx={points[selected][0]} cy={points[selected][1]} r={4} />
            </>
          )}
        </svg>
        {chosen && selected !== null && (
          <div
            class="stats-chart-tooltip"
            style={{
              left: `${(x(selected) / width) * 100}%`,
              // Near an edge the tooltip opens inwards, so it never leaves the card.
              transform: `translateX(${x(selected) > width * 0.7 ? -100 : x(selected) < width * 0.3 ? 0 : -50}%)`,
            }}
          >
            <p class="stats-tooltip-label">{chosen.label}</p>
            <p>
              Words <strong>{grouped(chosen.words)}</strong>
            </p>
            {average && (
              <p>
                {average.tooltip} <strong>{shortNumber(average.values[selected] ?? 0)}</strong>
              </p>
            )}
            <p>
              Dictations <strong>{grouped(chosen.sessions)}</strong>
            </p>
          </div>
        )}
      </div>
      <p class="stats-sr-only" aria-live="polite">
        {announcement}
      </p>
    </section>
  );
}
