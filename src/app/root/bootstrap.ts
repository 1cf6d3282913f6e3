/** The interface's start in every document window: runs once per page load. */
import { createPinia } from 'pinia'
import { createApp, type Component } from 'vue'
import { loadLanguage, matchLanguage, resolveLanguage, runningPlatform, setSystemLanguages } from '@/app/functions/words'
import { readStored } from '@/app/settings/storage'
import { quietly } from '@/app/functions/failures'
import { host } from '@/host'
import { markWindowShown } from './first-frame'
import { askOpenedFileEarly } from './host-wiring'

const platformClasses = { macos: 'mac', windows: 'windows', linux: 'linux' } as const

/** The platform the page dresses as: the screenshot scenario's, else the running one. */
function platformOfPage(): keyof typeof platformClasses {
  const named = host.shot?.platform
  return named === 'macos' || named === 'windows' || named === 'linux' ? named : runningPlatform
}

/** The interface language the user chose in the settings, or "auto" to follow the system. */
function chosenLanguage(): string {
  const chosen = readStored<{ appearance?: { language?: unknown } } | null>('app.settings', {})?.appearance?.language
  return typeof chosen === 'string' ? chosen : 'auto'
}

/**
 * Marks the root element, asks for the document the window was opened for, waits for the
 * system's languages and the scenario's fonts, loads the words of the language the window
 * starts in, then mounts.
 */
export async function bootstrap(root: Component, loadShotFonts: () => Promise<void> = async () => {}): Promise<void> {
  markWindowShown()
  askOpenedFileEarly(host)
  const element = document.documentElement
  element.classList.add(platformClasses[platformOfPage()])
  if (host.shot && host.shot.scrollbars === false) element.classList.add('no-scrollbars')
  // Only the language the window starts in is loaded before it mounts, so its first frame has
  // its words; English is in the script already, and the others load when they are chosen. Its
  // words are fetched while the host answers: a chosen language needs no answer, and the
  // system's is most likely the browser's own, so the answer mostly finds them loaded.
  const chosen = chosenLanguage()
  const early = chosen === 'auto' ? matchLanguage(navigator.languages ?? []) : resolveLanguage(chosen)
  void loadLanguage(early).catch(quietly('preload'))
  const app = createApp(root).use(createPinia())
  const [languages] = await Promise.all([
    host.systemLanguages().catch((failure: unknown) => (quietly('systemLanguages')(failure), [] as string[])),
    loadShotFonts().catch(quietly('screenshot')),
  ])
  setSystemLanguages(Array.isArray(languages) ? languages : [])
  await loadLanguage(resolveLanguage(chosen)).catch(quietly('language'))
  app.mount('#app')
}
