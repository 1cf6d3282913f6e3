/**
 * The document's fonts: the interface's own families and the installed ones. For every family
 * and weight it decides whether the bytes come from the interface's own files or from the host,
 * registers faces with the web view for the editor and the page view, and hands the PDF writer
 * and the layout worker the four faces of a family with their coverage and line metrics.
 *
 * Caches hold promises, so concurrent requests share one load; a promise that fails is dropped,
 * so the next request tries again.
 */
import type { Host } from '@/host'
import { say } from '@/host/words'
import { codeFamily, keysFamily, serifFamilyKey, systemMonospaceFamily, textFamily } from './stacks'

/** The four faces of one family at a regular and a bold weight, ready for embedding. */
export interface FontFiles {
  files: { normal: Uint8Array; bold: Uint8Array; italics: Uint8Array; bolditalics: Uint8Array }
  /** Whether the normal face covers a code point. */
  has: (codePoint: number) => boolean
  lineFactor: number
  ascent: number
}

/** The names of the interface's own font files. */
export const builtInFontNames = [
  'Inter-Regular', 'Inter-Bold', 'Inter-Italic', 'Inter-BoldItalic', 'InterVariable',
  'SourceCodePro-Regular', 'SourceCodePro-Bold', 'SourceCodePro-Italic', 'SourceCodePro-BoldItalic',
  'NotoSansJP-Regular', 'NotoSansJP-Bold', 'NotoSansKR-Regular', 'NotoSansKR-Bold',
  'NotoSansSC-Regular', 'NotoSansSC-Bold', 'NotoSansTC-Regular', 'NotoSansTC-Bold',
  'Keyboard-Regular', 'Keyboard-Bold', 'InterKeys',
] as const
export type BuiltInFontName = (typeof builtInFontNames)[number]

/**
 * The shortcut symbols that the key-cap family "Keys" sets. `InterKeys` is `InterVariable` cut
 * down to these characters by the build (scripts/font-files.py reads them from here): the web
 * view fetches a family's face as soon as a stack names it, whatever its range, and every text
 * in the interface stack names "Keys", so the whole 600 KB variable file was read and kept by
 * every window's page (measured: without the key-cap face at all a start held 1.4 MiB less
 * written memory; the 6 KB cut keeps nearly all of that).
 */
export const keyCapRange = 'U+2318, U+2325, U+21E7, U+2303, U+23CE, U+21E5, U+2190-2193, U+21BA, U+25B2, U+25B6, U+25BC, U+25C0'

/** Where a built-in file lies, relative to this module. */
export function bundledFontUrl(name: BuiltInFontName): string {
  return new URL(`./files/${name}.ttf`, import.meta.url).href
}

const fontSignatures = [[0, 1, 0, 0], [0x4f, 0x54, 0x54, 0x4f], [0x74, 0x72, 0x75, 0x65], [0x74, 0x74, 0x63, 0x66], [0x77, 0x4f, 0x46, 0x46], [0x77, 0x4f, 0x46, 0x32]]

/** Whether bytes begin as a font file does: TrueType, OpenType, a collection or a web font. */
export function isFontFile(bytes: Uint8Array): boolean {
  return fontSignatures.some((signature) => signature.every((byte, index) => bytes[index] === byte))
}

/** The static files of a built-in family: regular, bold, italic, bold italic. */
const builtInFaces: Record<string, [BuiltInFontName, BuiltInFontName, BuiltInFontName, BuiltInFontName]> = {
  [textFamily]: ['Inter-Regular', 'Inter-Bold', 'Inter-Italic', 'Inter-BoldItalic'],
  [codeFamily]: ['SourceCodePro-Regular', 'SourceCodePro-Bold', 'SourceCodePro-Italic', 'SourceCodePro-BoldItalic'],
}

const hundreds = [100, 200, 300, 400, 500, 600, 700, 800, 900]

/** Aliases under which the system faces are registered without their tracking. */
export const systemFaceAliases: Record<string, string> = { '': 'Scrivelle System', [serifFamilyKey]: 'Scrivelle System Serif' }

/** A face to register with the web view. */
export interface FaceSource {
  family: string
  source: string | Uint8Array
  weight: string
  style: 'normal' | 'italic'
  unicodeRange?: string
}

