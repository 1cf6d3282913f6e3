/** Previews that leave no undo steps: while the switch is on, no transaction enters the history. */
import { EditorState, Transaction, type Extension, type TransactionSpec } from '@codemirror/state'

/** The window's previewing flag and the extender that reads it. */
export const previewingSwitch: { isOn: boolean; extension: Extension } = {
  isOn: false,
  /** Marks every transaction made while the flag is on as outside the undo history. */
  extension: EditorState.transactionExtender.of((): TransactionSpec | null =>
    previewingSwitch.isOn ? { annotations: Transaction.addToHistory.of(false) } : null,
  ),
}
