/** The page of an imported file as page settings, when it differs from the factory page. */
import { factoryPageSettings, getPath, type SettingsRecord } from '@/config/document/schema'
import { factoryPaper, pageOfPaper, paperFromSize } from '@/config/document/schema/paper'
import { pageSettings, snapPageParam } from './style-settings'

export type Side = 'top' | 'bottom' | 'left' | 'right'

/**
 * Page settings for a paper size and margins in pt: the paper when it is not the factory paper,
 * each margin that differs from the factory's once snapped; null when nothing differs.
 */
export function importedPage(size: { width: number; height: number } | null, margins: Partial<Record<Side, number | null>>): SettingsRecord | null {
  const paper = size && size.width > 0 && size.height > 0 ? paperFromSize(size) : null
  const isOtherPaper = paper !== null && JSON.stringify(pageOfPaper(paper)) !== JSON.stringify(pageOfPaper(factoryPaper))
  const differing: Partial<Record<Side, number>> = {}
  for (const side of ['top', 'bottom', 'left', 'right'] as const) {
    const value = margins[side]
    const snapped = typeof value === 'number' ? snapPageParam(`margin.${side}`, value) : null
    if (snapped !== null && snapped !== getPath(factoryPageSettings, `margin.${side}`)) differing[side] = snapped
  }
  if (!isOtherPaper && Object.keys(differing).length === 0) return null
  return pageSettings(isOtherPaper ? paper : null, differing)
}
