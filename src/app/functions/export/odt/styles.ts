/**
 * The named styles of `styles.xml` and the font faces both parts declare: the document style
 * as the paragraph and text styles the ODT reader knows by name.
 */
import { getPath } from '@/config/document/schema'
import { headerLook, points, textOf, type Look, numberAt } from '@/config/document/schema/looks'
import { roleFont, type WriterSetup } from '../paged'
import { escapeXml } from '../docx/xml'
import { paragraphAttributes, propertiesXml, textAttributes } from './props'
import type { OdtState } from './state'
import { pt, quoteStep } from './units'

const textFallback = "'Liberation Sans', Helvetica, Arial"
const codeFallback = "'Courier New', monospace"
/** Marks a code face as fixed-pitch, so a reader without the face stands in a monospace one. */
const fixedPitch = ' style:font-family-generic="modern" style:font-pitch="fixed"'

/** The face names of the roles that have one of their own. */
const roleFaces: [string, string][] = [
  ['running', 'Running'],
  ['list.number', 'Ordered'],
  ['list.bullet', 'Bullet'],
  ['list.task', 'Task'],
  ['quote', 'Quote'],
  ['table', 'Table'],
  ['image', 'Image'],
  ['bold', 'Bold'],
  ['italic', 'Italic'],
  ['strikethrough', 'Strike'],
  ['link', 'Link'],
  ['code.inline', 'Inline_20_Code'],
]

function familyList(name: string, fallback: string): string {
  return `'${name.replace(/'/g, '')}', ${fallback}`
}

/** The face of the text. */
export function textFace(setup: WriterSetup): string {
  return roleFont(setup, 'text') ? 'Text' : 'Liberation Sans'
}

/** The face of code blocks. */
export function codeFace(setup: WriterSetup): string {
  return roleFont(setup, 'code.block') ? 'Code' : 'Courier New'
}

/** The face a role's text is set in when it has a font of its own, else null (it takes its parent's). */
export function roleFace(setup: WriterSetup, role: string): string | null {
  const name = roleFont(setup, role)
  if (role.startsWith('heading.')) return name && name !== roleFont(setup, 'text') ? `Heading ${role.slice(8)}` : null
  if (role === 'code.block') return codeFace(setup)
  if (role === 'text') return textFace(setup)
  const found = roleFaces.find(([key]) => key === role)
  if (!found || !name) return null
  const other = role === 'code.inline' ? roleFont(setup, 'code.block') : roleFont(setup, 'text')
  return name !== other ? found[1] : null
}

/** The font face declarations: fixed faces, the roles' own and the own faces used. */
export function fontFaces(state: OdtState): string {
  const { setup } = state
  const faces: string[] = []
  const face = (name: string, family: string, extra = '') => faces.push(`<style:font-face style:name="${escapeXml(name)}" svg:font-family="${escapeXml(family)}"${extra}/>`)
  const code = roleFont(setup, 'code.block')
  if (code) face('Code', familyList(code, codeFallback), fixedPitch)
  else face('Courier New', "'Courier New'", fixedPitch)
  const text = roleFont(setup, 'text')
  if (text) face('Text', familyList(text, textFallback))
  else face('Liberation Sans', "'Liberation Sans'", ' style:font-family-generic="swiss" style:font-pitch="variable"')
  for (let level = 1; level <= 6; level++) {
    const name = roleFace(setup, `heading.${level}`)
    if (name) face(name, familyList(roleFont(setup, `heading.${level}`) as string, textFallback))
  }
  for (const [role] of roleFaces) {
    const name = roleFace(setup, role)
    const isCode = role === 'code.inline'
    if (name) face(name, familyList(roleFont(setup, role) as string, isCode ? codeFallback : textFallback), isCode ? fixedPitch : '')
  }
  for (const [key, number] of state.ownFaces.entries()) {
    const own = state.ownFaceNames.get(key)
    if (own) face(`Own_${number}`, familyList(own.name, own.isCode ? codeFallback : textFallback), own.isCode ? fixedPitch : '')
  }
  return `<office:font-face-decls>${faces.join('')}</office:font-face-decls>`
}


/** Whether a look starts on a new page. */
export function breaks(look: Look | undefined): boolean {
  return getPath(look, 'break.before') === 'page'
}

