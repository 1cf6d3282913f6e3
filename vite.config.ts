/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'
import { execFileSync, execSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { wordTableModule } from './src/config/locales/tables.ts'

// What the interface's build information shows: the version, the build time in UTC as
// YYMMDD-HHMMSS, and the short hash of the source revision (empty outside a checkout).
function buildRecord() {
  const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'))
  const made = new Date().toISOString().replace(/^\d\d(\d\d)-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d).*$/, '$1$2$3-$4$5$6')
  let commit = ''
  try {
    commit = execSync('git rev-parse --short HEAD', { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim()
  } catch {
    commit = ''
  }
  return { version, made, commit }
}

// The word tables reach the page as plain JSON: each JSON5 file is read here, once, at build
// time (a table that does not parse fails the build, naming its file). `?raw` is left alone.
function wordTables(): Plugin {
  return {
    name: 'scrivelle-word-tables',
    enforce: 'pre',
    transform(text, id) {
      const [path, query = ''] = id.split('?', 2)
      if (!path.endsWith('.json5') || (query !== '' && query !== 'language')) return null
      return { code: wordTableModule(path, text, query), map: null }
    },
  }
}

// The interface's own font files are made from installed packages before each build (the
// script does nothing when they are up to date); they become assets like any other file and
// are fetched only when a page asks for them.
function fontFiles(): Plugin {
  return {
    name: 'scrivelle-font-files',
    buildStart() {
      execFileSync(fileURLToPath(new URL('./scripts/font-files.py', import.meta.url)), { stdio: 'inherit' })
    },
  }
}

// The Markdown language imports the HTML language (and with it the CSS and JavaScript ones) for
// its nested HTML; the editor loads that after its first frame, so the Markdown language's own
// import is answered by a module that hands on the HTML language once it has loaded.
function laterHtmlLanguage(): Plugin {
  const standIn = fileURLToPath(new URL('./src/app/functions/markdown/html-for-markdown.ts', import.meta.url))
  return {
    name: 'scrivelle-later-html',
    enforce: 'pre',
    resolveId(source, importer) {
      if (source !== '@codemirror/lang-html' || !importer) return null
      return /[\\/]node_modules[\\/]@codemirror[\\/]lang-markdown[\\/]/.test(importer) ? standIn : null
    },
  }
}

// The interface is embedded in the host and served under its own origin, so every asset sits
// under /assets with a content hash; the entry page stays index.html.
export default defineConfig({
  plugins: [fontFiles(), wordTables(), laterHtmlLanguage(), vue()],
  define: { __SCRIVELLE_BUILD__: JSON.stringify(buildRecord()) },
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // The engine keeps a script that is all ASCII as the very bytes it was served in; one
    // character beyond Latin-1 makes it hold a second, two-byte copy of the whole chunk instead.
    rolldownOptions: { output: { charset: 'ascii' } },
    // A chunk loaded later is fetched by its import alone: the web view does not hand a module
    // preloaded by a link on to the import, so each was served, decompressed and held twice.
    // The style sheets a chunk brings are still loaded before its script runs.
    modulePreload: false,
  },
  worker: { format: 'es' },
  test: {
    include: ['src/**/*.test.ts'],
    // Tests look words up in every language at once, as a page does after choosing each, and
    // meet a parser whose code is already compiled.
    setupFiles: ['src/config/locales/load-all.test-setup.ts', 'src/app/functions/markdown/warm-parser.test-setup.ts'],
    environment: 'node',
    // Files that mount the whole application import most of the interface, and the round trips
    // and random-edit runs do seconds of work; on a machine busy with several test runs or a
    // native build they take far longer than the default 5 s. The bound only catches a hang.
    testTimeout: 60000,
  },
})
