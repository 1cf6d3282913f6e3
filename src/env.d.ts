/// <reference types="vite/client" />
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}

declare module 'libheif-js/libheif-wasm/libheif.js' {
  const factory: (options: Record<string, unknown>) => unknown
  export default factory
}

declare module 'utif' {
  const utif: unknown
  export default utif
}

declare module 'turndown-plugin-gfm' {
  import type TurndownService from 'turndown'
  export const tables: TurndownService.Plugin
  export const gfm: TurndownService.Plugin
}

// A word table, as plain JSON made from its JSON5 file at build time; with `?language`, the
// language's own name alone.
declare module '*.json5' {
  const table: import('./config/locales/words').WordNode
  export default table
}
declare module '*.json5?language' {
  const name: string | null
  export default name
}
