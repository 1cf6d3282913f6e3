import './app/styles/theme.css'
import App from './app/App.vue'
import { bootstrap } from './app/root/bootstrap'

void bootstrap(App)
