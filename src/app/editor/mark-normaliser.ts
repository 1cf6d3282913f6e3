/**
 * The mark normaliser: deletions, drops and replacements of a selection are rewritten so that
 * the inline marks they touch stay well formed — a format emptied by the edit loses its marks
 * (and stays pending at the caret), runs of one format that meet join, marks never enclose
 * blanks at their inner edges, and "_" marks beside a letter become "*".
 */
import { EditorSelection, EditorState, Text, Transaction, type Extension, type TransactionSpec } from '@codemirror/state'
import { syntaxTree } from '@codemirror/language'
import type { SyntaxNode } from '@lezer/common'
import { parseSpanSettings } from '@/app/functions/markdown/dialect'
import { formatNameOfNode, hiddenSyntaxOf, markOfFormat, marksOf } from './inline-marks'
import { pendingMarksEffect, type PendingMarks } from './pending-marks'

interface Part {
  node: number
  kind: string
  isOpen: boolean
  from: number
  to: number
  text: string
}

type Token = { t: 'text'; s: string } | { t: 'sign'; end: 'anchor' | 'head' } | { t: 'mark'; part: Part }

interface Collected {
  name: string
  from: number
  to: number
  open: Part
  close: Part
  span: Part | null
}

const joinable = (a: Collected, b: Collected) =>
  a.name === b.name && (a.name !== 'InlineCode' || a.open.text === b.open.text) && a.name !== 'Link' && a.name !== 'Span'

const leadingSpace = /^(?:[ \t]|\n(?:[ \t]*>[ \t]?)*)+/
const trailingSpace = /(?:[ \t]|\n(?:[ \t]*>[ \t]?)*)+$/
const spacedNodes = new Set(['StrongEmphasis', 'Emphasis', 'Strikethrough'])
const emphasisNames = new Set(['StrongEmphasis', 'Emphasis', 'Strikethrough', 'Underline'])

/** The inline nodes overlapping [from, to] with their opening and closing parts. */
function collect(state: EditorState, from: number, to: number, into: Map<number, Collected>): void {
  syntaxTree(state).iterate({
    from,
    to,
    enter: (ref) => {
      const key = ref.from * 64 + ref.name.length
      if (into.has(key)) return
      const node = ref.node
      let open: [number, number] | null = null
      let close: [number, number] | null = null
      if (ref.name in formatNameOfNode) {
        const marks = marksOf(node)
        if (marks) {
          open = [marks.open.from, marks.open.to]
          close = [marks.close.from, marks.close.to]
        }
      } else if (ref.name === 'Link' || ref.name === 'Span') {
        const hidden = hiddenSyntaxOf(node)
        if (hidden) {
          open = [node.from, hidden.textFrom]
          close = [hidden.textTo, node.to]
        }
      }
      if (!open || !close) return
      const id = into.size
      const part = (range: [number, number], isOpen: boolean): Part => ({ node: id, kind: ref.name, isOpen, from: range[0], to: range[1], text: state.sliceDoc(range[0], range[1]) })
      into.set(key, { name: ref.name, from: node.from, to: node.to, open: part(open, true), close: part(close, false), span: null })
    },
  })
}

/** A paragraph break or the start of a new list item in inserted text. */
const blockBreak = /\n[ \t>]*(?:\n|(?:[-*+]|\d{1,9}[.)])[ \t])/

function isUserEdit(tr: Transaction): boolean {
  if (tr.isUserEvent('input.type.compose')) return false
  if (tr.isUserEvent('delete') || tr.isUserEvent('move.drop')) return true
  return tr.isUserEvent('input') && (!tr.startState.selection.main.empty || isPastedBreak(tr))
}

/** Pasted paragraphs at a caret inside a format must close and reopen it as over a selection. */
function isPastedBreak(tr: Transaction): boolean {
  if (!tr.isUserEvent('input.paste')) return false
  let texts = 0
  let isBreak = false
  tr.changes.iterChanges((_fromA, _toA, _fromB, _toB, inserted) => {
    texts++
    isBreak = blockBreak.test(inserted.toString())
  })
  return texts === 1 && isBreak
}

