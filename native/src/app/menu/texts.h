#pragma once
// Where the menu's word keys become texts in the current interface language.

#include <string>

namespace app::menu {

/// The text of a menu word key ("menu.saveAs") in the current interface language, "{app}"
/// filled in and "&" marks kept; the key itself when no word table has it.
std::string translate_menu_key(const std::string& key);

}  // namespace app::menu
