/** The application's start, loaded by the page's first script once its first frame is up. */
import App from '@/app/App.vue'
import { bootstrap } from './bootstrap'

/** Mounts the application. */
export function startApp(): Promise<void> {
  return bootstrap(App)
}
