/**
 * Scrolling the editor's text: which element scrolls, positions in its coordinates, snapshots
 * and anchors that keep a block at its height while the layout settles, smooth scrolls and
 * follows that track a moving target frame by frame.
 */
import { EditorState, StateEffect, StateField, Transaction, type ChangeDesc, type Extension } from '@codemirror/state'
import { BlockType, EditorView, ViewPlugin, type BlockInfo, type ViewUpdate } from '@codemirror/view'

/** The element that scrolls the text: the Editor's outer scroller in the page view, else the view's own. */
export function scrollerOf(view: EditorView): HTMLElement {
  const parent = view.dom.parentElement
  if (parent?.parentElement?.classList.contains('page')) return parent
  return view.scrollDOM
}

/** The content element's top padding in pixels, 0 when unreadable. */
export function contentTopPadding(view: EditorView): number {
  const value = parseFloat(getComputedStyle(view.contentDOM).paddingTop)
  return Number.isFinite(value) ? value : 0
}

/** How far the document's top lies above the scroller's top edge; negative while it starts below. */
export function documentScrollTop(view: EditorView): number {
  return scrollerOf(view).getBoundingClientRect().top - view.documentTop
}

/** The scroll position of the text: the view's scroller's, or in the page view the content's distance above the scroller. */
export function contentOffset(view: EditorView): number {
  const scroller = scrollerOf(view)
  if (scroller === view.scrollDOM) return scroller.scrollTop
  return scroller.getBoundingClientRect().top - view.contentDOM.getBoundingClientRect().top
}

/** The text block of a line block (the line's own text rather than a widget above it). */
function textBlockOf(block: BlockInfo): BlockInfo {
  if (!Array.isArray(block.type)) return block
  return block.type.find((part) => part.type === BlockType.Text) ?? block
}

/** The top of the line at `pos` in the scroller's scroll coordinates. */
export function lineTop(view: EditorView, pos: number): number {
  const scroller = scrollerOf(view)
  return view.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop + textBlockOf(view.lineBlockAt(pos)).top
}

/**
 * Where the page view puts a position's page at the top, when it lays out pages with
 * separators: the scroll position for `scrollToPosition` and for `scrollToCaret`. The page view
 * fills these in; without pages they answer null and the line itself goes to the top.
 */
export const pageScrollTargets = {
  position: (_view: EditorView, _pos: number): number | null => null,
  caret: (_view: EditorView, _pos: number): number | null => null,
}

/** The top border of the drawn line at `pos` (a block's margin above it), 0 when not drawn. */
function lineTopBorder(view: EditorView, pos: number): number {
  let node: Node | null = pos >= view.viewport.from && pos <= view.viewport.to ? view.domAtPos(pos).node : null
  while (node && !(node instanceof HTMLElement && node.classList.contains('cm-line'))) node = node.parentNode
  const value = node ? parseFloat(getComputedStyle(node as HTMLElement).borderTopWidth) : 0
  return Number.isFinite(value) ? value : 0
}

/** The content element's top padding and margin in pixels. */
function contentTopSpace(view: EditorView): number {
  const style = getComputedStyle(view.contentDOM)
  const space = parseFloat(style.paddingTop) + parseFloat(style.marginTop)
  return Number.isFinite(space) ? space : contentTopPadding(view)
}

/** Scrolls smoothly so that the line at `pos` stands at the top, where the document's first line would. */
export function scrollToPosition(view: EditorView, pos: number): void {
  const at = Math.max(0, Math.min(pos, view.state.doc.length))
  const target = () => pageScrollTargets.position(view, at) ?? lineTop(view, at) - contentTopSpace(view) + lineTopBorder(view, at)
  smoothScrollTo(view, () => clampScroll(scrollerOf(view), target()))
}

/**
 * Scrolls the caret's line to the top at once, a quarter of the window's height below the
 * window's top (or at the scroller's top when the scroller begins lower than that).
 */
