import { readFileSync } from 'node:fs'
import { describe, expect, it } from 'vitest'
import { keyCapRange } from '@/app/functions/fonts/document-fonts'
import { codeFamily, textFamily } from '@/app/functions/fonts/stacks'
import { openingKeyCapRange } from './opening-view'

/** The faces the opening view's style sheet declares: family, file and range of each. */
function declaredFaces(): { family: string; file: string; range: string | null }[] {
  const css = readFileSync(new URL('./opening-view.css', import.meta.url), 'utf8')
  return [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map(([, body]) => ({
    family: /font-family:\s*'([^']+)'/.exec(body)?.[1] ?? '',
    file: /url\('[^']*\/([^/']+)\.ttf'\)/.exec(body)?.[1] ?? '',
    range: /unicode-range:\s*([^;]+);/.exec(body)?.[1].trim() ?? null,
  }))
}

describe('the opening view\'s faces', () => {
  // The editor registers these families when it mounts; the opening view must draw with the
  // same faces, or its lines sit apart from the editor's (even a first face of a stack that
  // draws none of the characters moves the line metrics in the web view).
  it('are the text family\'s and the code family\'s files', () => {
    const faces = declaredFaces()
    expect(faces.filter((face) => face.family === textFamily).map((face) => face.file).sort()).toEqual(['Inter-BoldItalic', 'Inter-Italic', 'InterVariable'])
    expect(faces.filter((face) => face.family === codeFamily).map((face) => face.file).sort()).toEqual(
      ['SourceCodePro-Bold', 'SourceCodePro-BoldItalic', 'SourceCodePro-Italic', 'SourceCodePro-Regular'],
    )
  })

  it('take the key-cap face with the range the application gives it', () => {
    expect(openingKeyCapRange).toBe(keyCapRange)
  })
})
