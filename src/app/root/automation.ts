/**
 * The handle that the end-to-end and window tests drive the page through: the host object, the
 * menu routing, the stores, the event recorder, the editor's scrolling helpers and the find field. It is put on the page once the root is created.
 */
import type { Host } from '@/host'
import type { RootTargets } from './targets'
import { followScroll, isFollowing, lineTop, scrollerOf, scrollToCaret, scrollToPosition, smoothScrollTo } from '@/app/editor/scrolling'
import { eventRecorder } from './stand-ins'
import { findField } from '@/app/editor/find'

const scrolling = { smoothScrollTo, followScroll, isFollowing, lineTop, scrollerOf, scrollToPosition, scrollToCaret }
const find = { findField }

export interface AutomationHandle {
  host: Host
  runMenuCommand(id: string): void
  targets: RootTargets
  recorder: typeof eventRecorder
  scrolling: typeof scrolling
  find: typeof find
}

export function exposeForAutomation(handle: Omit<AutomationHandle, 'recorder' | 'scrolling' | 'find'>): void {
  ;(globalThis as { __SCRIVELLE__?: AutomationHandle }).__SCRIVELLE__ = { ...handle, recorder: eventRecorder, scrolling, find }
}