export function scrollToCaret(view: EditorView): void {
  const scroller = scrollerOf(view)
  const head = view.state.selection.main.head
  view.requestMeasure({
    key: 'scrollToCaret',
    read: () => {
      const paged = pageScrollTargets.caret(view, head)
      if (paged !== null) return clampScroll(scroller, paged)
      const margin = Math.max(0, (globalThis.innerHeight || 0) / 4 - scroller.getBoundingClientRect().top)
      return clampScroll(scroller, lineTop(view, head) - margin)
    },
    write: (top) => {
      scroller.scrollTop = top
    },
  })
}

/** `y` within the scroller's range, rounded. */
export function clampScroll(scroller: Pick<HTMLElement, 'scrollHeight' | 'clientHeight'>, y: number): number {
  const most = Math.max(0, scroller.scrollHeight - scroller.clientHeight)
  return Math.round(Math.min(Math.max(0, y), most))
}

/** A request to put the line at `pos` `margin` pixels below the scroller's top, at horizontal position `left`. */
export interface Snapshot {
  pos: number
  margin: number
  left: number
}

/** The snapshot request; handled by `snapshotScrollHandler` and nowhere else. */
export const snapshotEffect = StateEffect.define<Snapshot>({
  map: (value, changes) => ({ ...value, pos: changes.mapPos(value.pos) }),
})

/** Carries out snapshot requests in the view's measure cycle. */
export const snapshotScrollHandler = ViewPlugin.define((view) => ({
  update(update) {
    let last: Snapshot | null = null
    for (const tr of update.transactions) for (const effect of tr.effects) if (effect.is(snapshotEffect)) last = effect.value
    if (last) holdSnapshot(view, last)
  },
}))

/** Puts the snapshot's line at its margin in the view's next measure cycle. */
function holdSnapshot(view: EditorView, snapshot: Snapshot): void {
    view.requestMeasure({
      key: snapshotEffect,
      read: () => {
        const pos = Math.min(snapshot.pos, view.state.doc.length)
        return view.lineBlockAt(pos).top - snapshot.margin - documentScrollTop(view)
      },
      write: (delta) => {
        const scroller = scrollerOf(view)
        if (Math.abs(delta) >= 0.5) scroller.scrollTop += delta
        scroller.scrollLeft = snapshot.left
      },
    })
}

/** Effects that keep the block at the scroller's top where it is; none at the very top. */
export function scrollSnapshot(view: EditorView): StateEffect<Snapshot>[] {
  const scroller = scrollerOf(view)
  if (scroller.scrollTop <= 0) return []
  const height = Math.max(0, documentScrollTop(view))
  const block = view.lineBlockAtHeight(height)
  return [snapshotEffect.of({ pos: block.from, margin: block.top - height, left: scroller.scrollLeft })]
}

/** A block held at its height while the layout around it changes. */
export interface ScrollAnchor {
  pos: number
  margin: number
  left: number
  /** True while new page starts are awaited. */
  isWaiting: boolean
}

/** Sets the anchor, or clears it with null. */
export const scrollAnchorEffect = StateEffect.define<ScrollAnchor | null>({
  map: (value, changes) => (value ? { ...value, pos: changes.mapPos(value.pos) } : null),
})

/** Told by the page layout when it delivered new page starts and nothing is pending. */
export const pagesDeliveredEffect = StateEffect.define<null>()

/** Whether the page view lays out pages with a visible separator; the page view provides it. */
export const anchorWaitsForPages = { isOn: (_view: EditorView) => false, isPageStart: (_view: EditorView, _block: BlockInfo) => false }

/** The anchor after a transaction: an anchor effect sets it, a non-format user event clears it, changes map it. */
export function nextAnchor(anchor: ScrollAnchor | null, tr: Transaction): ScrollAnchor | null {
  let next = anchor
  let isSet = false
  for (const effect of tr.effects) {
    if (effect.is(scrollAnchorEffect)) {
      next = effect.value
      isSet = true
    }
  }
  if (isSet) return next
  if (!next) return null
  const event = userEventOf(tr)
  if (event !== null && !event.startsWith('format')) return null
  if (tr.docChanged) next = { ...next, pos: tr.changes.mapPos(next.pos) }
  if (next.isWaiting && tr.effects.some((effect) => effect.is(pagesDeliveredEffect))) next = { ...next, isWaiting: false }
  return next
}

