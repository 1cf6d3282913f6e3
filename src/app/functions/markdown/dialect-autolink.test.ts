import type { Tree } from '@lezer/common'
import { Autolink as libraryAutolink, Strikethrough, TaskList, parser } from '@lezer/markdown'
import { describe, expect, it } from 'vitest'
import { Autolink } from './dialect-autolink'
import { seededRandom as random } from './seeded.test-support'

const guarded = parser.configure([TaskList, Strikethrough, Autolink])
const unguarded = parser.configure([TaskList, Strikethrough, libraryAutolink])

function shape(tree: Tree): string {
  const out: string[] = []
  tree.iterate({ enter: (node) => void out.push(`${node.name}@${node.from}-${node.to}`), leave: () => void out.push(')') })
  return out.join(' ')
}


const pieces = ['www.', 'http://', 'https://', 'htt', 'mailto', 'xmpp', 'ww', 'mailto:', 'xmpp:', '@', 'a', 'b_c', 'x', 'h', 'm', 'w', '.', '+', '-', '_', ':', '/', '(', ')', '[', ']', ' ', '\n', '*', '~', 'é', '9', 'com', 'example.org', '&amp;', ';', '?', '!', '<', '>']

describe('autolinks behind the quick test', () => {
  it.each([
    'see www.example.com/a?b=1, https://x.org/(a)b) and http://a.b:80/c.',
    'mail me: a.b+c@mail.example.com. or mailto:me@x.org or xmpp:me@x.org/home.',
    '_a@x.org -b@x.org +c@x.org .d@x.org; no links: bwww.x.org, _http://x.org, 9mailto:a@b.c, é@x.org, a@b, ab@c_d.e',
    '[a www.x.org link](u) and [https://x.org/[a]](v) *www.x.org* ~~http://y.org~~',
    `mailto:${'a'.repeat(98)}@x.org and xmpp:${'b'.repeat(98)}@x.org/home`,
    `${'a'.repeat(120)}@x.org ${'a'.repeat(99)}@x.org ${'a'.repeat(100)}@x.org ${'a'.repeat(101)}@y.org`,
    'which has max words: with@x.org hat@y.org mx@z.org xm@q.org whttp://a.org hmailto:b@c.org',
  ])('parses %j as the library does', (text) => {
    expect(shape(guarded.parse(text))).toBe(shape(unguarded.parse(text)))
  })

  it('parses random texts of link pieces as the library does', () => {
    const next = random(7)
    for (let round = 0; round < 300; round++) {
      let text = ''
      for (let count = 0; count < 60; count++) text += pieces[Math.floor(next() * pieces.length)]
      expect(shape(guarded.parse(text)), text).toBe(shape(unguarded.parse(text)))
    }
  })
})