/** Moves the mark at `index` over the whitespace beside it, away from its content; answers the new list and whether the head was passed. */
function moveOverSpace(tokens: Token[], index: number, dir: 1 | -1): { tokens: Token[]; passedHead: boolean } | null {
  const moved: Token[] = []
  let signs: Token[] = []
  let at = index + dir
  let rest: Token | null = null
  for (; at >= 0 && at < tokens.length; at += dir) {
    const token = tokens[at]
    if (token.t === 'sign') {
      signs.push(token)
      continue
    }
    if (token.t !== 'text') break
    const match = (dir > 0 ? leadingSpace : trailingSpace).exec(token.s)
    if (!match) break
    moved.push(...signs, { t: 'text', s: match[0] })
    signs = []
    if (match[0].length < token.s.length) {
      rest = { t: 'text', s: dir > 0 ? token.s.slice(match[0].length) : token.s.slice(0, token.s.length - match[0].length) }
      at += dir
      break
    }
  }
  if (!moved.some((token) => token.t === 'text')) return null
  const passedHead = moved.some((token) => token.t === 'sign' && token.end === 'head')
  const mark = tokens[index]
  if (dir > 0) {
    return { tokens: [...tokens.slice(0, index), ...moved, mark, ...signs, ...(rest ? [rest] : []), ...tokens.slice(at)], passedHead }
  }
  const before = tokens.slice(0, at + 1)
  return { tokens: [...before, ...(rest ? [rest] : []), ...signs.reverse(), mark, ...moved.reverse(), ...tokens.slice(index + 1)], passedHead }
}

/** The next mark after `index` with only signs between, or -1. */
function nextMark(tokens: Token[], index: number): number {
  for (let at = index + 1; at < tokens.length; at++) {
    if (tokens[at].t === 'mark') return at
    if (tokens[at].t !== 'sign') return -1
  }
  return -1
}

