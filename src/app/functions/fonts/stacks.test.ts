import { afterEach, describe, expect, it } from 'vitest'
import {
  cssFamilyStack,
  editorFamilyStack,
  exportFamilyName,
  familyChoices,
  monospaceStack,
  serifFamilyKey,
  setInterfaceFamily,
  systemMonospaceFamily,
} from './stacks'

afterEach(() => setInterfaceFamily(null))

describe('family stacks', () => {
  const ui = "-apple-system, BlinkMacSystemFont, 'Keys', 'Segoe UI', system-ui, sans-serif"
  it.each([
    { family: systemMonospaceFamily, isCode: false, stack: monospaceStack },
    { family: systemMonospaceFamily, isCode: true, stack: monospaceStack },
    { family: 'Fira Code', isCode: true, stack: `'Fira Code', ${monospaceStack}` },
    { family: '', isCode: false, stack: `var(--page-system-face, ) ${ui}` },
    { family: serifFamilyKey, isCode: false, stack: "var(--page-serif-face, ) ui-serif, 'New York', Georgia, serif" },
    { family: 'Inter', isCode: false, stack: `'Inter', ${ui}` },
    { family: "Bob's \\ Font", isCode: false, stack: `'Bob\\'s \\\\ Font', ${ui}` },
  ])('editor stack of $family (code: $isCode)', ({ family, isCode, stack }) => {
    expect(editorFamilyStack(family, isCode)).toBe(stack)
  })

  it.each([
    { family: '', stack: "-apple-system, BlinkMacSystemFont, 'Segoe UI', system-ui" },
    { family: serifFamilyKey, stack: "ui-serif, 'New York', Georgia" },
    { family: "It's", stack: "'It\\'s'" },
  ])('print stack of $family', ({ family, stack }) => {
    expect(cssFamilyStack(family)).toBe(stack)
  })

  it('names the desktop interface family where the Windows one stands once it is known', () => {
    setInterfaceFamily('Cantarell')
    expect(editorFamilyStack('')).toBe(
      "var(--page-system-face, ) -apple-system, BlinkMacSystemFont, 'Keys', 'Cantarell', system-ui, sans-serif",
    )
    expect(cssFamilyStack('')).toBe("-apple-system, BlinkMacSystemFont, 'Cantarell', system-ui")
    setInterfaceFamily('')
    expect(cssFamilyStack('')).toContain("'Segoe UI'")
  })
})

describe('exportFamilyName', () => {
  it.each([
    ['', null],
    [serifFamilyKey, 'Georgia'],
    ['Inter', 'Inter'],
  ])('%j → %j', (family, name) => {
    expect(exportFamilyName(family)).toBe(name)
  })
})

describe('familyChoices', () => {
  it('adds the built-in family once and sorts without case', () => {
    expect(familyChoices(['noto Sans', 'DejaVu Serif', 'Inter', 'abc'])).toEqual(['abc', 'DejaVu Serif', 'Inter', 'noto Sans'])
    expect(familyChoices(['Fira Code'], true)).toEqual(['Fira Code', 'Source Code Pro'])
  })
})
