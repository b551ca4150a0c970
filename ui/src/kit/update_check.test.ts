import { describe, expect, it, vi } from 'vitest';

import {
  decideCheck,
  NO_UPDATE_SOURCE,
  promptNoteLines,
  UpdateChecker,
  type CheckReason,
  type FoundUpdate,
} from './update_check';

const MIN = 60_000;

describe('decideCheck', () => {
  it.each<[CheckReason, { inFlight?: boolean; busy?: boolean; last: number | null; now: number }, string]>([
    ['startup', { last: null, now: 0 }, 'run'],
    ['interval', { last: 0, now: 1 }, 'run'],
    ['idle', { last: 0, now: 1 }, 'run'],
    ['focus', { last: null, now: 0 }, 'run'],
    ['wake', { last: null, now: 0 }, 'run'],
    ['focus', { last: 0, now: 10 * MIN }, 'skip'],
    ['focus', { last: 0, now: 30 * MIN }, 'run'],
    ['wake', { last: 0, now: 4 * MIN }, 'skip'],
    ['wake', { last: 0, now: 6 * MIN }, 'run'],
    ['startup', { inFlight: true, last: null, now: 0 }, 'skip'],
    ['startup', { busy: true, last: null, now: 0 }, 'defer'],
    ['focus', { busy: true, last: 0, now: 1 }, 'defer'],
    ['wake', { busy: true, last: 0, now: 1 }, 'defer'],
    ['idle', { busy: true, last: 0, now: 1 }, 'skip'],
  ])('%s with %j: %s', (reason, { inFlight = false, busy = false, last, now }, expected) => {
    expect(decideCheck(reason, { inFlight, busy, lastCheckAt: last, now })).toBe(expected);
  });
});

describe('UpdateChecker with a fake clock', () => {
  function checker(answers: (FoundUpdate | null)[], busy = { value: false }) {
    let now = 0;
    const results: (FoundUpdate | null)[] = [];
    const statuses: string[] = [];
    const ask = vi.fn(async () => answers.shift() ?? null);
    const instance = new UpdateChecker({
      now: () => now,
      busy: () => busy.value,
      ask,
      onStatus: (status) => statuses.push(status),
      onResult: (update) => results.push(update),
    });
    return { instance, ask, results, statuses, advance: (ms: number) => (now += ms), busy };
  }

  it('checks at start, skips a focus 10 minutes later and runs a wake 6 minutes after that', async () => {
    const c = checker([]);
    expect(await c.instance.check('startup')).toBe('run');
    c.advance(10 * MIN);
    expect(await c.instance.check('focus')).toBe('skip');
    expect(await c.instance.check('wake')).toBe('run');
    expect(c.ask).toHaveBeenCalledTimes(2);
    expect(c.statuses).toEqual(['checking', 'ok', 'checking', 'ok']);
  });

  it('defers while busy and runs the check once the page is idle', async () => {
    const c = checker([{ version: '2.0.0', notes: '' }], { value: true });
    expect(await c.instance.check('interval')).toBe('defer');
    expect(c.instance.hasDeferred).toBe(true);
    c.busy.value = false;
    expect(await c.instance.idle()).toBe('run');
    expect(c.results).toEqual([{ version: '2.0.0', notes: '' }]);
    expect(c.instance.idle()).toBeNull();
  });

  it('defers an update found while a take started meanwhile', async () => {
    const busy = { value: false };
    let release!: (value: FoundUpdate) => void;
    const instance = new UpdateChecker({
      now: () => 0,
      busy: () => busy.value,
      ask: () => new Promise((resolve) => (release = resolve)),
      onStatus: () => {},
      onResult: () => {},
    });
    const pending = instance.check('startup');
    expect(await instance.check('startup')).toBe('skip');
    busy.value = true;
    release({ version: '2.0.0', notes: '' });
    expect(await pending).toBe('defer');
    expect(instance.hasDeferred).toBe(true);
  });

  it('says that nothing was checked when the build names no update source', async () => {
    const results: (FoundUpdate | null)[] = [];
    const statuses: string[] = [];
    const instance = new UpdateChecker({
      now: () => 0,
      busy: () => false,
      ask: async () => NO_UPDATE_SOURCE,
      onStatus: (status) => statuses.push(status),
      onResult: (update) => results.push(update),
    });
    expect(await instance.check('startup')).toBe('run');
    expect(statuses).toEqual(['checking', 'unconfigured']);
    expect(results).toEqual([null]);
  });

  it('marks a failure', async () => {
    const statuses: string[] = [];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const instance = new UpdateChecker({
      now: () => 0,
      busy: () => false,
      ask: () => Promise.reject(new Error('offline')),
      onStatus: (status) => statuses.push(status),
      onResult: () => {},
    });
    await instance.check('startup');
    expect(statuses).toEqual(['checking', 'failed']);
    warn.mockRestore();
  });
});

describe('promptNoteLines', () => {
  it.each([
    ["## What's new\n- **Faster** start\n\n* Fixes", ['Faster start', 'Fixes']],
    ['Ferrowhistle 2.1\n# Heading\n- item', ['Heading', 'item']],
    ['whats NEW in this one\nline', ['line']],
    ['Plain first line\nsecond', ['Plain first line', 'second']],
    ['', []],
  ])('%j', (notes, expected) => {
    expect(promptNoteLines(notes)).toEqual(expected);
  });
});
