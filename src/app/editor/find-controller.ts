/**
 * The mounted editor's find controller: hands the find bar's query to the find engine, selects
 * the first match once a search begins, and reports the match count for the find bar.
 */
import { EditorSelection } from '@codemirror/state'
import type { EditorView, ViewUpdate } from '@codemirror/view'
import {
  currentMatchIndex,
  findField,
  replaceAllMatches,
  replaceCurrent,
  scrollMatchIntoView,
  selectNextMatch,
  selectionQuery,
  setFindQueryEffect,
  type FindQuery,
} from './find'

/** What the find bar reads: the count, the selected match's index and whether the count is final. */
export interface Found {
  count: number
  current: number
  isDone: boolean
}

/** Where a new search looks for its first match: from the selection ("cursor") or after it ("after"). */
export type FindMode = 'after' | 'cursor' | null

function isSameQuery(a: FindQuery | null, b: FindQuery | null): boolean {
  return a?.text === b?.text && a?.isCase === b?.isCase && a?.isWord === b?.isWord
}

function asQuery(query: unknown): FindQuery | null {
  if (!query || typeof query !== 'object') return null
  const { text, isCase, isWord } = query as Record<string, unknown>
  if (typeof text !== 'string' || text === '') return null
  return { text, isCase: isCase === true, isWord: isWord === true }
}

export class FindController {
  /** Where the search looks for its first match; null without a search. */
  from: number | null = null
  /** A jump to the first match is due once the scan is done. */
  isGoing = false
  private isQueued = false
  private query: FindQuery | null = null
  private last: Found | null = null

  constructor(
    private readonly view: () => EditorView | null,
    private readonly publish: (found: Found) => void,
  ) {}

  setQuery(raw: unknown, mode: unknown = null): void {
    const view = this.view()
    if (!view) return
    const query = asQuery(raw)
    const selection = view.state.selection.main
    if (mode === 'after') this.from = selection.to
    else if (this.query === null) this.from = selection.from
    if (query === null) this.from = null
    this.isGoing = mode === 'after' || mode === 'cursor' ? true : this.isGoing && isSameQuery(this.query, query)
    this.query = query
    view.dispatch({ effects: setFindQueryEffect.of(query) })
  }

  next(isBackward: boolean): void {
    const view = this.view()
    if (view) selectNextMatch(view, isBackward)
  }

  replace(text: string): void {
    const view = this.view()
    if (view) replaceCurrent(view, text)
  }

  replaceAll(text: string): number {
    const view = this.view()
    return view ? replaceAllMatches(view, text) : 0
  }

  selectionQuery(): string | null {
    const view = this.view()
    return view ? selectionQuery(view.state) : null
  }

  jumpToSelection(): void {
    const view = this.view()
    if (!view) return
    const { from, to } = view.state.selection.main
    scrollMatchIntoView(view, from, to)
  }

  updated(update: ViewUpdate): void {
    const field = update.state.field(findField, false)
    if (!field) return
    // A jump still due when the writer edits or moves the caret would select a match under
    // their hands, and the next key typed would replace it: the search has been left.
    if (this.isGoing && update.transactions.some((tr) => tr.docChanged || (tr.selection !== undefined && !tr.isUserEvent('select.find')))) this.isGoing = false
    const isChanged = field !== update.startState.field(findField, false)
    if (!isChanged && !(field.query && update.selectionSet)) return
    if (this.isQueued) return
    this.isQueued = true
    queueMicrotask(() => {
      this.isQueued = false
      this.send()
    })
  }

  private send(): void {
    const view = this.view()
    if (!view) return
    const { query, matches, isDone } = view.state.field(findField)
    if (isDone && matches.length === 0) this.isGoing = false
    if (this.isGoing && isDone && matches.length > 0) {
      this.isGoing = false
      const start = this.from ?? 0
      const match = matches.find((m) => m.from >= start) ?? matches[0]
      view.dispatch({ selection: EditorSelection.single(match.from, match.to), userEvent: 'select.find' })
      scrollMatchIntoView(view, match.from, match.to)
      return
    }
    const found: Found = { count: matches.length, current: currentMatchIndex(view.state), isDone: isDone && query !== null }
    // While a new scan runs with nothing found yet, the last complete count stays, so it does not flicker.
    if (!isDone && matches.length === 0 && this.last?.isDone && query !== null) return
    this.last = found
    this.publish(found)
  }
}
