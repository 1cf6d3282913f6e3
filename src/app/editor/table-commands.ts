/**
 * The table commands: each rewrites the whole table in the normal form and puts the caret into
 * the target cell; inserting a table from lines, and turning tables back into text.
 */
import { syntaxTree } from '@codemirror/language'
import { EditorSelection, type ChangeSpec, type EditorState, type Line, type Transaction, type TransactionSpec } from '@codemirror/state'
import { applyTableAction, caretOffsetIn, escapePipes, rowCellsOf, unescapedPipes, writeTable, type ActionOptions } from '@/app/functions/markdown/table-grid'
import { formatLines, isBlankLine, lineTextStart } from '@/app/functions/markdown/lines'
import { clonePlain, deletePath, getPath, setPath, type SettingValue, type SettingsRecord } from '@/config/document/schema'
import { blockAt, blockSettingsChange } from './block-settings'
import { tableAt, tableCellAt, tableGrid, tableLookFacet, tableRange, type TableModel } from './table-model'

interface CommandView {
  state: EditorState
  dispatch(tr: Transaction): void
}

export interface TableCommandOptions extends ActionOptions {
  pos: number
}

const placements: Record<string, string | null> = { placeLeft: 'left', placeCenter: 'center', placeRight: 'right', placeNone: null }

/** Writes the table's settings comment with one key set (or, for null, removed); false when nothing changes. */
function writeTableSetting(view: CommandView, model: TableModel, key: string, value: SettingValue | null): boolean {
  const { state } = view
  const block = blockAt(state, model.from)
  if (!block || block.key !== 'table') return false
  const settings = clonePlain(block.settings)
  if (value === null) deletePath(settings, key)
  else setPath(settings, key, value)
  const change = blockSettingsChange(state, block, settings)
  if (!change) return false
  const changes = state.changes(change)
  view.dispatch(state.update({ changes, selection: state.selection.map(changes, 1), userEvent: 'format.table' }))
  return true
}

/** Placement and borders live in the table's settings comment; a value equal to the document's default is left out. */
function runLookAction(view: CommandView, model: TableModel, action: string): boolean {
  const defaults = view.state.facet(tableLookFacet)
  if (action in placements) {
    const place = placements[action]
    return writeTableSetting(view, model, 'align', place === null || place === defaults.align ? null : place)
  }
  const block = blockAt(view.state, model.from)
  const current = (block && (getPath(block.settings, 'border.style') as string | undefined)) ?? defaults.border.style
  const next = current === 'none' ? (defaults.border.style === 'none' ? 'solid' : defaults.border.style) : 'none'
  return writeTableSetting(view, model, 'border.style', next === defaults.border.style ? null : next)
}

/**
 * Sets (or with null removes) a look of the caret cell's header, column or row in the table's
 * settings comment.
 */
export function setCellLook(view: CommandView, part: string, key: string, value: SettingValue | null): boolean {
  const options = caretCellOptions(view.state)
  const model = options && tableAt(view.state, options.pos)
  if (!options || !model) return false
  const path = part === 'header' ? `header.${key}` : part === 'column' ? `column.${(options.column ?? 0) + 1}.${key}` : `row.${(options.row ?? 0) + 1}.${key}`
  return writeTableSetting(view, model, path, value)
}

