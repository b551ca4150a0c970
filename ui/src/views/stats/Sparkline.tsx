// The small charts of the key figures: a line (optionally dashed, optionally with a band at a
// reference value) or bars. A single value is drawn flat across.
const WIDTH = 100;
const HEIGHT = 28;
const PAD = 2;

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
    const slot = WIDTH / finite.length;
    return (
      <svg class="stats-sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
        {finite.map((value, index) => (
          <rect
            key={index}
            class={`bar${index === finite.length - 1 ? ' last' : ''}`}
            x={index * slot + slot * 0.15}
            width={slot * 0.7}
            y={y(value)}
            height={Math.max(0, HEIGHT - PAD - y(value))}
          />
        ))}
      </svg>
    );
  }
  const points =
    finite.length === 1
      ? [`${PAD},${y(finite[0])}`, `${WIDTH - PAD},${y(finite[0])}`]
      : finite.map((value, index) => `${PAD + (index * (WIDTH - 2 * PAD)) / (finite.length - 1)},${y(value)}`);
  return (
    <svg class="stats-sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
      {band !== undefined && <rect class="band" x={0} width={WIDTH} y={y(band) - 2} height={4} />}
      <polyline class={`stats-spark-line${kind === 'dashed' ? ' dashed' : ''}`} points={points.join(' ')} />
    </svg>
  );
}