interface Named {
  name: string
  display?: string
  family?: 'paragraph' | 'text'
  parent?: string
  next?: string
  className?: string
  outline?: number
  content: string
}

function namedXml(style: Named): string {
  const attributes = [
    `style:name="${style.name}"`,
    style.display ? `style:display-name="${escapeXml(style.display)}"` : '',
    `style:family="${style.family ?? 'paragraph'}"`,
    style.parent ? `style:parent-style-name="${style.parent}"` : '',
    style.next ? `style:next-style-name="${style.next}"` : '',
    style.className ? `style:class="${style.className}"` : '',
    style.outline ? `style:default-outline-level="${style.outline}"` : '',
  ].filter(Boolean)
  return `<style:style ${attributes.join(' ')}>${style.content}</style:style>`
}

/** The `office:styles` element: default style, named paragraph and text styles, picture graphic styles. */
export function namedStyles(setup: WriterSetup): string {
  const { looks } = setup
  const text = looks.text
  const styles: Named[] = []
  const faceAttribute = (role: string) => {
    const face = roleFace(setup, role)
    return face ? face : null
  }
  styles.push({ name: 'Standard', className: 'text', content: '' })
  styles.push({
    name: 'Text_20_body',
    display: 'Text body',
    parent: 'Standard',
    className: 'text',
    content: propertiesXml(paragraphAttributes(text, { breakBefore: breaks(text) ? 'page' : null }), ''),
  })
  styles.push({
    name: 'Heading',
    parent: 'Standard',
    next: 'Text_20_body',
    className: 'text',
    content: propertiesXml('fo:margin-top="0.17in" fo:margin-bottom="0.08in" fo:keep-with-next="always"', 'fo:font-weight="bold"'),
  })
  for (let level = 1; level <= 6; level++) {
    const look = looks[`heading.${level}`]
    const weight = (numberAt(look, 'font.weight') ?? 400) >= 600 ? 'bold' : 'normal'
    const face = faceAttribute(`heading.${level}`)
    styles.push({
      name: `Heading_20_${level}`,
      display: `Heading ${level}`,
      parent: 'Heading',
      next: 'Text_20_body',
      className: 'text',
      outline: level,
      content: propertiesXml(paragraphAttributes(look, { breakBefore: breaks(look) ? 'page' : null }), `${textAttributes(look, face)} fo:font-weight="${weight}"`),
    })
  }
  const quote = looks.quote
  const quoteText = textAttributes({ ...quote, color: getPath(quote, 'color') ?? '#595959' }, faceAttribute('quote'))
  styles.push({ name: 'Quotations', parent: 'Standard', className: 'html', content: propertiesXml(paragraphAttributes(quote, { extraLeft: quoteStep }), quoteText) })
  const code = looks['code.block']
  styles.push({
    name: 'Preformatted_20_Text',
    display: 'Preformatted Text',
    parent: 'Standard',
    className: 'html',
    content: propertiesXml(paragraphAttributes(code, { align: 'left' }), textAttributes(code, codeFace(setup))),
  })
  styles.push({
    name: 'Horizontal_20_Line',
    display: 'Horizontal Line',
    parent: 'Standard',
    next: 'Text_20_body',
    className: 'html',
    content: propertiesXml('fo:margin-top="0in" fo:margin-bottom="0.1in" fo:border-bottom="0.75pt solid #808080" fo:padding="0in"', 'fo:font-size="6pt"'),
  })
  const image = looks.image
  styles.push({
    name: 'Image',
    parent: 'Standard',
    next: 'Text_20_body',
    content: propertiesXml(
      paragraphAttributes({ ...image, indent: { first: 0 } }, { lineHeight: 1.2, noSides: true, keepNext: true, breakBefore: breaks(image) ? 'page' : null }),
      '',
    ),
  })
  styles.push({ name: 'Caption', parent: 'Standard', className: 'extra', content: '' })
  const caption = textOf('image', image)
  styles.push({
    name: 'Figure',
    parent: 'Caption',
    className: 'extra',
    content: propertiesXml(
      paragraphAttributes({ ...caption, indent: { first: 0 } }, { top: 0.4 * (numberAt(text, 'sizePt') ?? 11), noSides: true, align: getPath(image, 'align') as string | null }),
      textAttributes(captionSized(caption), faceAttribute('image')),
    ),
  })
  styles.push({ name: 'List_20_Contents', display: 'List Contents', parent: 'Standard', className: 'html', content: propertiesXml('fo:margin-bottom="0.03in"', '') })
  for (const [name, display, role] of [
    ['Numbered_20_List', 'Numbered List', 'list.number'],
    ['Bulleted_20_List', 'Bulleted List', 'list.bullet'],
    ['Task_20_List', 'Task List', 'list.task'],
  ]) {
    const look = looks[role]
    const gap = points(look).gap
    const paragraph = `fo:margin-top="0pt" fo:margin-bottom="${pt(gap)}" ` + paragraphAttributes(look, { noVertical: true, noSides: true })
    styles.push({ name, display, parent: 'List_20_Contents', className: 'list', content: propertiesXml(paragraph.trim(), textAttributes(look, faceAttribute(role))) })
  }
  const table = looks.table
  styles.push({
    name: 'Table_20_Contents',
    display: 'Table Contents',
    parent: 'Standard',
    className: 'extra',
    content: propertiesXml(paragraphAttributes(table, { noVertical: true, align: 'left' }), textAttributes(table, faceAttribute('table'))),
  })
  const header = headerLook(looks)
  styles.push({
    name: 'Table_20_Heading',
    display: 'Table Heading',
    parent: 'Table_20_Contents',
    className: 'extra',
    content: propertiesXml('', `fo:font-weight="${(numberAt(header, 'font.weight') ?? 400) >= 600 ? 'bold' : 'normal'}"`),
  })
  const running = looks.running
  styles.push({
    name: 'Header_20_and_20_Footer',
    display: 'Header and Footer',
    parent: 'Standard',
    className: 'extra',
    content: propertiesXml(
      paragraphAttributes({ ...running, indent: { first: 0 } }, { noVertical: true, noSides: true, align: 'left' }) + ' fo:margin-top="0pt" fo:margin-bottom="0pt"',
      textAttributes(running, faceAttribute('running')),
    ),
  })
  for (const place of ['Header', 'Footer']) {
    styles.push({ name: place, parent: 'Header_20_and_20_Footer', className: 'extra', content: '' })
    styles.push({ name: `${place}_Center`, parent: place, className: 'extra', content: propertiesXml('fo:text-align="center"', '') })
    styles.push({ name: `${place}_Right`, parent: place, className: 'extra', content: propertiesXml('fo:text-align="end"', '') })
  }
  const inlineFace = roleFace(setup, 'code.inline') ?? codeFace(setup)
  styles.push({ name: 'Source_20_Text', display: 'Source Text', family: 'text', content: `<style:text-properties style:font-name="${inlineFace}"/>` })
  const underline = 'style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"'
  styles.push({ name: 'Internet_20_link', display: 'Internet link', family: 'text', content: `<style:text-properties fo:color="#000080" ${underline}/>` })
  styles.push({ name: 'Visited_20_Internet_20_Link', display: 'Visited Internet Link', family: 'text', content: `<style:text-properties fo:color="#800000" ${underline}/>` })

  const defaultText = `style:font-name="${textFace(setup)}" ${textAttributes({ ...text, indent: undefined })} fo:language="en" fo:country="US"`
  const defaults =
    `<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" fo:margin-bottom="0.08in"/><style:text-properties ${defaultText}/></style:default-style>` +
    `<style:default-style style:family="graphic"><style:graphic-properties draw:fill="none" draw:stroke="none"/></style:default-style>`
  const graphics =
    '<style:style style:name="Image_Inline" style:family="graphic"><style:graphic-properties style:vertical-pos="from-top" style:vertical-rel="baseline" fo:border="none" fo:padding="0pt"/></style:style>' +
    '<style:style style:name="Image_Block" style:family="graphic"><style:graphic-properties style:vertical-pos="top" style:vertical-rel="baseline" fo:border="none" fo:padding="0pt"/></style:style>'
  return `<office:styles>${defaults}${styles.map(namedXml).join('')}${graphics}</office:styles>`
}

/** A caption look with its size in points as `sizePt`. */
export function captionSized(caption: Look): Look {
  const base = numberAt(caption, 'basePt') ?? 11
  return { ...caption, sizePt: numberAt(caption, 'sizePt') ?? base * (numberAt(caption, 'font.size') ?? 1) }
}
