// The command dispatcher in the real program: task commands run beside the main thread, and
// every reply reaches its own caller.
import { test, describe, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { start } from './driver.mjs'

describe('commands in the program', () => {
  let session
  let folder
  before(async () => {
    session = await start()
    folder = mkdtempSync(join(tmpdir(), 'scrivelle-commands-'))
  })
  after(async () => {
    await session?.close()
    rmSync(folder, { recursive: true, force: true })
  })

  test('main-thread commands answer while a long task runs, and each reply reaches its caller', async () => {
    const large = join(folder, 'large.md')
    const small = join(folder, 'small.md')
    const size = 8 * 1024 * 1024
    writeFileSync(large, 'x'.repeat(size))
    writeFileSync(small, 'small text')
    const result = await session.evaluate(
      `const [large, small] = args
       const order = []
       const reading = __SHELL__.invoke('read_file', { path: large }).then((r) => (order.push('large'), r.text.length))
       const quick = __SHELL__.invoke('read_file', { path: small }).then((r) => (order.push('small'), r.text))
       let answered = 0
       while (!order.includes('large') && answered < 100000) {
         if ((await __SHELL__.invoke('window_corners', {})) === 0) answered++
       }
       return { length: await reading, text: await quick, order, answered }`,
      large,
      small,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.equal(result.value.length, size)
    assert.equal(result.value.text, 'small text')
    assert.deepEqual(result.value.order, ['small', 'large'])
    assert.ok(result.value.answered > 0, 'no main-thread command answered while the task ran')
  })

  test('a refused argument and an unknown name reject with texts that name them', async () => {
    const result = await session.evaluate(
      `const texts = []
       for (const [name, args] of [['set_update_check', { isOn: 'yes' }], ['Read_File', { path: '/' }]]) {
         try { await __SHELL__.invoke(name, args); texts.push('accepted') } catch (error) { texts.push(String(error)) }
       }
       return texts`,
    )
    assert.ok(result.ok, JSON.stringify(result))
    assert.match(result.value[0], /set_update_check/)
    assert.match(result.value[0], /"isOn"/)
    assert.match(result.value[1], /Read_File/)
  })
})
