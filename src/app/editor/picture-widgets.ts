/**
 * Pictures drawn in the text view: a picture link becomes the picture — a block picture with
 * its alignment, width, shadow and caption and a resize handle on each side, an inline picture
 * at the height of the text. Widgets take their addresses from `imageUrlFacet`; a picture that
 * has no address or does not load shows its alternative text in a dashed box.
 */
import { syntaxTree } from '@codemirror/language'
import { Prec, RangeSetBuilder, StateField, type EditorState, type Extension, type Range, type Text } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, WidgetType, keymap, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import { blockPicture, isCellPicture, pictureReference } from '@/app/functions/markdown/pictures'
import { blockAt } from './block-settings'
import { imageLookFacet, imageUrlFacet, pictureThemeFacet, pictureVersions } from './picture-facets'
import { pictureLook, setImageSettings, themedImagePath, type PictureLook } from './picture-look'
import { markdownViewFacet } from './view-facets'
import { isDarkInkSvg } from '@/app/functions/markdown/dark-ink'
import { pictureDragging } from './picture-drag'
import { enterBeforeImage, imageAt } from './picture-commands'
import { caretAboveWrapped, caretBelowWrapped } from './picture-keys'
import { isTransparent, shadowCss, shadowPresets, shadowRoom, shapeShadow } from '@/app/functions/pictures/shadows'
import './picture-widgets.css'

/** Natural sizes of loaded pictures by path, so that a redrawn widget takes its room at once. */
const naturalSizes = new Map<string, { width: number; height: number }>()

function remember(path: string, image: HTMLImageElement): void {
  if (image.naturalWidth > 0 && image.naturalHeight > 0) {
    if (naturalSizes.size > 500) naturalSizes.clear()
    naturalSizes.set(path, { width: image.naturalWidth, height: image.naturalHeight })
  }
}

function applyNatural(element: HTMLElement, image: HTMLImageElement, path: string): void {
  const size = naturalSizes.get(path)
  if (!size) return
  element.style.setProperty('--image-natural', `${size.width}px`)
  element.style.setProperty('--image-ratio', String(size.width / size.height))
  image.style.aspectRatio = `${size.width} / ${size.height}`
}

/** Shows the picture's address in the image, or the missing box when there is none. */
function load(view: EditorView, holder: HTMLElement, image: HTMLImageElement, path: string, alt: string, onLoad: () => void): void {
  const lose = () => {
    if (!holder.isConnected && holder.parentElement === null && !image.isConnected) {
      // Drawn anew meanwhile; the new widget shows its own state.
    }
    holder.classList.add('cm-image-lost')
    const missing = document.createElement('span')
    missing.className = 'cm-image-missing'
    missing.textContent = alt || path
    image.replaceWith(missing)
    view.requestMeasure()
  }
  image.addEventListener('load', () => {
    remember(path, image)
    onLoad()
    view.requestMeasure()
  }, { once: true })
  image.addEventListener('error', lose, { once: true })
  let address: string | Promise<string> | null
  try {
    address = view.state.facet(imageUrlFacet)(path)
  } catch {
    address = null
  }
  if (address === null) return lose()
  const show = (url: string) => {
    image.src = url
    void isDarkInkSvg(url, path).then((isInk) => {
      if (isInk) inked(holder, image, url)
    })
  }
  if (typeof address === 'string') return show(address)
  address.then(show, lose)
}

/** A dark one-colour drawing is drawn in the text colour: an element masked by the picture. */
function inked(holder: HTMLElement, image: HTMLImageElement, url: string): void {
  if (!image.isConnected && !holder.isConnected) return
  const ink = document.createElement('span')
  ink.className = 'cm-image-ink'
  const mask = `url("${url.replace(/["\\]/g, '\\$&')}") center / contain no-repeat`
  ink.style.setProperty('mask', mask)
  ink.style.setProperty('-webkit-mask', mask)
  holder.classList.add('cm-ink')
  image.after(ink)
}

