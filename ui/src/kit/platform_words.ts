// The words for this desktop's places and facilities, the same as the core's table
// (src/platform/platform_words.h; platform_words.test.ts holds the two together). X11 grants no
// permissions, so the words say what a feature needs instead.
export const PLATFORM_WORDS = {
  platformName: 'Linux',
  thisComputer: 'this computer',
  homeFolder: 'your home folder',
  fileManager: 'the file manager',
  secretStore: 'the secret store',
  settingsPlace: "your desktop's settings",
  soundSettings: "your desktop's sound settings",
  tray: 'the tray',
  typingNeeds: 'an X11 session that lets programs press keys',
  keyWatchNeeds: 'an X11 session that lets programs watch the keyboard',
  primaryKey: 'Ctrl',
  systemKey: 'Super',
  optionKey: 'Alt',
} as const;
