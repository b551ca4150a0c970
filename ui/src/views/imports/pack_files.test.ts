import { describe, expect, it } from 'vitest';

import { packFileName } from './pack_files';

describe('packFileName', () => {
  it.each([
    ['Smith & Co. / 2026', 'Smith_Co._2026.fwpack'],
    ['Riverside Family Practice', 'Riverside_Family_Practice.fwpack'],
    ['  padded   name  ', 'padded_name.fwpack'],
    ['Müller-Lüdenscheid_v2', 'Müller-Lüdenscheid_v2.fwpack'],
    ['../../etc/passwd', '....etcpasswd.fwpack'],
    ['&&& ///', 'pack.fwpack'],
    ['', 'pack.fwpack'],
    ['tab\there', 'tabhere.fwpack'],
  ])('%j gives %j', (name, expected) => {
    expect(packFileName(name)).toBe(expected);
  });
});
