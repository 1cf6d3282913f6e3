#pragma once
// Access keys: the word tables mark one with "&" ("&File", "Save &As…", "&&" for an ampersand);
// GTK marks it with "_" and doubles a literal "_".

#include <string>

namespace app::menu {

/// The GTK mnemonic form of a text with an "&" access key: the first lone "&" becomes "_", "&&"
/// becomes "&", "_" becomes "__", and a trailing "&" is dropped.
std::string mnemonic_label(const std::string& text);

}  // namespace app::menu
