/** The look helpers that table cells and headers read from the editor state. */
import { Facet } from '@codemirror/state'
import { lookCssHelpers, type LookCssHelpers } from './look-variables'

/** The look helpers the table rendering uses; the factory text size unless the editor gives others. */
export const lookCssFacet = Facet.define<LookCssHelpers, LookCssHelpers>({ combine: (values) => values[values.length - 1] ?? lookCssHelpers() })
