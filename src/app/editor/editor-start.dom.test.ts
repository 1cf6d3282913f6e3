// @vitest-environment jsdom
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, describe, expect, it } from 'vitest'
import { createApp, type App } from 'vue'
import { loadHostWithFakeShell, settle } from '@/host/testing/fake-host'

// Each test loads the page's modules afresh; transforming them the first time takes seconds on a
// busy machine, so that is done once before the tests, which then time only the page's start.
beforeAll(async () => {
  await Promise.all([import('@/app/root/host-wiring'), import('@/app/root/targets'), import('@/app/root/first-frame'), import('./Editor.vue')])
}, 120_000)

let app: App | null = null
afterEach(() => {
  app?.unmount()
  app = null
  document.body.innerHTML = ''
})

/** A page in the program that asked early for its file, with the root listening and the editor mounted. */
async function startPage(answers: { path: unknown; read: unknown }, openMs = 60_000) {
  localStorage.clear()
  const { shell } = await loadHostWithFakeShell()
  shell.answer('take_opened_file', answers.path)
  shell.answer('read_file', answers.read)
  const pinia = createPinia()
  setActivePinia(pinia)
  const wiring = await import('@/app/root/host-wiring')
  const { rootTargets } = await import('@/app/root/targets')
  const { firstFrameWaits } = await import('@/app/root/first-frame')
  const { default: Editor } = await import('./Editor.vue')
  firstFrameWaits.openMs = openMs
  const targets = rootTargets()
  wiring.askOpenedFileEarly(targets.host)
  const element = document.createElement('div')
  document.body.append(element)
  app = createApp(Editor).use(pinia)
  app.mount(element)
  wiring.listenToHost(targets, { shoot: () => {} })
  const editors = () => [...document.querySelectorAll('.cm-content')].map((content) => content.textContent)
  return { targets, editors }
}

const waitFor = async (check: () => boolean, ms = 10_000) => {
  for (const end = Date.now() + ms; !check() && Date.now() < end; ) await new Promise((resolve) => setTimeout(resolve, 5))
}

describe('the editor of a window opened for a file', () => {
  it('is built once the text is in, with that text, and without an undo step', async () => {
    let answer = (_: unknown) => {}
    const { targets, editors } = await startPage({ path: '/d/a.md', read: () => new Promise((resolve) => (answer = resolve)) })
    await settle(10)
    expect(editors()).toEqual([])
    answer({ text: 'Some text', modified: 1, encoding: 'utf-8' })
    await waitFor(() => editors().length > 0)
    expect(editors()).toEqual(['Some text'])
    targets.editor.undo()
    expect(targets.editor.getText()).toBe('Some text')
  })

  it('is built empty when the read does not answer in time, and takes the text when it comes', async () => {
    let answer = (_: unknown) => {}
    const { editors } = await startPage({ path: '/d/a.md', read: () => new Promise((resolve) => (answer = resolve)) }, 100)
    await waitFor(() => editors().length > 0)
    expect(editors()).toEqual([''])
    answer({ text: 'Late text', modified: 1, encoding: 'utf-8' })
    await waitFor(() => editors()[0] === 'Late text')
    expect(editors()).toEqual(['Late text'])
  })

  it.each([
    ['no file to open', { path: null, read: null }],
    ['a file that cannot be read', { path: '/d/a.md', read: () => Promise.reject({ kind: 'io', message: 'Gone' }) }],
  ])('is built empty with %s, without waiting out the bound', async (_, answers) => {
    const { editors } = await startPage(answers)
    await waitFor(() => editors().length > 0)
    expect(editors()).toEqual([''])
  })
})
