// The page's look: data-theme on the document is "light" or "dark"; "system" follows the system's
// colour scheme and changes with it.
import type { Theme } from './settings';

const LIGHT_QUERY = '(prefers-color-scheme: light)';

function systemPrefersLight(): boolean {
  try {
    return typeof matchMedia === 'function' && matchMedia(LIGHT_QUERY).matches;
  } catch {
    return false;
  }
}

export function resolvedTheme(theme: unknown): 'light' | 'dark' {
  if (theme === 'light') return 'light';
  if (theme === 'system') return systemPrefersLight() ? 'light' : 'dark';
  return 'dark';
}

// Applies the theme now and, for "system", on every change of the system's scheme; the returned
// function stops following it.
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): () => void {
  const apply = () => root.setAttribute('data-theme', resolvedTheme(theme));
  apply();
  if (theme !== 'system' || typeof matchMedia !== 'function') return () => {};
  const query = matchMedia(LIGHT_QUERY);
  query.addEventListener?.('change', apply);
  return () => query.removeEventListener?.('change', apply);
}
