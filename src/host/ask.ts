import { isMac } from './platform'
import type { ShellButton } from './shell'
import type { HostError } from './errors'
import type { AppDialog, ButtonKey, ImageSizeQuestion, MessageKind } from './types'
import { say } from './words'

/** The native message box: answers the pressed button's key, or null when dismissed. */
export type NativeMessage = (
  text: string,
  options: { title?: string; kind?: MessageKind; buttons: ShellButton[]; defaultKey?: ButtonKey },
) => Promise<string | null>

let appDialog: AppDialog | null = null

/** Registers the in-app dialog; a later registration replaces the earlier. */
export function setAppDialog(dialog: AppDialog): void {
  appDialog = dialog
}

/** Whether the in-app dialog has registered itself. */
export function hasAppDialog(): boolean {
  return appDialog !== null
}

/** Shows the in-app dialog; it must be registered. */
export function showAppDialog(options: Parameters<AppDialog>[0]): Promise<string | null> {
  if (!appDialog) return Promise.reject(new Error('No in-app dialog is registered.'))
  return appDialog(options)
}

/** Forgets the registered in-app dialog (for tests of the question flow). */
export function clearAppDialog(): void {
  appDialog = null
}

const buttonOrder: ButtonKey[] = ['yes', 'no', 'ok', 'cancel']

/**
 * Asks one question and answers the key of the pressed button, or null when the box was
 * dismissed or carries no buttons. The in-app dialog is used once it is registered.
 */
export async function askWithButtons(
  native: NativeMessage,
  text: string,
  { title, kind, buttons = {}, defaultKey }: {
    title?: string
    kind?: MessageKind
    buttons?: Partial<Record<ButtonKey, string>>
    /** The native box's focused button, which answers Enter and Space: the first one when absent. */
    defaultKey?: ButtonKey
  },
): Promise<ButtonKey | null> {
  const keys = buttonOrder.filter((key) => buttons[key] !== undefined)
  if (!isMac && appDialog) {
    const label = await appDialog({ text, title, kind, buttons })
    return keys.find((key) => buttons[key] === label) ?? null
  }
  const shown: ShellButton[] = keys.length
    ? keys.map((key) => ({ key, label: buttons[key]! }))
    : [{ key: 'ok', label: say('messages.ok') }]
  const answer = await native(text, { title, kind, buttons: shown, ...(defaultKey && buttons[defaultKey] !== undefined ? { defaultKey } : {}) })
  return keys.find((key) => key === answer) ?? null
}

/** The questions of the file handling, asked through one message function. */
export function questions(native: NativeMessage) {
  const ask = (text: string, options: Parameters<typeof askWithButtons>[2]) => askWithButtons(native, text, options)
  return {
    async tell(title: string, text: string): Promise<void> {
      await ask(text, { title, kind: 'warning' })
    },
    async askToSave(name: string): Promise<'save' | 'discard' | 'cancel'> {
      const key = await ask(say('messages.save.text'), {
        kind: 'warning',
        title: say('messages.save.title', { name }),
        buttons: { yes: say('messages.save.save'), no: say('messages.save.discard'), cancel: say('messages.cancel') },
      })
      return key === 'yes' ? 'save' : key === 'no' ? 'discard' : 'cancel'
    },
    async askToOverwrite(name: string): Promise<boolean> {
      const key = await ask(say('messages.changed.text'), {
        kind: 'warning',
        title: say('messages.changed.title', { name }),
        buttons: { ok: say('messages.changed.replace'), cancel: say('messages.cancel') },
      })
      return key === 'ok'
    },
    async askToReload(name: string): Promise<boolean> {
      // This question comes up unasked, often while the user types: a key that lands on it
      // keeps the unsaved words rather than dropping them.
      const key = await ask(say('messages.changed.unsaved'), {
        kind: 'warning',
        title: say('messages.changed.title', { name }),
        buttons: { ok: say('messages.changed.reload'), cancel: say('messages.changed.keep') },
        defaultKey: 'cancel',
      })
      return key === 'ok'
    },
    async askToReplace(name: string, lost: string): Promise<'replace' | 'markdown' | 'cancel'> {
      const key = await ask(say('messages.replace.text', { lost }), {
        kind: 'warning',
        title: say('messages.replace.title', { name }),
        buttons: { yes: say('messages.replace.replace'), no: say('messages.replace.markdown'), cancel: say('messages.cancel') },
      })
      return key === 'yes' ? 'replace' : key === 'no' ? 'markdown' : 'cancel'
    },
    async askToConvert(name: string, character: string): Promise<boolean> {
      const key = await ask(say('messages.encoding.text', { character }), {
        kind: 'warning',
        title: say('messages.encoding.title', { name }),
        buttons: { ok: say('messages.encoding.convert'), cancel: say('messages.cancel') },
      })
      return key === 'ok'
    },
    async askToClose(name: string, error: Partial<HostError>): Promise<boolean> {
      const problem = error.message || error.kind || ''
      // Closing anyway drops the words: Enter or Space, often pressed out of habit as the box
      // comes up, keeps the window instead.
      const key = await ask(say('messages.unsaved.close', { problem }), {
        kind: 'error',
        title: say('messages.unsaved.title', { name }),
        buttons: { ok: say('messages.unsaved.closeAnyway'), cancel: say('messages.cancel') },
        defaultKey: 'cancel',
      })
      return key === 'ok'
    },
    async askToBundle(name: string): Promise<'textpack' | 'markdown' | 'cancel'> {
      const key = await ask(say('messages.bundle.text'), {
        kind: 'info',
        title: say('messages.bundle.title', { name }),
        buttons: { yes: say('messages.bundle.save'), no: say('messages.bundle.link'), cancel: say('messages.cancel') },
      })
      return key === 'yes' ? 'textpack' : key === 'no' ? 'markdown' : 'cancel'
    },
  }
}

/** Asks for a picture size in the in-app dialog; answers the chosen option, or null. */
export async function askImageSizeInApp({ title, text, options, selected }: ImageSizeQuestion): Promise<unknown> {
  const choice = { label: say('messages.shrink.size'), options, selected }
  const add = say('messages.shrink.add')
  const answer = await showAppDialog({ title, text, buttons: { ok: add, cancel: say('messages.cancel') }, choice })
  return answer === add ? choice.selected : null
}
