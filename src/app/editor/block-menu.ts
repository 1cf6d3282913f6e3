/**
 * The groups of the block menu: the table row and column menus, the picture menu and the
 * running header and footer menu, each entry with its action, its word key and its state.
 */

/** What a row or column handle (or a picture, or a running row) opens the menu with. */
export interface BlockMenuRecord {
  kind: 'row' | 'column' | 'image' | 'running'
  x: number
  y: number
  pos?: number
  row?: number
  column?: number
  columns?: number
  headers?: number
  align?: string
  place?: string
  isBorderless?: boolean
  isFit?: boolean
  isColumnFit?: boolean
  canFill?: boolean
  hasFit?: boolean
  /** Pictures: the block is the document's own picture block (it has settings of its own). */
  isOwn?: boolean
  isWrapped?: boolean
  hasWidth?: boolean
  isStored?: boolean
  /** Pictures: the picture's address as written. */
  path?: string
  /** Running rows: a different first page is set. */
  isFirstPage?: boolean
}

export interface BlockMenuEntry {
  /** The action sent when chosen. */
  action: string
  /** The word key of its title. */
  key: string
  isOn?: boolean
  isDisabled?: boolean
  /** The shortcut id whose combination is shown beside it. */
  shortcut?: string
}

const entry = (action: string, extra: Partial<BlockMenuEntry> = {}): BlockMenuEntry => ({ action, key: `tableMenu.${action}`, ...extra })

/** Choosing the alignment in force sends its "none" form. */
function toggled(action: string, current: boolean, none: string): BlockMenuEntry {
  return { ...entry(action, { isOn: current }), action: current ? none : action }
}

const runningVariables: [string, string][] = [
  ['page.number', 'tableMenu.variable.page.number'],
  ['page.count', 'tableMenu.variable.page.count'],
  ['file.modified', 'tableMenu.variable.file.modified'],
  ['file.name', 'tableMenu.variable.file.name'],
  ['title', 'tableMenu.variable.title'],
  ['author', 'tableMenu.variable.author'],
  ['page.heading', 'tableMenu.variable.page.heading'],
]

/** The menu's groups for a record; empty groups are left out. */
export function blockMenuGroups(menu: BlockMenuRecord): BlockMenuEntry[][] {
  const groups: BlockMenuEntry[][] = []
  const isFirstRow = (menu.row ?? 0) === 0
  const isHeaderRow = isFirstRow && (menu.headers ?? 0) > 0
  switch (menu.kind) {
    case 'row': {
      const rows: BlockMenuEntry[] = []
      if (!isHeaderRow) rows.push(entry('rowAbove'))
      rows.push(entry('rowBelow', { shortcut: 'rowBelow' }))
      rows.push(entry(isHeaderRow ? 'removeHeader' : 'makeHeader'))
      groups.push(rows)
      if (isFirstRow) {
        const widths: BlockMenuEntry[] = []
        if (!menu.isFit) widths.push(entry('fitContent'))
        if (menu.hasFit) widths.push(entry('fullWidth'))
        groups.push(widths)
        groups.push([
          toggled('placeLeft', menu.place === 'left', 'placeNone'),
          toggled('placeCenter', menu.place === 'center', 'placeNone'),
          toggled('placeRight', menu.place === 'right', 'placeNone'),
          { action: 'borders', key: menu.isBorderless ? 'tableMenu.borders' : 'tableMenu.borders.hide' },
        ])
      }
      const deletions: BlockMenuEntry[] = []
      if (!isHeaderRow) deletions.push(entry('deleteRow'))
      if (isFirstRow) deletions.push(entry('deleteTable'))
      groups.push(deletions)
      break
    }
    case 'column': {
      groups.push([entry('columnLeft'), entry('columnRight', { shortcut: 'columnRight' })])
      groups.push([
        toggled('alignLeft', menu.align === 'left', 'alignNone'),
        toggled('alignCenter', menu.align === 'center', 'alignNone'),
        toggled('alignRight', menu.align === 'right', 'alignNone'),
      ])
      const widths: BlockMenuEntry[] = []
      if (!menu.isColumnFit) widths.push(entry('fitColumn'))
      if (menu.canFill) widths.push(entry('fillColumn'))
      groups.push(widths)
      groups.push([(menu.columns ?? 1) > 1 ? entry('deleteColumn') : entry('deleteTable')])
      break
    }
    case 'image': {
      if (menu.isOwn) {
        const isSide = menu.align === 'left' || menu.align === 'right'
        groups.push([
          entry('alignLeft', { isOn: menu.align === 'left' }),
          entry('alignCenter', { isOn: menu.align === 'center' }),
          entry('alignRight', { isOn: menu.align === 'right' }),
          entry('wrapText', { isOn: !!menu.isWrapped, isDisabled: !isSide }),
        ])
        const sizes = [entry('fitWidth')]
        if (menu.hasWidth) sizes.push(entry('originalSize'))
        groups.push(sizes)
      }
      const files: BlockMenuEntry[] = []
      if (menu.isStored) files.push(entry('shrink'))
      files.push(entry('replace'))
      groups.push(files)
      groups.push([entry('delete')])
      break
    }
    case 'running':
      groups.push(runningVariables.map(([name, key]) => ({ action: `variable:${name}`, key })))
      groups.push([entry('columnLeft'), entry('columnRight')])
      groups.push([
        entry('alignLeft', { isOn: menu.align === 'left' }),
        entry('alignCenter', { isOn: menu.align === 'center' }),
        entry('alignRight', { isOn: menu.align === 'right' }),
      ])
      groups.push([entry('firstPage', { isOn: !!menu.isFirstPage })])
      if ((menu.columns ?? 1) > 1) groups.push([entry('deleteColumn')])
      break
  }
  return groups.filter((group) => group.length > 0)
}
