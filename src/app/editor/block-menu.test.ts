import { describe, expect, it } from 'vitest'
import { blockMenuGroups, type BlockMenuRecord } from './block-menu'

const actions = (menu: Partial<BlockMenuRecord> & Pick<BlockMenuRecord, 'kind'>) => blockMenuGroups({ x: 0, y: 0, ...menu }).map((group) => group.map((item) => item.action))

describe('block menu groups', () => {
  it.each([
    ['header row of a table with a fit column', { kind: 'row', row: 0, headers: 1, hasFit: true, place: 'center' },
      [['rowBelow', 'removeHeader'], ['fitContent', 'fullWidth'], ['placeLeft', 'placeNone', 'placeRight', 'borders'], ['deleteTable']]],
    ['a body row', { kind: 'row', row: 2, headers: 1 }, [['rowAbove', 'rowBelow', 'makeHeader'], ['deleteRow']]],
    ['the only column, centred', { kind: 'column', columns: 1, align: 'center', isColumnFit: true },
      [['columnLeft', 'columnRight'], ['alignLeft', 'alignNone', 'alignRight'], ['deleteTable']]],
    ['a column that can fill', { kind: 'column', columns: 3, canFill: true }, [['columnLeft', 'columnRight'], ['alignLeft', 'alignCenter', 'alignRight'], ['fitColumn', 'fillColumn'], ['deleteColumn']]],
    ['a stored picture with a width', { kind: 'image', isOwn: true, align: 'left', hasWidth: true, isStored: true },
      [['alignLeft', 'alignCenter', 'alignRight', 'wrapText'], ['fitWidth', 'originalSize'], ['shrink', 'replace'], ['delete']]],
  ])('%s', (_name, menu, groups) => {
    expect(actions(menu as BlockMenuRecord)).toEqual(groups)
  })

  it('marks the current placement and disables wrapping of a centred picture', () => {
    const [placements] = blockMenuGroups({ kind: 'image', x: 0, y: 0, isOwn: true, align: 'center' })
    expect(placements.map((item) => [item.action, !!item.isOn, !!item.isDisabled])).toEqual([
      ['alignLeft', false, false], ['alignCenter', true, false], ['alignRight', false, false], ['wrapText', false, true],
    ])
    const borders = blockMenuGroups({ kind: 'row', x: 0, y: 0, row: 0, isBorderless: true, isFit: true })[1].at(-1)
    expect(borders?.key).toBe('tableMenu.borders')
  })
})
