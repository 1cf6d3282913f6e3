import { afterEach, describe, expect, it, vi } from 'vitest'
import { DecodingClient, type WorkerLike } from './decoding-worker'

/** A worker that records what it is sent and replies when told. */
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null
  onerror: ((event: ErrorEvent) => void) | null = null
  sent: { id: number; bytes: Uint8Array }[] = []
  isEnded = false
  postMessage(message: unknown): void {
    this.sent.push(message as { id: number; bytes: Uint8Array })
  }
  terminate(): void {
    this.isEnded = true
  }
  answer(reply: unknown): void {
    this.onmessage?.({ data: reply } as MessageEvent)
  }
  crash(): void {
    this.onerror?.(new Event('error') as ErrorEvent)
  }
}

function client(timeout = 1000) {
  const workers: FakeWorker[] = []
  const decoding = new DecodingClient({
    start: async () => {
      const worker = new FakeWorker()
      workers.push(worker)
      return worker
    },
    failure: () => 'The HEIC picture could not be decoded.',
    timeout,
  })
  return { decoding, workers }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))
const pixels = { width: 1, height: 1, data: new Uint8Array(4) }

afterEach(() => vi.useRealTimers())

describe('the decoding worker protocol', () => {
  it('starts one worker lazily and matches replies to requests by id, in any order', async () => {
    const { decoding, workers } = client()
    expect(workers).toHaveLength(0)
    const first = decoding.decode(new Uint8Array([1]))
    const second = decoding.decode(new Uint8Array([2]))
    await flush()
    expect(workers).toHaveLength(1)
    expect(workers[0].sent.map(({ id }) => id)).toEqual([1, 2])
    workers[0].answer({ id: 2, pixels: null })
    workers[0].answer({ id: 1, pixels })
    workers[0].answer({ id: 7, pixels })
    await expect(first).resolves.toBe(pixels)
    await expect(second).resolves.toBeNull()
    expect(decoding.waiting).toBe(0)
  })

  it('rejects a request whose reply carries an error, and keeps the worker', async () => {
    const { decoding, workers } = client()
    const failing = decoding.decode(new Uint8Array([1]))
    await flush()
    workers[0].answer({ id: 1, error: 'bad box' })
    await expect(failing).rejects.toThrow('The HEIC picture could not be decoded.')
    const next = decoding.decode(new Uint8Array([2]))
    await flush()
    workers[0].answer({ id: 2, pixels })
    await expect(next).resolves.toBe(pixels)
    expect(workers).toHaveLength(1)
  })

  it('rejects every pending request when the worker fails and starts a new one for the next', async () => {
    const { decoding, workers } = client()
    const held = [decoding.decode(new Uint8Array([1])), decoding.decode(new Uint8Array([2]))]
    await flush()
    workers[0].crash()
    for (const request of held) await expect(request).rejects.toThrow('could not be decoded')
    expect(workers[0].isEnded).toBe(true)
    const again = decoding.decode(new Uint8Array([3]))
    await flush()
    expect(workers).toHaveLength(2)
    workers[1].answer({ id: workers[1].sent[0].id, pixels })
    await expect(again).resolves.toBe(pixels)
  })

  it('ends a worker that takes too long like a failed one', async () => {
    vi.useFakeTimers()
    const { decoding, workers } = client(5000)
    const slow = decoding.decode(new Uint8Array([1]))
    const caught = slow.catch((failure: Error) => failure.message)
    await vi.advanceTimersByTimeAsync(4999)
    expect(workers[0].isEnded).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(await caught).toBe('The HEIC picture could not be decoded.')
    expect(workers[0].isEnded).toBe(true)
    void decoding.decode(new Uint8Array([2]))
    await vi.advanceTimersByTimeAsync(0)
    expect(workers).toHaveLength(2)
  })

  it('rejects when the worker cannot start, and tries again next time', async () => {
    let tries = 0
    const decoding = new DecodingClient({
      start: async () => {
        tries++
        throw new Error('no workers')
      },
      failure: () => 'failed',
      timeout: 1000,
    })
    await expect(decoding.decode(new Uint8Array([1]))).rejects.toThrow('failed')
    await expect(decoding.decode(new Uint8Array([1]))).rejects.toThrow('failed')
    expect(tries).toBe(2)
  })
})
