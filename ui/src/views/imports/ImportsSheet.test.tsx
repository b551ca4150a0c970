import { fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { ImportsSheet } from './ImportsSheet';
import type { PackImport, PackPreview } from './types';
import { examples } from '../../kit/edition_examples';

const preview = (over: Partial<PackPreview> = {}): PackPreview => ({
  id: 'smith-2026',
  name: 'Smith & Co. / 2026',
  edition: '',
  created_at: '2026-12-01T00:00:00+00:00',
  hash: 'h1',
  previous: null,
  terms_added: 3,
  sets: [{ local_name: 'Claims 2', pack_name: 'Claims', term_count: 3, sample: ['Alpha', 'Beta'] }],
  shortcuts: [],
  clashes: [{ kind: 'term', item: 'Gamma', reason: 'already in your dictionary' }],
  clash_total: 1,
  invalid: 0,
  commands_skipped: 0,
  ...over,
});
const imported = (over: Partial<PackImport>): PackImport => ({
  pack_id: 'smith-2026',
  sets: ['Claims 2'],
  terms_added: 3,
  shortcuts_added: 0,
  replaced: false,
  clashes: [],
  clash_total: 0,
  invalid: 0,
  commands_skipped: 0,
  ...over,
});

let core: FakeBridge;
const base = {
  list_packs: () => [],
  list_vocab_sets: () => [{ name: 'Claims', active: true, term_count: 4 }],
  get_expander_snippets: () => [],
  get_dictionary: () => [],
  'plugin:dialog|open': () => '/tmp/team.fwpack',
  'plugin:path|download_dir': () => '/home/me/Downloads',
};
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

describe('Packs tab', () => {
  it('previews a pack, imports it with its hash and reports what was added', async () => {
    core = installFakeBridge({
      ...base,
      preview_pack: () => preview(),
      import_pack: () => imported({ clash_total: 1, replaced: false }),
    });
    renderInShell(<ImportsSheet tab="packs" onClose={() => {}} />);
    await screen.findByText('No packs imported');
    fireEvent.click(screen.getByText('Import pack'));
    await screen.findByText('Named Claims in the pack; you already have a set with that name.');
    expect(screen.getByText('Alpha, Beta, and 1 more')).toBeTruthy();
    expect(screen.getByText('Gamma: already in your dictionary')).toBeTruthy();
    fireEvent.click(screen.getByText('Import'));
    await screen.findByText('Imported Smith & Co. / 2026: 3 terms in 1 set, 0 shortcuts, skipped 1 clashes.');
    expect(core.callsOf('import_pack')).toEqual([{ path: '/tmp/team.fwpack', hash: 'h1', switchOn: true }]);
  });

  it('warns before a file replaces an imported pack of another name', async () => {
    const previous = {
      id: 'team',
      name: 'Old team list',
      edition: '',
      sets: [],
      created_at: '',
      imported_at: '2026-11-02T10:00:00Z',
      term_count: 9,
      shortcut_count: 0,
    };
    core = installFakeBridge({
      ...base,
      preview_pack: () => preview({ previous }),
      import_pack: () => imported({ clash_total: 0, replaced: true }),
    });
    renderInShell(<ImportsSheet tab="packs" onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Import pack'));
    await screen.findByText(
      /^This file claims to be the pack Old team list, which you imported on .+\. Importing it replaces Old team list and everything it added\.$/,
    );
    fireEvent.click(screen.getByText('Import'));
    await screen.findByText('Imported Smith & Co. / 2026: 3 terms in 1 set, 0 shortcuts. It replaced Old team list.');
  });

  it('offers nothing to import when every entry clashes', async () => {
    core = installFakeBridge({ ...base, preview_pack: () => preview({ terms_added: 0, sets: [] }) });
    renderInShell(<ImportsSheet tab="packs" onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Import pack'));
    const button = (await screen.findByText('Nothing to import')) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
  });

  it('proposes the sanitised file name in Downloads when making a pack', async () => {
    core = installFakeBridge({
      ...base,
      'plugin:dialog|save': (args) => args.defaultPath ?? null,
      export_pack: () => ({ sets: 1, terms: 4, shortcuts: 0 }),
    });
    renderInShell(<ImportsSheet tab="packs" onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Make a pack'));
    fireEvent.input(screen.getByPlaceholderText(`e.g., ${examples.packName}`), {
      target: { value: 'Smith & Co. / 2026' },
    });
    fireEvent.click(screen.getByText('Save Pack'));
    await screen.findByText('Choose at least one set or shortcut.');
    fireEvent.click(await screen.findByText('Claims'));
    fireEvent.click(screen.getByText('Save Pack'));
    await waitFor(() => expect(core.callsOf('export_pack')).toHaveLength(1));
    expect(core.callsOf('plugin:dialog|save')[0].defaultPath).toBe('/home/me/Downloads/Smith_Co._2026.fwpack');
    expect(core.callsOf('export_pack')[0]).toMatchObject({
      name: 'Smith & Co. / 2026',
      sets: ['Claims'],
      includeUnsorted: false,
    });
    await screen.findByText(/^Saved Smith & Co\. \/ 2026: 4 terms in 1 set and 0 shortcuts\./);
  });
});
