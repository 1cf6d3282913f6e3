#pragma once
// Accelerator texts: the interface's form ("Alt+CmdOrCtrl+ArrowUp") and the toolkit's
// ("<Alt><Primary>Up").

#include <optional>
#include <string>
#include <string_view>

namespace app::menu {

/// The GTK accelerator string of an accelerator text: modifiers "CmdOrCtrl" (also
/// "CommandOrControl", "Cmd", "Command"; the Control key here), "Ctrl", "Alt", "Shift", "Super",
/// then one key: a letter, a digit, "F1" to "F24", a punctuation name ("Comma", "Equal"), an
/// arrow or another named key. Names are read without regard to case. None when the text is no
/// such accelerator: empty, without a key, with two keys, or with a name it does not know.
std::optional<std::string> gtk_accelerator(std::string_view text);

}  // namespace app::menu
