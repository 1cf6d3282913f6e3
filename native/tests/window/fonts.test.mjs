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
       const variable = bytes(await __SHELL__.invoke('font_file', { family: 'Inter', weight: 700, italic: false }))
       const instance = bytes(await __SHELL__.invoke('instance_font', variable, { headers: { weight: '300' } }))
       let missing = null
       try { await __SHELL__.invoke('font_file', { family: 'Nowhere Grotesk', weight: 400, italic: false }) }
       catch (error) { missing = String(error?.message ?? error) }
       return {
         mono: families.find((f) => f.family === 'DejaVu Sans Mono'),
         boldSize: bold.length,
         variableHead: Array.from(variable.slice(0, 4)),
         instanceSize: instance.length,
         missing,
       }`,
    )
    assert.ok(result.ok, JSON.stringify(result))
    const { value } = result
    assert.deepEqual(value.mono, { family: 'DejaVu Sans Mono', isMonospace: true, kind: 'sans' })
    assert.equal(value.boldSize, readFileSync('/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf').length)
    assert.deepEqual(value.variableHead, [0, 1, 0, 0])
    assert.ok(value.instanceSize > 10000)
    assert.match(value.missing, /The font “Nowhere Grotesk” was not found\./)
  })
})
