// The file name proposed for a new pack: letters, digits, spaces, ".", "_" and "-" kept, a run of
// spaces turned into one "_", so "Smith & Co. / 2026" becomes "Smith_Co._2026.fwpack".
export function packFileName(name: string): string {
  const kept = [...name].filter((char) => /[\p{L}\p{N} ._-]/u.test(char)).join('');
  const base = kept.trim().replace(/ +/g, '_');
  return `${base || 'pack'}.fwpack`;
}
