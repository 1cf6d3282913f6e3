/** Facets that tell the editor's features which view they are in and whether comments show. */
import { Compartment, Facet } from '@codemirror/state'

/** True in the Markdown view (raw Markdown with its marks shown). */
export const markdownViewFacet = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) })

/** True while the Markdown view shows comments; kept in `commentsCompartment`. */
export const commentsShownFacet = Facet.define<boolean, boolean>({ combine: (values) => values.some(Boolean) })

/** The compartment that holds `commentsShownFacet`, reconfigured when the setting changes. */
export const commentsCompartment = new Compartment()
