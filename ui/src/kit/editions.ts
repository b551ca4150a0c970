// The edition profiles. The build chooses one (see edition.ts); this table also serves the build
// itself (the page title) and the overlay, which reads the theme under every store key.
import type { Settings } from './settings';

export type EditionId = 'general' | 'legal' | 'healthcare' | 'finance' | 'insurance';

export interface EditionProfile {
  id: EditionId;
  productName: string;
  tagline: string;
  // The accent colour family, as the dark and the light theme draw it.
  accent: { name: string; dark: string; light: string };
  settingOverrides: Partial<Settings>;
  // The category of the preloaded dictionary and the set of built-in text shortcuts, or null.
  preloaded: EditionId | null;
  storeKey: string;
  // The product name in the two halves the logo draws in two weights.
  logo: [string, string];
}

const editionDefaults: Partial<Settings> = { removeFillers: false, autoPunctuate: false };

export const EDITION_PROFILES: Record<EditionId, EditionProfile> = {
  general: {
    id: 'general',
    productName: 'Ferrowhistle',
    tagline: '100% Private • On Device',
    accent: { name: 'sky blue', dark: '#38bdf8', light: '#0284c7' },
    settingOverrides: {},
    preloaded: null,
    storeKey: 'ferrowhistle-storage',
    logo: ['Ferro', 'whistle'],
  },
  legal: {
    id: 'legal',
    productName: 'Ferrowhistle — Legal Edition',
    tagline: 'Private Legal Transcription',
    accent: { name: 'amber', dark: '#fbbf24', light: '#b45309' },
    settingOverrides: editionDefaults,
    preloaded: 'legal',
    storeKey: 'tarnwickel-storage',
    logo: ['Ferro', 'whistle'],
  },
  healthcare: {
    id: 'healthcare',
    productName: 'Ferrowhistle — Healthcare Edition',
    tagline: 'Private Healthcare Transcription',
    accent: { name: 'emerald', dark: '#34d399', light: '#047857' },
    settingOverrides: editionDefaults,
    preloaded: 'healthcare',
    storeKey: 'mossbracken-storage',
    logo: ['Ferro', 'whistle'],
  },
  finance: {
    id: 'finance',
    productName: 'Ferrowhistle — Finance Edition',
    tagline: 'Private-First Transcription',
    accent: { name: 'indigo', dark: '#818cf8', light: '#4338ca' },
    settingOverrides: editionDefaults,
    preloaded: 'finance',
    storeKey: 'pellowinsart-storage',
    logo: ['Ferro', 'whistle'],
  },
  insurance: {
    id: 'insurance',
    productName: 'Ferrowhistle — Insurance Edition',
    tagline: 'Data-Protected Transcription',
    accent: { name: 'orange', dark: '#fb923c', light: '#c2410c' },
    settingOverrides: editionDefaults,
    preloaded: 'insurance',
    storeKey: 'cobblestarn-storage',
    logo: ['Ferro', 'whistle'],
  },
};

// Every store key, in the order the overlay looks for a theme.
export const STORE_KEYS: string[] = Object.values(EDITION_PROFILES).map((profile) => profile.storeKey);

function isEditionId(id: string): id is EditionId {
  return Object.prototype.hasOwnProperty.call(EDITION_PROFILES, id);
}

// The profile of an edition identifier; anything outside the table is the general edition.
export function editionProfile(id: string): EditionProfile {
  return EDITION_PROFILES[isEditionId(id) ? id : 'general'];
}

// The title bar's two lines: the product name up to the first dash, and the edition line.
export function titleLines(profile: EditionProfile): { name: string; subtitle: string } {
  const name = profile.productName.split(/\s[—–-]\s?/)[0].trim();
  const subtitle =
    profile.id === 'general'
      ? profile.tagline.replace(/•/g, '·')
      : `${profile.id.charAt(0).toUpperCase()}${profile.id.slice(1)} Edition · On Device`;
  return { name, subtitle };
}
