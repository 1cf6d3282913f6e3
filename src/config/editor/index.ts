/** The editor's built-in settings, nested by path (`text`, `markdown`, `page`). */
export const editorSettingsDefaults = Object.freeze({
  text: {
    theme: 'auto',
    flush: { margin: { top: 15, side: 20 }, handle: { gap: 6 } },
    centered: { offset: 0, width: 800, margin: { top: 40, side: 40 }, handle: { gap: 10 }, theme: 'auto', guidelines: true },
  },
  markdown: { font: { size: 0.9 }, line: { height: 1.55 }, highlight: true, comments: 'hidden' },
  page: { handle: { gap: 16 }, theme: 'light', separator: 'full', gap: 28, zoom: 'editor' },
})
