/*
 * Builds the menu as a tree of entries held by value and changes it in place afterwards. While
 * building, a Builder also notes the word key and id of each labelled entry in the model's
 * register, which later gives set_shortcuts its list of items. The changing functions look an
 * entry up by id, alter it only if the new state differs, and mostly answer what changed, so a
 * caller can limit its update to that. Hidden entries stay in the tree, and only shown_entries
 * leaves them out.
 */
#include "app/menu/model.h"

#include <algorithm>

#include "app/menu/accelerator.h"
#include "app/menu/texts.h"

namespace app::menu {

namespace {

/// Makes the entries of the build and records each labelled one, in the order they are made.
class Builder {
 public:
  // Keeps a reference, so the register must outlive the builder.
  explicit Builder(Register& labelled) : labelled_(labelled) {}

  Entry item(std::string id, std::optional<std::string> accelerator = std::nullopt, std::string word = {}) {
    Entry entry;
    entry.kind = EntryKind::Item;
    // The key is built before `id` is moved from on the next line. A given word replaces the id in
    // it: "quit" with the word "exit" gets "menu.exit".
    entry.word_key = "menu." + (word.empty() ? id : word);
    entry.id = std::move(id);
    entry.accelerator = std::move(accelerator);
    labelled_.items.emplace_back(entry.word_key, entry.id);
    return entry;
  }

  // The entries are made before the submenu that takes them, so an inner submenu is registered
  // before its outer one: "findMenu" comes before "edit".
  Entry submenu(std::string id, std::vector<Entry> entries) {
    Entry entry;
    entry.kind = EntryKind::Submenu;
    entry.word_key = "menu." + id;
    entry.id = std::move(id);
    entry.entries = std::move(entries);
    labelled_.submenus.emplace_back(entry.word_key, entry.id);
    return entry;
  }

  static Entry separator() {
    Entry entry;
    entry.kind = EntryKind::Separator;
    return entry;
  }

  /// Cut, Copy, Paste and Select All keep the toolkit's own English texts and keys.
  static Entry standard(StandardItem which, std::string id, std::string text, std::string accelerator) {
    // No word key is set and nothing is registered, so entry_text answers `text` itself and
    // set_shortcuts does not reach these entries.
    Entry entry;
    entry.kind = EntryKind::Standard;
    entry.standard = which;
    entry.id = std::move(id);
    entry.text = std::move(text);
    entry.accelerator = std::move(accelerator);
    return entry;
  }

  // The exception among the standard items: it has a word key and is registered, in the list for
  // standard items, so its text is translated while F11 stays out of reach of set_shortcuts.
  Entry full_screen() {
    Entry entry = standard(StandardItem::FullScreen, "fullScreen", {}, "F11");
    entry.word_key = "menu.fullScreen";
    labelled_.standard.emplace_back(entry.word_key, entry.id);
    return entry;
  }

