/**
 * The handle that the end-to-end and window tests drive the page through: the host object, the
 * menu routing, the stores and the event recorder. It is put on the page once the root is created.
 */
import type { Host } from '@/host'
import type { RootTargets } from './targets'
import { eventRecorder } from './stand-ins'

export interface AutomationHandle {
  host: Host
  runMenuCommand(id: string): void
  targets: RootTargets
  recorder: typeof eventRecorder
}

export function exposeForAutomation(handle: Omit<AutomationHandle, 'recorder'>): void {
  ;(globalThis as { __SCRIVELLE__?: AutomationHandle }).__SCRIVELLE__ = { ...handle, recorder: eventRecorder }
}
