// The font commands in the real program: the installed families, a face's bytes in a raw
// reply, a variable font pinned to a weight, and a missing family told as missing.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { start } from './driver.mjs'

describe('fonts in the program', () => {
  let session
  before(async () => {
    session = await start()
  })
  after(async () => {
    await session?.close()
  })

  test('lists families, hands over font files as bytes and refuses a missing family', async () => {
    const result = await session.evaluate(
      `const families = await __SHELL__.invoke('list_fonts', {})
       const bytes = (reply) => new Uint8Array(reply instanceof ArrayBuffer ? reply : reply.buffer ?? reply)
       const bold = bytes(await __SHELL__.invoke('font_file', { family: 'DejaVu Sans Mono', weight: 700, italic: false }))
       const inter = bytes(await __SHELL__.invoke('font_file', { family: 'Inter', weight: 700, italic: false }))
       // A variable face as the page has it, whichever Inter file the installed fonts pick.
       const variable = Uint8Array.from(atob(args[0]), (c) => c.charCodeAt(0))
       const instance = bytes(await __SHELL__.invoke('instance_font', variable, { headers: { weight: '300' } }))
       let missing = null
       try { await __SHELL__.invoke('font_file', { family: 'Nowhere Grotesk', weight: 400, italic: false }) }
       catch (error) { missing = String(error?.message ?? error) }
       return {
         mono: families.find((f) => f.family === 'DejaVu Sans Mono'),
         boldSize: bold.length,
         interHead: String.fromCharCode(...inter.slice(0, 4)),
         instanceSize: instance.length,
         missing,
       }`,
      readFileSync('/usr/share/fonts/truetype/inter-vf/Inter.var.ttf').toString('base64'),
    )
    assert.ok(result.ok, JSON.stringify(result))
    const { value } = result
    assert.deepEqual(value.mono, { family: 'DejaVu Sans Mono', isMonospace: true, kind: 'sans' })
    assert.equal(value.boldSize, readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf').length)
    assert.ok(['\0\x01\0\0', 'OTTO'].includes(value.interHead), value.interHead)
    assert.ok(value.instanceSize > 10000)
    assert.match(value.missing, /The font “Nowhere Grotesk” was not found\./)
  })
})
