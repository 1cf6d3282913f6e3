/**
 * The editor's operations on settings comments, gathered from their files under
 * `src/app/editor`: the view facets, the document settings comment, the protected header, block
 * settings, block looks and free comments.
 */
export * from '../../editor/view-facets'
export * from '../../editor/settings-comment'
export * from '../../editor/header-guard'
export * from '../../editor/block-settings'
export * from '../../editor/block-look'
export * from '../../editor/loose-comments'
