/**
 * What the application root drives: the stores and parts it routes menu commands to and wires
 * the host's events to. Parts that are not built yet come from `stand-ins.ts`; this is the one
 * place to switch each over to its real module.
 */
import { provideDocumentParts, useDocumentStore } from '@/app/stores/document'
import { useEditorStore } from '@/app/stores/editor'
import { useSettingsStore } from '@/app/stores/settings'
import { loadKeyboardFont } from '@/app/functions/fonts'
import { host } from '@/host'
import { applyAppearance } from '@/app/functions/appearance/apply'
import { menuAccelerators, menuActionOfCombo, comboOfEvent, setUserShortcuts } from '@/config/app/shortcuts'
import {
  eventRecorder,
  openLegalPage,
  useDialogState,
  exportingStandIn,
  usePageViewStandIn,
  useWindowStandIn,
} from './stand-ins'

export function rootTargets() {
  const editor = useEditorStore()
  provideDocumentParts({ editor: () => editor, forgetFind: () => useWindowStandIn().forgetFind() })
  const document = useDocumentStore()
  const settings = useSettingsStore()
  const window = useWindowStandIn()
  return {
    host,
    settings,
    window,
    document,
    files: document.files,
    saving: document.saving,
    exporting: {
      saveCopy: (extension?: string) => document.exporting.saveCopy(extension),
      convert: document.exporting.convert.bind(document.exporting),
      print: exportingStandIn.print,
    },
    images: document.images,
    editor,
    pageView: usePageViewStandIn(),
    dialogState: useDialogState(),
    recorder: {
      start: () => eventRecorder.start(),
      stop: () => void eventRecorder.stop(),
      record: (id: string) => eventRecorder.recordMenuCommand(id),
    },
    legal: { openLegalPage },
    shortcuts: { comboOfEvent, menuActionOfCombo, setUserShortcuts, menuAccelerators },
    /** Adds the key-cap font faces and learns the desktop's interface family. */
    loadKeyboardFont: () => void loadKeyboardFont(),
    /** Waits for a screenshot scenario's interface fonts; nothing to wait for outside one. */
    loadShotFonts: async () => {},
    /** Applies the appearance settings to the root and the window's native colours. */
    applyAppearance: () => applyAppearance({ settings, window, editor, host }),
    watchTerms: () => () => {},
    watchCenteredAuto: () => () => {},
  }
}

export type RootTargets = ReturnType<typeof rootTargets>