export interface DocumentFontsOptions {
  host: Host
  /** Whether the page runs inside the program. */
  isApp: boolean
  isMac: boolean
  fetch?: typeof globalThis.fetch
  /**
   * Registers a face; the default uses the page's font set when there is one. A face given by
   * address is left for the web view to fetch when text first needs it; one given as bytes is
   * ready when the promise settles.
   */
  addFace?: (face: FaceSource) => Promise<void>
  /** The font table reader, loaded on demand. */
  tables?: () => Promise<typeof import('./tables')>
}

/**
 * Adds a face to the page's font set. A face from a file is not loaded here: the web view
 * fetches it when text in its family and range is first laid out, so a family the document
 * names but does not show yet (the four code faces in a text without code) costs nothing
 * (measured in the program: about 0.8 MiB less written memory at start). Faces from bytes
 * load as they are made.
 */
async function addToPage(face: FaceSource): Promise<void> {
  if (typeof FontFace === 'undefined' || typeof document === 'undefined') return
  const source = typeof face.source === 'string' ? `url(${JSON.stringify(face.source)})` : face.source
  const descriptors: FontFaceDescriptors = { weight: face.weight, style: face.style }
  if (face.unicodeRange) descriptors.unicodeRange = face.unicodeRange
  const fontFace = new FontFace(face.family, source as string | BufferSource, descriptors)
  document.fonts.add(fontFace)
  if (typeof face.source !== 'string') await fontFace.load()
}

/** A map of promises that forgets a promise once it fails. */
function promiseCache<T>() {
  const entries = new Map<string, Promise<T>>()
  return (key: string, make: () => Promise<T>): Promise<T> => {
    const known = entries.get(key)
    if (known) return known
    const made = make()
    entries.set(key, made)
    made.catch(() => {
      if (entries.get(key) === made) entries.delete(key)
    })
    return made
  }
}

