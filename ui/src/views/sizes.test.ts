// One way to write a size: every view that shows bytes writes them with the kit's byteSize, so the
// same file reads the same in each ("1.5 GB"), and no view divides bytes into units of its own.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

import type { ModelDownloadProgress } from '../kit/commands';
import { byteSize } from '../kit/format';
import { downloadLine } from '../kit/update_install';
import { downloadTitle } from './home/downloads';
import { downloadFigures } from './shell/FirstDownload';
import { modelSize } from './shell/OfflineSetup';

const source = path.resolve(__dirname, '..');
const MODEL_BYTES = 1_624_555_275;

function progress(downloaded: number, total: number): ModelDownloadProgress {
  return {
    kind: 'main',
    background: true,
    state: 'downloading',
    progress: downloaded / total,
    downloaded_bytes: downloaded,
    total_bytes: total,
    label: 'speech engine',
    status: '',
  };
}

// The page sources, tests left out.
function pageSources(folder = source): { file: string; text: string }[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const file = `${folder}/${entry.name}`;
    if (entry.isDirectory()) return pageSources(file);
    if (!/\.tsx?$/.test(entry.name) || /\.test\.tsx?$/.test(entry.name)) return [];
    return [{ file: file.slice(source.length + 1), text: readFileSync(file, 'utf8') }];
  });
}

describe('a size in every view', () => {
  it('reads the same for the same bytes: the first download, Home, the setup without a download, the update', () => {
    const size = byteSize(MODEL_BYTES);
    expect(size).toBe('1.5 GB');
    expect(downloadFigures(progress(MODEL_BYTES, MODEL_BYTES))).toBe(`${size} / ${size}`);
    expect(downloadTitle(progress(MODEL_BYTES, MODEL_BYTES))).toBe(`Downloading speech engine, ${size} of ${size}`);
    expect(modelSize(MODEL_BYTES)).toBe(`${size} (1,624,555,275 bytes)`);
    expect(downloadLine('0.2.0', { downloaded: MODEL_BYTES, total: null })).toBe(`Downloading 0.2.0... ${size}`);
  });

  it('is written by the kit alone: no page source puts a unit after a figure of its own', () => {
    const own = pageSources()
      .filter(({ file }) => file !== 'kit/format.ts')
      .flatMap(({ file, text }) =>
        text
          .split('\n')
          .filter((line) => /(\}|toFixed\([^)]*\))\s*(KB|MB|GB|KiB|MiB|GiB)\b/.test(line))
          .map((line) => `${file}: ${line.trim()}`),
      );
    expect(own).toEqual([]);
  });
});
