/**
 * The page's side of a decoding worker: the worker is started lazily once, every request gets
 * the next id and is matched to its reply by it, and a worker that fails or takes too long is
 * ended with every request it held rejected, so that the next request starts a new one.
 */

/** Decoded pixels: RGBA, 8 bits a channel, rows top to bottom. */
export interface Pixels {
  width: number
  height: number
  data: Uint8Array
}

/** What the client needs of a worker. */
export interface WorkerLike {
  postMessage(message: unknown, transfer?: Transferable[]): void
  terminate(): void
  onmessage: ((event: MessageEvent) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
}

/** A reply of the worker. */
interface Reply {
  id: number
  pixels?: Pixels | null
  error?: string
}

interface Pending {
  resolve: (pixels: Pixels | null) => void
  reject: (failure: Error) => void
  timer: ReturnType<typeof setTimeout>
}

export interface DecodingClientOptions {
  /** Starts the worker and posts what it needs first. */
  start: () => Promise<WorkerLike>
  /** The message a failure rejects with, from the worker's own text when it gave one. */
  failure: (reason?: string) => string
  /** How long one request may take before the worker is ended (ms). */
  timeout: number
}

/** Requests to one lazily started decoding worker. */
export class DecodingClient {
  private worker: Promise<WorkerLike> | null = null
  private readonly pending = new Map<number, Pending>()
  private lastId = 0

  constructor(private readonly o: DecodingClientOptions) {}

  /** How many requests wait for a reply. */
  get waiting(): number {
    return this.pending.size
  }

  /** Decodes the bytes in the worker: their pixels, or null when the file holds no picture. */
  async decode(bytes: Uint8Array): Promise<Pixels | null> {
    const started = this.worker ?? this.startWorker()
    let worker: WorkerLike
    try {
      worker = await started
    } catch {
      if (this.worker === started) this.worker = null
      throw new Error(this.o.failure())
    }
    const id = ++this.lastId
    return new Promise<Pixels | null>((resolve, reject) => {
      const timer = setTimeout(() => {
        if (this.pending.has(id)) this.fail(started)
      }, this.o.timeout)
      this.pending.set(id, { resolve, reject, timer })
      try {
        worker.postMessage({ id, bytes })
      } catch {
        this.fail(started)
      }
    })
  }

  private startWorker(): Promise<WorkerLike> {
    const started: Promise<WorkerLike> = this.o.start().then((worker) => {
      worker.onmessage = (event) => this.reply(event.data as Reply)
      worker.onerror = (event) => {
        event.preventDefault?.()
        this.fail(started)
      }
      return worker
    })
    this.worker = started
    return started
  }

  private reply(reply: Reply): void {
    const entry = this.pending.get(reply?.id)
    if (!entry) return
    this.pending.delete(reply.id)
    clearTimeout(entry.timer)
    if (typeof reply.error === 'string') entry.reject(new Error(this.o.failure(reply.error)))
    else entry.resolve(reply.pixels ?? null)
  }

  /** Ends the worker and rejects everything it held; the next request starts a new one. */
  private fail(started: Promise<WorkerLike>): void {
    if (this.worker !== started) return
    this.worker = null
    void started.then((worker) => worker.terminate(), () => {})
    const failure = new Error(this.o.failure())
    for (const entry of this.pending.values()) {
      clearTimeout(entry.timer)
      entry.reject(failure)
    }
    this.pending.clear()
  }
}