/** A picture standing alone on its line. */
class BlockPictureWidget extends WidgetType {
  constructor(
    readonly path: string,
    readonly alt: string,
    readonly title: string,
    readonly version: number,
    readonly look: PictureLook,
  ) {
    super()
  }

  eq(other: BlockPictureWidget): boolean {
    return other.path === this.path && other.alt === this.alt && other.title === this.title && other.version === this.version
      && other.look.align === this.look.align && other.look.width === this.look.width && other.look.isWrapped === this.look.isWrapped
  }

  updateDOM(dom: HTMLElement, _view: EditorView, from: WidgetType): boolean {
    const previous = from as BlockPictureWidget
    if (!(previous instanceof BlockPictureWidget) || !this.eqButShadow(previous)) return false
    setShadow(dom, this.look.shadow)
    return true
  }

  private eqButShadow(other: BlockPictureWidget): boolean {
    return this.eq(other)
  }

  toDOM(view: EditorView): HTMLElement {
    const element = document.createElement('div')
    element.className = `cm-image cm-image-${this.look.align}`
    if (this.look.isWrapped && this.look.align !== 'center') element.classList.add('cm-image-wrapped')
    const frame = document.createElement('div')
    frame.className = 'cm-image-picture'
    const image = document.createElement('img')
    image.alt = this.alt
    image.draggable = false
    if (this.look.width !== null) frame.style.width = `${this.look.width}pt`
    frame.append(image)
    for (const side of ['left', 'right'] as const) {
      const handle = document.createElement('span')
      handle.className = `cm-image-handle cm-image-handle-${side}`
      handle.dataset.side = side
      handle.addEventListener('pointerdown', (event) => startResize(view, event, handle))
      frame.append(handle)
    }
    element.append(frame)
    if (this.title) {
      element.classList.add('cm-image-captioned')
      const caption = document.createElement('div')
      caption.className = 'cm-image-caption'
      caption.textContent = this.title
      element.append(caption)
    }
    applyNatural(element, image, this.path)
    setShadow(element, this.look.shadow)
    load(view, element, image, this.path, this.alt, () => {
      applyNatural(element, image, this.path)
      requestAnimationFrame(() => setShadow(element, this.look.shadow))
    })
    return element
  }

  get estimatedHeight(): number {
    return 200
  }

  ignoreEvent(event: Event): boolean {
    return (event.target as HTMLElement | null)?.classList?.contains('cm-image-handle') ?? false
  }
}

/**
 * Draws a block picture's shadow: one that follows the shape of a picture with transparent
 * pixels (decided once per element), else a box shadow.
 */
function setShadow(element: HTMLElement, shadow: PictureLook['shadow']): void {
  const preset = shadow ? shadowPresets[shadow] : null
  const frame = element.querySelector<HTMLElement>('.cm-image-picture')
  const image = frame?.querySelector('img')
  element.querySelector('.cm-image-shadow')?.remove()
  if (!frame) return
  const isLoaded = !!image && image.complete && image.naturalWidth > 0
  if (preset && isLoaded && element.dataset.transparent === undefined) element.dataset.transparent = String(isTransparent(image))
  const isShape = !!preset && element.dataset.transparent === 'true'
  element.classList.toggle('cm-image-opaque', !!preset && !isShape)
  frame.style.boxShadow = preset && !isShape ? shadowCss(preset, true) : ''
  if (!preset || !isShape || !image) return
  try {
    const box = image.getBoundingClientRect()
    const room = Math.ceil((shadowRoom(preset) * 4) / 3)
    const canvas = shapeShadow(image, { blur: (preset.blur * 4) / 3, width: box.width || image.naturalWidth, height: box.height || image.naturalHeight, room })
    canvas.classList.add('cm-image-shadow')
    canvas.style.setProperty('--room', `${room}px`)
    canvas.style.setProperty('--y', `${preset.y}pt`)
    canvas.style.setProperty('--opacity', String(preset.opacity.light))
    frame.prepend(canvas)
  } catch {
    // A shadow that cannot be drawn leaves the picture without one.
  }
}

