/** The find bar's count text. */
import { say } from '@/app/functions/words'

/** Empty without a query or while an unfinished count is zero; else "2 of 5", "1 match", "5 matches" or "Not found". */
export function countText(text: string, found: { count: number; current: number; isDone: boolean }): string {
  if (text === '' || (!found.isDone && found.count === 0)) return ''
  if (found.current >= 0 && found.count > 0) return say('find.of', { current: found.current + 1, count: found.count })
  if (found.count === 1) return say('find.one')
  if (found.count > 1) return say('find.count', { count: found.count })
  return say('find.none')
}
