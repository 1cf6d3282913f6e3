/**
 * Keeps the appearance settings applied to the document root and the window's native colours
 * (background and title bar) in step with what the page draws.
 */
import { nextTick, watch, watchEffect } from 'vue'
import { getPath } from '@/config/document/schema'
import { resolvedPreset, type Plain, type Theme } from './presets'
import { rootStyle, writeRootStyle } from './variables'

export interface AppearanceHost {
  setTheme(theme: 'auto' | 'light' | 'dark'): Promise<void>
  setBackground(colour: string): Promise<void>
  setTitleBar(colour: string, fading: boolean): Promise<void>
}

/** What the appearance follows; members the window does not have yet read as absent. */
export interface AppearanceSources {
  settings: { app: Plain }
  window: {
    systemAccent: string | null
    shownTheme?: string
    textTheme?: string
    layout?: string
    isPage?: boolean
    buttons?: string
    isSidebarTopsRound?: boolean
    isToolbarSidebarColored?: boolean
    isTitleBarSidebarColored?: boolean
    isSystemDark?: boolean
  }
  editor: { background(): string }
  host: AppearanceHost
}

let canvasContext: CanvasRenderingContext2D | null | undefined

/** A CSS colour as the browser paints it, as red, green and blue. */
export function colourRgb(colour: string): [number, number, number] {
  if (canvasContext === undefined) {
    const canvas = document.createElement('canvas')
    canvas.width = canvas.height = 1
    canvasContext = canvas.getContext('2d', { willReadFrequently: true })
  }
  if (!canvasContext) return [255, 255, 255]
  canvasContext.clearRect(0, 0, 1, 1)
  canvasContext.fillStyle = '#fff'
  canvasContext.fillStyle = colour
  canvasContext.fillRect(0, 0, 1, 1)
  const [red, green, blue] = canvasContext.getImageData(0, 0, 1, 1).data
  return [red, green, blue]
}

const rgbText = ([red, green, blue]: [number, number, number]) => `rgb(${red}, ${green}, ${blue})`
const hex = (bytes: [number, number, number]) => `#${bytes.map((b) => b.toString(16).padStart(2, '0')).join('')}`

/** Reads a colour of a temporary element added to the document. */
function probe<T>(setUp: (element: HTMLElement) => void, read: (style: CSSStyleDeclaration) => T): T {
  const element = document.createElement('span')
  setUp(element)
  document.body.append(element)
  try {
    return read(getComputedStyle(element))
  } finally {
    element.remove()
  }
}

/** The colour of the drawn title bar: the toolbar gradient when it takes the sidebar colour. */
export function titleBarColour(): [number, number, number] {
  const isSidebar = document.documentElement.getAttribute('data-title-bar') === 'sidebar'
  const background = isSidebar ? 'var(--color--toolbar-gradient)' : 'var(--color--background--primary)'
  return probe((element) => (element.style.background = background), (style) => colourRgb(style.backgroundColor))
}

/** An element's background, or the page's when it is transparent, as an "rgb(" text. */
export function elementBackground(element: Element): string {
  let colour = getComputedStyle(element).backgroundColor
  if (colour === 'rgba(0, 0, 0, 0)') {
    colour = getComputedStyle(document.documentElement).getPropertyValue('--color--background--primary').trim()
  }
  return rgbText(colourRgb(colour))
}

/** The light ring and fill colours of picture placeholders. */
export function paperColours(): { ring: string; fill: string } {
  return probe(
    (element) => {
      element.className = 'paper-colors'
      element.style.color = 'var(--color--text--secondary)'
      element.style.background = 'var(--color--accent)'
    },
    (style) => ({ ring: hex(colourRgb(style.color)), fill: hex(colourRgb(style.backgroundColor)) }),
  )
}

/** Applies the appearance and keeps it applied; the result stops it. */
export function applyAppearance(sources: AppearanceSources): () => void {
  const { settings, window, editor, host } = sources
  const root = document.documentElement
  const appearance = () => (getPath(settings.app, 'appearance') ?? {}) as Plain
  const ignore = () => {}

  const updateWindowBackground = () => void nextTick(() => host.setBackground(editor.background()).catch(ignore))
  const updateTitleBarColour = (fading = false) =>
    void nextTick(() => host.setTitleBar(rgbText(titleBarColour()), fading).catch(ignore))
  const setAttribute = (name: string, value: string | null) =>
    value === null ? root.removeAttribute(name) : root.setAttribute(name, value)
  const shownTheme = (): Theme => (window.shownTheme === 'dark' ? 'dark' : 'light')

  const stops: (() => void)[] = []
  stops.push(
    watchEffect(() => writeRootStyle(root, rootStyle(appearance(), window.systemAccent))),
    watch(
      () => String(appearance().theme ?? 'auto'),
      (theme) => {
        host.setTheme(theme === 'light' || theme === 'dark' ? theme : 'auto').catch(ignore)
        updateWindowBackground()
        updateTitleBarColour()
      },
      { immediate: true },
    ),
    watchEffect(() => {
      const buttons = window.buttons ?? resolvedPreset(appearance(), 'topBars', shownTheme()).buttons
      setAttribute('data-buttons', typeof buttons === 'string' ? buttons : null)
      const isRound = window.isSidebarTopsRound ?? resolvedPreset(appearance(), 'topBars', shownTheme()).sidebarTopsRound
      setAttribute('data-sidebar-tops', isRound === true ? 'round' : null)
    }),
    watch(
      () => JSON.stringify(getPath(appearance(), 'tones') ?? null) + JSON.stringify(getPath(appearance(), 'tone') ?? null),
      () => {
        updateWindowBackground()
        updateTitleBarColour()
      },
    ),
    watch(
      () => [window.textTheme, window.layout, window.isPage],
      () => updateWindowBackground(),
    ),
    watch(
      () => window.shownTheme,
      () => {
        root.setAttribute('data-switching', '')
        void root.offsetHeight
        void nextTick(() => root.removeAttribute('data-switching'))
      },
    ),
  )

  let fadingTimer: ReturnType<typeof setTimeout> | undefined
  const barAttributes = () => {
    setAttribute('data-toolbar', window.isToolbarSidebarColored ? 'sidebar' : null)
    setAttribute('data-title-bar', window.isTitleBarSidebarColored ? 'sidebar' : null)
  }
  barAttributes()
  stops.push(
    watch(
      () => [window.isToolbarSidebarColored, window.isTitleBarSidebarColored, window.shownTheme] as const,
      (now, before) => {
        if (now[2] !== before[2]) return barAttributes()
        root.setAttribute('data-toolbar-fading', '')
        clearTimeout(fadingTimer)
        fadingTimer = setTimeout(() => root.removeAttribute('data-toolbar-fading'), 275)
        barAttributes()
        updateTitleBarColour(true)
      },
    ),
  )

  const darkQuery = globalThis.matchMedia?.('(prefers-color-scheme: dark)')
  const onSystemTheme = (event: { matches: boolean }) => {
    if ('isSystemDark' in window) window.isSystemDark = event.matches
    updateWindowBackground()
    updateTitleBarColour()
  }
  darkQuery?.addEventListener('change', onSystemTheme)

  return () => {
    for (const stop of stops) stop()
    clearTimeout(fadingTimer)
    darkQuery?.removeEventListener('change', onSystemTheme)
  }
}
