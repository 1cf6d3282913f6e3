/**
 * A document's pictures: the store and its names, picture links in the text, the picture
 * record with kind and size and the light and dark variants. The PNG encoder is imported from
 * `./png` itself, so that only the modules that encode pull it and its deflate library in.
 */
export { ImageStore, mimeTypeOf, pictureNameParts } from './store'
export { decodeLinkPath, imageLinks, replaceImageLinks } from './links'
export { blockSize, inlineSize, pictureOf, svgSize } from './kinds'
export { shadowPreset, shadowPresets } from './shadows'
export type { ShadowPreset } from './shadows'
export type { Picture, PictureKind } from './kinds'
export { crc32, hashOf } from './hashes'
export type { PixelRows } from './png'
export { dataUrlBytes, readImages, sameBytes } from './collect'
export { drawWithCanvas, picturesOf } from './prepare'
export type { DecodePicture, DrawnPixels, DrawPicture, PicturesOptions } from './prepare'
export type { ImageCollector } from './collect'
export {
  applyPictureThemes,
  imageThemeVariants,
  isRemotePath,
  pictureThemes,
  themePattern,
  themeVariantPaths,
  variantPath,
} from './themes'
export type { ImageSettings, ThemePatterns } from './themes'
