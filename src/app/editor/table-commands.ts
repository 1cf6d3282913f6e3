/**
 * The table commands: each rewrites the whole table in the normal form and puts the caret into
 * the target cell; inserting a table from lines, and turning tables back into text.
 */
import { EditorSelection, type ChangeSpec, type EditorState, type Line, type Transaction } from '@codemirror/state'
import { applyTableAction, caretOffsetIn, escapePipes, rowCellsOf, unescapedPipes, writeTable, type ActionOptions } from '@/app/functions/markdown/table-grid'
import { formatLines, isBlankLine, lineTextStart } from '@/app/functions/markdown/lines'
import { tableAt, tableCellAt, tableGrid, tableRange } from './table-model'

interface CommandView {
  state: EditorState
  dispatch(tr: Transaction): void
}

export interface TableCommandOptions extends ActionOptions {
  pos: number
}

/** Runs a table action on the table at `pos`; false when there is no table or the action refuses. */
export function runTableCommand(view: CommandView, action: string, options: TableCommandOptions): boolean {
  const { state } = view
  const model = tableAt(state, options.pos)
  if (!model) return false
  const result = applyTableAction(tableGrid(state, model), action, options)
  if (!result) return false
  if (result === 'delete') {
    const range = tableRange(state, model)
    view.dispatch(state.update({ changes: range, selection: EditorSelection.cursor(range.from), scrollIntoView: true, userEvent: 'delete.table' }))
    return true
  }
  const text = writeTable(result.grid)
  const caret = model.from + caretOffsetIn(result.grid, result.caret)
  view.dispatch(
    state.update({ changes: { from: model.from, to: model.to, insert: text }, selection: EditorSelection.cursor(caret), scrollIntoView: true, userEvent: 'format.table' }),
  )
  return true
}

/** The caret's cell and its offset in the cell's text, for running a command on it. */
export function caretCellOptions(state: EditorState): TableCommandOptions | null {
  const head = state.selection.main.head
  const model = tableAt(state, head)
  const at = model && tableCellAt(model, head)
  if (!model || !at) return null
  const cell = model.rows[at.row].cells[at.column]
  const offset = cell ? Math.max(0, Math.min(head - cell.textFrom, cell.text.length)) : 0
  return { pos: model.from, row: at.row, column: at.column, offset }
}

/** Sets the alignment of the caret cell's column, keeping the caret's offset in the cell. */
export function setColumnAlign(view: CommandView, align: string): boolean {
  const options = caretCellOptions(view.state)
  if (!options) return false
  const action = align === 'left' ? 'alignLeft' : align === 'center' ? 'alignCenter' : align === 'right' ? 'alignRight' : 'alignNone'
  return runTableCommand(view, action, options)
}

/**
 * The changes that make a row line plain: its cell texts joined by single blanks, escaped pipes
 * plain; the texts stay in place so that carets keep theirs. Null for a row without text.
 */
function rowAsText(line: Line): ChangeSpec[] | null {
  const texts = rowCellsOf(line.text).filter((cell) => cell.text !== '')
  if (texts.length === 0) return null
  const changes: ChangeSpec[] = []
  let at = 0
  texts.forEach((cell, index) => {
    changes.push({ from: line.from + at, to: line.from + cell.textFrom, insert: index === 0 ? '' : ' ' })
    for (const match of cell.text.matchAll(/\\\|/g)) changes.push({ from: line.from + cell.textFrom + match.index!, to: line.from + cell.textFrom + match.index! + 1 })
    at = cell.textFrom + cell.text.length
  })
  changes.push({ from: line.from + at, to: line.to })
  return changes
}

function tablesToText(view: CommandView): boolean {
  const { state } = view
  const seen = new Set<number>()
  const changes: ChangeSpec[] = []
  for (const range of state.selection.ranges) {
    for (let pos = range.from; pos <= range.to; ) {
      const model = tableAt(state, pos)
      if (!model || model.from > range.to || model.to < range.from) break
      if (!seen.has(model.from)) {
        seen.add(model.from)
        const first = state.doc.lineAt(model.from).number
        const last = state.doc.lineAt(model.to).number
        for (let number = first; number <= last; number++) {
          const line = state.doc.line(number)
          const isDelimiter = line.from === model.delimiter?.from
          const plain = isDelimiter ? null : rowAsText(line)
          if (!plain) {
            // The line goes with its line break (the one before it when it is the last line).
            changes.push(number < state.doc.lines ? { from: line.from, to: line.to + 1 } : { from: Math.max(0, line.from - 1), to: line.to })
          } else changes.push(...plain)
        }
      }
      pos = model.to + 1
    }
  }
  if (changes.length === 0) return false
  const set = state.changes(changes)
  view.dispatch(state.update({ changes: set, selection: state.selection.map(set, -1), scrollIntoView: true, userEvent: 'format.table' }))
  return true
}