/** Runs a table action on the table at `pos`; false when there is no table or the action refuses. */
export function runTableCommand(view: CommandView, action: string, options: TableCommandOptions): boolean {
  const { state } = view
  const model = tableAt(state, options.pos)
  if (!model) return false
  if (action in placements || action === 'borders') return runLookAction(view, model, action)
  const block = blockAt(state, model.from)
  const own = block?.key === 'table' ? block.settings : {}
  const grid = tableGrid(state, model)
  const looksOf = (part: string, count: number) => Array.from({ length: count }, (_, index) => getPath(own, `${part}.${index + 1}`) ?? null)
  grid.rowLooks = looksOf('row', grid.rows.length)
  grid.columnLooks = looksOf('column', grid.columns.length)
  const result = applyTableAction(grid, action, options)
  if (!result) return false
  if (result === 'delete') {
    const range = tableRange(state, model)
    view.dispatch(state.update({ changes: range, selection: EditorSelection.cursor(range.from), scrollIntoView: true, userEvent: 'delete.table' }))
    return true
  }
  const changes: ChangeSpec[] = []
  let shift = 0
  // Row and column looks follow their rows and columns: the comment is written again when they moved.
  const looksText = (looks: unknown[] | undefined) => JSON.stringify((looks ?? []).map((look) => look ?? null))
  if (block && block.key === 'table' && (looksText(result.grid.rowLooks) !== looksText(grid.rowLooks) || looksText(result.grid.columnLooks) !== looksText(grid.columnLooks))) {
    const settings = clonePlain(own)
    for (const [part, looks] of [['row', result.grid.rowLooks], ['column', result.grid.columnLooks]] as const) {
      delete settings[part]
      const kept: Record<string, unknown> = {}
      looks?.forEach((look, index) => {
        if (look !== null && look !== undefined) kept[String(index + 1)] = clonePlain(look)
      })
      if (Object.keys(kept).length) settings[part] = kept as SettingsRecord
    }
    const change = blockSettingsChange(state, block, settings)
    if (change) {
      changes.push(change)
      const set = state.changes(change)
      shift = set.newLength - set.length
    }
  }
  const text = writeTable(result.grid)
  changes.push({ from: model.from, to: model.to, insert: text })
  const caret = model.from + shift + caretOffsetIn(result.grid, result.caret)
  view.dispatch(state.update({ changes, selection: EditorSelection.cursor(caret), scrollIntoView: true, userEvent: 'format.table' }))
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
  const models: TableModel[] = []
  for (const range of state.selection.ranges) {
    syntaxTree(state).iterate({
      from: range.from,
      to: range.to,
      enter: (node) => {
        if (node.name !== 'Table') return
        const model = tableAt(state, node.from)
        if (model && !seen.has(model.from)) {
          seen.add(model.from)
          models.push(model)
        }
        return false
      },
    })
  }
  for (const model of models) {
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

/** The body row at the caret, or null. */
function caretBodyRow(state: EditorState): { model: TableModel; row: number } | null {
  const head = state.selection.main.head
  const model = tableAt(state, head)
  const at = model && head >= model.from && head <= model.to ? tableCellAt(model, head) : null
  if (!model || !at || at.row < model.headers) return null
  return { model, row: at.row }
}

/**
 * For the caret in a body row: the swap of that row's line with the neighbouring body row's, or
 * null when there is none that way; undefined when the caret is in no body row.
 */
export function moveTableRow(state: EditorState, direction: -1 | 1): TransactionSpec | null | undefined {
  const found = caretBodyRow(state)
  if (!found) return undefined
  const { model, row } = found
  const other = row + direction
  if (other < model.headers || other >= model.rows.length) return null
  const here = model.rows[row].line
  const there = model.rows[other].line
  const head = state.selection.main.head
  const [upper, lower] = direction < 0 ? [there, here] : [here, there]
  const changes = [
    { from: upper.from, to: upper.to, insert: lower.text },
    { from: lower.from, to: lower.to, insert: upper.text },
  ]
  const moved = direction < 0 ? upper.from + (head - here.from) : here.from + (lower.text.length - here.text.length) + (there.from - here.from) + (head - here.from)
  return { changes, selection: EditorSelection.cursor(moved), scrollIntoView: true, userEvent: 'move.block' }
}

/** The body row at the caret as a block for the block moves, or null. */
export function tableRowBlock(state: EditorState): { from: number; to: number; kind: 'tableRow'; columns: number } | null {
  const found = caretBodyRow(state)
  if (!found) return null
  const number = found.model.rows[found.row].line.number
  return { from: number, to: number, kind: 'tableRow', columns: found.model.columns }
}
