import type { CommandArgs, EventName, EventPayloads, JsonCommand } from './contract'
import type { Shell, Unlisten } from './shell'

type MethodOf<C extends JsonCommand> = (...args: never[]) => Promise<unknown>

/** A copy of the object with every value passed through `f`. */
export function mapValues<T extends object, R>(object: T, f: (value: T[keyof T], key: keyof T) => R): { [K in keyof T]: R } {
  const out = {} as { [K in keyof T]: R }
  for (const key of Object.keys(object) as (keyof T)[]) out[key] = f(object[key], key)
  return out
}

/**
 * Makes one method per entry [command, key1, key2, …]: the method (a1, a2, …) calls the command
 * with {key1: a1, key2: a2, …}, leaving out the arguments not given. With `isSkipped` every method
 * resolves at once with nothing and calls nothing.
 */
export function hostCommands<S extends Record<string, readonly [JsonCommand, ...string[]]>>(
  shell: Shell,
  spec: S,
  { isSkipped = false }: { isSkipped?: boolean } = {},
): { [K in keyof S]: MethodOf<S[K][0]> } {
  return mapValues(spec, ([command, ...keys]) => (...values: unknown[]) => {
    if (isSkipped) return Promise.resolve(undefined)
    const args: Record<string, unknown> = {}
    keys.forEach((key, i) => {
      if (i < values.length && values[i] !== undefined) args[key] = values[i]
    })
    return shell.invoke(command, args as CommandArgs[typeof command])
  }) as { [K in keyof S]: MethodOf<S[K][0]> }
}

/** The shell's listen on the page's own window. */
export function listenHere<E extends EventName>(shell: Shell, event: E, handler: (payload: EventPayloads[E]) => void): Unlisten {
  return shell.listen(event, (payload) => handler(payload as EventPayloads[E]))
}

/** Makes one method per entry: (handler) listens for the event and answers a stop function. */
export function hostEvents<S extends Record<string, EventName>>(
  shell: Shell,
  spec: S,
): { [K in keyof S]: (handler: (payload: EventPayloads[S[K]]) => void) => Promise<Unlisten> } {
  return mapValues(spec, (event) => (handler: (payload: never) => void) =>
    Promise.resolve(listenHere(shell, event, handler as (payload: unknown) => void)),
  ) as { [K in keyof S]: (handler: (payload: EventPayloads[S[K]]) => void) => Promise<Unlisten> }
}
