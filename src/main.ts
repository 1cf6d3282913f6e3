import './app/styles/theme.css'
// The opening view's style sheets come with the page, so the first script finds them in place.
import './app/root/opening/opening-view.css'
import './app/editor/text-view.css'
import './app/editor/editor-frame.css'
// The opening view is part of the page's first script: a second script, and the chunk of shared
// helpers it imported, each cost the first frame a request (measured: about 15 ms).
import { startWithOpening } from './app/root/opening/opening-start'

void startWithOpening(() => import('./app/root/app-start').then(({ startApp }) => startApp()))
