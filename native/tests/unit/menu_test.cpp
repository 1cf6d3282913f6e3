/*
 * Checks the application menu from its model to the effect of a chosen entry. build_app_menu gives
 * a fresh Model, which the set_ functions edit in place while reporting what changed; MenuState
 * holds one model and passes those reports to a listener. Routed then feeds ids to on_menu_event
 * and gathers the results from logging routes and from the calls the memory shell recorded. The
 * word language and menu_state() outlive a single test, so tests that touch them restore English
 * or drop their listener at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu/access_keys.h"
#include "app/menu/accelerator.h"
#include "app/menu/events.h"
#include "app/menu/model.h"
#include "app/menu/state.h"
#include "app/words/words.h"
#include "lib/app.h"
#include "support/memory_shell.h"

namespace {

using namespace app::menu;
using Strings = std::vector<std::string>;

/// The shown entries of a submenu as ids, "-" for a separator.
Strings shown_ids(const Model& model, const std::string& submenu) {
  Strings ids;
  const Entry* menu = find_entry(model, submenu);
  // An unknown submenu becomes a one-element list carrying its name, so the comparison in the test
  // fails with a readable message instead of a null dereference.
  if (menu == nullptr) return {"<no " + submenu + ">"};
  for (const Entry* entry : shown_entries(*menu)) ids.push_back(entry->kind == EntryKind::Separator ? "-" : entry->id);
  return ids;
}

std::optional<std::string> accelerator_of(const Model& model, const std::string& id) {
  // There is no null check here, so the id must exist in the model. An entry that exists without
  // an accelerator gives nullopt.
  return find_entry(model, id)->accelerator;
}

// The View menu with nothing hidden. The SetViewItem steps compare against it to prove that a
// restored item returned to its own place.
const Strings kView = {"toolbar", "outline", "format", "searchSidebar", "-", "centered",
                       "markdown", "page", "zoom", "-", "note", "fullScreen"};

TEST(MenuModel, HoldsTheMenusAndTheirItemsInOrder) {
  Model model = build_app_menu();
  Strings top;
  for (const auto& menu : model.menus) top.push_back(menu.id);
  EXPECT_EQ(top, (Strings{"file", "edit", "view", "help"}));
  EXPECT_EQ(shown_ids(model, "file"), (Strings{"new", "open", "openRecent", "-", "close", "save", "saveAs", "saveCopy",
                                               "-", "print", "-", "settings", "quit"}));
  EXPECT_EQ(shown_ids(model, "edit"),
            (Strings{"undo", "redo", "-", "cut", "copy", "paste", "selectAll", "-", "findMenu"}));
  EXPECT_EQ(shown_ids(model, "findMenu"), (Strings{"find", "findReplace", "findNext", "findPrevious", "-",
                                                   "findSelection", "jumpToSelection"}));
  EXPECT_EQ(shown_ids(model, "view"), kView);
  EXPECT_EQ(shown_ids(model, "zoom"), (Strings{"zoomIn", "zoomOut", "-", "zoomEditor", "zoomActual", "zoomWidth",
                                               "zoomHeight"}));
  EXPECT_EQ(shown_ids(model, "help"), (Strings{"terms", "privacy", "-", "about"}));
}

TEST(MenuModel, GivesWordKeysAndAccelerators) {
  Model model = build_app_menu();
  // A nullopt accelerator means the entry has none, as for the submenus findMenu and openRecent.
  // An empty word_key, as for cut, means the text does not come from the word tables.
  struct Case {
    std::string id, word_key;
    std::optional<std::string> accelerator;
  };
  for (const Case& c : std::vector<Case>{
           {"new", "menu.new", "CmdOrCtrl+N"},
           {"quit", "menu.exit", "CmdOrCtrl+Q"},
           {"settings", "menu.settings", "CmdOrCtrl+Comma"},
           {"saveCopy", "menu.saveCopy", "CmdOrCtrl+Shift+E"},
           {"findReplace", "menu.findReplace", "Alt+CmdOrCtrl+F"},
           {"findSelection", "menu.findSelection", std::nullopt},
           {"toolbar", "menu.toolbar", "Alt+CmdOrCtrl+ArrowUp"},
           {"note", "menu.note", "CmdOrCtrl+Backslash"},
           {"zoomHeight", "menu.zoomHeight", "Alt+CmdOrCtrl+7"},
           {"centered", "menu.centered", std::nullopt},
           {"about", "menu.about", std::nullopt},
           {"findMenu", "menu.findMenu", std::nullopt},
           {"openRecent", "menu.openRecent", std::nullopt},
           {"fullScreen", "menu.fullScreen", "F11"},
           {"cut", "", "CmdOrCtrl+X"},
       }) {
    const Entry* entry = find_entry(model, c.id);
    // Stops the test on a missing id, because the checks below dereference the entry.
    ASSERT_NE(entry, nullptr) << c.id;
    EXPECT_EQ(entry->word_key, c.word_key) << c.id;
    EXPECT_EQ(entry->accelerator, c.accelerator) << c.id;
  }
  EXPECT_EQ(entry_text(*find_entry(model, "paste")), "&Paste");
}

TEST(MenuModel, TakesItsTextsFromTheWordTables) {
  app::words::set_words_language("en");
  Model model = build_app_menu();
  EXPECT_EQ(entry_text(model.menus[0]), "&File");
  EXPECT_EQ(entry_text(*find_entry(model, "quit")), "E&xit");
  EXPECT_EQ(entry_text(*find_entry(model, "about")), "&About Scrivelle");
  EXPECT_EQ(entry_text(*find_entry(model, "fullScreen")), "Full Screen");
  app::words::set_words_language("de");
  // This entry has no word key, so its English text stays while the language is German.
  EXPECT_EQ(entry_text(*find_entry(model, "cut")), "Cu&t");
  // Compares with the key and not with a German text, so the test holds when the translation is
  // reworded.
  EXPECT_NE(entry_text(model.menus[0]), "menu.file");
  // The language is shared by the whole process; left at German, it would change the texts that
  // later tests read.
  app::words::set_words_language("en");
}

TEST(MenuModel, FindsTheWordsOfEveryLabelledEntryInEveryLanguage) {
  Model model = build_app_menu();
  // Gaps are collected as "code: key" and compared once, so a single failure names each missing
  // word in each language.
  std::vector<std::string> missing;
  for (const auto* list : {&model.labelled.items, &model.labelled.submenus, &model.labelled.standard})
    for (const auto& [key, id] : *list)
      for (const auto& code : app::words::language_codes())
        if (!app::words::lookup_word(code, key)) missing.push_back(code + ": " + key);
  EXPECT_EQ(missing, std::vector<std::string>{});
}

TEST(MenuModel, StartsWithOpenRecentEmptyAndDisabled) {
  Model model = build_app_menu();
  EXPECT_FALSE(find_entry(model, "openRecent")->enabled);
  EXPECT_TRUE(find_entry(model, "openRecent")->entries.empty());
}

TEST(MenuModel, RegistersEveryLabelledEntryOnce) {
  Model model = build_app_menu();
  const Register& r = model.labelled;
  EXPECT_EQ(r.items.size(), 34u);
  // The four top menus plus openRecent, findMenu and zoom.
  EXPECT_EQ(r.submenus.size(), 7u);
  ASSERT_EQ(r.standard.size(), 1u);
  EXPECT_EQ(r.standard[0], (std::pair<std::string, std::string>{"menu.fullScreen", "fullScreen"}));
  // The build makes markdown, page and note before the Zoom items, and Open Recent first.
  EXPECT_EQ(r.submenus.front().second, "openRecent");
  // Gives the position of an id in the register. A missing id gives the list's size, so it can
  // never pass as the earlier one in the comparisons below.
  auto at = [&](const std::string& id) {
    for (std::size_t i = 0; i < r.items.size(); ++i)
      if (r.items[i].second == id) return i;
    return r.items.size();
  };
  EXPECT_LT(at("note"), at("zoomIn"));
  // The toolbar item stands first in the View menu but is registered after the Zoom items, so
  // register order must not be taken for display order.
  EXPECT_LT(at("zoomHeight"), at("toolbar"));
  for (const auto& [key, id] : r.items) EXPECT_EQ(find_entry(model, id)->kind, EntryKind::Item) << id;
}

TEST(Accelerator, TranslatesToTheToolkitsForm) {
  struct Case {
    std::string text;
    std::optional<std::string> gtk;
  };
  // Modifiers keep the order they were written in, CmdOrCtrl becomes <Primary> while plain Ctrl
  // becomes <Control>, and letters turn lower case. Names are read without regard to case. Exactly
  // one key must end the text: none, two, or an unknown name gives nullopt, as do F0 and F25,
  // which lie just outside F1 to F24. Text already in the toolkit's form is refused too.
  for (const Case& c : std::vector<Case>{
           {"Alt+CmdOrCtrl+ArrowUp", "<Alt><Primary>Up"},
           {"CmdOrCtrl+Comma", "<Primary>comma"},
           {"CmdOrCtrl+Shift+S", "<Primary><Shift>s"},
           {"Alt+CmdOrCtrl+0", "<Alt><Primary>0"},
           {"CmdOrCtrl+Backslash", "<Primary>backslash"},
           {"CmdOrCtrl+Minus", "<Primary>minus"},
           {"CmdOrCtrl+Equal", "<Primary>equal"},
           {"Ctrl+Enter", "<Control>Return"},
           {"cmdorctrl+shift+arrowleft", "<Primary><Shift>Left"},
           {"F11", "F11"},
           {"Shift+F24", "<Shift>F24"},
           {"CmdOrCtrl+Quote", "<Primary>apostrophe"},
           {"CmdOrCtrl+Backquote", "<Primary>grave"},
           {"", std::nullopt},
           {"CmdOrCtrl", std::nullopt},
           {"CmdOrCtrl+", std::nullopt},
           {"Ctrl++", std::nullopt},
           {"CmdOrCtrl+S+T", std::nullopt},
           {"Hyperdrive+S", std::nullopt},
           {"CmdOrCtrl+Banana", std::nullopt},
           {"F0", std::nullopt},
           {"F25", std::nullopt},
           {"CmdOrCtrl+<Shift>s", std::nullopt},
       }) {
    EXPECT_EQ(gtk_accelerator(c.text), c.gtk) << c.text;
  }
}

TEST(SetShortcuts, ChangesOnlyTheItemsNamed) {
  Model model = build_app_menu();
  // A copy from before the edit, against which the items not named in the call are compared.
  Model before = model;
  // A nullopt takes the accelerator away, a text replaces it, and both count as changes in the
  // returned ids.
  auto changed = set_shortcuts(model, {{"save", std::nullopt}, {"print", "CmdOrCtrl+Shift+P"}});
  EXPECT_EQ(changed, (Strings{"save", "print"}));
  EXPECT_EQ(accelerator_of(model, "save"), std::nullopt);
  EXPECT_EQ(accelerator_of(model, "print"), "CmdOrCtrl+Shift+P");
  for (const auto& [key, id] : model.labelled.items) {
    if (id == "save" || id == "print") continue;
    EXPECT_EQ(accelerator_of(model, id), accelerator_of(before, id)) << id;
  }
}

TEST(SetShortcuts, AnUnreadableTextRemovesTheAccelerator) {
  Model model = build_app_menu();
  // The bad text has the same effect as nullopt: the old accelerator does not survive, and the id
  // is reported as changed.
  EXPECT_EQ(set_shortcuts(model, {{"save", "CmdOrCtrl+Nothing"}}), (Strings{"save"}));
  EXPECT_EQ(accelerator_of(model, "save"), std::nullopt);
  EXPECT_EQ(accelerator_of(model, "open"), "CmdOrCtrl+O");
}

TEST(SetShortcuts, IgnoresIdsWithoutAPlainItem) {
  Model model = build_app_menu();
  // The five pairs are ignored for different reasons: openRecent is a submenu, cut and fullScreen
  // are not plain items, bold does not exist, and open already has the accelerator it is given.
  auto changed = set_shortcuts(model, {{"openRecent", "CmdOrCtrl+R"},
                                       {"cut", std::nullopt},
                                       {"fullScreen", "CmdOrCtrl+F"},
                                       {"bold", "CmdOrCtrl+B"},
                                       {"open", "CmdOrCtrl+O"}});
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(accelerator_of(model, "openRecent"), std::nullopt);
  EXPECT_EQ(accelerator_of(model, "cut"), "CmdOrCtrl+X");
  EXPECT_EQ(accelerator_of(model, "fullScreen"), "F11");
}

TEST(SetShortcuts, ReachesAnItemWhileItIsRemoved) {
  Model model = build_app_menu();
  set_view_item(model, "page", false);
  // The shortcut arrives while the item is out of the menu. It has to be stored even then, or
  // putting the item back would bring the old accelerator with it.
  set_shortcuts(model, {{"page", "CmdOrCtrl+Shift+P"}});
  set_view_item(model, "page", true);
  EXPECT_EQ(accelerator_of(model, "page"), "CmdOrCtrl+Shift+P");
}

TEST(SetViewItem, RemovesAndPutsBackItemsAtTheirPlaces) {
  // One call of set_view_item and its outcome. The changed field is the id of the submenu whose
  // entries changed, or nullopt when the call had no effect; an empty view leaves the menu's
  // contents unchecked for that step.
  struct Step {
    std::string id;
    bool shown;
    std::optional<std::string> changed;
    Strings view;
  };
  // Within a run the steps build on each other. The first run shows that page takes zoom away and
  // brings it back. The second empties the group between the separators, which leaves two of them
  // side by side, then restores items in reverse while centered stays hidden. The third hides
  // neighbours of different groups and repeats calls that must report nothing. The last names
  // entries that cannot be switched and an id that does not exist.
  const std::vector<std::vector<Step>> runs = {
      {
          {"page", false, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "centered", "markdown", "-",
                                   "note", "fullScreen"}},
          {"page", true, "view", kView},
      },
      {
          {"centered", false, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "markdown", "page", "zoom",
                                       "-", "note", "fullScreen"}},
          {"markdown", false, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "page", "zoom", "-",
                                       "note", "fullScreen"}},
          {"page", false, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "-", "note", "fullScreen"}},
          {"page", true, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "page", "zoom", "-", "note",
                                  "fullScreen"}},
          {"markdown", true, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "markdown", "page", "zoom",
                                      "-", "note", "fullScreen"}},
      },
      {
          {"note", false, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "centered", "markdown", "page",
                                   "zoom", "-", "fullScreen"}},
          {"format", false, "view", {"toolbar", "outline", "searchSidebar", "-", "centered", "markdown", "page", "zoom",
                                     "-", "fullScreen"}},
          {"note", false, std::nullopt, {}},
          {"format", true, "view", {"toolbar", "outline", "format", "searchSidebar", "-", "centered", "markdown",
                                    "page", "zoom", "-", "fullScreen"}},
          {"note", true, "view", kView},
          {"note", true, std::nullopt, kView},
      },
      {
          {"toolbar", false, std::nullopt, kView},
          {"zoom", false, std::nullopt, kView},
          {"fullScreen", false, std::nullopt, kView},
          {"nothing", true, std::nullopt, kView},
      },
  };
  for (const auto& run : runs) {
    // A new model for each run, so that items hidden in one run do not carry over into the next.
    Model model = build_app_menu();
    for (const Step& step : run) {
      EXPECT_EQ(set_view_item(model, step.id, step.shown), step.changed) << step.id << " " << step.shown;
      if (!step.view.empty()) {
        EXPECT_EQ(shown_ids(model, "view"), step.view) << step.id << " " << step.shown;
      }
    }
  }
}

TEST(SetViewItem, SaveCopyLeavesAndComesBackAfterSaveAs) {
  Model model = build_app_menu();
  const Strings all = shown_ids(model, "file");
  // The item is already shown, so nothing changes and no submenu is reported.
  EXPECT_EQ(set_view_item(model, "saveCopy", true), std::nullopt);
  EXPECT_EQ(shown_ids(model, "file"), all);
  EXPECT_EQ(set_view_item(model, "saveCopy", false), "file");
  EXPECT_EQ(shown_ids(model, "file"), (Strings{"new", "open", "openRecent", "-", "close", "save", "saveAs", "-",
                                               "print", "-", "settings", "quit"}));
  // The dedicated function has to undo what set_view_item did, with the same report and the same
  // place after saveAs.
  EXPECT_EQ(show_save_copy_item(model, true), "file");
  EXPECT_EQ(shown_ids(model, "file"), all);
}

TEST(RecentItems, FillOpenRecentFromTheNames) {
  Model model = build_app_menu();
  set_recent_items(model, {"Notes.md", "A & B.md", "Plan_2.md"});
  // Points at the entry inside the model. The later call with an empty list must edit that same
  // entry, since the last two checks read it through this pointer.
  const Entry* recent = find_entry(model, "openRecent");
  EXPECT_TRUE(recent->enabled);
  // Ids carry the position in the list, not the name. Three names give five entries, which puts
  // clearRecent at index 4.
  EXPECT_EQ(shown_ids(model, "openRecent"), (Strings{"recent:0", "recent:1", "recent:2", "-", "clearRecent"}));
  // A single ampersand would mark an access key, so the one in a file name is doubled. The
  // underscore in the next name stays as it is at this stage.
  EXPECT_EQ(entry_text(recent->entries[1]), "A && B.md");
  EXPECT_EQ(entry_text(recent->entries[2]), "Plan_2.md");
  EXPECT_EQ(recent->entries[4].word_key, "menu.clearRecent");
  EXPECT_EQ(recent->entries[0].accelerator, std::nullopt);

  // An empty list takes the separator and clearRecent away as well and disables the submenu, which
  // returns it to its state after the build.
  set_recent_items(model, {});
  EXPECT_FALSE(recent->enabled);
  EXPECT_TRUE(recent->entries.empty());
}

TEST(MenuState, TellsTheListenerWhatChanged) {
  MenuState state;
  std::vector<Change> told;
  // Keeps each Change in order, so the comparison at the end also catches a notification sent for
  // a call that changed nothing.
  state.listen([&](const Model&, const Change& change) { told.push_back(change); });
  state.set_view_item("page", false);  // before the build: nothing
  state.set_shortcuts({{"save", std::nullopt}});
  EXPECT_EQ(state.model(), nullptr);
  state.build();
  // save lies in file and zoomIn in zoom, so the listener is told of those two submenus.
  // openRecent is no plain item and adds nothing.
  state.set_shortcuts({{"save", std::nullopt}, {"zoomIn", std::nullopt}, {"openRecent", "CmdOrCtrl+R"}});
  state.set_shortcuts({{"save", std::nullopt}});  // no change
  state.set_view_item("page", false);
  state.set_view_item("page", false);  // no change
  // Two submenus are reported: openRecent has new entries, and file holds the openRecent entry,
  // which becomes enabled.
  state.set_recent_items({"a.md"});
  state.relabel();
  // Ten calls lead to four notifications. The relabelling names no submenu and sets the flag
  // instead, because it concerns the texts of the whole menu.
  EXPECT_EQ(told, (std::vector<Change>{Change{{"file", "zoom"}}, Change{{"view"}}, Change{{"openRecent", "file"}},
                                       Change{{}, true}}));
  // Building again hands back the model that model() already points to, so the address stays the
  // same.
  EXPECT_EQ(&state.build(), state.model());
}

TEST(MenuState, IsRelabelledWhenTheLanguageChanges) {
  std::vector<Change> told;
  build_menu_state();
  menu_state().listen([&](const Model&, const Change& change) { told.push_back(change); });
  // Fixes the starting language, so that the first set_language below is a real change and the
  // second is none.
  app::words::set_words_language("en");
  EXPECT_EQ(app::words::set_language("de"), std::nullopt);
  EXPECT_EQ(app::words::set_language("de"), std::nullopt);  // unchanged: nothing re-labelled
  EXPECT_EQ(told, (std::vector<Change>{Change{{}, true}}));
  // The listener refers to the local vector told. Left in place on the shared state, it would
  // write to a dead object at the next change.
  menu_state().listen({});
  app::words::set_words_language("en");
}

// Menu events.

struct Routed {
  // Members are initialised in the order of their declaration, and app is built from shell,
  // context and tasks, so those three must stay above it.
  test::MemoryShell shell;
  lib::AppContext context = lib::build_app_context({});
  lib::TaskPool tasks{1};
  lib::App app{shell, context, tasks};
  // The routes read focused, recents and recents_set through this at each call, so a test can
  // change them after construction. For the same reason a Routed must not be copied or moved: the
  // routes would still point at the old object.
  std::optional<std::string> focused = "main";
  Strings recents = {"/docs/A.md", "/docs/B.md", "/docs/C.md"};
  bool recents_set = true;
  Strings log;
  MenuRoutes routes;

  Routed() {
    shell.add_window("main");
    routes.focused_document_window = [this](lib::App&) { return focused; };
    routes.new_window = [this](lib::App&) { log.push_back("new"); };
    routes.quit = [this](lib::App&) { log.push_back("quit"); };
    routes.open_dialog = [this](lib::App&) { log.push_back("open dialog"); };
    routes.open_path = [this](lib::App&, const std::string& path) { log.push_back("open " + path); };
    routes.recent_path = [this](std::size_t index) -> std::optional<std::string> {
      // An index at or past the end gives nullopt, as does a list that was never set.
      if (!recents_set || index >= recents.size()) return std::nullopt;
      return recents[index];
    };
    routes.clear_recent = [this](lib::App&) { log.push_back("clear recent"); };
    routes.developer = [this](lib::App&, const std::string& id) { log.push_back("developer " + id); };
  }

  /// What one id did: the host's own actions, the `menu` events and the window sizes.
  Strings choose(const std::string& id) {
    // Both records are emptied first, so the result belongs to this one id even when a test
    // chooses many in a row.
    log.clear();
    shell.clear_calls();
    on_menu_event(app, routes, id);
    // Route actions come first in the result and shell calls after them, whatever order they
    // happened in. Calls of other kinds are left out.
    Strings did = log;
    for (const auto& call : shell.calls()) {
      if (call.kind == "emit") did.push_back(call.event + " " + call.label + " " + call.payload.dump());
      if (call.kind == "set_content_size") did.push_back("size " + call.label + " " + call.payload.dump());
    }
    return did;
  }
};

TEST(MenuEvents, RouteTheHostsOwnItemsAndSendTheOthers) {
  Routed routed;
  struct Case {
    std::string id;
    Strings did;
  };
  // An id the host handles runs its route. One that does not fit the host's pattern goes to the
  // focused page as a menu event: recent:-1, recent:1x, or windowSize:800x600 with its missing
  // second colon. One that fits but has an unusable value does nothing: recent:3 with three files,
  // an overflowing index, or a width of 0, inf or 32768. A plus sign and exponents are accepted,
  // so +1.44e3 by 900.4 becomes 1440 by 900.
  for (const Case& c : std::vector<Case>{
           {"new", {"new"}},
           {"quit", {"quit"}},
           {"clearRecent", {"clear recent"}},
           {"recent:1", {"open /docs/B.md"}},
           {"recent:+0", {"open /docs/A.md"}},
           {"recent:3", {}},
           {"recent:99999999999999999999999", {}},
           {"recent:-1", {"menu main \"recent:-1\""}},
           {"recent:1x", {"menu main \"recent:1x\""}},
           {"recent:", {"menu main \"recent:\""}},
           {"windowSize:800:600", {"size main {\"height\":600,\"width\":800}"}},
           {"windowSize:+1.44e3:900.4", {"size main {\"height\":900,\"width\":1440}"}},
           {"windowSize:800x600", {"menu main \"windowSize:800x600\""}},
           {"windowSize:abc:600", {}},
           {"windowSize:800:", {}},
           {"windowSize:0:600", {}},
           {"windowSize:800:32768", {}},
           {"windowSize:inf:600", {}},
           {"windowSize:nan:600", {}},
           {"windowSize:-800:600", {}},
           {"windowSize:800:600:1", {}},
           {"scenario:welcome", {"developer scenario:welcome"}},
           {"scenarios:all", {"developer scenarios:all"}},
           {"takeAll", {"developer takeAll"}},
           {"preview", {"developer preview"}},
           {"recordEvents", {"developer recordEvents"}},
           {"open", {"menu main \"open\""}},
           {"save", {"menu main \"save\""}},
           {"zoomIn", {"menu main \"zoomIn\""}},
           {"Save", {"menu main \"Save\""}},
       }) {
    EXPECT_EQ(routed.choose(c.id), c.did) << c.id;
  }
}

TEST(MenuEvents, WithoutAFocusedDocumentWindowOnlyOpenDoesSomething) {
  Routed routed;
  routed.focused = std::nullopt;
  // With a focused window, open is sent to its page; without one the host shows the dialog itself.
  // save and windowSize need a window to act on and are dropped.
  EXPECT_EQ(routed.choose("open"), (Strings{"open dialog"}));
  EXPECT_EQ(routed.choose("save"), Strings{});
  EXPECT_EQ(routed.choose("windowSize:800:600"), Strings{});
  EXPECT_EQ(routed.choose("new"), (Strings{"new"}));
}

TEST(MenuEvents, RecentItemsDoNothingBeforeAListIsSet) {
  Routed routed;
  // The list still holds three paths, so the empty result comes from the flag and not from the
  // index.
  routed.recents_set = false;
  EXPECT_EQ(routed.choose("recent:0"), Strings{});
}

TEST(MenuEvents, UnsetRoutesDoNothing) {
  Routed routed;
  // This leaves each route empty, the one for the focused window included. on_menu_event must test
  // a route before it calls it, since calling an empty std::function throws.
  routed.routes = {};
  for (const std::string id : {"new", "quit", "recent:0", "clearRecent", "takeAll", "open", "save"})
    EXPECT_EQ(routed.choose(id), Strings{}) << id;
}

}  // namespace

namespace {

TEST(AccessKeys, BecomeGtkMnemonics) {
  // The first single ampersand becomes the underscore that marks the mnemonic; a second one and a
  // trailing one are dropped. A doubled ampersand becomes a plain one, and an underscore in the
  // text is doubled so that GTK shows it.
  struct Case {
    const char* text;
    const char* label;
  } cases[] = {
      {"&File", "_File"},
      {"Save &As…", "Save _As…"},
      {"Fish && Chips", "Fish & Chips"},
      {"snake_case", "snake__case"},
      {"&One &Two", "_One Two"},
      {"Trailing&", "Trailing"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app::menu::mnemonic_label(c.text), c.label) << c.text;
}

}  // namespace
