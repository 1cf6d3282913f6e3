// Loads every word table before a test file runs, so that setting a language takes effect at once.
import { languages } from './index'
import { loadLanguage } from './words'

await Promise.all(languages.map(loadLanguage))
