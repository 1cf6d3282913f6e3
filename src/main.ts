import './app/styles/theme.css'
// The opening view's style sheets come with the page, as its script is loaded after the window's
// document has been asked for (below) and must find them in place.
import './app/root/opening/opening-view.css'
import './app/editor/text-view.css'
import './app/editor/editor-frame.css'
import { earlyHost } from './host/early-host'
import { askOpenedFileEarly } from './app/root/early-open'

// The window's document is asked for before the opening view's script has loaded, so the
// answer is on its way while that script is fetched and compiled.
const host = earlyHost()
if (host) askOpenedFileEarly(host)
void import('./app/root/opening/opening-start').then(({ startWithOpening }) =>
  startWithOpening(() => import('./app/root/app-start').then(({ startApp }) => startApp())),
)
