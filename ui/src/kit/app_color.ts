// The colour of an application's letter badge, the same on every page: a hue from the name's
// UTF-16 code units.
export function nameHue(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i += 1) hash = (Math.imul(hash, 31) + name.charCodeAt(i)) >>> 0;
  return hash % 360;
}

export function nameColor(name: string): string {
  return `hsl(${nameHue(name)} 48% 44%)`;
}
