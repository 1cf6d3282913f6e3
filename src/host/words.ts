/** The words of the host object's dialogs, looked up when they are shown. */
export { say } from '@/app/functions/words'