/** The transaction's user event, or null when it has none. */
function userEventOf(tr: Transaction): string | null {
  return tr.annotation(Transaction.userEvent) ?? null
}

/** The current anchor, if any. */
export const scrollAnchorField = StateField.define<ScrollAnchor | null>({
  create: () => null,
  update: (value, tr) => nextAnchor(value, tr),
})

/** Every transaction while an anchor is set carries a snapshot of it, so the block stays put. */
const anchorExtender = EditorState.transactionExtender.of((tr) => {
  const anchor = nextAnchor(tr.startState.field(scrollAnchorField, false) ?? null, tr)
  if (!anchor) return null
  const pos = Math.min(anchor.pos, tr.newDoc.length)
  return { effects: snapshotEffect.of({ pos, margin: anchor.margin, left: anchor.left }) }
})

/** How long an anchor lives at most. */
export const anchorLimit = 10_000
/** How long an anchor lives after it is set without pages, or once new pages arrived. */
export const anchorRelease = 250

/** Releases the anchor after its time, or at once on the user's wheel, touch, press or key. */
const anchorReleasePlugin = ViewPlugin.fromClass(
  class {
    limitTimer: ReturnType<typeof setTimeout> | null = null
    shortTimer: ReturnType<typeof setTimeout> | null = null
    frame: number | null = null
    constructor(readonly view: EditorView) {}
    update(update: ViewUpdate) {
      const before = update.startState.field(scrollAnchorField, false) ?? null
      const after = update.state.field(scrollAnchorField, false) ?? null
      if (!after) {
        if (before) this.clearTimers()
        return
      }
      this.holdEachFrame()
      const isNew = update.transactions.some((tr) => tr.effects.some((e) => e.is(scrollAnchorEffect) && e.value !== null))
      if (isNew) {
        this.arm('limitTimer', anchorLimit)
        if (!after.isWaiting) this.arm('shortTimer', anchorRelease)
      } else if (before?.isWaiting && !after.isWaiting) {
        this.arm('shortTimer', anchorRelease)
      }
    }
    arm(which: 'limitTimer' | 'shortTimer', delay: number) {
      const timer = this[which]
      if (timer !== null) clearTimeout(timer)
      this[which] = setTimeout(() => this.release(), delay)
    }
    /**
     * Heights measured after the change (lines drawn or decorated for the first time, fonts)
     * move the anchored block again without a transaction, so it is put back every frame
     * while the anchor lives.
     */
    holdEachFrame() {
      if (this.frame !== null) return
      this.frame = requestAnimationFrame(() => {
        this.frame = null
        const anchor = this.view.state.field(scrollAnchorField, false)
        if (!anchor) return
        holdSnapshot(this.view, { pos: Math.min(anchor.pos, this.view.state.doc.length), margin: anchor.margin, left: anchor.left })
        this.holdEachFrame()
      })
    }
    clearTimers() {
      if (this.frame !== null) cancelAnimationFrame(this.frame)
      this.frame = null
      if (this.limitTimer !== null) clearTimeout(this.limitTimer)
      if (this.shortTimer !== null) clearTimeout(this.shortTimer)
      this.limitTimer = this.shortTimer = null
    }
    release() {
      this.clearTimers()
      if (this.view.state.field(scrollAnchorField, false)) this.view.dispatch({ effects: scrollAnchorEffect.of(null) })
    }
    destroy() {
      this.clearTimers()
    }
  },
  {
    eventHandlers: {
      wheel() { this.release() },
      touchstart() { this.release() },
      mousedown() { this.release() },
      keydown() { this.release() },
    },
  },
)

/** The snapshot handler, the anchor field, its extender and its release: present in every editor state. */
export function scrollAnchoring(): Extension {
  return [snapshotScrollHandler, scrollAnchorField, anchorExtender, anchorReleasePlugin]
}

/**
 * The anchor effect for the current scroll position: the first drawn, non-blank block at the
 * scroller's top and its distance from it, mapped through `changes` when given.
 */
