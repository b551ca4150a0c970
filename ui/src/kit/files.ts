// Files the pages write and read: an export through the save dialog into the Downloads folder, and
// a file the user picks to import.
import { fileDialogOpener, giveFocusBack } from './dialog_focus';
import { invoke } from './shell';

export function inFolder(folder: string, name: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? `${folder}${name}` : `${folder}${separator}${name}`;
}

export interface ExportFile {
  // The save dialog's title, the file name it proposes and the kind of file it offers.
  title: string;
  name: string;
  filter: { name: string; extensions: string[] };
  content: string;
  // The path to write for the one chosen (an extension the user left out).
  path?(chosen: string): string;
}

// Asks where to save, proposing the name in Downloads: the chosen path, or null when the user
// cancelled.
export async function askSavePath(title: string, name: string, filter: ExportFile['filter']): Promise<string | null> {
  const folder = await invoke('plugin:path|download_dir').catch(() => null);
  const chosen = await invoke('plugin:dialog|save', {
    title,
    defaultPath: folder ? inFolder(folder, name) : name,
    filters: [filter],
  });
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

// Writes the content where the user chooses. Resolves with the path, or null when the user
// cancelled; rejects with the core's sentence.
export async function saveExport(file: ExportFile): Promise<string | null> {
  const chosen = await askSavePath(file.title, file.name, file.filter);
  if (chosen === null) return null;
  const path = file.path ? file.path(chosen) : chosen;
  await invoke('write_export_file', { path, content: file.content });
  return path;
}

export function saveJsonExport(title: string, name: string, content: string): Promise<string | null> {
  return saveExport({
    title,
    name,
    filter: { name: 'JSON', extensions: ['json'] },
    content,
    path: (chosen) => (chosen.toLowerCase().endsWith('.json') ? chosen : `${chosen}.json`),
  });
}

// What the user is told when the file picked cannot be read; the webview's own text is logged.
export const FILE_NOT_READ =
  'That file could not be read; check that Ferrowhistle may read it and that its drive is still connected, then choose it again.';

// The text of a file the user picks through the webview's own file chooser; null when cancelled.
export function pickTextFile(accept: string): Promise<string | null> {
  const opener = fileDialogOpener();
  const picked = new Promise<string | null>((resolve, reject) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.style.display = 'none';
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      input.remove();
      if (!file) resolve(null);
      else
        file.text().then(resolve, (failure: unknown) => {
          console.warn('Reading the picked file failed:', failure);
          reject(new Error(FILE_NOT_READ));
        });
    });
    input.addEventListener('cancel', () => {
      input.remove();
      resolve(null);
    });
    document.body.appendChild(input);
    input.click();
  });
  return picked.finally(() => giveFocusBack(opener));
}
