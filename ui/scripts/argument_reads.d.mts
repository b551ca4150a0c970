export interface DeclaredCommand {
  name: string;
  args: { key: string }[];
}

export function unreadArguments(commands: DeclaredCommand[], sources: string[]): string[];
