import { describe, expect, it } from 'vitest'
import { resolve, shown } from '../../config/document/schema/looks'
import { editorSettingsDefaults } from '../../config/editor'
import { blockLookOf, editorFamilyStack, lookCssHelpers, lookVariables, roleVariables } from './look-variables'

function sourceOf(settings: Record<string, unknown> = {}, editor: Record<string, unknown> = editorSettingsDefaults as never) {
  return { looks: resolve(settings), markdownLook: shown(settings, 'markdown'), editor, paper: { width: 595, height: 842 }, page: { margin: { top: 48, bottom: 48, left: 64, right: 64 } } }
}

describe('lookVariables', () => {
  it('gives the factory look as variables', () => {
    const vars = lookVariables(sourceOf(), 'centered', false)
    expect(vars).toMatchObject({
      '--base-size': '11pt',
      '--text--font-size': '11pt',
      '--text--line-height': '1.6',
      '--heading-1--font-size': '1.6',
      '--heading-1--bold': '700',
      '--heading-1--margin-top': '1.2',
      '--heading-2--margin-top': '1.15',
      '--list-bullet--marker-size': '1.5',
      '--list-task--marker-size': '1.1',
      '--code-inline--font-size': '0.9',
      '--text-width': '800px',
      '--text-margin-top': '40px',
      '--paper-width': '595pt',
      '--page-gap': '21pt',
    })
    expect(vars['--code-block--font-family']).toMatch(/^'Source Code Pro', ui-monospace/)
    expect(vars['--markdown--font-family']).toMatch(/^ui-monospace/)
    expect(vars['--list-bullet--marker-shape-1']).toMatch(/^url\("data:image\/svg\+xml,/)
    expect(vars).not.toHaveProperty('--image-room')
  })

  it('takes the document settings, the flush layout and the page view', () => {
    const vars = lookVariables(sourceOf({ text: { color: 'red', letter: { spacing: 5 } }, heading: { 2: { font: { weight: 500 } } } }), 'flush', true)
    expect(vars).toMatchObject({
      '--text--color': 'var(--ink--red)',
      '--text--letter-spacing': '0.05',
      '--heading-2--font-weight': '500',
      '--heading-2--bold': '800',
      '--text-margin-top': '15px',
      '--image-room': '726.2pt',
    })
  })

  it('adds the page tracking of a system face to its roles', () => {
    const vars = lookVariables(sourceOf(), 'centered', true, { '': (px: number) => (px > 0 ? -0.01 : 0) })
    expect(vars['--page-system-face']).toBe('"Scrivelle System",')
    expect(vars['--text--letter-spacing']).toBe('-0.01')
    expect(vars['--table-header--letter-spacing']).toBe('-0.01')
    expect(lookVariables(sourceOf(), 'centered', false, { '': () => -0.01 })).not.toHaveProperty('--table-header--letter-spacing')
  })
})

describe('editorFamilyStack', () => {
  it.each([
    ['', false, "var(--page-system-face, ) -apple-system, BlinkMacSystemFont, 'Keys', 'Segoe UI', system-ui, sans-serif"],
    ['\0monospace', false, "ui-monospace, 'SF Mono', Menlo, Consolas, monospace"],
    ['Source Code Pro', true, "'Source Code Pro', ui-monospace, 'SF Mono', Menlo, Consolas, monospace"],
    ["It's \\ odd", false, "'It\\'s \\\\ odd', -apple-system, BlinkMacSystemFont, 'Keys', 'Segoe UI', system-ui, sans-serif"],
  ])('%j (code %s)', (family, isCode, stack) => {
    expect(editorFamilyStack(family, isCode)).toBe(stack)
  })
})

describe('roleVariables and lookCssHelpers', () => {
  it('gives a table its header and padding and no alignment', () => {
    const vars = Object.fromEntries(roleVariables('table', resolve({}).table))
    expect(vars).toMatchObject({ '--table--padding-vertical': '3pt', '--table--padding-horizontal': '6pt', '--table-header--bold': '700' })
    expect(vars).not.toHaveProperty('--table--align')
  })

  it('writes an own cell look as declarations', () => {
    expect(lookCssHelpers(12).css({ font: { family: 'Helvetica Neue', weight: 500, size: 1.5 }, color: 'blue' }, true)).toBe(
      `--around-bold: 800; font-family: ${editorFamilyStack('Helvetica Neue')}; font-weight: 500; font-size: 18pt; color: var(--ink--blue)`,
    )
  })
})

describe('blockLookOf', () => {
  it('gives a block the variables of its own look', () => {
    const lookOf = blockLookOf({})
    const own = lookOf('text', { font: { size: 14 }, color: 'green' })
    expect(own?.class).toBe('cm-own-text')
    expect(own?.style).toContain('--text--font-size: 14pt')
    expect(own?.style).toContain('--text--color: var(--ink--green)')
    expect(lookOf('heading.2', { align: 'center' })?.style).toContain('--heading-2--align: center')
    expect(lookOf('text', { font: { size: 14 }, color: 'green' })).toBe(own)
  })
})
