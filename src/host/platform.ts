/** Platform flags, fixed at load from the user agent. */

const userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent

export const isMac = userAgent.includes('Mac')
export const isWindows = userAgent.includes('Windows')
export const isLinux = !isMac && !isWindows
