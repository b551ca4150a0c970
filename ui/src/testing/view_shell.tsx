// Renders a view inside a stand-in for the main page's shell, whose calls the test can see.
import { render } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { vi } from 'vitest';

import { ShellContext, type ShellContextValue } from '../kit/shell_context';

export function fakeShell(overrides: Partial<ShellContextValue> = {}): ShellContextValue {
  return {
    engine: { kind: 'ready' },
    retryEngine: vi.fn(),
    connectMicrophone: vi.fn(async () => null),
    recentHistory: [],
    todayStats: null,
    reloadRecent: vi.fn(),
    reloadToday: vi.fn(),
    updateRecent: vi.fn(),
    accessibilityGranted: true,
    autoPaste: true,
    openSettings: vi.fn(),
    openHelp: vi.fn(),
    toast: vi.fn(),
    ...overrides,
  };
}

export function renderInShell(view: ComponentChildren, shell: ShellContextValue = fakeShell()) {
  return { shell, ...render(<ShellContext.Provider value={shell}>{view}</ShellContext.Provider>) };
}
