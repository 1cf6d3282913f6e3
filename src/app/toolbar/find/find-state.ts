/**
 * The window's find state and actions: whether the find bar shows, replace mode, the query and
 * the replacement text. The window store takes these in; the find bar and the menu routing call
 * them, and they hand the query on to the editor.
 */
import { nextTick, reactive } from 'vue'
import { hideMotion } from '@/app/settings/motion'
import type { FindQuery } from '@/app/editor/find'

/** What the find actions need of the editor facade. */
export interface FindEditor {
  setFindQuery(query: FindQuery | null, mode?: 'after' | 'cursor' | null): void
  findNext(isBackward: boolean): void
  selectionQuery(): string | null
  focus(): void
}

/** The find bar's fields, registered by the bar when it mounts. */
export interface FindFields {
  focus(): void
  focusReplace(): void
}

/** The window's find state. */
export interface FindState {
  isShown: boolean
  isReplace: boolean
  query: FindQuery
  replace: string
}

/** The find state with its actions, for the window store. */
export function findActions(editor: () => FindEditor) {
  const find = reactive<FindState>({ isShown: false, isReplace: false, query: { text: '', isCase: false, isWord: false }, replace: '' })
  const fields: { current: FindFields | null; wanted: 'query' | 'replace' | null } = { current: null, wanted: null }
  let replaceDrop: ReturnType<typeof setTimeout> | null = null

  const selectionText = (): string | null => {
    try {
      return editor().selectionQuery()
    } catch {
      // No editor mounted yet: there is no selection to take.
      return null
    }
  }

  // The bar loads when it is first opened, so its fields may not exist yet: the bar then takes
  // the focus they were to get once it mounts.
  function focusField(which: 'query' | 'replace'): void {
    fields.wanted = fields.current ? null : which
    if (which === 'replace') fields.current?.focusReplace()
    else fields.current?.focus()
  }

  function openFind(isReplace = false, isFocused = true): void {
    if (replaceDrop !== null) clearTimeout(replaceDrop)
    replaceDrop = null
    const wasReplace = find.isShown && find.isReplace
    if (isFocused) {
      const text = selectionText()
      if (text !== null && !(isReplace && wasReplace)) find.query = { ...find.query, text }
    }
    find.isReplace = isReplace || (find.isShown && find.isReplace)
    find.isShown = true
    editor().setFindQuery({ ...find.query }, isFocused ? null : 'after')
    if (isFocused) void nextTick(() => focusField(isReplace && wasReplace ? 'replace' : 'query'))
  }

  function closeFind(): void {
    if (!find.isShown) return
    find.isShown = false
    replaceDrop = setTimeout(() => {
      replaceDrop = null
      if (!find.isShown) find.isReplace = false
    }, hideMotion.duration)
    editor().setFindQuery(null)
    editor().focus()
  }

  function toggleReplace(): void {
    find.isReplace = !find.isReplace
    void nextTick(() => focusField(find.isReplace ? 'replace' : 'query'))
  }

  function setFindQuery(query: FindQuery): void {
    find.query = { ...query }
    editor().setFindQuery({ ...find.query }, 'cursor')
  }

  function setReplaceText(text: string): void {
    find.replace = text
  }

  function findNext(isBackward = false): void {
    if (find.query.text === '') return openFind(false, true)
    if (!find.isShown) return openFind(false, false)
    editor().findNext(isBackward)
  }

  function findSelection(): void {
    const text = selectionText()
    if (text === null) return
    find.query = { ...find.query, text }
    if (find.isShown) editor().setFindQuery({ ...find.query })
  }

  function forgetFind(): void {
    if (find.isShown) closeFind()
    find.query = { ...find.query, text: '' }
  }

  return { find, findFields: fields, openFind, closeFind, toggleReplace, setFindQuery, setReplaceText, findNext, findSelection, forgetFind }
}
