/** The errors the file methods of the host object throw. */

/**
 * A file failure: the `Problem` kind that the host sent with its fields (`changed`, `notText`,
 * `folder`, `notEncodable` with `character`), or `io` with `message` for every failure that came
 * without a kind.
 */
export interface HostError {
  kind: string
  message?: string
  character?: string
  [field: string]: unknown
}

/** Whether a value carries a non-empty `kind`, as host problems and `HostError` records do. */
export function isHostError(value: unknown): value is HostError {
  return typeof value === 'object' && value !== null && typeof (value as { kind?: unknown }).kind === 'string'
    && (value as { kind: string }).kind !== ''
}

/** Any failure as text: an error's message, a text itself, anything else as JSON. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure
  if (failure instanceof Error) return failure.message
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message
  }
  try {
    return JSON.stringify(failure) ?? String(failure)
  } catch {
    return String(failure)
  }
}

/** An `io` problem with a message. */
export function ioError(message: string): HostError {
  return { kind: 'io', message }
}

/**
 * Runs a file operation so that every failure reaches the caller as a `HostError`: a failure with
 * a kind goes on unchanged, any other (a text from the host, a script error) becomes `io`.
 */
export async function asHostError<T>(operation: () => Promise<T>): Promise<T> {
  try {
    return await operation()
  } catch (failure) {
    if (isHostError(failure)) throw failure
    throw ioError(failureText(failure))
  }
}
