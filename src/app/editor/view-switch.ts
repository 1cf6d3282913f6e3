/**
 * Keeping the reader's place when the editor's view or layout switches: the top line is
 * remembered before the switch and restored after it, widening animates, the page slides, and
 * the caret is drawn anew.
 */
import type { EditorView } from '@codemirror/view'
import { clampScroll, documentScrollTop, followScroll, lineTop, scrollerOf } from './scrolling'
import { switchEditorView, type EditorViewMode } from './state'
import { redrawCaret } from './caret-restore'

/** Lines that never anchor the top: blank or quote marks only, fences and comment starts, table delimiter rows, setext underlines. */
export const anchorSkipPattern = /^[\s>]*$|^[\s>]*(?:```|~~~|<!--)|^[\s|:-]*$|^[\s=]*$/

/** A wanted scroll position, re-read whenever the layout may have changed. */
export type ScrollTarget = () => number

/** The target that keeps the current top line where it is, after the layout changes. */
export function topLineMemory(view: EditorView): ScrollTarget {
  const scroller = scrollerOf(view)
  const old = scroller.scrollTop
  if (old <= 0) return () => 0
  const top = documentScrollTop(view)
  const height = scroller.clientHeight
  const blocks = view.viewportLineBlocks
    .filter((block) => block.height >= 1 && !anchorSkipPattern.test(view.state.doc.lineAt(block.from).text))
    .map((block) => ({ pos: block.from, top: block.top - top, height: block.height }))
  const visible = blocks.find((block) => block.top >= 0 && block.top < height)
  if (visible) return () => lineTop(view, visible.pos) - visible.top
  const above = blocks.filter((block) => block.top < 0).at(-1)
  if (above) {
    const fraction = -above.top / above.height
    return () => lineTop(view, above.pos) + fraction * view.lineBlockAt(above.pos).height
  }
  return () => old
}

/** Sets the target up to 5 times, measuring in between, until the scroller is within a pixel of it. */
export function restoreTopLine(view: EditorView, target: ScrollTarget): void {
  const scroller = scrollerOf(view)
  for (let pass = 0; pass < 5; pass++) {
    ;(view as unknown as { measure(): void }).measure()
    const wanted = clampScroll(scroller, target())
    scroller.scrollTop = wanted
    if (Math.abs(scroller.scrollTop - wanted) <= 1) break
  }
}

export { redrawCaret }

/** What the view switch reads and sets on its Editor component. */
export interface ViewSwitchHost {
  view(): EditorView | null
  root(): HTMLElement | null
  mode(): EditorViewMode
  isLayoutInstant(): boolean
  isPage(): boolean
  isPagePending(): boolean
  setSwitching(isOn: boolean): void
  setWidening(isOn: boolean): void
  fontChanged(): void
  alignMarkdown(): void
}

/** How long a centered ↔ flush change animates, and the measurement after it. */
export const widenDuration = 275
export const widenSettle = widenDuration + 50

/** The view-mode machinery of one Editor component. */
export class ViewSwitch {
  private target: ScrollTarget | null = null
  private widenFrame: number | null = null
  private widenTimer: ReturnType<typeof setTimeout> | null = null
  private slides: Animation[] = []

  constructor(private readonly host: ViewSwitchHost) {}

  /** Before the view changes: remembers the top line, except in note-mode changes. */
  viewLeft(): void {
    const view = this.host.view()
    if (!view || this.host.isLayoutInstant()) return
    this.target = topLineMemory(view)
  }

  /** After the new view rendered: restores the remembered line, then follows it until it settles. */
  viewShown(): void {
    const view = this.host.view()
    const target = this.target
    this.target = null
    if (!view || !target) return
    restoreTopLine(view, target)
    const doc = view.state.doc
    followScroll(view, target, { isReady: () => !this.host.isPagePending(), isOver: () => view.state.doc !== doc })
  }

  /** The Markdown view came or went. */
  markdownShown(isShown: boolean): void {
    const view = this.host.view()
    if (!view) return
    if (isShown) this.host.alignMarkdown()
    switchEditorView(view, this.host.mode())
    this.caretRedrawn()
  }

  /** The layout mode changed: page, centered or flush. */
  modeChanged(mode: string, old: string): void {
    this.stopWidening()
    if (mode === 'page' || old === 'page') this.caretRedrawn()
    const isLayouts = (name: string) => name === 'flush' || name === 'centered'
    const isWidening = !this.host.isLayoutInstant() && isLayouts(mode) && isLayouts(old)
    if (!isWidening) {
      setTimeout(() => this.host.fontChanged(), 0)
      return
    }
    this.host.setWidening(true)
    const measure = () => {
      this.host.view()?.requestMeasure()
      this.widenFrame = requestAnimationFrame(measure)
    }
    this.widenFrame = requestAnimationFrame(measure)
    this.widenTimer = setTimeout(() => {
      this.stopWidening()
      const content = this.host.view()?.contentDOM
      for (const animation of content?.getAnimations?.() ?? []) animation.finish()
      this.host.setWidening(false)
      this.host.fontChanged()
    }, widenSettle)
  }

  /** The page moves between centred and left-aligned: slides it from its old place. */
  pageMoved(): void {
    const view = this.host.view()
    const root = this.host.root()
    if (!view || !root || this.host.isLayoutInstant() || !this.host.isPage() || !root.classList.contains('page')) return
    const before = view.contentDOM.getBoundingClientRect().left
    setTimeout(() => {
      for (const slide of this.slides.splice(0)) slide.cancel()
      const d = view.contentDOM.getBoundingClientRect().left - before
      if (Math.abs(d) < 0.5) return
      const options: KeyframeAnimationOptions = { duration: widenDuration, easing: 'ease', composite: 'add' }
      const slide = (element: Element | null, distance: number, pseudoElement?: string) => {
        if (!element?.animate) return
        const frames = [{ transform: `translateX(${-distance}px)` }, { transform: 'none' }]
        this.slides.push(element.animate(frames, { ...options, pseudoElement }))
      }
      const scale = view.scaleX || 1
      slide(root.querySelector('.sheet .track'), d)
      slide(view.contentDOM, d / scale)
      slide(view.scrollDOM, d / scale, '::before')
      slide(view.scrollDOM, d / scale, '::after')
    }, 0)
  }

  /** Hides the caret while the browser draws it anew at its place. */
  caretRedrawn(): void {
    const view = this.host.view()
    if (!view) return
    this.host.setSwitching(true)
    redrawCaret(view, () => this.host.setSwitching(false))
  }

  private stopWidening(): void {
    if (this.widenFrame !== null) cancelAnimationFrame(this.widenFrame)
    if (this.widenTimer !== null) clearTimeout(this.widenTimer)
    this.widenFrame = this.widenTimer = null
  }

  destroy(): void {
    this.stopWidening()
    for (const slide of this.slides.splice(0)) slide.cancel()
  }
}
