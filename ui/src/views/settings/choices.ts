// The fixed choices of the Settings tabs: languages, medical specialties, per-app switches and
// suggested application names.
export { COMMON_LANGUAGES, OTHER_LANGUAGES } from '../../kit/languages';
export { SPECIALTIES } from '../../kit/specialties';

export const OVERRIDE_SWITCHES = [
  { key: 'removeFillers', label: 'Remove fillers', description: 'Remove "um", "uh", etc.' },
  { key: 'autoPunctuate', label: 'Auto-punctuate', description: 'Fix capitalization and periods' },
] as const;

export const SUGGESTED_APPS = [
  'Mail',
  'Microsoft Outlook',
  'Slack',
  'Messages',
  'Notes',
  'Microsoft Word',
  'Pages',
  'TextEdit',
  'Notion',
  'Visual Studio Code',
  'Cursor',
  'Xcode',
  'Terminal',
  'iTerm2',
  'Zoom',
  'Microsoft Teams',
  'Discord',
];
