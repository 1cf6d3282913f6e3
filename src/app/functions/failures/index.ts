/**
 * Failures of host calls as the user meets them: `failureWords` turns any failure into words,
 * `tellFailure` shows them in the host's message box. The few failures that are right to pass
 * in silence are named in `quietReasons`, each with why, and caught with `quietly`.
 */
import { hasWords, say } from '@/app/functions/words'
import { host, isHostError, type Host } from '@/host'

/** What the user was doing when a failure came; each has the title of its message. */
export const failureTopics = ['connect', 'show', 'website', 'menu', 'open', 'close', 'window'] as const
export type FailureTopic = (typeof failureTopics)[number]

/**
 * The failures that reach nobody, and why. A failure caught without a reason here is a failure
 * the user should have been told of.
 */
export const quietReasons = {
  storage: 'A setting that cannot be stored (storage full or refused) still holds for this window; the next write tries again.',
  share: 'Another window that misses a shared setting keeps its own until the next change, which is shared again.',
  language: 'The host keeps its menus in the previous language; the interface already speaks the new one.',
  systemLanguages: 'Without the system’s languages "auto" follows English, and the user can choose a language.',
  viewItems: 'A View menu item or accelerator that the host did not take stays as it was; the buttons and keys work regardless.',
  updates: 'The update service checks again on its own schedule; a missed notice costs nothing.',
  screenshot: 'Screenshot runs are unattended: a message box would stop the run, and the host records its own failures.',
  recent: 'The recent-files list is kept in this window’s storage as well; the host takes the whole list again at its next change.',
  spare: 'An empty window that could not be closed for the window that took the document stays, as any empty window, for the user to close.',
  watching: 'A file whose time cannot be read now is compared again at its next change, and a save still checks the time before it writes.',
  report: 'The host learns the window’s document again with the next open or save; until then a second start may open the file in a new window.',
  title: 'A window title that did not change keeps the old one until the next change of name or state.',
  linkedPicture: 'A linked picture that cannot be read stays a link to its file, as it was.',
  tell: 'The message box itself failed: no other way to the user is left.',
  preload: 'A script fetched ahead of its use that fails to load is fetched again when it is used (the find bar, the words of a language) or when the next editor is built (editor features that join later).',
  html: 'Without the HTML language, HTML in a document is shown as Markdown\'s own HTML and no tag closes itself; the next editor built tries to load it again.',
} as const

/** Why a failure may pass in silence (see `quietReasons`). */
export type QuietReason = keyof typeof quietReasons

/** A catch handler for a failure that is right to pass in silence, for the reason given. */
export function quietly(_reason: QuietReason): (failure: unknown) => void {
  return () => {}
}

function problemWords(key: string, fields: Record<string, unknown> = {}): string | null {
  return key !== '' && hasWords(`messages.problems.${key}`) ? say(`messages.problems.${key}`, fields) : null
}

/**
 * A failure in the user's words: a file problem by its kind (an `io` problem by the system's
 * own text), a short key from the host by its words, a text from the host as it stands (the
 * host words its texts in the interface language), an error by its message.
 */
export function failureWords(failure: unknown): string {
  if (isHostError(failure)) {
    const known = failure.kind === 'io' ? null : problemWords(failure.kind, failure)
    const message = typeof failure.message === 'string' && failure.message.trim() !== '' ? failure.message : null
    return known ?? message ?? say('messages.failure.unknown')
  }
  if (typeof failure === 'string') return problemWords(failure) ?? (failure.trim() !== '' ? failure : say('messages.failure.unknown'))
  if (failure instanceof Error) return problemWords(failure.message) ?? (failure.message || say('messages.failure.unknown'))
  return say('messages.failure.unknown')
}

/**
 * Tells the user that what they were doing failed, and why, in the message box of the host
 * object (the page's own, unless a caller that was handed another one passes it).
 */
export function tellFailure(topic: FailureTopic, failure: unknown, through: Pick<Host, 'tell'> = host): void {
  through.tell(say(`messages.failure.${topic}`), failureWords(failure)).catch(quietly('tell'))
}

/** A catch handler that tells the user of the failure (see `tellFailure`). */
export function tellingFailure(topic: FailureTopic, through: Pick<Host, 'tell'> = host): (failure: unknown) => void {
  return (failure) => tellFailure(topic, failure, through)
}
