import { render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';

import { CommandLine, commandLineWords } from './desktop_session';

describe('a command line to bind', () => {
  it.each([
    [
      '/usr/bin/ferrowhistle-ctl --toggle-recording',
      [['/', 'usr/', 'bin/', 'ferrowhistle-ctl'], ['--toggle-recording']],
    ],
    [
      "'/home/ann/Claims Tools/ferrowhistle-ctl' --quick-recall",
      [["'/", 'home/', 'ann/', 'Claims'], ['Tools/', "ferrowhistle-ctl'"], ['--quick-recall']],
    ],
    ["'/opt/o'\\''brien/ferrowhistle-ctl' --show", [["'/", 'opt/', "o'\\''brien/", "ferrowhistle-ctl'"], ['--show']]],
    ['ferrowhistle-ctl  --show', [['ferrowhistle-ctl'], [], ['--show']]],
  ])('%s breaks only between its words and after slashes', (line, words) => {
    expect(commandLineWords(line)).toEqual(words);
    const { container } = render(<CommandLine label="Quick Recall" line={line} />);
    const code = container.querySelector('code')!;
    // Copied or selected, the line is the one the core gave.
    expect(code.textContent).toBe(line);
    // No part can break inside, at a hyphen or anywhere else.
    for (const part of code.querySelectorAll('.session-command-part')) expect(part.textContent).not.toMatch(/\s|\/./);
  });
});
