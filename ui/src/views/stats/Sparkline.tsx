// The small charts of the key figures: a line (optionally dashed, optionally with a band at a
// reference value) or bars. A single value is drawn flat across.
const WIDTH = 100;
const HEIGHT = 28;
const PAD = 2;

const round = (value: number) => Math.round(value * 1000) / 1000;

export interface SparklineProps {
  values: number[];
  kind?: 'line' | 'dashed' | 'bars';
  band?: number;
}

export function Sparkline({ values, kind = 'line', band }: SparklineProps) {
  const finite = values.map((value) => (Number.isFinite(value) ? value : 0));
  const low = kind === 'bars' ? 0 : Math.min(...finite, band ?? Infinity);
  const high = Math.max(...finite, band ?? -Infinity, low + 1);
  const y = (value: number) => PAD + (HEIGHT - 2 * PAD) * (1 - (value - low) / (high - low));
  if (finite.length === 0) return <svg class="stats-sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} aria-hidden="true" />;
  if (kind === 'bars') {
    // The bars are one path, the last one another: All's hundreds of weeks would otherwise be as
    // many elements in a card 100 units wide.
    const slot = WIDTH / finite.length;
    // Bars narrower than a pixel touch, as one shape: gaps that thin only stripe the card.
    const gap = finite.length > WIDTH / 2 ? 0 : slot * 0.15;
    const wide = round(slot - 2 * gap);
    const bar = (value: number, index: number) =>
      `M${round(index * slot + gap)} ${round(y(value))}h${wide}V${HEIGHT - PAD}h${-wide}Z`;
    const last = finite.length - 1;
    return (
      <svg class="stats-sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
        {last > 0 && <path class="bar" d={finite.slice(0, last).map(bar).join('')} />}
        <path class="bar last" d={bar(finite[last], last)} />
      </svg>
    );
  }
  const points =
    finite.length === 1
      ? [`${PAD},${round(y(finite[0]))}`, `${WIDTH - PAD},${round(y(finite[0]))}`]
      : finite.map(
          (value, index) => `${round(PAD + (index * (WIDTH - 2 * PAD)) / (finite.length - 1))},${round(y(value))}`,
        );
  return (
    <svg class="stats-sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
      {band !== undefined && <rect class="band" x={0} width={WIDTH} y={y(band) - 2} height={4} />}
      <polyline class={`stats-spark-line${kind === 'dashed' ? ' dashed' : ''}`} points={points.join(' ')} />
    </svg>
  );
}
