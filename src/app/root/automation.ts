/**
 * The handle that the end-to-end and window tests drive the page through: the host object, the
 * menu routing, the stores, the event recorder and the editor's scrolling helpers. It is put on the page once the root is created.
 */
import type { Host } from '@/host'
import type { RootTargets } from './targets'
import { followScroll, isFollowing, lineTop, scrollerOf, smoothScrollTo } from '@/app/editor/scrolling'
import { eventRecorder } from './stand-ins'

const scrolling = { smoothScrollTo, followScroll, isFollowing, lineTop, scrollerOf }

export interface AutomationHandle {
  host: Host
  runMenuCommand(id: string): void
  targets: RootTargets
  recorder: typeof eventRecorder
  scrolling: typeof scrolling
}

export function exposeForAutomation(handle: Omit<AutomationHandle, 'recorder' | 'scrolling'>): void {
  ;(globalThis as { __SCRIVELLE__?: AutomationHandle }).__SCRIVELLE__ = { ...handle, recorder: eventRecorder, scrolling }
}
