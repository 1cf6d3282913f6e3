/** Reading and writing the document settings comment, as the settings store needs it. */
export { parseSettingsComment, writeSettingsComment, type DocumentSettings } from '@/app/functions/markdown/settings'
