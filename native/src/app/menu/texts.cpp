#include "app/menu/texts.h"

namespace app::menu {

// The host's word tables are not built yet: until they are, every entry shows its key, as a
// lookup of a missing word does. Switch this one function to the word-table lookup when it lands.
std::string translate_menu_key(const std::string& key) { return key; }

}  // namespace app::menu