export function createDocumentFonts(options: DocumentFontsOptions) {
  const { host, isApp, isMac } = options
  const fetchBytes = options.fetch ?? ((...args: Parameters<typeof fetch>) => globalThis.fetch(...args))
  const addFace = options.addFace ?? addToPage
  const tables = options.tables ?? (() => import('./tables'))

  const loadedFamilies = promiseCache<void>()
  const weightsByFamily = promiseCache<number[]>()
  const filesByKey = promiseCache<FontFiles>()
  const aliasesByKey = promiseCache<((size: number) => number) | null>()
  const builtInBytes = promiseCache<Uint8Array>()

  /** The bytes of a built-in file. */
  function builtInFontBytes(name: BuiltInFontName): Promise<Uint8Array> {
    return builtInBytes(name, async () => {
      let response: Response
      try {
        response = await fetchBytes(bundledFontUrl(name))
      } catch {
        throw new Error(say('messages.problems.fontLoad', { name }))
      }
      if (!response.ok) throw new Error(say('messages.problems.fontLoad', { name }))
      const bytes = new Uint8Array(await response.arrayBuffer())
      // A file the interface does not carry is answered with the entry page, not a failure.
      if (!isFontFile(bytes)) throw new Error(say('messages.problems.fontLoad', { name }))
      return bytes
    })
  }

  /** The weights a family offers. */
  function fontWeightsOf(family: string): Promise<number[]> {
    if (family === systemMonospaceFamily) return Promise.resolve(isMac ? [300, 400, 500, 600, 700, 800] : [400, 700])
    if (family === textFamily) return Promise.resolve([...hundreds])
    if (family === codeFamily) return Promise.resolve([400, 700])
    return weightsByFamily(family, async () => {
      const weights = await host.fontWeights(family)
      return weights.length > 0 ? weights : [400, 700]
    })
  }

  /** A face of a built-in family: the static file nearer to the weight, or an instance of the variable one. */
  async function builtInFace(family: string, weight: number, italic: boolean): Promise<Uint8Array> {
    const [regular, bold, italicFile, boldItalic] = builtInFaces[family]
    const isBold = Math.abs(weight - 700) < Math.abs(weight - 400)
    const file = italic ? (isBold ? boldItalic : italicFile) : isBold ? bold : regular
    if (family === textFamily && !italic && weight !== 400 && weight !== 700 && isApp) {
      try {
        return await host.instanceFont(await builtInFontBytes('InterVariable'), weight)
      } catch {
        // The nearer static face is the planned fallback for a failed instance.
      }
    }
    return builtInFontBytes(file)
  }

  function faceOf(family: string, weight: number, italic: boolean): Promise<Uint8Array> {
    if (family in builtInFaces) return builtInFace(family, weight, italic)
    return host.fontFile(family, weight, italic)
  }

  /** The four faces of a family at a regular and a bold weight. */
  function fontFilesFor(family: string, weight = 400, boldWeight = 700): Promise<FontFiles> {
    return filesByKey(`${family}\n${weight} ${boldWeight}`, async () => {
      const [reader, normal, bold, italics, bolditalics] = await Promise.all([
        tables(),
        faceOf(family, weight, false),
        faceOf(family, boldWeight, false),
        faceOf(family, weight, true),
        faceOf(family, boldWeight, true),
      ])
      return {
        files: { normal, bold, italics, bolditalics },
        has: reader.coverageOf(normal),
        lineFactor: reader.lineFactorOf(normal),
        ascent: reader.ascentOf(normal),
      }
    })
  }

  /** Registers the faces of a built-in family with the web view, once; load failures are ignored. */
  function loadDocumentFont(family: string): Promise<void> {
    if (!(family in builtInFaces)) return Promise.resolve()
    return loadedFamilies(family, async () => {
      const faces: FaceSource[] =
        family === textFamily
          ? [
            { family, source: bundledFontUrl('InterVariable'), weight: '100 900', style: 'normal' },
            { family, source: bundledFontUrl('Inter-Italic'), weight: '400', style: 'italic' },
            { family, source: bundledFontUrl('Inter-BoldItalic'), weight: '700', style: 'italic' },
          ]
          : builtInFaces[family].map((name, i) => ({
            family,
            source: bundledFontUrl(name),
            weight: i % 2 === 0 ? '400' : '700',
            style: i < 2 ? 'normal' : 'italic',
          }))
      await Promise.all(faces.map((face) => addFace(face).catch(() => undefined)))
    })
  }

  /** Registers the key-cap faces that shortcut symbols use. */
  function loadKeyboardFont(): Promise<void> {
    return loadedFamilies(keysFamily, async () => {
      const face: FaceSource = {
        family: keysFamily,
        source: bundledFontUrl('InterKeys'),
        weight: '100 900',
        style: 'normal',
        unicodeRange: keyCapRange,
      }
      await addFace(face).catch(() => undefined)
    })
  }

  /**
   * Registers the system font's four faces with their tracking hidden under its alias, and
   * answers the normal face's tracking; null outside the program, for other families, and for
   * a font without tracking.
   */
  function loadSystemFaceAlias(family: string, weight = 400, boldWeight = 700): Promise<((size: number) => number) | null> {
    const alias = systemFaceAliases[family]
    if (!isApp || alias === undefined || (family === serifFamilyKey && !isMac)) return Promise.resolve(null)
    return aliasesByKey(`${family}\n${weight} ${boldWeight}`, async () => {
      const [reader, files] = await Promise.all([tables(), fontFilesFor(family, weight, boldWeight)])
      const tracking = reader.trackingOf(files.files.normal)
      if (tracking === null) return null
      const faces: [Uint8Array, number, 'normal' | 'italic'][] = [
        [files.files.normal, weight, 'normal'],
        [files.files.bold, boldWeight, 'normal'],
        [files.files.italics, weight, 'italic'],
        [files.files.bolditalics, boldWeight, 'italic'],
      ]
      await Promise.all(
        faces.map(([bytes, w, style]) => addFace({ family: alias, source: reader.withoutTracking(bytes), weight: String(w), style })),
      )
      return tracking
    })
  }

  return { builtInFontBytes, fontWeightsOf, fontFilesFor, loadDocumentFont, loadKeyboardFont, loadSystemFaceAlias }
}

export type DocumentFonts = ReturnType<typeof createDocumentFonts>
