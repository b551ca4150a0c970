// The edition's accent colour as CSS variables; the design tokens pick the one for the theme.
import { edition } from './edition';
import type { EditionProfile } from './editions';

// "#rrggbb" as "r, g, b", for rgba() tints.
export function rgbTriple(hex: string): string {
  const value = Number.parseInt(hex.replace('#', ''), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255].join(', ');
}

export function applyAccent(profile: EditionProfile = edition, root: HTMLElement = document.documentElement): void {
  root.style.setProperty('--edition-accent', profile.accent.dark);
  root.style.setProperty('--edition-accent-rgb', rgbTriple(profile.accent.dark));
  root.style.setProperty('--edition-accent-light', profile.accent.light);
  root.style.setProperty('--edition-accent-light-rgb', rgbTriple(profile.accent.light));
}
