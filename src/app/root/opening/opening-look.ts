/**
 * The editor's look for the opening view, read the way the settings store and the Editor
 * component read it, without their reactive machinery: the classes of the editor's root, the
 * document's look variables and its text colours, from the stored settings and the document's
 * own settings comment.
 */
import { lookVariables } from '@/app/editor/look-variables'
import { documentTextColors } from '@/app/editor/text-colors'
import { parseSettingsComment } from '@/app/settings/comment-format'
import { appSettingsDefaults } from '@/config/app/schema'
import { factoryPageSettings, getPath, mergeSettings, paperOfPage } from '@/config/document/schema'
import { resolve, shown } from '@/config/document/schema/looks'
import { editorSettingsDefaults } from '@/config/editor'

type Plain = Record<string, unknown>

/** A stored settings object; the settings store reads the same keys again when it is made. */
function readObject(key: string): Plain {
  let value: unknown = null
  try {
    value = JSON.parse(globalThis.localStorage?.getItem(key) ?? 'null')
  } catch {
    // An unreadable value counts as absent, as the settings store counts it.
  }
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Plain) : {}
}

function withoutComments(markdown: unknown): Plain {
  const copy = typeof markdown === 'object' && markdown !== null ? { ...(markdown as Plain) } : {}
  delete copy.comments
  return copy
}

/** The editor root's classes and style for a document whose settings comment is `comment` (or none). */
export interface OpeningLook {
  classes: string[]
  style: Record<string, string>
  /** The stored application settings, for the appearance. */
  app: Plain
}

/** Reads the look the editor will show the document in when it mounts. */
export function openingLook(comment: string | null): OpeningLook {
  const app = mergeSettings(appSettingsDefaults as Plain, readObject('app.settings'))
  const editorDefaults = readObject('editor.defaults')
  const editorOwn = readObject('editor.settings')
  const editor = mergeSettings(editorSettingsDefaults as unknown as Plain, editorDefaults, editorOwn)
  const documentSettings = comment === null ? null : parseSettingsComment(comment)
  const own = (documentSettings?.settings as Plain | undefined) ?? readObject('defaults.settings')
  const markdown = mergeSettings(withoutComments(editorDefaults.markdown), withoutComments(editorOwn.markdown))
  const applied = Object.keys(markdown).length ? { ...own, markdown } : own
  const looks = resolve(applied)
  const style = {
    ...lookVariables({
      looks,
      markdownLook: shown(applied, 'markdown'),
      editor,
      paper: paperOfPage(getPath(own, 'page') as Plain | undefined),
      page: mergeSettings(factoryPageSettings as Plain, getPath(own, 'page')),
    }, 'centered', false),
    ...documentTextColors((applied as { colors?: never }).colors, 'light'),
  }
  const textTheme = String(getPath(editor, 'text.theme') ?? 'auto')
  const classes = ['centered']
  if (textTheme === 'light') classes.push('text-light')
  if (textTheme === 'dark') classes.push('text-dark')
  if (getPath(editor, 'markdown.highlight') !== false) classes.push('markdown-highlighted')
  if (getPath(app, 'functionality.editor.selection.wide') === true) classes.push('press-beside')
  if (getPath(app, 'functionality.editor.highlight.transparent') === true) classes.push('highlight-transparent')
  return { classes, style, app }
}
