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
