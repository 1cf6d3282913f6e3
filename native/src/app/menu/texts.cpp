/*
 * Hands menu keys to the word lookup with no placeholder values.
 */
#include "app/menu/texts.h"

#include "app/words/words.h"

namespace app::menu {

std::string translate_menu_key(const std::string& key) { return app::words::translate_key(key); }

}  // namespace app::menu
