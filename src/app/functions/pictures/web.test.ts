import { describe, expect, it } from 'vitest'
import { pngOf } from './png'
import { ImageStore } from './store'
import { keepWebPictures, webPictureName } from './web'

const png = pngOf({ width: 1, height: 1, channels: 4, data: new Uint8Array(4) })

describe('web picture names', () => {
  it.each([
    ['https://example.com/photos/Cat.jpeg', 'jpg', 'Cat.jpg'],
    ['https://example.com/photos/my%20cat.png?size=2', 'png', 'my cat.png'],
    ['https://example.com/photos/folder/', 'png', 'folder.png'],
    ['https://example.com/', 'gif', 'image.gif'],
    ['https://example.com/bad%E0%A4%A.png', 'png', 'bad%E0%A4%A.png'],
    ['not an address', 'png', 'image.png'],
    ['https://example.com/.hidden', 'heic', '.hidden.heic'],
  ])('%s → %s', (url, extension, name) => {
    expect(webPictureName(url, extension)).toBe(name)
  })
})

describe('keepWebPictures', () => {
  it('keeps fetched pictures by their names, skips failures and non-pictures, six at a time', async () => {
    const urls = Array.from({ length: 9 }, (_, i) => `https://example.com/p${i}.png`)
    const text = [...urls.map((url) => `![](${url})`), '![](ftp://example.com/x.png)', '![](local.png)'].join('\n\n')
    let running = 0
    let most = 0
    const fetched: string[] = []
    const fetch = async (url: string) => {
      fetched.push(url)
      running++
      most = Math.max(most, running)
      await new Promise((resolve) => setTimeout(resolve, 5))
      running--
      if (url.endsWith('p1.png')) throw new Error('offline')
      if (url.endsWith('p2.png')) return new TextEncoder().encode('<html>')
      return png
    }
    const store = new ImageStore()
    const kept = await keepWebPictures(text, fetch, store)
    expect(fetched.sort()).toEqual([...urls].sort())
    expect(most).toBe(6)
    expect(kept.size).toBe(7)
    expect(kept.get(urls[0])).toBe('assets/p0.png')
    expect(kept.has(urls[1]) || kept.has(urls[2])).toBe(false)
    expect(store.size).toBe(7)
  })

  it('leaves out what goes over the budget and says so', async () => {
    const text = '![](https://a.test/one.png)\n\n![](https://a.test/two.png)'
    const over: string[] = []
    const kept = await keepWebPictures(text, async () => png, new ImageStore(), { budget: png.length + 1, onOverBudget: (url) => over.push(url) })
    expect(kept.size).toBe(1)
    expect(over).toHaveLength(1)
  })
})
