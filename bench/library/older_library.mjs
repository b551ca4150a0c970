// The generated library as the previous release left it, kept in the temporary folder for later
// runs: without the substring index, its triggers and the index (or table) of rows that cannot be
// read. The index of one and two characters goes from the schema by hand: dropping it would need its
// tokenizer, which only the program has.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function olderLibrary(maker, rows, name) {
  const file = path.join(os.tmpdir(), `fw-library-${name}-${rows}.db`);
  if (existsSync(file)) return file;
  const making = `${file}.making`;
  execFileSync(maker, [String(rows), making], { stdio: 'inherit' });
  execFileSync('sqlite3', [
    making,
    'DROP TRIGGER IF EXISTS transcriptions_substring_ai; DROP TRIGGER IF EXISTS transcriptions_substring_ad; ' +
      'DROP TRIGGER IF EXISTS transcriptions_substring_au; DROP TABLE IF EXISTS transcriptions_substring; ' +
      'DROP TABLE IF EXISTS transcriptions_substring_filled; DROP INDEX IF EXISTS idx_transcriptions_unreadable; ' +
      'DROP TRIGGER IF EXISTS transcriptions_unreadable_ai; DROP TRIGGER IF EXISTS transcriptions_unreadable_ad; ' +
      'DROP TRIGGER IF EXISTS transcriptions_unreadable_au; DROP TABLE IF EXISTS transcriptions_unreadable; ' +
      'DROP TABLE IF EXISTS transcriptions_unreadable_filled; ' +
      "PRAGMA writable_schema = ON; DELETE FROM sqlite_master WHERE name GLOB 'transcriptions_short*'; " +
      'PRAGMA writable_schema = OFF; VACUUM;',
  ]);
  execFileSync('mv', [making, file]);
  return file;
}
