/** The words of the host object's dialogs, looked up when they are shown. */
export { say } from '../config/locales/words'
