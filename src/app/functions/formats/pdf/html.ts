/** The items read from a PDF's pages as an HTML body for the Markdown converter. */
import type { Item } from './layout'
import type { LineRun } from './pages'

function runsInto(parent: HTMLElement, runs: readonly LineRun[], inHeading: boolean): void {
  const document = parent.ownerDocument
  for (const run of runs) {
    const parts = run.text.replace(/\t/g, ' ').split('\n')
    parts.forEach((part, index) => {
      if (index > 0) parent.append(document.createElement('br'))
      if (part === '') return
      let node: Node = document.createTextNode(part)
      const wrap = (name: string) => {
        const element = document.createElement(name)
        element.append(node)
        node = element
      }
      if (run.isMono) wrap('code')
      if (run.isItalic) wrap('em')
      if (run.isBold && !inHeading) wrap('strong')
      if (run.link) {
        wrap('a')
        ;(node as HTMLElement).setAttribute('href', run.link)
      }
      parent.append(node)
    })
  }
}

/** The body of the items, in a document of its own. */
export function itemsBody(items: readonly Item[], document: Document): HTMLElement {
  const body = document.body
  const lists: { element: HTMLElement; isOrdered: boolean }[] = []
  let code: HTMLElement | null = null
  for (const item of items) {
    if (item.type !== 'item') lists.length = 0
    if (item.type !== 'code') code = null
    switch (item.type) {
      case 'heading': {
        const heading = document.createElement(`h${item.level}`)
        runsInto(heading, item.runs, true)
        body.append(heading)
        break
      }
      case 'paragraph': {
        const paragraph = document.createElement('p')
        runsInto(paragraph, item.runs, false)
        body.append(paragraph)
        break
      }
      case 'code': {
        if (code) code.textContent += `\n\n${item.text}`
        else {
          const pre = document.createElement('pre')
          code = document.createElement('code')
          code.textContent = item.text
          pre.append(code)
          body.append(pre)
        }
        break
      }
      case 'table': {
        const table = document.createElement('table')
        for (const row of item.rows) {
          const tr = document.createElement('tr')
          for (const cell of row) {
            const td = document.createElement('td')
            runsInto(td, cell, false)
            tr.append(td)
          }
          table.append(tr)
        }
        body.append(table)
        break
      }
      case 'image': {
        const paragraph = document.createElement('p')
        const image = document.createElement('img')
        image.setAttribute('src', item.path)
        image.setAttribute('alt', item.alt)
        if (item.title) image.setAttribute('title', item.title)
        image.setAttribute('data-width', String(Math.round(item.width)))
        paragraph.append(image)
        body.append(paragraph)
        break
      }
      case 'item': {
        while (lists.length > item.depth + 1) lists.pop()
        if (lists.length === item.depth + 1 && lists[item.depth].isOrdered !== item.isOrdered) lists.pop()
        while (lists.length < item.depth + 1) {
          const list = document.createElement(item.isOrdered ? 'ol' : 'ul')
          if (item.isOrdered && item.number !== 1) list.setAttribute('start', String(item.number))
          const parent = lists[lists.length - 1]?.element.lastElementChild ?? body
          parent.append(list)
          lists.push({ element: list, isOrdered: item.isOrdered })
        }
        const li = document.createElement('li')
        runsInto(li, item.runs, false)
        lists[item.depth].element.append(li)
      }
    }
  }
  return body
}
