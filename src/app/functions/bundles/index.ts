/** TextBundle folders and TextPack archives on the page's side. */
export { bundleInfo, readTextpack, writeTextpack } from './textpack'
export type { NotDocument, Textpack } from './textpack'
export { isAssetPath } from '@/host/paths'
