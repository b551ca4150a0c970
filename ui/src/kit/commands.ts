// The page commands with their arguments and results, every event the core sends with its
// payload, and the shell's own calls. Arguments are camelCase, results snake_case, exactly as the
// core reads and writes them. The commands, the events and the records they use are generated from
// the core's C++ declarations (commands.generated.ts), so a key or type the core does not declare
// fails the page build; commands.test.ts holds the shell's calls to the C++ sources.
import type { Command, Commands, Events, None } from './commands.generated';

export * from './commands.generated';

// The shell's own calls, answered by the shell rather than the core's commands.
export interface ShellCalls {
  'plugin:os|platform': Command<None, Platform>;
  'plugin:window|hide': Command<None, null>;
  'plugin:window|minimize': Command<None, null>;
  'plugin:window|start_dragging': Command<None, null>;
  'plugin:shell|open': Command<{ path: string }, null>;
  // The chosen path, or null when the user cancelled.
  'plugin:dialog|save': Command<
    { title?: string; defaultPath?: string; filters?: { name: string; extensions: string[] }[] },
    string | null
  >;
  // The chosen path (paths with multiple), or null when the user cancelled.
  'plugin:dialog|open': Command<
    {
      title?: string;
      defaultPath?: string;
      filters?: { name: string; extensions: string[] }[];
      multiple?: boolean;
      directory?: boolean;
    },
    string | string[] | null
  >;
  'plugin:path|download_dir': Command<None, string>;
  'plugin:autostart|enable': Command<None, null>;
  'plugin:autostart|disable': Command<None, null>;
  'plugin:autostart|is_enabled': Command<None, boolean>;
  'plugin:process|exit': Command<{ code?: number }, null>;
  'plugin:process|restart': Command<None, null>;
  'plugin:updater|check': Command<None, UpdaterCheck>;
  // Installs the version the last check found; null once it is in place.
  'plugin:updater|download_and_install': Command<{ version: string }, null>;
}

// What the program's updater found: nothing to ask when the build names no update source.
export type UpdaterCheck =
  { configured: false } | { configured: true; update: { version: string; date: string; body: string } | null };

export type Platform = 'macos' | 'windows' | 'linux';

export type Calls = Commands & ShellCalls;
export type CallName = keyof Calls;
export type ArgsOf<K extends CallName> = Calls[K]['args'];
export type ResultOf<K extends CallName> = Calls[K]['result'];

// ---- Events ----

// Every event the core sends with its payload is generated from the core's declarations (Events).
export type EventName = keyof Events;
