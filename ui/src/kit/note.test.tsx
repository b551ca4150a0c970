import { render } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { NoteLine, type Note } from './note';

afterEach(() => vi.restoreAllMocks());

describe('a note', () => {
  // Told below the part of its pane in sight, it would look as if nothing happened.
  it('comes into view as it is told, beside its own control only', () => {
    const scrolled = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(() => {});
    const note: Note = { text: 'This backup file is damaged.', kind: 'failed', at: 'import' };
    const { rerender } = render(<NoteLine note={note} at="export" onDismiss={() => {}} />);
    expect(scrolled).not.toHaveBeenCalled();
    rerender(<NoteLine note={note} at="import" onDismiss={() => {}} />);
    expect(scrolled).toHaveBeenCalledTimes(1);
    expect(scrolled.mock.contexts[0]).toHaveProperty(
      'textContent',
      expect.stringContaining('This backup file is damaged.'),
    );
    expect(scrolled.mock.calls[0][0]).toEqual({ block: 'nearest' });
  });
});