/** A picture inside text (or filling a table cell). */
class InlinePictureWidget extends WidgetType {
  constructor(
    readonly path: string,
    readonly alt: string,
    readonly title: string,
    readonly version: number,
    readonly isCell: boolean,
  ) {
    super()
  }

  eq(other: InlinePictureWidget): boolean {
    return other.path === this.path && other.alt === this.alt && other.title === this.title && other.version === this.version && other.isCell === this.isCell
  }

  toDOM(view: EditorView): HTMLElement {
    const element = document.createElement('span')
    element.className = this.isCell ? 'cm-inline-image cm-cell-image' : 'cm-inline-image'
    if (this.title) element.title = this.title
    const image = document.createElement('img')
    image.alt = this.alt
    image.draggable = false
    element.append(image)
    applyNatural(element, image, this.path)
    load(view, element, image, this.path, this.alt, () => applyNatural(element, image, this.path))
    return element
  }
}

interface Drawn {
  decorations: DecorationSet
  lines: DecorationSet
}

const clearedBlocks = new Set(['Table', 'FencedCode', 'CodeBlock', 'Blockquote', 'HorizontalRule'])

/** Whether a block picture floats beside the text: wrapped, aligned to a side, not in a quote. */
function isFloating(state: EditorState, line: { from: number }, imageFrom: number, look: PictureLook): boolean {
  return look.isWrapped && look.align !== 'center' && !state.sliceDoc(line.from, imageFrom).includes('>')
}

const clearedCache = new WeakMap<object, { defaults: unknown; starts: number[] }>()

/** A line that may open a block picture: up to three blanks, then "![". */
const pictureLine = /^ {0,3}!\[/

function countPictureLines(doc: Text, from: number, to: number): number {
  let count = 0
  for (let line = doc.lineAt(from); ; line = doc.line(line.number + 1)) {
    if (pictureLine.test(line.text)) count++
    if (line.to >= to || line.number === doc.lines) return count
  }
}

/**
 * How many lines may open a block picture, kept through each change by recounting only the
 * lines it touched, so a document without pictures never walks its blocks to look for floats.
 */
export const pictureLineCount = StateField.define<number>({
  create: (state) => countPictureLines(state.doc, 0, state.doc.length),
  update(count, tr) {
    if (!tr.docChanged) return count
    const ranges: [number, number, number, number][] = []
    tr.changes.iterChangedRanges((fromA, toA, fromB, toB) => void ranges.push([fromA, toA, fromB, toB]))
    // Two changes may touch one line; recounting the whole text keeps that case simple.
    if (ranges.length !== 1) return countPictureLines(tr.state.doc, 0, tr.state.doc.length)
    const [[fromA, toA, fromB, toB]] = ranges
    return count - countPictureLines(tr.startState.doc, fromA, toA) + countPictureLines(tr.state.doc, fromB, toB)
  },
})

/**
 * The starts of the top-level tables, code blocks, quotes and rules after the first floating
 * picture; one walk over the top-level blocks for each syntax tree.
 */
function clearedLines(state: EditorState): number[] {
  if (state.field(pictureLineCount, false) === 0) return []
  const tree = syntaxTree(state)
  const defaults = state.facet(imageLookFacet)
  const known = clearedCache.get(tree)
  if (known && known.defaults === defaults) return known.starts
  const starts = walkCleared(state)
  clearedCache.set(tree, { defaults, starts })
  return starts
}

function walkCleared(state: EditorState): number[] {
  const starts: number[] = []
  let isAfterFloat = false
  for (let node = syntaxTree(state).topNode.firstChild; node; node = node.nextSibling) {
    if (isAfterFloat && clearedBlocks.has(node.name)) starts.push(state.doc.lineAt(node.from).from)
    if (isAfterFloat || node.name !== 'Paragraph') continue
    const image = node.firstChild
    if (image?.name !== 'Image' || !blockPicture(state, image)) continue
    const line = state.doc.lineAt(image.from)
    if (isFloating(state, line, image.from, pictureLook(state, line.from))) isAfterFloat = true
  }
  return starts
}

function draw(view: EditorView): Drawn {
  const state = view.state
  const versions = state.field(pictureVersions, false) ?? new Map<string, number>()
  const widgets = new RangeSetBuilder<Decoration>()
  const lines: Range<Decoration>[] = []
  const caret = state.selection.main.empty && state.selection.ranges.length === 1 ? state.selection.main.head : -1
  for (const { from, to } of view.visibleRanges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter: (node) => {
        if (node.name !== 'Image') return
        const image = node.node
        const block = blockPicture(state, image)
        if (block) {
          const line = state.doc.lineAt(image.from)
          const look = pictureLook(state, line.from)
          const classes = ['cm-image-line', `cm-image-line-${look.align}`]
          if (isFloating(state, line, image.from, look)) classes.push('cm-image-float', `cm-image-float-${look.align}`)
          if (caret === line.from || caret === line.to) classes.push('cm-image-caret', caret === line.from ? 'cm-image-caret-start' : 'cm-image-caret-end')
          lines.push(Decoration.line({ class: classes.join(' ') }).range(line.from))
          const shown = themedImagePath(state, line.from, block.path)
          const widget = new BlockPictureWidget(shown, block.alt, block.title, versions.get(shown) ?? 0, look)
          widgets.add(image.from, image.to, Decoration.replace({ widget }))
          return false
        }
        const reference = pictureReference(state, image)
        if (!reference) return false
        const widget = new InlinePictureWidget(reference.path, reference.alt, reference.title, versions.get(reference.path) ?? 0, isCellPicture(state, image))
        widgets.add(image.from, image.to, Decoration.replace({ widget }))
        return false
      },
    })
  }
  for (const start of clearedLines(state)) lines.push(Decoration.line({ class: 'cm-image-clear' }).range(start))
  return { decorations: widgets.finish(), lines: Decoration.set(lines, true) }
}

