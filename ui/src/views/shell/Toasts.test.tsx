import { act, fireEvent, render, screen } from '@testing-library/preact';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { Toast } from '../../kit/shell_context';
import { Toasts, useToasts } from './Toasts';

let tell: (message: Toast) => void = () => {};

function Harness() {
  const { toasts, toast, dismiss } = useToasts();
  tell = toast;
  return (
    <>
      <button>Copy</button>
      <Toasts toasts={toasts} onDismiss={dismiss} />
    </>
  );
}

const HOUR = 3_600_000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the messages at the foot of the window', () => {
  it('a told message goes after its time; a failure is still there an hour later', () => {
    render(<Harness />);
    act(() => {
      tell({ kind: 'told', text: 'Saved', ms: 3500 });
      tell({ kind: 'failed', text: 'Could not save the edit to the Library' });
    });
    expect(screen.getByText('Saved')).toBeTruthy();
    act(() => {
      vi.advanceTimersByTime(3500);
    });
    expect(screen.queryByText('Saved')).toBeNull();
    act(() => {
      vi.advanceTimersByTime(HOUR);
    });
    const failure = screen.getByRole('alert');
    expect(failure.textContent).toContain('Could not save the edit to the Library');
  });

  it.each([
    ['its Dismiss', () => fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }))],
    ['another control pressed', () => fireEvent.click(screen.getByText('Copy'))],
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
  ])('a failure goes when the user acts: %s', (_, userActs) => {
    render(<Harness />);
    act(() => tell({ kind: 'failed', text: 'The update to Ferrowhistle 0.2.0 was undone.' }));
    act(() => {
      vi.advanceTimersByTime(HOUR);
    });
    expect(screen.queryByRole('alert')).not.toBeNull();
    act(() => {
      userActs();
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

// Every message call of the pages: a text that says something failed is never given a timer.
describe("the pages' message calls", () => {
  const source = path.resolve(__dirname, '../..');
  const files = (folder: string): string[] =>
    readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) return files(file);
      return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [file] : [];
    });
  const FAILURE = /\b(could not|couldn't|cannot|can't|failed|failure|error|not saved)\b/i;

  it('name their kind, and none that tells of a failure goes after a time', () => {
    const calls = files(source).flatMap((file) =>
      [...readFileSync(file, 'utf8').matchAll(/\btoast\(([\s\S]*?)\);/g)].map((match) => ({
        file: path.relative(source, file),
        call: match[1].replace(/\s+/g, ' '),
      })),
    );
    expect(calls.length).toBeGreaterThan(0);
    const unnamed = calls.filter(({ call }) => !/kind: '(told|failed)'/.test(call) && !/^(message|text)\b/.test(call));
    expect(unnamed).toEqual([]);
    const timedFailures = calls.filter(({ call }) => /kind: 'told'/.test(call) && FAILURE.test(call));
    expect(timedFailures).toEqual([]);
  });
});
