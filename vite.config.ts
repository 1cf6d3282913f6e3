/// <reference types="vitest/config" />
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'
import { execSync } from 'node:child_process'
import { readFileSync } from 'node:fs'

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

// The interface is embedded in the host and served under its own origin, so every asset sits
// under /assets with a content hash; the entry page stays index.html.
export default defineConfig({
  plugins: [vue()],
  define: { __SCRIVELLE_BUILD__: JSON.stringify(buildRecord()) },
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  worker: { format: 'es' },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
    // Files that mount the whole application import most of the interface; on a machine busy
    // with a native build their first test can take longer than the default 5 s.
    testTimeout: 20000,
  },
})