/** Marks the drawn pictures inside a non-empty selection. */
function markSelected(view: EditorView): void {
  view.requestMeasure({
    key: 'pictureSelection',
    read: () => null,
    write: () => {
      const ranges = view.state.selection.ranges.filter((range) => !range.empty)
      for (const element of view.contentDOM.querySelectorAll<HTMLElement>('.cm-image, .cm-inline-image')) {
        let pos = -1
        try {
          pos = view.posAtDOM(element)
        } catch {
          continue
        }
        element.classList.toggle('cm-image-selected', ranges.some((range) => range.from <= pos && pos < range.to))
        if (!element.classList.contains('cm-cell-image')) continue
        // A caret right before or after a picture that fills a table cell marks that side of it.
        const main = view.state.selection.main
        const picture = main.empty ? imageAt(view.state, pos + 1) : null
        element.classList.toggle('cm-cell-caret-start', picture !== null && main.head === picture.from)
        element.classList.toggle('cm-cell-caret-end', picture !== null && main.head === picture.to)
      }
    },
  })
}

const picturePlugin = ViewPlugin.fromClass(
  class {
    drawn: Drawn
    constructor(view: EditorView) {
      this.drawn = draw(view)
    }
    update(update: ViewUpdate) {
      const isVersioned = update.state.field(pictureVersions, false) !== update.startState.field(pictureVersions, false)
        || update.state.facet(pictureThemeFacet) !== update.startState.facet(pictureThemeFacet)
        || update.state.facet(imageLookFacet) !== update.startState.facet(imageLookFacet)
      if (update.docChanged || update.viewportChanged || update.selectionSet || isVersioned || syntaxTree(update.state) !== syntaxTree(update.startState)) {
        this.drawn = draw(update.view)
      }
      if (update.selectionSet || update.docChanged || update.viewportChanged) markSelected(update.view)
    }
  },
  {
    provide: (plugin) => [
      EditorView.decorations.of((view) => view.plugin(plugin)?.drawn.decorations ?? Decoration.none),
      EditorView.decorations.of((view) => view.plugin(plugin)?.drawn.lines ?? Decoration.none),
      EditorView.atomicRanges.of((view) => view.plugin(plugin)?.drawn.decorations ?? Decoration.none),
    ],
  },
)

