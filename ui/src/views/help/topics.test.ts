import { describe, expect, it } from 'vitest';

import { parseGuide, type Guide } from './guides';
import { resolveHelpRequest } from './topics';

function make(id: string, title: string, section: string, platforms = '[all]'): Guide {
  const source = [
    '---',
    `title: ${title}`,
    'summary: S',
    `section: ${section}`,
    'editions: [all]',
    `platforms: ${platforms}`,
    'order: 1',
    '---',
    title,
  ].join('\n');
  return parseGuide(`help/${id}.md`, source)!;
}

const speaker = make('dictation/speaker-labels', 'Speaker labels', 'Dictation', '[windows]');
const other = make('dictation/other-speaker-labels', 'Speaker labels for files', 'Dictation');
const elsewhere = make('troubleshooting/speaker-label-problems', 'Speaker labels missing', 'Troubleshooting');
const mic = make('dictation/choose-microphone', 'Choose a microphone', 'Dictation');

describe('topic routing', () => {
  it.each([
    [
      'a shown guide id wins',
      [mic, other],
      { guide: 'dictation/choose-microphone', topic: 'speaker-labels' },
      { kind: 'guide', id: 'dictation/choose-microphone' },
    ],
    [
      "the topic's guide",
      [speaker, other],
      { topic: 'speaker-labels' },
      { kind: 'guide', id: 'dictation/speaker-labels' },
    ],
    [
      'the best hit in its section when its guide is for another platform',
      [other, elsewhere],
      { topic: 'speaker-labels' },
      { kind: 'guide', id: 'dictation/other-speaker-labels' },
    ],
    [
      'the best hit anywhere',
      [mic, elsewhere],
      { topic: 'speaker-labels' },
      { kind: 'guide', id: 'troubleshooting/speaker-label-problems' },
    ],
    ['the section at last', [mic], { topic: 'speaker-labels' }, { kind: 'section', id: 'dictation' }],
    ['nothing for an unknown topic', [mic], { topic: 'nope' }, null],
  ])('%s', (_, shown, request, target) => {
    expect(resolveHelpRequest(shown as Guide[], request)).toEqual(target);
  });
});
