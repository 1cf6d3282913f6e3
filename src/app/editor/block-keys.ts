/**
 * The block keys' bindings for each view, in the order the editor tries them: the first rule
 * that handles a key wins. Rules of other editor features that share these keys keep their
 * places here (`keyRuleSlots`), so that each lands without reordering the rest.
 */
import type { Command, KeyBinding } from '@codemirror/view'
import { emptyHeadingBackspace, joinBlockBackspace, joinBlockDelete, joinMarkedLineDelete, quotedCodeBackspace, continuationBackspace, listMarkerBackspace, quoteMarkBackspace } from './backspace-rules'
import { continueMarkupEnter, quotedCodeEnter, emptyItemEnter, itemAboveEnter, lineBreakEnter, newParagraph, orderedTaskEnter, paragraphAboveEnter, quoteEnter, softBreak } from './enter-rules'
import { indentBlock, outdentBlock } from './tab-rules'
import { extendOverMarksLeft, extendOverMarksRight, skipMarksBackspace, skipMarksDelete, skipMarksLeft, skipMarksRight, skipMarksWordBackspace, skipMarksWordDelete, splitMarksAtEnter } from './mark-keys'

const never: Command = () => false

/**
 * The places in the text view's key order that other features fill: Enter before a picture.
 * Each answers false until its feature replaces it.
 */
export const keyRuleSlots: { enterBeforeImage: Command } = {
  enterBeforeImage: never,
}

const slotted = (name: keyof typeof keyRuleSlots): Command => (view) => keyRuleSlots[name](view)

const enter = (run: Command): KeyBinding => ({ key: 'Enter', run })

/** The text view's block key bindings, in order; table and code-edge bindings sit above them at higher precedence. */
export const textViewKeyRules: KeyBinding[] = [
  enter(quotedCodeEnter),
  enter(splitMarksAtEnter),
  enter(slotted('enterBeforeImage')),
  enter(emptyItemEnter),
  enter(paragraphAboveEnter),
  enter(itemAboveEnter),
  enter(lineBreakEnter),
  enter(quoteEnter),
  enter(orderedTaskEnter),
  enter(newParagraph),
  enter(continueMarkupEnter),
  { key: 'Shift-Enter', run: softBreak },
  { key: 'Shift-Enter', run: quotedCodeEnter },
  { key: 'Backspace', run: emptyHeadingBackspace },
  { key: 'Backspace', run: skipMarksBackspace },
  { key: 'Backspace', run: listMarkerBackspace },
  { key: 'Backspace', run: continuationBackspace },
  { key: 'Backspace', run: quotedCodeBackspace },
  { key: 'Backspace', run: quoteMarkBackspace },
  { key: 'Backspace', run: joinBlockBackspace },
  { key: 'Delete', run: skipMarksDelete },
  { key: 'Delete', run: joinBlockDelete },
  { key: 'Delete', run: joinMarkedLineDelete },
  { key: 'Mod-Backspace', run: skipMarksWordBackspace },
  { key: 'Mod-Delete', run: skipMarksWordDelete },
  { key: 'Mod-Delete', run: joinMarkedLineDelete },
  { key: 'Tab', run: indentBlock, shift: outdentBlock, preventDefault: true },
  { key: 'ArrowLeft', run: skipMarksLeft, shift: extendOverMarksLeft },
  { key: 'ArrowRight', run: skipMarksRight, shift: extendOverMarksRight },
]

/** The Markdown view's Enter rules around list items, before the Markdown language's continuation. */
export const markdownEnterRules: KeyBinding[] = [
  enter(quotedCodeEnter),
  { key: 'Shift-Enter', run: quotedCodeEnter },
  enter(itemAboveEnter),
  enter(orderedTaskEnter),
  enter(continueMarkupEnter),
]
