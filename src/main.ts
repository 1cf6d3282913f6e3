import './app/styles/theme.css'
import { startWithOpening } from './app/root/opening/opening-start'

void startWithOpening(() => import('./app/root/app-start').then(({ startApp }) => startApp()))