export function anchorEffects(
  view: EditorView,
  { changes, drawn = () => 0 }: { changes?: ChangeDesc; drawn?: (block: BlockInfo) => number | null } = {},
): StateEffect<ScrollAnchor | null>[] {
  const scroller = scrollerOf(view)
  const top = documentScrollTop(view)
  const height = Math.max(0, top)
  const isLast = (block: BlockInfo) => block.to >= view.state.doc.length
  let block = view.lineBlockAtHeight(height)
  if (block.top < height - 1 && !isLast(block) && block.bottom < height + scroller.clientHeight / 2) block = view.lineBlockAt(block.to + 1)
  let extra = drawn(block)
  while (!isLast(block)) {
    const text = view.state.doc.sliceString(block.from, block.to)
    const isSkipped = anchorWaitsForPages.isPageStart(view, block) || block.height < 1 || text.trim() === '' || extra === null
    if (!isSkipped) break
    block = view.lineBlockAt(block.to + 1)
    extra = drawn(block)
  }
  const anchor: ScrollAnchor = {
    pos: block.from,
    margin: block.top + (extra ?? 0) - top,
    left: scroller.scrollLeft,
    isWaiting: anchorWaitsForPages.isOn(view),
  }
  const effect = scrollAnchorEffect.of(anchor)
  return [changes ? effect.map(changes) ?? effect : effect]
}

/** The in-out quintic easing of a smooth scroll. */
export function inOutQuint(t: number): number {
  return t < 0.5 ? 16 * t ** 5 : 1 - (2 - 2 * t) ** 5 / 2
}

/** The out-quintic easing of a smooth scroll that takes over a running one. */
export function outQuint(t: number): number {
  return 1 - (1 - t) ** 5
}

/** How long a smooth scroll takes. */
export const smoothScrollDuration = 750
/** Frames in a row within a pixel of the target before a follow ends. */
export const settledFrames = 6
/** Frames after readiness after which a follow ends anyway. */
export const readyFrames = 60
/** The extra measure-and-correct passes after each followed frame. */
export const correctionPasses = 3
/** How long a restore follow lasts at most. */
export const followLimit = 10_000

/** A running smooth scroll or follow of one view. */
interface ScrollFollower {
  view: EditorView
  next(callback: () => void): void
  stop(): void
}

const followers = new Map<EditorView, ScrollFollower>()

/** Whether a smooth scroll or follow is running for the view. */
export function isFollowing(view: EditorView): boolean {
  return followers.has(view)
}

/** Stops the view's running smooth scroll or follow. */
export function stopFollowing(view: EditorView): void {
  followers.get(view)?.stop()
}

/** Whether the user prefers reduced motion. */
function prefersReducedMotion(): boolean {
  return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false
}

/** Starts a follower for the view that stops on the given events of `target`. */
function startFollower(view: EditorView, events: readonly string[], target: EventTarget): ScrollFollower {
  stopFollowing(view)
  let frame: number | null = null
  let isStopped = false
  const stopOnEvent = () => follower.stop()
  const follower: ScrollFollower = {
    view,
    next(callback) {
      if (isStopped) return
      frame = requestAnimationFrame(() => {
        frame = null
        if (!isStopped) callback()
      })
    },
    stop() {
      if (isStopped) return
      isStopped = true
      if (frame !== null) cancelAnimationFrame(frame)
      for (const name of events) target.removeEventListener(name, stopOnEvent, true)
      if (followers.get(view) === follower) followers.delete(view)
    },
  }
  for (const name of events) target.addEventListener(name, stopOnEvent, { capture: true, passive: true })
  followers.set(view, follower)
  return follower
}

interface SettleOptions {
  target: () => number
  isReady: () => boolean
  isOver: () => boolean
  afterFrame: () => void
}

