/**
 * Runs of a block as the library's text pieces: marks as flags, inline roles as sizes, colours
 * and fonts, and the text cut into pieces by the font that has each character.
 */
import type { Run, TextRun } from '@/app/functions/blocks'
import { cjkFallbackOrder, cjkRegionOf, type CjkRegion } from './cjk'
import type { PdfInlineLook, PdfRoleLook, PdfRoles } from './roles'
import { fixedColours } from './colours'

/** A text piece of the library's definition. */
export type TextPiece = Record<string, unknown> & { text: string }

/** What cutting text by font needs to know. */
export interface TextContext {
  roles: PdfRoles
  order: CjkRegion[]
  /** Whether a family's files cover a code point. */
  covers: (family: string, codePoint: number) => boolean
  /** Families used so far. */
  used: Set<string>
}

const isText = (run: Run): run is TextRun => !('isBreak' in run)

/** The text of runs, breaks as newlines and pictures as their alternative text. */
export function plainText(runs: readonly Run[]): string {
  return runs.map((run) => (isText(run) ? run.image ? run.image.alt : run.text : '\n')).join('')
}

interface PieceFont {
  family: string
  fallback: 'Inter' | 'Mono'
  hasFiles: boolean
}

/**
 * Cuts a text into pieces by font: the piece's own family where it covers the character
 * (control characters and the blank always), else the first Noto region that covers it, else
 * the fallback.
 */
export function cutByFont(text: string, font: PieceFont, order: readonly CjkRegion[], cx: TextContext): { text: string; font: string }[] {
  const pieces: { text: string; font: string }[] = []
  for (const char of text) {
    const c = char.codePointAt(0)!
    let family: string
    if (c < 33 || (font.hasFiles && cx.covers(font.family, c))) family = font.family
    else {
      const region = cjkRegionOf(c, order)
      family = region ? `Noto${region}` : font.fallback
    }
    const last = pieces[pieces.length - 1]
    if (last && last.font === family) last.text += char
    else pieces.push({ text: char, font: family })
  }
  for (const piece of pieces) cx.used.add(piece.font)
  return pieces
}

const inlineOrder = ['bold', 'italic', 'strikethrough', 'link', 'code.inline'] as const

function inlineRolesOf(run: TextRun): string[] {
  return inlineOrder.filter((role) =>
    role === 'bold' ? run.isBold : role === 'italic' ? run.isItalic : role === 'strikethrough' ? run.isStrike : role === 'link' ? !!run.link : run.isCode,
  )
}

export interface RunOptions {
  /** The cell is set heavy already, so bold marks add nothing. */
  isHeavy?: boolean
  /** A placeholder for a picture inside the text; the default writes its alternative text. */
  picture?: (run: TextRun, size: number) => TextPiece | null
}

/** The pieces of a block's runs in a role. */
export function runPieces(runs: readonly Run[], role: PdfRoleLook, roleName: string, cx: TextContext, options: RunOptions = {}): TextPiece[] {
  const order = cjkFallbackOrder(plainText(runs), cx.order)
  const out: TextPiece[] = []
  const isCodeBlock = roleName === 'code.block'
  for (const run of runs) {
    if (!isText(run)) {
      out.push({ text: '\n' })
      continue
    }
    const marks: Record<string, unknown> = {}
    if (run.isBold && !options.isHeavy) marks.bold = true
    if (run.isItalic) marks.italics = true
    const decorations = [run.isUnderline && 'underline', run.isStrike && 'lineThrough'].filter(Boolean)
    if (decorations.length === 1) marks.decoration = decorations[0]
    else if (decorations.length === 2) marks.decoration = decorations
    let font: PieceFont = { family: role.family, fallback: role.fallback, hasFiles: true }
    let color: string | null = null
    if (isCodeBlock) {
      marks.fontSize = role.size
      if (role.letterSpacing) marks.characterSpacing = role.letterSpacing
    } else {
      let scale = 1
      let spacing: number | null = null
      for (const name of inlineRolesOf(run)) {
        const inline: PdfInlineLook = cx.roles.inlines[name]
        scale *= inline.scale
        if (inline.letterSpacing !== null) spacing = inline.letterSpacing
        if (inline.color) color = inline.color
        const usesTextFace = role.face === cx.roles.blocks.text.face
        if ((inline.font || name === 'code.inline') && inline.family && (inline.isOwn || usesTextFace)) {
          font = { family: inline.family, fallback: inline.fallback, hasFiles: true }
        }
      }
      if (scale !== 1 || spacing !== null) {
        const size = role.size * scale
        marks.fontSize = size
        marks.characterSpacing = spacing !== null ? (size * spacing) / 100 : role.letterSpacing * scale
      }
    }
    if (run.isCode && !run.link) marks.background = fixedColours.codeBackground
    if (run.link) {
      marks.link = run.link
      if (!color) color = fixedColours.link
    }
    if (run.color) color = run.color
    if (run.background) marks.background = run.background
    if (color) marks.color = color
    if (run.image) {
      const placed = options.picture?.(run, (marks.fontSize as number | undefined) ?? role.size)
      if (placed) {
        out.push({ ...marks, ...placed })
        continue
      }
      if (!run.image.alt) continue
    }
    const text = run.image ? run.image.alt : run.text
    for (const piece of cutByFont(text, font, order, cx)) out.push({ ...marks, text: piece.text, font: piece.font })
  }
  return out
}