/** Rewrites a transaction that deletes or replaces text beside marks; answers it unchanged when nothing is due. */
export function normaliseMarks(tr: Transaction): Transaction | TransactionSpec {
  if (!tr.docChanged || !isUserEdit(tr)) return tr
  const start = tr.startState
  if (start.selection.ranges.length > 1) return tr
  const changes: { fromA: number; toA: number; fromB: number; toB: number; text: string }[] = []
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => changes.push({ fromA, toA, fromB, toB, text: inserted.toString() }))
  const isDrop = tr.isUserEvent('move.drop')
  if (changes.length > (isDrop ? 2 : 1)) return tr
  if (!isPastedBreak(tr) && !changes.some((change) => change.toA > change.fromA)) return tr
  if (tr.isUserEvent('delete') && changes.some((change) => change.text !== '')) return tr
  const sel = start.selection.main
  if (!isDrop && tr.isUserEvent('input') && !tr.isUserEvent('delete') && (changes[0].fromA !== sel.from || changes[0].toA !== sel.to)) return tr

  const byKey = new Map<number, Collected>()
  for (const change of changes) collect(start, change.fromA, change.toA, byKey)
  const nodes = [...byKey.values()]
  const from = Math.min(...changes.map((change) => change.fromA), ...nodes.map((node) => node.from))
  const to = Math.max(...changes.map((change) => change.toA), ...nodes.map((node) => node.to))

  // The new selection's ends: inside an inserted text, or at an old position.
  const inverted = tr.changes.invert(start.doc)
  const placeOf = (pos: number): { change: number; offset: number } | { old: number } => {
    const index = changes.findIndex((change) => pos >= change.fromB && pos <= change.toB)
    return index >= 0 ? { change: index, offset: pos - changes[index].fromB } : { old: inverted.mapPos(pos) }
  }
  const newSel = tr.newSelection.main
  const places = { anchor: placeOf(newSel.anchor), head: placeOf(newSel.head) }

  const parts = nodes.flatMap((node) => [node.open, node.close]).sort((a, b) => a.from - b.from)
  const tokens: Token[] = []
  const signsAt = (test: (place: (typeof places)['head']) => boolean) => {
    for (const end of ['anchor', 'head'] as const) if (test(places[end])) tokens.push({ t: 'sign', end })
  }
  const pushText = (s: string) => {
    if (s) tokens.push({ t: 'text', s })
  }
  const pushInsert = (index: number) => {
    const { text, fromA, toA } = changes[index]
    // A paragraph break or a new list item inside a format closes it before and reopens it after.
    const around = blockBreak.test(text)
      ? nodes.filter((node) => node.open.to <= fromA && node.close.from >= toA).sort((a, b) => a.from - b.from)
      : []
    if (around.length && around.every((node) => node.name === 'InlineCode' || emphasisNames.has(node.name))) {
      for (const node of [...around].reverse()) tokens.push({ t: 'mark', part: { ...node.close } })
      pushSplit(index, text)
      for (const node of around) tokens.push({ t: 'mark', part: { ...node.open } })
      return
    }
    pushSplit(index, text)
  }
  const pushSplit = (index: number, text: string) => {
    let last = 0
    const cuts = (['anchor', 'head'] as const)
      .map((end) => ({ end, place: places[end] }))
      .filter(({ place }) => 'change' in place && place.change === index)
      .map(({ end, place }) => ({ end, offset: (place as { offset: number }).offset }))
      .sort((a, b) => a.offset - b.offset)
    for (const cut of cuts) {
      pushText(text.slice(last, cut.offset))
      tokens.push({ t: 'sign', end: cut.end })
      last = cut.offset
    }
    pushText(text.slice(last))
  }
  const bounds = new Set<number>([from, to])
  for (const part of parts) bounds.add(part.from).add(part.to)
  for (const change of changes) bounds.add(change.fromA).add(change.toA)
  for (const end of ['anchor', 'head'] as const) {
    const place = places[end]
    if ('old' in place && place.old >= from && place.old <= to) bounds.add(place.old)
  }
  const points = [...bounds].filter((pos) => pos >= from && pos <= to).sort((a, b) => a - b)
  const inserted = new Set<number>()
  // Parts are sorted and never overlap, so one pointer walks them along the points.
  let partIndex = 0
  for (let index = 0; index < points.length; index++) {
    const pos = points[index]
    while (partIndex < parts.length && parts[partIndex].to <= pos && parts[partIndex].from < pos) partIndex++
    changes.forEach((change, changeIndex) => {
      if (change.fromA === pos && !inserted.has(changeIndex)) {
        inserted.add(changeIndex)
        pushInsert(changeIndex)
      }
    })
    signsAt((place) => 'old' in place && place.old === pos && !changes.some((change) => change.fromA < pos && pos < change.toA))
    const next = points[index + 1]
    if (next === undefined) break
    const part = parts[partIndex]
    if (part && part.from === pos) {
      tokens.push({ t: 'mark', part })
      while (points[index + 1] !== undefined && points[index + 1] < part.to) index++
      continue
    }
    if (part && part.from < pos && pos < part.to) continue
    if (changes.some((change) => change.fromA <= pos && next <= change.toA)) continue
    pushText(start.sliceDoc(pos, next))
  }
  const emptied = new Set<number>()
  const spacedStart = new Set<number>()
  const spacedEnd = new Set<number>()
  let list = tokens
  // Every step removes marks or moves one past blanks it never crosses back; the bound is a guard.
  for (let changed = true, round = 0; changed && round < 100000; round++) {
    changed = false
    const merged: Token[] = []
    for (const token of list) {
      const last = merged.at(-1)
      if (token.t === 'text' && !token.s) continue
      if (token.t === 'text' && last?.t === 'text') merged[merged.length - 1] = { t: 'text', s: last.s + token.s }
      else merged.push(token)
    }
    list = merged
    for (let index = 0; index < list.length; index++) {
      const token = list[index]
      if (token.t !== 'mark') continue
      const after = nextMark(list, index)
      const other = after >= 0 ? (list[after] as Extract<Token, { t: 'mark' }>).part : null
      const isEmptied = other && token.part.isOpen && !other.isOpen && other.node === token.part.node
      const isJoined = other && !token.part.isOpen && other.isOpen && joinable(nodes[token.part.node], nodes[other.node])
      if (isEmptied || isJoined) {
        if (isEmptied) emptied.add(token.part.node)
        list.splice(after, 1)
        list.splice(index, 1)
        index = Math.max(-1, index - 2)
        changed = true
      } else if (spacedNodes.has(token.part.kind)) {
        const result = moveOverSpace(list, index, token.part.isOpen ? 1 : -1)
        if (result) {
          list = result.tokens
          if (result.passedHead) (token.part.isOpen ? spacedStart : spacedEnd).add(token.part.node)
          changed = true
          break
        }
      }
    }
  }

  // "_" marks beside a letter, digit or "_" would not read as marks: write them with "*".
  const outside = (index: number, dir: 1 | -1): string => {
    for (let at = index + dir; at >= 0 && at < list.length; at += dir) {
      const token = list[at]
      if (token.t === 'text') return dir > 0 ? token.s[0] : token.s.at(-1)!
      if (token.t === 'mark') return token.part.text[dir > 0 ? 0 : token.part.text.length - 1]
    }
    return dir > 0 ? start.sliceDoc(to, to + 1) : start.sliceDoc(from - 1, from)
  }
  const rewritten = new Set<number>()
  list.forEach((token, index) => {
    if (token.t !== 'mark' || !token.part.text.startsWith('_')) return
    if (/[\p{L}\p{N}_]/u.test(outside(index, token.part.isOpen ? -1 : 1) ?? '')) rewritten.add(token.part.node)
  })

  let text = ''
  const signPos: Partial<Record<'anchor' | 'head', number>> = {}
  const partPos = new Map<Part, number>()
  for (const token of list) {
    if (token.t === 'sign') signPos[token.end] = text.length
    else if (token.t === 'text') text += token.s
    else {
      partPos.set(token.part, text.length)
      text += rewritten.has(token.part.node) ? token.part.text.replace(/_/g, '*') : token.part.text
    }
  }
  const shift = text.length - (to - from)
  const finalPos = (end: 'anchor' | 'head'): number => {
    if (signPos[end] !== undefined) return from + signPos[end]!
    const place = places[end]
    const old = 'old' in place ? place.old : changes[place.change].fromA
    return old < from ? old : old + shift
  }
  const anchor = finalPos('anchor')
  const head = finalPos('head')

  // Pending marks for a blank edit that leaves the caret at its place.
  let record: PendingMarks | null = null
  const change = changes[0]
  if (changes.length === 1 && /^\s*$/.test(change.text) && anchor === head && 'change' in places.head) {
    const enclosing = nodes.filter((node) => node.from <= change.fromA && node.to >= change.toA)
    const markers: string[] = []
    for (const node of [...nodes].sort((a, b) => a.from - b.from)) {
      const isPending = (emptied.has(node.open.node) && enclosing.includes(node)) || (spacedStart.has(node.open.node) && !emptied.has(node.open.node))
      const mark = markOfFormat[formatNameOfNode[node.name]]
      if (isPending && mark && !markers.includes(mark)) markers.push(mark)
    }
    const emptiedSpan = enclosing.filter((node) => node.name === 'Span' && emptied.has(node.open.node)).at(-1)
    const span = emptiedSpan ? parseSpanSettings(emptiedSpan.close.text.replace(/^\]\{/, '').replace(/\}$/, '')) : null
    let on: string[] = []
    let reopen: { from: number; to: number } | undefined
    const headIndex = list.findIndex((token) => token.t === 'sign' && token.end === 'head')
    let at = headIndex - 1
    let between = ''
    while (at >= 0 && list[at].t !== 'mark') {
      const token = list[at]
      if (token.t === 'text') between = token.s + between
      at--
    }
    if (at >= 0 && /^\s*$/.test(between) && !/\n\s*\n/.test(between)) {
      const closing: Part[] = []
      for (; at >= 0; at--) {
        const token = list[at]
        if (token.t === 'sign') continue
        if (token.t !== 'mark' || token.part.isOpen || !spacedEnd.has(token.part.node)) break
        closing.unshift(token.part)
      }
      if (closing.length) {
        on = [...new Set(closing.map((part) => formatNameOfNode[part.kind]).filter(Boolean))]
        const first = from + partPos.get(closing[0])!
        const last = from + partPos.get(closing.at(-1)!)! + closing.at(-1)!.text.length
        reopen = { from: first, to: last }
      }
    }
    if (markers.length || span || on.length) record = { pos: head, markers, ...(on.length ? { on, reopen } : {}), ...(span ? { span } : {}) }
  }

  const old = start.sliceDoc(from, to)
  const sameSelection = newSel.anchor === anchor && newSel.head === head && tr.newSelection.ranges.length === 1
  const resultDoc = start.doc.replace(from, to, Text.of(text.split('\n')))
  if (!record && sameSelection && resultDoc.eq(tr.newDoc)) return tr
  let prefix = 0
  while (prefix < old.length && prefix < text.length && old[prefix] === text[prefix]) prefix++
  let suffix = 0
  while (suffix < old.length - prefix && suffix < text.length - prefix && old[old.length - 1 - suffix] === text[text.length - 1 - suffix]) suffix++
  return {
    changes: { from: from + prefix, to: to - suffix, insert: text.slice(prefix, text.length - suffix) },
    selection: EditorSelection.single(anchor, head),
    effects: [...tr.effects, ...(record ? [pendingMarksEffect.of(record)] : [])],
    scrollIntoView: tr.scrollIntoView,
    annotations: Transaction.userEvent.of(tr.annotation(Transaction.userEvent) ?? 'input'),
  }
}

/** The mark normaliser of the text view. */
export function markNormaliser(): Extension {
  return EditorState.transactionFilter.of(normaliseMarks)
}
