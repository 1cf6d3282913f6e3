/** The terms of use and the question whether to ask for them. */

export const termsRecord = Object.freeze({
  /** The date of the current terms. */
  date: '2026-12-16',
  /** Changes after which a user who accepted earlier terms is asked again. */
  asksAgain: Object.freeze(['2026-12-05', '2026-12-16']),
})

export interface TermsAccepted {
  version?: string
  at?: string
}

export interface TermsLater {
  version?: string
  app?: string
  at?: string
}

export type TermsQuestion = 'first' | 'changed' | null

/** Which terms question to ask; dates are compared as text. */
export function termsQuestionOf(
  accepted: TermsAccepted | null,
  later: TermsLater | null,
  appVersion: string,
  record: { date: string; asksAgain: readonly string[] } = termsRecord,
): TermsQuestion {
  if (!accepted?.version) return 'first'
  const version = accepted.version
  if (record.asksAgain.some((date) => date > version)) {
    return later?.version === record.date && later.app === appVersion ? null : 'changed'
  }
  return null
}