 private:
  Register& labelled_;
};

// Searches depth first, an entry before its children, and the first match wins, so ids must be
// unique across the whole tree. `Self` may be a const vector, which makes the result a pointer to
// const.
template <typename Self>
auto* find_in(Self& entries, std::string_view id) {
  for (auto& entry : entries) {
    if (entry.kind != EntryKind::Separator && entry.id == id) return &entry;
    if (auto* found = find_in(entry.entries, id)) return found;
  }
  // The cast gives the null the same pointer type as the returns above; a plain nullptr would
  // clash with the deduced `auto*`.
  return static_cast<decltype(&entries[0])>(nullptr);
}

// Carries the id of the enclosing submenu down the recursion: "zoomIn" answers "zoom", and "zoom"
// answers "view". A top menu has the empty parent and answers none, just as an unknown id does.
std::optional<std::string> parent_in(const std::vector<Entry>& entries, const std::string& parent, std::string_view id) {
  for (const auto& entry : entries) {
    if (entry.kind != EntryKind::Separator && entry.id == id) {
      if (parent.empty()) return std::nullopt;
      return parent;
    }
    if (entry.kind == EntryKind::Submenu)
      if (auto found = parent_in(entry.entries, entry.id, id)) return found;
  }
  return std::nullopt;
}

/// Shows or hides an entry; answers whether that changed anything.
bool set_shown(Entry* entry, bool shown) {
  // A missing entry counts as unchanged, so callers can pass the result of find_entry directly.
  if (entry == nullptr || entry->shown == shown) return false;
  entry->shown = shown;
  return true;
}

// In an entry's text a lone "&" marks an access key, so the file name "R&D.md" must be stored as
// "R&&D.md" to show its ampersand.
std::string doubled_ampersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace

Model build_app_menu() {
  Model model;
  Builder make(model.labelled);
  using A = std::optional<std::string>;

  std::vector<Entry> file;
  file.push_back(make.item("new", A("CmdOrCtrl+N")));
  file.push_back(make.item("open", A("CmdOrCtrl+O")));
  Entry recent = make.submenu("openRecent", {});
  // Matches the empty list; set_recent_items enables it once there are names.
  recent.enabled = false;
  file.push_back(std::move(recent));
  file.push_back(Builder::separator());
  file.push_back(make.item("close", A("CmdOrCtrl+W")));
  file.push_back(make.item("save", A("CmdOrCtrl+S")));
  file.push_back(make.item("saveAs", A("CmdOrCtrl+Shift+S")));
  file.push_back(make.item("saveCopy", A("CmdOrCtrl+Shift+E")));
  file.push_back(Builder::separator());
  file.push_back(make.item("print", A("CmdOrCtrl+P")));
  file.push_back(Builder::separator());
  file.push_back(make.item("settings", A("CmdOrCtrl+Comma")));
  file.push_back(make.item("quit", A("CmdOrCtrl+Q"), "exit"));
  Entry file_menu = make.submenu("file", std::move(file));

  std::vector<Entry> find;
  find.push_back(make.item("find", A("CmdOrCtrl+F")));
  find.push_back(make.item("findReplace", A("Alt+CmdOrCtrl+F")));
  find.push_back(make.item("findNext", A("CmdOrCtrl+G")));
  find.push_back(make.item("findPrevious", A("CmdOrCtrl+Shift+G")));
  find.push_back(Builder::separator());
  find.push_back(make.item("findSelection"));
  find.push_back(make.item("jumpToSelection", A("CmdOrCtrl+J")));
  // The id differs from that of the item "find" inside it, because find_entry would answer the
  // submenu for both.
  Entry find_menu = make.submenu("findMenu", std::move(find));
  std::vector<Entry> edit;
  edit.push_back(make.item("undo", A("CmdOrCtrl+Z")));
  edit.push_back(make.item("redo", A("CmdOrCtrl+Shift+Z")));
  edit.push_back(Builder::separator());
  edit.push_back(Builder::standard(StandardItem::Cut, "cut", "Cu&t", "CmdOrCtrl+X"));
  edit.push_back(Builder::standard(StandardItem::Copy, "copy", "&Copy", "CmdOrCtrl+C"));
  edit.push_back(Builder::standard(StandardItem::Paste, "paste", "&Paste", "CmdOrCtrl+V"));
  edit.push_back(Builder::standard(StandardItem::SelectAll, "selectAll", "Select &All", "CmdOrCtrl+A"));
  edit.push_back(Builder::separator());
  edit.push_back(std::move(find_menu));
  Entry edit_menu = make.submenu("edit", std::move(edit));

  // Made in the order the register lists them; placed in the menu's own order below.
  Entry markdown = make.item("markdown", A("CmdOrCtrl+Minus"));
  Entry page = make.item("page", A("CmdOrCtrl+Equal"));
  Entry note = make.item("note", A("CmdOrCtrl+Backslash"));
  std::vector<Entry> zoom;
  zoom.push_back(make.item("zoomIn", A("Alt+CmdOrCtrl+Equal")));
  zoom.push_back(make.item("zoomOut", A("Alt+CmdOrCtrl+Minus")));
  zoom.push_back(Builder::separator());
  zoom.push_back(make.item("zoomEditor", A("Alt+CmdOrCtrl+0")));
  zoom.push_back(make.item("zoomActual", A("Alt+CmdOrCtrl+9")));
  zoom.push_back(make.item("zoomWidth", A("Alt+CmdOrCtrl+8")));
  zoom.push_back(make.item("zoomHeight", A("Alt+CmdOrCtrl+7")));
  Entry zoom_menu = make.submenu("zoom", std::move(zoom));
  Entry format = make.item("format", A("Alt+CmdOrCtrl+ArrowRight"));
  Entry centered = make.item("centered");
  Entry full_screen = make.full_screen();
  Entry toolbar = make.item("toolbar", A("Alt+CmdOrCtrl+ArrowUp"));
  Entry outline = make.item("outline", A("Alt+CmdOrCtrl+ArrowLeft"));
  Entry search = make.item("searchSidebar", A("CmdOrCtrl+Shift+F"));
  std::vector<Entry> view;
  // Each entry is moved into its place once; the locals are left emptied and must not be used
  // after this.
  view.push_back(std::move(toolbar));
  view.push_back(std::move(outline));
  view.push_back(std::move(format));
  view.push_back(std::move(search));
  view.push_back(Builder::separator());
  view.push_back(std::move(centered));
  view.push_back(std::move(markdown));
  view.push_back(std::move(page));
  view.push_back(std::move(zoom_menu));
  view.push_back(Builder::separator());
  view.push_back(std::move(note));
  view.push_back(std::move(full_screen));
  Entry view_menu = make.submenu("view", std::move(view));

  std::vector<Entry> help;
  help.push_back(make.item("terms"));
  help.push_back(make.item("privacy"));
  help.push_back(Builder::separator());
  help.push_back(make.item("about"));
  Entry help_menu = make.submenu("help", std::move(help));

  model.menus.push_back(std::move(file_menu));
  model.menus.push_back(std::move(edit_menu));
  model.menus.push_back(std::move(view_menu));
  model.menus.push_back(std::move(help_menu));
  return model;
}

// The pointer leads into the model's nested vectors, so it lasts only until the vector holding the
// entry changes; set_recent_items, for one, ends pointers to the entries of Open Recent.
Entry* find_entry(Model& model, std::string_view id) { return find_in(model.menus, id); }
const Entry* find_entry(const Model& model, std::string_view id) { return find_in(model.menus, id); }

std::optional<std::string> parent_of(const Model& model, std::string_view id) {
  return parent_in(model.menus, {}, id);
}

std::vector<const Entry*> shown_entries(const Entry& submenu) {
  std::vector<const Entry*> shown;
  for (const auto& entry : submenu.entries)
    if (entry.shown) shown.push_back(&entry);
  return shown;
}

// A word key takes precedence over `text` and is translated at each call, so the model itself
// holds no translated text.
std::string entry_text(const Entry& entry) {
  return entry.word_key.empty() ? entry.text : translate_menu_key(entry.word_key);
}

std::vector<std::string> set_shortcuts(Model& model, const Shortcuts& shortcuts) {
  std::vector<std::string> changed;
  // Walks the register rather than the map, so the answer follows the build order, and ids of
  // submenus, standard items or recent files are passed over.
  for (const auto& [word_key, id] : model.labelled.items) {
    auto value = shortcuts.find(id);
    // An id absent from the map keeps its accelerator; an id present with no value loses it.
    if (value == shortcuts.end()) continue;
    Entry* entry = find_entry(model, id);
    if (entry == nullptr || entry->kind != EntryKind::Item) continue;
    std::optional<std::string> accelerator;
    // The GTK form serves only as a test of readability; the entry keeps the interface's text.
    if (value->second && gtk_accelerator(*value->second)) accelerator = value->second;
    // The texts are compared, not their meaning: going from "CmdOrCtrl+N" to "Cmd+N" counts as a
    // change although both read as "<Primary>n".
    if (entry->accelerator == accelerator) continue;
    entry->accelerator = std::move(accelerator);
    changed.push_back(id);
  }
  return changed;
}

std::optional<std::string> set_view_item(Model& model, std::string_view id, bool shown) {
  if (id == "saveCopy") return show_save_copy_item(model, shown);
  static constexpr std::string_view removable[] = {"centered", "markdown", "page", "note", "format"};
  // Ids outside the list, such as "toolbar", cannot be hidden this way and answer none.
  if (std::find(std::begin(removable), std::end(removable), id) == std::end(removable)) return std::nullopt;
  // For "page", the call for "zoom" below stands before `|| changed`; the other way round, a
  // changed page would short-circuit it and leave Zoom as it was.
  bool changed = set_shown(find_entry(model, id), shown);
  // Zoom is about the page view, so it leaves and returns with it.
  if (id == "page") changed = set_shown(find_entry(model, "zoom"), shown) || changed;
  if (!changed) return std::nullopt;
  return "view";
}

// Hiding only clears a flag, so the item's place after Save As is never lost.
std::optional<std::string> show_save_copy_item(Model& model, bool shown) {
  if (!set_shown(find_entry(model, "saveCopy"), shown)) return std::nullopt;
  return "file";
}

void set_recent_items(Model& model, const std::vector<std::string>& names) {
  Entry* recent = find_entry(model, "openRecent");
  if (recent == nullptr) return;
  // The list is replaced whole, so the numbering starts again at 0 with each call.
  recent->entries.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // These entries are made without Builder::item, which would add to the register at every call.
    Entry item;
    item.kind = EntryKind::Item;
    // on_menu_event reads this number back and asks `recent_path` for it, so `names` must be in
    // the same order as the paths behind that route.
    item.id = "recent:" + std::to_string(i);
    item.text = doubled_ampersands(names[i]);
    recent->entries.push_back(std::move(item));
  }
  // Without names there is neither a separator nor a clear item, and the submenu is left empty.
  // Two names give four entries.
  if (!names.empty()) {
    recent->entries.push_back(Builder::separator());
    Entry clear;
    clear.kind = EntryKind::Item;
    clear.id = "clearRecent";
    clear.word_key = "menu.clearRecent";
    recent->entries.push_back(std::move(clear));
  }
  recent->enabled = !names.empty();
}

}  // namespace app::menu
