import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vitest/config';

import { EDITION_PROFILES, editionProfile } from './src/kit/editions';

const here = (name: string) => fileURLToPath(new URL(name, import.meta.url));
const page = (name: string) => here(`./${name}.html`);

// The edition comes from the build: CMake passes its FW_EDITION; run on its own (npm run build,
// npm test) the pages take the default that the top-level CMakeLists.txt sets for the core.
function buildEdition(): string {
  if (process.env.FW_EDITION) return process.env.FW_EDITION;
  const cmake = readFileSync(here('../CMakeLists.txt'), 'utf8');
  const found = /set\(FW_EDITION "([a-z]+)"/.exec(cmake);
  if (!found) throw new Error('FW_EDITION is neither in the environment nor in CMakeLists.txt');
  return found[1];
}

// The program's version, from the same place: CMake's project version.
function buildVersion(): string {
  if (process.env.FW_VERSION) return process.env.FW_VERSION;
  const found = /project\(ferrowhistle VERSION ([0-9.]+)/.exec(readFileSync(here('../CMakeLists.txt'), 'utf8'));
  return found ? found[1] : '0.0.0';
}

// The number of terms in each edition's preloaded dictionary, counted in the data files the core
// embeds, so that a page never states a count of its own.
function preloadedTermCounts(): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const { preloaded } of Object.values(EDITION_PROFILES)) {
    if (!preloaded) continue;
    const terms: unknown = JSON.parse(readFileSync(here(`../data/dictionaries/${preloaded}.json`), 'utf8'));
    if (!Array.isArray(terms)) throw new Error(`data/dictionaries/${preloaded}.json is not a list of terms`);
    counts[preloaded] = terms.length;
  }
  return counts;
}

const profile = editionProfile(buildEdition());

// The main page's title is the edition's product name.
const editionTitle: Plugin = {
  name: 'edition-title',
  transformIndexHtml: (html) => html.replace('%PRODUCT_NAME%', profile.productName),
};

export default defineConfig({
  // Pages are served by the desktop shell from its embedded resources; relative paths keep them
  // independent of the origin they are served under.
  base: './',
  define: {
    __FW_EDITION__: JSON.stringify(profile.id),
    __APP_VERSION__: JSON.stringify(buildVersion()),
    __FW_PRELOADED_TERMS__: JSON.stringify(preloadedTermCounts()),
  },
  plugins: [editionTitle],
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The webview's engine is Chromium 102.
    target: 'chrome102',
    rollupOptions: {
      input: { index: page('index'), overlay: page('overlay'), recall: page('recall') },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testing/setup.ts'],
    // One page environment per worker instead of one per file: a third of the time.
    pool: 'vmThreads',
    // The suite runs beside the C++ tests; a busy machine must not turn slow tests into failures.
    testTimeout: 30000,
  },
});
