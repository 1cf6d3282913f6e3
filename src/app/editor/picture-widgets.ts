/**
 * Pictures drawn in the text view: a picture link becomes the picture — a block picture with
 * its alignment, width, shadow and caption and a resize handle on each side, an inline picture
 * at the height of the text. Widgets take their addresses from `imageUrlFacet`; a picture that
 * has no address or does not load shows its alternative text in a dashed box.
 */
import { syntaxTree } from '@codemirror/language'
import { RangeSetBuilder, type EditorState, type Extension } from '@codemirror/state'
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view'
import { blockPicture, isCellPicture, pictureReference } from '@/app/functions/markdown/pictures'
import { blockAt, blockSettingsChange } from './block-settings'
import { imageUrlFacet, pictureVersions } from './picture-facets'
import { markdownViewFacet } from './view-facets'
import type { SettingsRecord } from '@/config/document/schema'
import { isTransparent, shadowCss, shadowPresets, shadowRoom, shapeShadow } from '@/app/functions/pictures/shadows'
import './picture-widgets.css'

/** The look of a block picture from its settings comment. */
export interface PictureLook {
  align: 'left' | 'center' | 'right'
  /** Width in pt, or null for the natural width. */
  width: number | null
  shadow: 'narrow' | 'wide' | null
  isWrapped: boolean
}

/** The look of the block picture whose block starts at `pos`. */
export function pictureLook(state: EditorState, pos: number): PictureLook {
  const block = blockAt(state, pos)
  const settings = (block?.key === 'image' ? block.settings : {}) as SettingsRecord & Record<string, unknown>
  const align = settings.align === 'left' || settings.align === 'right' ? settings.align : 'center'
  const width = typeof settings.width === 'number' && Number.isFinite(settings.width) && settings.width > 0 ? settings.width : null
  const shadow = settings.shadow === 'narrow' || settings.shadow === 'wide' ? settings.shadow : null
  return { align, width, shadow, isWrapped: settings.wrap === 'text' }
}

/**
 * Edits the settings comment of the picture block at `pos` (null removes a key); only for a
 * block whose settings key is "image".
 */
export function setImageSettings(view: EditorView, pos: number, values: Record<string, unknown>): void {
  const block = blockAt(view.state, pos)
  if (!block || block.key !== 'image') return
  const settings: Record<string, unknown> = { ...(block.settings as Record<string, unknown>) }
  for (const [key, value] of Object.entries(values)) {
    if (value === null) delete settings[key]
    else settings[key] = value
  }
  const change = blockSettingsChange(view.state, block, settings as SettingsRecord)
  if (!change) return
  const changes = view.state.changes(change)
  view.dispatch({ changes, selection: view.state.selection.map(changes, 1), userEvent: 'format.image' })
}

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
  if (typeof address === 'string') {
    image.src = address
    return
  }
  address.then((url) => {
    image.src = url
  }, lose)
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

function draw(view: EditorView): Drawn {
  const state = view.state
  const versions = state.field(pictureVersions, false) ?? new Map<string, number>()
  const widgets = new RangeSetBuilder<Decoration>()
  const lines = new RangeSetBuilder<Decoration>()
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
          lines.add(line.from, line.from, Decoration.line({ class: `cm-image-line cm-image-line-${look.align}` }))
          const widget = new BlockPictureWidget(block.path, block.alt, block.title, versions.get(block.path) ?? 0, look)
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
  return { decorations: widgets.finish(), lines: lines.finish() }
}

const picturePlugin = ViewPlugin.fromClass(
  class {
    drawn: Drawn
    constructor(view: EditorView) {
      this.drawn = draw(view)
    }
    update(update: ViewUpdate) {
      const isVersioned = update.state.field(pictureVersions, false) !== update.startState.field(pictureVersions, false)
      if (update.docChanged || update.viewportChanged || isVersioned || syntaxTree(update.state) !== syntaxTree(update.startState)) {
        this.drawn = draw(update.view)
      }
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
  return [picturePlugin, pictureMenu()]
}
