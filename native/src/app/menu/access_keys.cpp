/*
 * Rewrites a label in one pass: "R&&D &Notes_1" becomes "R&D _Notes__1".
 */
#include "app/menu/access_keys.h"

namespace app::menu {

std::string mnemonic_label(const std::string& text) {
  std::string label;
  bool marked = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      // Pairs are tested first, so neither half is taken for the access key.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        label += '&';
        ++i;
      } else if (!marked && i + 1 < text.size()) {
        label += '_';
        marked = true;
      }
    } else if (c == '_') {
      label += "__";
    } else {
      label += c;
    }
  }
  return label;
}

}  // namespace app::menu
