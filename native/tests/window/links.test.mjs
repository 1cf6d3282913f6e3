// A link opened from the page starts the writer's browser with the writer's own environment:
// what the program set for its web processes (renderer, script engine) is not passed on.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { start, freshHome, waitUntil } from './driver.mjs'

test('a link clicked in the page opens in the default browser without the variables set for the web views', async () => {
  const home = freshHome()
  const seen = join(home, 'browser-environment')
  const browser = join(home, 'browser.sh')
  writeFileSync(browser, `#!/bin/sh\nenv > "${seen}.part"\necho "$1" >> "${seen}.part"\nmv "${seen}.part" "${seen}"\n`)
  chmodSync(browser, 0o755)
  mkdirSync(join(home, '.local/share/applications'), { recursive: true })
  writeFileSync(
    join(home, '.local/share/applications/test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${browser} %u\nMimeType=x-scheme-handler/https;\n`,
  )
  mkdirSync(join(home, '.config'), { recursive: true })
  writeFileSync(join(home, '.config/mimeapps.list'), '[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n')
  const session = await start({ home, env: { XDG_DATA_HOME: join(home, '.local/share'), SCRIVELLE_TEST_OWN: 'kept' } })
  try {
    await session.execute(`const a = document.createElement('a'); a.id = 'outside'; a.href = 'https://example.com/page'; a.textContent = 'outside'
      Object.assign(a.style, { position: 'fixed', left: '40px', top: '40px', zIndex: 99999, background: 'white' }); document.body.append(a)`)
    await session.request('POST', `/element/${await session.find('#outside')}/click`, {})
    await waitUntil(() => existsSync(seen), 10000)
    const environment = readFileSync(seen, 'utf8')
    assert.match(environment, /^https:\/\/example\.com\/page$/m)
    assert.match(environment, /^SCRIVELLE_TEST_OWN=kept$/m, 'the writer’s own variables pass on')
    for (const name of ['JSC_thresholdForJITAfterWarmUp', 'JSC_thresholdForJITSoon', 'GDK_GL', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING'])
      if (!(name in process.env)) assert.doesNotMatch(environment, new RegExp(`^${name}=`, 'm'), `${name} is not passed on`)
  } finally {
    await session.close()
  }
})
