import { describe, expect, it } from 'vitest';

import { savedText } from './home_text';

describe("Home's time saved", () => {
  it.each([
    [1, '1m'],
    [60, '1h'],
    [4_340, '72h 20m'],
    [100_001, '1,666h 41m'],
  ])('%s minutes read "%s", hours grouped as every count', (minutes, text) => {
    expect(savedText(minutes)).toBe(text);
  });
});