/** The drawn width of a resize: the start width moved by the pointer, held between 16 px and the line. */
export function resizedWidth(start: number, moved: number, factor: number, limit: number): number {
  return Math.round(Math.min(limit, Math.max(16, start + moved * factor)))
}

/** The width stored for a drawn width in pixels: three quarters of it in pt, never below 8. */
export function storedWidth(pixels: number): number {
  return Math.max(8, Math.round(pixels * 0.75))
}

/** Resizes a block picture while its side handle is dragged; the width is written on release. */
function startResize(view: EditorView, event: PointerEvent, handle: HTMLElement): void {
  const frame = handle.closest<HTMLElement>('.cm-image-picture')
  const widget = handle.closest<HTMLElement>('.cm-image')
  const line = handle.closest<HTMLElement>('.cm-line')
  if (event.button !== 0 || !frame || !widget || !line || widget.classList.contains('cm-image-lost')) return
  event.preventDefault()
  event.stopPropagation()
  const pos = view.posAtDOM(widget)
  const scale = view.scaleX || 1
  const start = frame.getBoundingClientRect().width / scale
  const style = getComputedStyle(line)
  const limit = line.clientWidth - parseFloat(style.paddingLeft || '0') - parseFloat(style.paddingRight || '0')
  const isCentred = widget.classList.contains('cm-image-center')
  const factor = (handle.dataset.side === 'left' ? -1 : 1) * (isCentred ? 2 : 1)
  const x = event.clientX
  let width = start
  handle.setPointerCapture?.(event.pointerId)
  const move = (next: PointerEvent) => {
    width = resizedWidth(start, (next.clientX - x) / scale, factor, limit)
    frame.style.width = `${width}px`
  }
  const end = () => {
    handle.removeEventListener('pointermove', move)
    handle.removeEventListener('pointerup', end)
    handle.removeEventListener('pointercancel', end)
    if (Math.round(width) !== Math.round(start)) setImageSettings(view, pos, { width: storedWidth(width) })
  }
  handle.addEventListener('pointermove', move)
  handle.addEventListener('pointerup', end)
  handle.addEventListener('pointercancel', end)
}

/** The picture menu: the caret goes to the picture and "imagemenu" is sent with what the menu needs. */
function pictureMenu(): Extension {
  return EditorView.domEventHandlers({
    contextmenu(event, view) {
      const target = event.target as HTMLElement | null
      const widget = target?.closest<HTMLElement>('.cm-image, .cm-inline-image')
      if (!widget || view.state.facet(markdownViewFacet)) return false
      const pos = view.posAtDOM(widget)
      event.preventDefault()
      view.dispatch({ selection: { anchor: pos } })
      const line = view.state.doc.lineAt(pos)
      const block = blockAt(view.state, pos)
      const isOwn = widget.classList.contains('cm-image') && block?.key === 'image'
      const look = isOwn ? pictureLook(view.state, line.from) : null
      let path = ''
      syntaxTree(view.state).iterate({
        from: pos,
        to: pos + 1,
        enter: (node) => {
          if (node.name === 'Image' && !path) path = pictureReference(view.state, node.node)?.path ?? ''
        },
      })
      const settings = (block?.settings ?? {}) as Record<string, unknown>
      view.dom.dispatchEvent(new CustomEvent('imagemenu', {
        bubbles: true,
        detail: {
          pos, x: event.clientX, y: event.clientY, path, isOwn,
          align: isOwn ? ((settings.align as string | undefined) ?? null) : null,
          wrap: look?.isWrapped ?? false,
          isWrapped: look?.isWrapped ?? false,
          hasWidth: isOwn && look?.width !== null,
        },
      }))
      return true
    },
  })
}

/** Pictures drawn in the text view, their resize handles and their menu. */
export function pictureRendering(): Extension {
  return [pictureLineCount, picturePlugin, pictureMenu(), pictureDragging(), Prec.highest(keymap.of([
    { key: 'Enter', run: enterBeforeImage },
    { key: 'ArrowUp', run: caretAboveWrapped },
    { key: 'ArrowDown', run: caretBelowWrapped },
  ]))]
}
