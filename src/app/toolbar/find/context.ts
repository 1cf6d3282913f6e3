/** What the find bar provides to its parts. */
import { inject, type InjectionKey } from 'vue'
import type { FindQuery } from '@/app/editor/find'

export interface FindContext {
  readonly query: FindQuery
  readonly isReplace: boolean
  readonly count: number
  readonly isShown: boolean
  readonly isInPlace: boolean
  readonly widths: { find: number; replace: number; doneMargin: number }
  readonly isFolding: boolean
  focus(): void
  focusReplace(): void
  setQuery(part: Partial<FindQuery>): void
}

export const findKey: InjectionKey<FindContext> = Symbol('find')

/** The find bar's context, for its parts. */
export function useFind(): FindContext {
  const context = inject(findKey)
  if (!context) throw new Error('A find bar part needs the find bar around it.')
  return context
}
