import { describe, expect, it } from 'vitest';

import type { VoiceCommand } from '../../kit/commands';
import { stepSummary } from '../../kit/step_summary';
import { NOT_VOICE_COMMANDS, exportVoiceCommands, readVoiceCommandFile, voiceImportMessage } from './voice_files';

const command: VoiceCommand = {
  id: 'a1',
  phrase: 'sign off',
  steps: [
    { type: 'text', text: 'Best regards,' },
    { type: 'key', key: 'return', times: 2 },
    { type: 'wait', ms: 500 },
    { type: 'shortcut', trigger: '/sig' },
  ],
  enabled: false,
  created_at: '2026-01-01T00:00:00+00:00',
  updated_at: '2026-01-01T00:00:00+00:00',
};
const entry = { phrase: 'sign off', steps: command.steps, enabled: false };

describe('voice command files', () => {
  it('exports the marked object with phrase, steps and enabled only', () => {
    const text = exportVoiceCommands([command]);
    expect(text.startsWith('{\n  "ferrowhistleVoiceCommands": 1,\n  "commands": [')).toBe(true);
    expect(JSON.parse(text)).toEqual({ ferrowhistleVoiceCommands: 1, commands: [entry] });
  });

  it('reads back the export and a bare array alike', () => {
    expect(readVoiceCommandFile(exportVoiceCommands([command]))).toEqual([entry]);
    expect(readVoiceCommandFile(JSON.stringify([entry]))).toEqual([entry]);
    expect(readVoiceCommandFile('[{"phrase": "go", "steps": []}]')).toEqual([
      { phrase: 'go', steps: [], enabled: true },
    ]);
  });

  it.each(['{"commands": 3}', '{}', 'nope', '7'])('refuses %s', (text) => {
    expect(() => readVoiceCommandFile(text)).toThrow(NOT_VOICE_COMMANDS);
  });

  it.each([
    [{ added: 1, skipped: 0 }, 'Added 1 voice command.'],
    [
      { added: 2, skipped: 3 },
      'Added 2 voice commands, skipped 3 whose phrase is already used or whose steps need a text shortcut this computer does not have.',
    ],
  ])('reports %o', (answer, message) => {
    expect(voiceImportMessage(answer)).toBe(message);
  });
});

describe('stepSummary', () => {
  const labels = new Map([['return', 'Return']]);
  it('joins the steps with their key labels, later ones in lower case', () => {
    expect(stepSummary(command.steps, labels)).toBe(
      'Insert "Best regards,", then press Return 2 times, then wait 0.5 s, then insert shortcut /sig',
    );
  });
  it.each([
    ['Dear\nSir ', 'Insert "Dear / Sir"'],
    ['x'.repeat(48), `Insert "${'x'.repeat(48)}"`],
    ['x'.repeat(49), `Insert "${'x'.repeat(47)}..."`],
  ])('text %j reads %s', (text, summary) => {
    expect(stepSummary([{ type: 'text', text }], labels)).toBe(summary);
  });
});
