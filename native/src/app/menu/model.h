#pragma once
// The application menu as plain data: File, Edit, View and Help with their entries, word keys
// and accelerators, and the changes the interface may make to it afterwards. The GTK binding
// (shell/gtk/menu_bar) shows a model; nothing here touches the toolkit.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app::menu {

enum class EntryKind { Item, Separator, Submenu, Standard };

/// The toolkit's own items: their texts and keys are the toolkit's in every language.
enum class StandardItem { None, Cut, Copy, Paste, SelectAll, FullScreen };

/// One entry of a menu.
struct Entry {
  EntryKind kind = EntryKind::Item;
  /// Item and submenu ids ("saveAs", "findMenu", "recent:0"); the standard items' names ("cut",
  /// "fullScreen"); empty for separators.
  std::string id;
  /// The word key of the text ("menu.saveAs"); empty when `text` is the text itself.
  std::string word_key;
  /// A text used as it stands: a recent file's name, a standard item's own text. "&" marks the
  /// access key, "&&" is a literal ampersand.
  std::string text;
  /// The accelerator in the interface's text form ("CmdOrCtrl+Shift+S"), readable by
  /// `gtk_accelerator`.
  std::optional<std::string> accelerator;
  StandardItem standard = StandardItem::None;
  bool enabled = true;
  /// A removed View item or Save Copy keeps its place here, hidden, so that it comes back there.
  bool shown = true;
  std::vector<Entry> entries;
};

/// (word key, id) pairs of the labelled entries, in the order the build made them.
struct Register {
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::pair<std::string, std::string>> submenus;
  std::vector<std::pair<std::string, std::string>> standard;
};

struct Model {
  /// File, Edit, View, Help.
  std::vector<Entry> menus;
  /// Every labelled entry: `set_shortcuts` walks the items, re-labelling walks all three.
  Register labelled;
};

/// The application menu as the program starts: Open Recent empty and disabled, every View item
/// and Save Copy shown.
Model build_app_menu();

/// The entry with this id anywhere in the menu (hidden ones included), or null.
Entry* find_entry(Model& model, std::string_view id);
const Entry* find_entry(const Model& model, std::string_view id);

/// The id of the submenu that directly holds the entry with this id; none for a top menu.
std::optional<std::string> parent_of(const Model& model, std::string_view id);

/// The shown entries of a submenu, in order.
std::vector<const Entry*> shown_entries(const Entry& submenu);

/// The text of an entry in the current interface language, "&" marks kept.
std::string entry_text(const Entry& entry);

/// Menu item ids with an accelerator text each, or none to remove it.
using Shortcuts = std::map<std::string, std::optional<std::string>>;

/// Replaces accelerators from a map of item id to accelerator text or none. None, or a text
/// `gtk_accelerator` cannot read, removes the item's accelerator; ids that name no plain item are
/// ignored. Answers the ids of the items whose accelerator changed.
std::vector<std::string> set_shortcuts(Model& model, const Shortcuts& shortcuts);

/// Removes or puts back one of the View items `centered`, `markdown`, `page` (with the Zoom
/// submenu), `note`, `format`, or Save Copy (`saveCopy`), always at its own place. Answers the id
/// of the submenu that changed, none when nothing did.
std::optional<std::string> set_view_item(Model& model, std::string_view id, bool shown);

/// Puts Save Copy back into the File menu right after Save As, or takes it out.
std::optional<std::string> show_save_copy_item(Model& model, bool shown);

/// Fills Open Recent from the names of the recent files, newest first: one item "recent:N" per
/// name, then a separator and Clear Menu; the submenu is enabled exactly while there are names.
void set_recent_items(Model& model, const std::vector<std::string>& names);

}  // namespace app::menu
