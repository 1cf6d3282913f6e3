import { describe, expect, it } from 'vitest'
import { finishItems, layoutItems, taggedAlts, taggedHeadings, type Item } from './layout'
import type { Line, ReadPage } from './pages'

const run = (text: string, size = 10) => ({ text, size, font: 'Body', isBold: false, isItalic: false, isMono: false, link: null })

/** A page of lines, each [text, x, right], set 12 pt apart from the top. */
function page(number: number, lines: [string, number, number][]): ReadPage {
  const made: Line[] = lines.map(([text, x, right], index) => ({ x, right, y: 700 - index * 12, size: 10, runs: [run(text)], text, ids: new Set() }))
  return { number, width: 600, height: 800, pieces: [], lines: made, pictures: [], hasDrawings: false, tree: null }
}

const texts = (items: Item[]) => items.map((item) => ('runs' in item ? item.runs.map((r) => r.text).join('') : item.type))

describe('layout reading', () => {
  it.each([
    ['drops the hyphen of a word broken at the line end', [page(1, [['An exam-', 60, 540], ['ple of words.', 60, 200]])], ['An example of words.']],
    ['keeps a hyphen before a capital', [page(1, [['North-', 60, 540], ['East wind.', 60, 200]])], ['North- East wind.']],
    ['joins CJK lines without a blank', [page(1, [['中文的文本', 60, 540], ['继续写。', 60, 200]])], ['中文的文本继续写。']],
    ['keeps a break after a short line', [page(1, [['Short line', 60, 200], ['next line', 60, 540]])], ['Short line\nnext line']],
    ['joins a paragraph across a page break', [page(1, [['runs on to the', 60, 540]]), page(2, [['next page.', 60, 300]])], ['runs on to the next page.']],
    ['does not join after a full stop', [page(1, [['ends here.', 60, 540]]), page(2, [['New words.', 60, 300]])], ['ends here.', 'New words.']],
  ])('%s', (_name, pages, expected) => {
    expect(texts(finishItems(layoutItems(pages, new Set(), () => 'image.png'), new Set(), null))).toEqual(expected)
  })

  it('reads typed markers as list items and tab-separated lines as a table', () => {
    const items = finishItems(layoutItems([page(1, [['• first', 60, 200], ['• second', 60, 200], ['a\tb', 60, 200], ['c\td', 60, 200]])], new Set(), () => ''), new Set(), null)
    expect(items.map((item) => item.type)).toEqual(['item', 'item', 'table'])
    expect(items[0]).toMatchObject({ type: 'item', isOrdered: false, depth: 0 })
  })

  it('reads headings and figure texts from a structure tree by marked content', () => {
    const tree = {
      role: 'Root',
      children: [
        { role: 'H2', children: [{ type: 'content', id: 'p3R_mc0' }] },
        { role: 'Figure', alt: 'A red box', children: [{ role: 'Div', children: [{ type: 'content', id: 'p3R_mc1' }] }] },
        { role: 'P', children: [{ type: 'content', id: 'p3R_mc2' }] },
      ],
    }
    expect([...taggedHeadings(tree, 4)]).toEqual([['4:0', 2]])
    expect([...taggedAlts(tree, 4)]).toEqual([['4:1', 'A red box']])
  })
})