const setextUnderline = /^ {0,3}(?:=+|-+)[ \t]*$/

/**
 * The format `table`: over tables, turns them into text; otherwise makes a table of the target
 * lines, their tabs separating cells, the first line of each group of lines its header.
 */
export function insertTable(view: CommandView): boolean {
  const { state } = view
  const { doc } = state
  const touchesTable = state.selection.ranges.some((range) => {
    const model = tableAt(state, range.from) ?? tableAt(state, range.to)
    return model !== null && model.from <= range.to && model.to >= range.from
  })
  if (touchesTable) return tablesToText(view)
  const targets = formatLines(state)
  if (targets.length === 0) return true
  const groups: number[][] = []
  for (const number of targets) {
    const group = groups[groups.length - 1]
    const previous = group?.[group.length - 1]
    let isJoined = previous !== undefined
    for (let between = (previous ?? number) + 1; isJoined && between < number; between++) isJoined = isBlankLine(doc.line(between).text)
    if (isJoined) group.push(number)
    else groups.push([number])
  }
  const changes: ChangeSpec[] = []
  let caret: { at: number; shift: number } | null = null
  for (const group of groups) {
    const above = group[0] > 1 ? doc.line(group[0] - 1) : null
    const isSeparated = above !== null && !isBlankLine(above.text)
    if (isSeparated) changes.push({ from: doc.line(group[0]).from, insert: '\n' })
    const contents = group.map((number) => {
      const line = doc.line(number)
      return line.text.slice(lineTextStart(line.text))
    })
    const count = Math.max(...contents.map((content) => content.split('\t').length))
    const firstLine = doc.line(group[0])
    if (group.length === 1 && isBlankLine(firstLine.text)) {
      const empty = '|  |  |\n| --- | --- |\n|  |  |'
      changes.push({ from: firstLine.from, to: firstLine.to, insert: empty })
      caret = { at: firstLine.from, shift: (isSeparated ? 1 : 0) + 2 }
    } else {
      const columns = Math.max(count, 1)
      group.forEach((number, index) => {
        const line = doc.line(number)
        const start = lineTextStart(line.text)
        const content = contents[index]
        if (isBlankLine(line.text)) changes.push({ from: line.from, to: line.to, insert: '|' + '  |'.repeat(columns) })
        else {
          changes.push({ from: line.from, to: line.from + start, insert: '| ' })
          const pipes = new Set(unescapedPipes(content))
          for (let at = 0; at < content.length; at++) {
            if (content[at] === '\t') changes.push({ from: line.from + start + at, to: line.from + start + at + 1, insert: ' | ' })
            else if (pipes.has(at)) changes.push({ from: line.from + start + at, insert: '\\' })
          }
          const missing = columns - content.split('\t').length
          changes.push({ from: line.to, insert: ' |' + '  |'.repeat(missing) })
        }
        if (index === 0) changes.push({ from: line.to, insert: '\n|' + ' --- |'.repeat(columns) })
        // The blank lines up to the next line of the group go.
        const next = group[index + 1]
        if (next !== undefined && next > number + 1) changes.push({ from: line.to, to: doc.line(next - 1).to })
        else if (number < doc.lines && setextUnderline.test(doc.line(number + 1).text) && !group.includes(number + 1)) {
          changes.push({ from: line.to, to: doc.line(number + 1).to })
        }
      })
    }
    let lastNumber = group[group.length - 1]
    if (lastNumber < doc.lines && setextUnderline.test(doc.line(lastNumber + 1).text) && !isBlankLine(doc.line(lastNumber).text)) lastNumber++
    const below = lastNumber < doc.lines ? doc.line(lastNumber + 1) : null
    if (below && !isBlankLine(below.text)) changes.push({ from: doc.line(lastNumber).to, insert: '\n' })
  }
  const set = state.changes(changes)
  const selection = caret !== null && state.selection.ranges.length === 1 ? EditorSelection.cursor(set.mapPos(caret.at, -1) + caret.shift) : state.selection.map(set, -1)
  view.dispatch(state.update({ changes: set, selection, scrollIntoView: true, userEvent: 'format.table' }))
  return true
}

export { escapePipes }
