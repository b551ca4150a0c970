// The spoken commands the clean-up and the core understand, as the command-list guide shows them.
// Display text only: the behaviour lives in the core.
export interface SpokenRow {
  say: string[];
  label?: string;
  symbol?: string;
  note?: string;
}

export interface SpokenGroup {
  name: string;
  rows: SpokenRow[];
}

export const SPOKEN_COMMANDS: SpokenGroup[] = [
  {
    name: 'Lines',
    rows: [
      { say: ['new line', 'next line'], note: 'A new line' },
      { say: ['line break'], note: 'A new line, without a capital after it' },
      { say: ['new paragraph', 'next paragraph'], note: 'A new paragraph' },
      { say: ['new sentence', 'next sentence'], symbol: '.', note: 'and starts the next sentence' },
    ],
  },
  {
    name: 'Sentence end',
    rows: [
      { say: ['period', 'full stop'], symbol: '.' },
      { say: ['end of sentence'], symbol: '.' },
      { say: ['question mark'], symbol: '?' },
      { say: ['exclamation point', 'exclamation mark'], symbol: '!' },
    ],
  },
  {
    name: 'Pauses',
    rows: [
      { say: ['comma'], symbol: ',' },
      { say: ['colon'], symbol: ':' },
      { say: ['semicolon', 'semi colon'], symbol: ';' },
      { say: ['dash', 'em dash'], note: 'A long dash' },
      { say: ['en dash'], note: 'A short dash' },
      { say: ['ellipsis', 'dot dot dot'], symbol: '...' },
    ],
  },
  {
    name: 'Brackets and quotes',
    rows: [
      { say: ['open quote', 'begin quote'], symbol: '"', note: 'opening' },
      { say: ['close quote', 'end quote'], symbol: '"', note: 'closing' },
      { say: ['open single quote'], symbol: "'", note: 'opening' },
      { say: ['close single quote'], symbol: "'", note: 'closing' },
      { say: ['apostrophe'], symbol: "'" },
      { say: ['open parenthesis', 'left paren'], symbol: '(' },
      { say: ['close parenthesis', 'right paren'], symbol: ')' },
      { say: ['open bracket'], symbol: '[' },
      { say: ['close bracket'], symbol: ']' },
    ],
  },
  {
    name: 'Symbols',
    rows: [
      { say: ['dot'], symbol: '.', note: 'without ending the sentence' },
      { say: ['hyphen'], symbol: '-' },
      { say: ['forward slash', 'slash'], symbol: '/' },
      { say: ['backslash'], symbol: '\\' },
      { say: ['ampersand'], symbol: '&' },
      { say: ['at sign'], symbol: '@' },
      { say: ['hashtag', 'hash sign'], symbol: '#' },
      { say: ['dollar sign'], symbol: '$' },
      { say: ['percent', 'percent sign'], symbol: '%' },
      { say: ['asterisk'], symbol: '*' },
      { say: ['underscore'], symbol: '_' },
      { say: ['plus sign'], symbol: '+' },
      { say: ['equals sign'], symbol: '=' },
    ],
  },
  {
    name: 'Formatting',
    rows: [
      { say: ['cap'], label: '"cap" then a word', note: 'that word with a capital letter ("cap smith" gives Smith)' },
      {
        say: ['all caps'],
        label: '"all caps" then a word',
        note: 'that word in capitals ("all caps nasa" gives NASA)',
      },
      {
        say: ['no space'],
        label: 'a word, "no space", a word',
        note: 'the two words joined ("e no space mail" gives email)',
      },
      { say: ['caps on'], note: 'capitals from here until "caps off" in the same dictation' },
      { say: ['caps off'], note: 'ends the capitals started with "caps on"' },
    ],
  },
  {
    name: 'Shortcuts',
    rows: [{ say: ['insert'], label: 'insert, then a spoken name', note: 'the text shortcut with that spoken name' }],
  },
  {
    name: 'Corrections',
    rows: [
      {
        say: ['scratch that', 'delete that', 'undo that'],
        note: 'said on its own, removes the previous dictation from the app it was pasted into, within 2 minutes and only if the text there is unchanged; inside a longer dictation, drops the sentence before it',
      },
    ],
  },
  {
    name: 'Spelling',
    rows: [
      {
        say: ['spell', 'spell that'],
        label: '"spell", then the letters',
        note: 'the letters as one word; letters or Alpha, Bravo, Charlie; "cap" before a letter for a capital; "spell that" works too; ordinary uses such as "spell out" stay words',
      },
    ],
  },
  {
    name: 'Your commands',
    rows: [
      {
        say: [],
        label: 'one of your voice commands, on its own',
        note: 'runs its steps in the app being typed in (made in Settings, Voice Commands)',
      },
    ],
  },
];

export function sayText(row: SpokenRow): string {
  return row.label ?? row.say.map((phrase) => `"${phrase}"`).join(' or ');
}

// The phrases and notes, added to the command-list guide's search text.
export function spokenSearchText(): string {
  return SPOKEN_COMMANDS.flatMap((group) =>
    group.rows.flatMap((row) => [...row.say, row.label ?? '', row.note ?? '']),
  ).join(' ');
}
