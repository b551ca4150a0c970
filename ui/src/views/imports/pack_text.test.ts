import { describe, expect, it } from 'vitest';

import { importMessage, previousNotice, sampleLine } from './pack_text';

describe('importMessage', () => {
  it.each([
    [
      { terms_added: 1, sets: ['A'], shortcuts_added: 0, clash_total: 0, replaced: false },
      true,
      'Imported P: 1 term in 1 set, 0 shortcuts.',
    ],
    [
      { terms_added: 5, sets: ['A', 'B'], shortcuts_added: 1, clash_total: 2, replaced: true },
      false,
      'Imported P: 5 terms in 2 sets, 1 shortcut, skipped 2 clashes. The earlier copy of this pack was replaced. The sets are off until you switch them on.',
    ],
    [
      { terms_added: 0, sets: [], shortcuts_added: 3, clash_total: 0, replaced: false },
      false,
      'Imported P: 0 terms, 3 shortcuts.',
    ],
  ])('%j switch %s', (result, switchOn, expected) => {
    expect(importMessage('P', result, switchOn)).toBe(expected);
  });

  it('names the pack of another name that the import replaced', () => {
    const result = { terms_added: 1, sets: ['A'], shortcuts_added: 0, clash_total: 0, replaced: true };
    expect(importMessage('P', result, true, 'Old team list')).toBe(
      'Imported P: 1 term in 1 set, 0 shortcuts. It replaced Old team list.',
    );
    expect(importMessage('P', result, true, 'P')).toBe(
      'Imported P: 1 term in 1 set, 0 shortcuts. The earlier copy of this pack was replaced.',
    );
  });

  it('ends the sample with the count left', () => {
    expect(sampleLine(['a', 'b'], 5)).toBe('a, b, and 3 more');
    expect(sampleLine(['a', 'b'], 2)).toBe('a, b');
  });
});

describe('previousNotice', () => {
  it('warns when the file takes the id of a pack of another name', () => {
    expect(previousNotice('P', { name: 'P' }, '1/2/2026')).toBe(
      'You imported this pack on 1/2/2026. Importing it again replaces that copy.',
    );
    expect(previousNotice('P', { name: 'Old team list' }, '1/2/2026')).toBe(
      'This file claims to be the pack Old team list, which you imported on 1/2/2026. Importing it replaces Old team list and everything it added.',
    );
  });
});
