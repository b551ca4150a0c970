import { describe, expect, it } from 'vitest';

import { EDITION_PROFILES } from './editions';
import { GENERAL_SNIPPETS, editionSnippets } from './builtin_snippets';

// The core turns a name of letters, digits and underscores in braces into a blank the user types
// over; any other brace would reach the text as it is written.
describe('the built-in text shortcuts', () => {
  const sets = [
    GENERAL_SNIPPETS,
    ...Object.keys(EDITION_PROFILES).map((id) => editionSnippets(id as keyof typeof EDITION_PROFILES)),
  ];

  it.each(sets.flat().map((snippet) => [snippet.trigger, snippet.expansion]))(
    '%s has only fields the core fills',
    (_trigger, expansion) => {
      expect(expansion.replace(/\{[A-Za-z0-9_]+\}/g, '___')).not.toMatch(/[{}]/);
    },
  );
});
