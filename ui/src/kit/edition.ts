// The edition of this build. The build passes the same FW_EDITION the core is compiled with (see
// vite.config.ts), so the pages and the core never disagree about it.
import { editionProfile, type EditionProfile } from './editions';

declare const __FW_EDITION__: string;
declare const __APP_VERSION__: string;
declare const __FW_PRELOADED_TERMS__: Record<string, number>;

export const edition: EditionProfile = editionProfile(__FW_EDITION__);
export const appVersion: string = __APP_VERSION__;

// How many terms the preloaded dictionary of a category ships with, counted in the data at build
// time (vite.config.ts); 0 for a category without one.
export function preloadedTermCount(category: string): number {
  return __FW_PRELOADED_TERMS__[category] ?? 0;
}
