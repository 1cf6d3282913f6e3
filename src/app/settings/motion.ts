/** The shared timing and metric constants of the interface's motion and layout. */

export interface Motion {
  duration: number
  easing: string
}

/** Toolbar and sidebar slides, widening the text, the dialog's slide. */
export const slideMotion: Motion = { duration: 275, easing: 'ease' }
/** Hiding the toolbar and sidebars. */
export const hideMotion: Motion = { duration: 275, easing: 'ease' }
/** Panel fade-in. */
export const fadeMotion: Motion = { duration: 150, easing: 'ease' }
/** The slide when one sidebar is swapped for another. */
export const quickFadeMotion: Motion = { duration: 120, easing: 'ease' }
/** The opacity fade of two panels during such a swap. */
export const linearFadeMotion: Motion = { duration: 120, easing: 'linear' }

export interface PlatformMetrics {
  /** The page's own title bar, or null when the system draws it. */
  titleBar: number | null
  rows: { capsules: number; boxes: number }
  belowToolbar: number
  fullscreen?: { titleBar: number; rows: number; belowToolbar: number }
  textEdge: number
  headingEdge: number
  caretAfterMark: number
}

export const platformMetrics: Readonly<Record<'windows' | 'macos' | 'linux', PlatformMetrics>> = {
  windows: { titleBar: null, rows: { capsules: 38, boxes: 38 }, belowToolbar: 5, textEdge: 0, headingEdge: 0, caretAfterMark: 0 },
  macos: {
    titleBar: 32,
    rows: { capsules: 34, boxes: 28 },
    belowToolbar: 9,
    fullscreen: { titleBar: 48, rows: 48, belowToolbar: 0 },
    textEdge: 1,
    headingEdge: 2,
    caretAfterMark: 2,
  },
  linux: { titleBar: null, rows: { capsules: 48, boxes: 48 }, belowToolbar: 0, textEdge: 0, headingEdge: 0, caretAfterMark: 0 },
}

/** How the toolbar folds its button groups as the window narrows. */
export const toolbarFolding = Object.freeze({
  order: Object.freeze(['headings', 'inlines', 'files', 'views', 'inserts', 'structures']),
  air: 36,
  unfoldAir: 4,
  sectionGap: 18,
  groupGap: 18,
})
