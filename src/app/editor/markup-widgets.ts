/**
 * The small widgets of the text view: list bullets, task boxes and the invisible ancestor
 * markers that give a nested line the width of its parents' markers. Each compares equal by
 * its content, so a redraw keeps its element.
 */
import { WidgetType } from '@codemirror/view'

/** A bullet of nesting level 1, 2 or 3; its shape is drawn by CSS. */
export class BulletWidget extends WidgetType {
  constructor(readonly level: number) {
    super()
  }

  eq(other: BulletWidget): boolean {
    return other.level === this.level
  }

  toDOM(): HTMLElement {
    const bullet = document.createElement('span')
    bullet.className = `cm-bullet cm-bullet--${this.level}`
    return bullet
  }
}

/** A task's round box, checked for "[x]" and "[X]"; a press on it toggles the task (see `markupDecorations`). */
export class CheckboxWidget extends WidgetType {
  constructor(readonly checked: boolean) {
    super()
  }

  eq(other: CheckboxWidget): boolean {
    return other.checked === this.checked
  }

  toDOM(): HTMLElement {
    const box = document.createElement('input')
    box.type = 'checkbox'
    box.className = 'cm-task-checkbox'
    box.checked = this.checked
    return box
  }

  ignoreEvent(): boolean {
    return false
  }
}

/** One marker of an ancestor item: a task box, a number with its column width (em), or a bullet. */
export type AncestorMarker = { kind: 'box'; checked: boolean } | { kind: 'number'; text: string; column: number } | { kind: 'bullet' }

/** Invisible stand-ins for the markers of a line's ancestor items, each followed by a blank. */
export class AncestorMarkersWidget extends WidgetType {
  private readonly key: string

  constructor(readonly markers: readonly AncestorMarker[]) {
    super()
    this.key = JSON.stringify(markers)
  }

  eq(other: AncestorMarkersWidget): boolean {
    return other.key === this.key
  }

  toDOM(): HTMLElement {
    const holder = document.createElement('span')
    holder.className = 'cm-list-indent'
    holder.setAttribute('aria-hidden', 'true')
    for (const marker of this.markers) {
      if (marker.kind === 'box') {
        const box = document.createElement('input')
        box.type = 'checkbox'
        box.className = 'cm-task-checkbox'
        box.tabIndex = -1
        box.checked = marker.checked
        holder.append(box)
      } else if (marker.kind === 'number') {
        const number = document.createElement('span')
        number.className = 'cm-number'
        number.style.setProperty('--number', `${marker.column}em`)
        number.textContent = marker.text
        holder.append(number)
      } else {
        const bullet = document.createElement('span')
        bullet.className = 'cm-bullet cm-bullet--1'
        holder.append(bullet)
      }
      holder.append(' ')
    }
    return holder
  }
}
