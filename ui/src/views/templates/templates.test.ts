import { describe, expect, it } from 'vitest';

import {
  CUSTOM_TEMPLATES_KEY,
  assembleDocument,
  buildCustomTemplate,
  builtInTemplates,
  canSaveTemplate,
  deleteCustomTemplate,
  readCustomTemplates,
  saveCustomTemplate,
  sectionFailure,
  templateSlug,
} from './templates';

describe('built-in templates', () => {
  it.each([
    ['insurance', ['claim-summary', 'email-draft', 'meeting-notes']],
    ['healthcare', ['soap-note', 'patient-intake', 'email-draft', 'meeting-notes']],
    ['general', ['email-draft', 'meeting-notes']],
  ] as const)('the %s edition offers its own first', (edition, ids) => {
    expect(builtInTemplates(edition).map((item) => item.id)).toEqual(ids);
  });
});

describe('custom templates', () => {
  it.each([
    ['Réunion / Q3!', 'r-union-q3'],
    ['  Discovery Request ', 'discovery-request'],
    ['---', 'template'],
    ['日本語', 'template'],
  ])('%s has the slug %s', (name, slug) => {
    expect(templateSlug(name)).toBe(slug);
  });

  it('is built from trimmed fields, dropping rows without a label', () => {
    const form = {
      name: ' Réunion / Q3! ',
      description: '  ',
      sections: [
        { label: ' Agenda ', prompt: '' },
        { label: '   ', prompt: 'ignored' },
        { label: 'Notes', prompt: ' What happened? ' },
      ],
    };
    expect(buildCustomTemplate(form, 'insurance', 1700000000000)).toEqual({
      id: 'custom-r-union-q3-1700000000000',
      name: 'Réunion / Q3!',
      description: 'Custom dictation template',
      edition: 'insurance',
      custom: true,
      sections: [
        { id: 'sec-0', label: 'Agenda', prompt: 'Agenda', required: false },
        { id: 'sec-1', label: 'Notes', prompt: 'What happened?', required: false },
      ],
    });
  });

  it.each([
    [{ name: 'A', description: '', sections: [{ label: ' ', prompt: 'x' }] }, false],
    [{ name: ' ', description: '', sections: [{ label: 'L', prompt: '' }] }, false],
    [
      {
        name: 'A',
        description: '',
        sections: [
          { label: '', prompt: '' },
          { label: 'L', prompt: '' },
        ],
      },
      true,
    ],
  ])('%j can be saved: %s', (form, saveable) => {
    expect(canSaveTemplate(form)).toBe(saveable);
  });

  it('stores, replaces by id at the end, deletes, and reads damaged storage as empty', () => {
    const one = buildCustomTemplate(
      { name: 'One', description: '', sections: [{ label: 'A', prompt: '' }] },
      'insurance',
      1,
    );
    const two = buildCustomTemplate(
      { name: 'Two', description: '', sections: [{ label: 'B', prompt: '' }] },
      'insurance',
      2,
    );
    saveCustomTemplate(one);
    saveCustomTemplate(two);
    expect(saveCustomTemplate({ ...one, name: 'One again' }).map((item) => item.name)).toEqual(['Two', 'One again']);
    expect(deleteCustomTemplate(two.id).map((item) => item.id)).toEqual([one.id]);

    for (const damaged of ['{', '{"id":"x"}', '[null, {"id": 3}]']) {
      localStorage.setItem(CUSTOM_TEMPLATES_KEY, damaged);
      expect(readCustomTemplates()).toEqual([]);
    }
    localStorage.setItem(CUSTOM_TEMPLATES_KEY, JSON.stringify([{ ...one, custom: false }]));
    expect(readCustomTemplates()[0].custom).toBe(true);
  });
});

describe('assembly', () => {
  const [claim] = builtInTemplates('insurance');

  it('lists the sections with text under their labels', () => {
    expect(
      assembleDocument(claim, { policyholder: 'Jane Roe, policy 1234', damages: 'Roof and gutters.  ', incident: ' ' }),
    ).toBe('Claim Summary\n\nPolicyholder:\nJane Roe, policy 1234\n\nDamages/Losses:\nRoof and gutters.');
    expect(assembleDocument(claim, {})).toBe('Claim Summary');
  });

  it.each([
    [
      'The take failed. Your recording was kept as take-1.wav.',
      'The take failed. Your recording was kept as take-1.wav. Your earlier text for this section is unchanged.',
      true,
    ],
    [
      'Engine not loaded',
      'This take could not be transcribed. Your earlier text for this section is unchanged. Record the section again to retry.',
      false,
    ],
  ])('a failure "%s" reads "%s"', (error, message, keptRecording) => {
    expect(sectionFailure(error)).toEqual({ message, keptRecording });
  });
});