/** Sets the clamped target every frame until it held for the settled frames after readiness. */
function settle(follower: ScrollFollower, { target, isReady, isOver, afterFrame }: SettleOptions): void {
  const scroller = scrollerOf(follower.view)
  let near = 0
  let ready = 0
  const frame = () => {
    if (isOver()) return follower.stop()
    const wanted = clampScroll(scroller, target())
    const wasNear = Math.abs(scroller.scrollTop - wanted) <= 1
    if (!wasNear) scroller.scrollTop = wanted
    afterFrame()
    if (isReady()) {
      ready++
      near = wasNear ? near + 1 : 0
      if (near >= settledFrames || ready >= readyFrames) return follower.stop()
    }
    follower.next(frame)
  }
  follower.next(frame)
}

/**
 * Runs the view's pending measure cycle at once. The method is public in the library but left
 * out of its type declarations.
 */
function measureNow(view: EditorView): void {
  ;(view as unknown as { measure(flush?: boolean): void }).measure()
}

/** Measures the view and sets the clamped target when a pixel or more away, `n` more times in microtasks. */
export function correctScroll(view: EditorView, target: () => number, n = correctionPasses): void {
  const pass = (left: number) => {
    measureNow(view)
    const scroller = scrollerOf(view)
    const wanted = clampScroll(scroller, target())
    if (Math.abs(scroller.scrollTop - wanted) >= 1) scroller.scrollTop = wanted
    if (left > 0) queueMicrotask(() => pass(left - 1))
  }
  pass(n)
}

/** Scrolls smoothly to the target (re-read every frame), then holds it until it settles. */
export function smoothScrollTo(view: EditorView, target: () => number): void {
  const wasRunning = isFollowing(view)
  const scroller = scrollerOf(view)
  const follower = startFollower(view, ['wheel', 'touchstart', 'pointerdown'], scroller)
  const easing = wasRunning ? outQuint : inOutQuint
  const start = scroller.scrollTop
  const duration = prefersReducedMotion() ? 0 : smoothScrollDuration
  const began = performance.now()
  const step = () => {
    const t = duration === 0 ? 1 : Math.min(1, (performance.now() - began) / duration)
    scroller.scrollTop = start + (clampScroll(scroller, target()) - start) * easing(t)
    if (t < 1) return follower.next(step)
    settle(follower, { target, isReady: () => true, isOver: () => false, afterFrame: () => {} })
  }
  follower.next(step)
}

/** Holds the target frame by frame, correcting after each frame, until it settles or the user acts. */
export function followScroll(
  view: EditorView,
  target: () => number,
  { isReady = () => true, isOver = () => false }: { isReady?: () => boolean; isOver?: () => boolean } = {},
): void {
  const follower = startFollower(view, ['wheel', 'touchstart', 'pointerdown', 'keydown'], globalThis.window ?? globalThis)
  const began = performance.now()
  settle(follower, {
    target,
    isReady,
    isOver: () => isOver() || performance.now() - began > followLimit,
    afterFrame: () => correctScroll(view, target),
  })
}

/**
 * Whether the start block of any of the pages reaches into the view: from the document scroll
 * top down to 8 pixels below the content offset. `starts` are the pages' start positions; an
 * index past the last start means the document's end.
 */
export function pagesInView(view: EditorView, pages: readonly number[], starts: readonly number[]): boolean {
  const top = Math.max(0, documentScrollTop(view))
  const from = view.lineBlockAtHeight(top).from
  const to = view.lineBlockAtHeight(top + 8).to
  return pages.some((index) => {
    const pos = Math.min(index < starts.length ? starts[index] : view.state.doc.length, view.state.doc.length)
    return pos >= from && pos <= to
  })
}

/**
 * The page view's outer scroller scrolls the text, so the view must never correct its own
 * scroll position against it: its record of the last wheel event always reads as now. Remove
 * once the library lets a view be told that another element scrolls it.
 */
export function countAsWheelScrolled(view: EditorView, isOn: () => boolean): void {
  const input = (view as unknown as { inputState?: Record<string, unknown> }).inputState
  if (!input) return
  let stored = Number(input.lastWheelEvent ?? 0)
  Object.defineProperty(input, 'lastWheelEvent', {
    configurable: true,
    get: () => (isOn() ? Date.now() : stored),
    set: (value: number) => void (stored = value),
  })
}
