/**
 * Reads an HTML file into a body ready for Markdown: active and embedded elements removed,
 * pictures from data addresses and inline SVG stored, and the program's own HTML recognised so
 * that its text-wrapped pictures come back as they were written.
 */
import { appName } from '@/config/locales/words'
import { readImages, dataUrlBytes, type ImageCollector } from '@/app/functions/pictures/collect'
import { pictureOf } from '@/app/functions/pictures/kinds'
import type { ReaderResult } from '../import'
import { decoderFor, latin1, windows1252 } from '../bytes'

const removed = ['script', 'style', 'noscript', 'template', 'link', 'meta', 'form', 'button', 'select', 'textarea',
  'video', 'audio', 'iframe', 'object', 'embed', 'canvas']

/**
 * The text in the charset a `meta` names in the file's first 1024 bytes; without one (or with one
 * the platform cannot decode), UTF-8, or Windows-1252 for bytes that are no UTF-8, as browsers read
 * such files, so that no letter becomes a replacement character.
 */
function decodeHtml(bytes: Uint8Array): string {
  const head = latin1(bytes.subarray(0, 1024))
  const label = /<meta\b[^>]*?charset\s*=\s*["']?\s*([\w:.-]+)/i.exec(head)?.[1]
  const named = label ? decoderFor(label.toLowerCase()) : null
  if (named) return named.decode(bytes)
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    return windows1252(bytes)
  }
}

/** Whether a document is the program's own HTML export. */
export function isOwnHtml(document: Document): boolean {
  return [...document.querySelectorAll('meta')].some((meta) =>
    meta.getAttribute('name')?.toLowerCase() === 'generator' && meta.getAttribute('content') === appName)
}

function setsOnlyColours(style: string): boolean {
  return style.split(';').map((part) => part.split(':')[0].trim().toLowerCase()).filter(Boolean)
    .every((name) => name === 'color' || name === 'background' || name === 'background-color')
}

function foreignLost(document: Document, body: HTMLElement): Set<string> {
  const lost = new Set<string>()
  const has = (selector: string, root: ParentNode = document) => root.querySelector(selector) !== null
  const inlineStyles = [...document.querySelectorAll('[style]')].some((element) => !setsOnlyColours(element.getAttribute('style') ?? ''))
  if (has('style') || has('link[rel~="stylesheet" i]') || has('font[face], font[size]') || inlineStyles) lost.add('styles')
  if (has('canvas', body)) lost.add('images')
  if (has('video, audio, iframe, object, embed')) lost.add('media')
  if (has('script')) lost.add('scripts')
  return lost
}

function unwrapOwnWrapping(body: HTMLElement): void {
  for (const wrapping of [...body.children].filter((child) => child.matches('.wrapping'))) {
    for (const figure of [...wrapping.children].filter((child) => child.matches('figure.wrap'))) {
      figure.querySelector('img')?.setAttribute('data-wrap', figure.classList.contains('wrap-right') ? 'right' : 'left')
    }
    wrapping.replaceWith(...wrapping.childNodes)
  }
}

function svgPictures(body: HTMLElement, images: ImageCollector): void {
  const document = body.ownerDocument
  for (const svg of [...body.querySelectorAll('svg')]) {
    if (svg.parentElement?.closest('svg')) continue
    if (!svg.getAttribute('xmlns')) svg.setAttribute('xmlns', 'http://www.w3.org/2000/svg')
    const img = document.createElement('img')
    img.setAttribute('src', images.add(new TextEncoder().encode(svg.outerHTML), 'image.svg'))
    const alt = svg.getAttribute('aria-label') ?? svg.querySelector('title')?.textContent ?? ''
    img.setAttribute('alt', alt)
    svg.replaceWith(img)
  }
}

function pictures(body: HTMLElement, images: ImageCollector): void {
  for (const picture of [...body.querySelectorAll('picture')]) {
    const img = picture.querySelector('img')
    img ? picture.replaceWith(img) : picture.remove()
  }
  svgPictures(body, images)
  for (const img of [...body.querySelectorAll('img')]) {
    const src = img.getAttribute('src')?.trim() ?? ''
    if (src === '') {
      img.remove()
      continue
    }
    if (/^data:/i.test(src)) {
      const bytes = dataUrlBytes(src)
      const found = bytes ? pictureOf(bytes) : null
      if (!found) {
        img.remove()
        continue
      }
      img.setAttribute('src', images.add(bytes!, `image.${found.extension}`))
    }
    const width = /(?:^|;)\s*width\s*:\s*([\d.]+)pt/i.exec(img.getAttribute('style') ?? '')?.[1]
    if (width !== undefined && Number.isFinite(Number(width))) img.setAttribute('data-width', String(Math.round(Number(width))))
  }
}

function tidyText(body: HTMLElement): void {
  for (const box of [...body.querySelectorAll('li > input[type="checkbox" i]:first-child')]) {
    const next = box.nextSibling
    if (next?.nodeType === 3) next.textContent = next.textContent!.replace(/^\s+/, '')
  }
  for (const element of [...body.querySelectorAll('tt, kbd, samp')]) {
    const code = body.ownerDocument.createElement('code')
    code.append(...element.childNodes)
    element.replaceWith(code)
  }
}

/** The body of an HTML file with its pictures and what it could not keep; never fails. */
export function readHtml(bytes: Uint8Array): ReaderResult {
  // A parsed document is inert: its scripts never run and its pictures are never fetched.
  const document = new DOMParser().parseFromString(decodeHtml(bytes), 'text/html')
  const body = document.body
  const isOwn = isOwnHtml(document)
  const lost = isOwn ? new Set<string>() : foreignLost(document, body)
  for (const element of [...body.querySelectorAll(removed.join(','))]) element.remove()
  // What a browser does not show is no text of the page.
  for (const element of [...body.querySelectorAll('[hidden], [style*="display"]')]) {
    if (element.hasAttribute('hidden') || (element as HTMLElement).style?.display === 'none') element.remove()
  }
  if (isOwn) unwrapOwnWrapping(body)
  const images = readImages()
  pictures(body, images)
  tidyText(body)
  return { body, lost, images: images.entries() }
}
