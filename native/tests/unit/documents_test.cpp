/*
 * Tests the registry of document windows, its quit sequence and the placement of new windows over
 * an in-memory shell. Work goes in two steps: a call registers or posts something, and
 * `run_posted` or `advance` then builds windows, delivers answers and fires timers. The harness
 * plays the parts of the event handler and the pages, so a destroyed window leaves the registry
 * and a new page shows itself and fetches its file. Results are read from the registry under its
 * lock and from the shell's log of calls.
 */
#include "window/documents/documents.h"

#include <gtest/gtest.h>

#include "lib/app.h"
#include "support/memory_shell.h"
#include "window/documents/new_window.h"
#include "window/documents/placement.h"

namespace {

using namespace std::chrono_literals;
using namespace window::documents;
using Strings = std::vector<std::string>;

/// A watcher that counts how many of its kind are alive, and logs starts and stops.
struct FakeWatcher : Watcher {
  // The parameter has been moved into the field by the time the body runs and hides it by name, so
  // the body must say `this->what`.
  FakeWatcher(Strings& log, std::string what) : log(log), what(std::move(what)) { log.push_back("start " + this->what); }
  ~FakeWatcher() override { log.push_back("stop " + what); }
  Strings& log;
  std::string what;
};

/// The application over the in-memory shell, with the window "main" that start-up creates, and
/// the window events routed as the event handler routes them.
struct Harness {
  test::MemoryShell shell;
  lib::AppContext context = lib::build_app_context({});
  lib::TaskPool tasks{1};
  Documents documents;
  // The application holds the address of `documents`, so `documents` is declared above it.
  lib::App app{shell, context, tasks, &documents};
  Strings watcher_log;

  Harness() {
    // Being visible keeps "main" out of `build_and_mount`, which mounts hidden windows only.
    // "main" therefore stays unasked until a test calls `take_opened_file` itself.
    shell.add_window("main").visible = true;
    // Without this routing, `shell.destroy` would remove the window but leave its registry entry,
    // and a quit would not learn that it may go on. Windows such as "shot-1", which are not
    // registered, pass through here too.
    shell.set_window_event_handler([this](const shell::WindowEvent& event) {
      if (event.kind == shell::WindowEventKind::Focused) remember_focused_window(app, event.label);
      if (event.kind == shell::WindowEventKind::Destroyed) forget_document_window(app, event.label);
    });
    Hooks hooks;
    hooks.watch_document_file = [this](lib::App&, const std::string& label, const std::string& path) {
      return std::make_unique<FakeWatcher>(watcher_log, label + " " + path);
    };
    // Only the number of pictures is logged: one path for "main" reads "start main pictures 1".
    hooks.watch_image_files = [this](lib::App&, const std::string& label, const Strings& paths) {
      return std::make_unique<FakeWatcher>(watcher_log, label + " pictures " + std::to_string(paths.size()));
    };
    documents.set_hooks(std::move(hooks));
  }

  /// Runs the posted window building and lets each new page show its window and ask for its file,
  /// as a mounted interface does.
  void build_and_mount() {
    // The windows exist in the shell only after their posted building has run, so this comes
    // before the loop.
    shell.run_posted();
    for (const auto& label : shell.window_labels()) {
      bool fresh = documents.locked([&](DocumentsState& state) {
        // `contains` is tested first because the index operator would add an entry for a window
        // that is not registered.
        return state.windows.contains(label) && !state.windows[label].asked && !shell.window(label).visible;
      });
      if (!fresh) continue;
      show_window(app, label);
      take_opened_file(app, label);
    }
  }

  /// Registered labels in map order.
  Strings labels() {
    // Sorted by label, so "document-1" comes before "main" although "main" was there first. The
    // shell's `window_labels` lists "main" first in the open dialog test, so the two lists are not
    // interchangeable.
    return documents.locked([](DocumentsState& state) {
      Strings labels;
      for (const auto& [label, entry] : state.windows) labels.push_back(label);
      return labels;
    });
  }

  template <typename F>
  decltype(auto) entry(const std::string& label, F&& f) {
    // `at` throws for an unknown label instead of adding an entry. The inner lambda returns by
    // value, so the result is a copy that can be used after the lock is released.
    return documents.locked([&](DocumentsState& state) { return f(state.windows.at(label)); });
  }

  // A window with content but no file. The last argument is the untouched flag; false keeps a
  // later open from reusing the window.
  void edit(const std::string& label) { set_document(app, label, std::nullopt, false); }

  /// The pages' answer to a close request: destroy the window (after saving), refuse, or none.
  void pages_answer(std::map<std::string, std::string> answers, std::string otherwise = "close") {
    // The answers are posted, not given inside the request, so they take effect when the queue
    // runs. A label without an entry gets `otherwise`, and a word other than "close" and "refuse",
    // such as "silent", leaves the request unanswered.
    shell.set_close_request_handler([this, answers, otherwise](const std::string& label) {
      auto found = answers.find(label);
      auto answer = found == answers.end() ? otherwise : found->second;
      if (answer == "close") shell.post([this, label] { shell.destroy(label); });
      if (answer == "refuse") shell.post([this] { close_cancelled(app); });
    });
  }
};

TEST(Documents, StartsWithTheUntouchedMainWindow) {
  Harness h;
  EXPECT_EQ(h.labels(), Strings{"main"});
  h.documents.locked([](DocumentsState& state) {
    EXPECT_EQ(state.focused, "main");
    // The next number is used for the first extra window, which becomes "document-1".
    EXPECT_EQ(state.next_number, 1u);
    EXPECT_TRUE(state.windows.at("main").untouched);
    EXPECT_FALSE(state.windows.at("main").asked);
  });
}

TEST(Documents, OpeningAPathGoesWhereUsersExpect) {
  struct Case {
    const char* name;
    bool main_untouched;
    bool main_asked;
    std::optional<std::string> main_path;
    std::string expect;  // "event", "fetch", "forward", "new"
  };
  const Case cases[] = {
      {"untouched and not yet asked: left for take_opened_file", true, false, std::nullopt, "fetch"},
      {"untouched and asked: sent as open-file", true, true, std::nullopt, "event"},
      {"edited: a new window", false, true, std::nullopt, "new"},
      {"already shown there: only brought forward", false, true, "/docs/a.md", "forward"},
      {"the same file written another way: only brought forward", false, true, "/docs/./a.md", "forward"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // The state is written straight into the registry, since a fresh harness has only the first
    // combination.
    h.documents.locked([&](DocumentsState& state) {
      auto& main = state.windows.at("main");
      main.untouched = c.main_untouched;
      main.asked = c.main_asked;
      main.path = c.main_path;
    });
    open_document_path(h.app, "/docs/a.md", std::nullopt);
    h.shell.run_posted();

    bool event = !h.shell.emits_to("main").empty();
    auto opened = h.entry("main", [](DocumentEntry& e) { return e.opened_file; });
    // All three outcomes are checked for every case, so each also proves that the other two did
    // not happen. "forward" is the case where none of them does and only the focus call remains.
    EXPECT_EQ(event, c.expect == "event");
    EXPECT_EQ(opened == "/docs/a.md", c.expect == "fetch");
    EXPECT_EQ(h.shell.has_window("document-1"), c.expect == "new");
    if (event) {
      EXPECT_EQ(h.shell.emits_to("main").front().payload, "/docs/a.md");
    }
    if (c.expect != "new") {
      EXPECT_EQ(h.shell.labels_of("focus"), Strings{"main"});
    }
  }
}

TEST(Documents, OneWindowPerPathAndLabelsAreNeverReused) {
  Harness h;
  open_document_path(h.app, "/a.md", std::nullopt);
  // The first path is still waiting in "main", not yet fetched, and must already count as open;
  // otherwise this second call would make a window.
  open_document_path(h.app, "/a.md", std::nullopt);
  h.build_and_mount();
  EXPECT_EQ(h.labels(), Strings{"main"});
  EXPECT_EQ(h.shell.calls("create").size(), 0u);

  open_document_path(h.app, "/b.md", std::nullopt);
  h.build_and_mount();
  EXPECT_EQ(h.labels(), (Strings{"document-1", "main"}));
  EXPECT_EQ(h.entry("document-1", [](DocumentEntry& e) { return e.path; }), "/b.md");

  h.shell.destroy("document-1");
  open_document_path(h.app, "/c.md", std::nullopt);
  h.build_and_mount();
  EXPECT_EQ(h.labels(), (Strings{"document-2", "main"}));

  // With "main" gone the next window is "main" again, and the count goes on after it.
  h.shell.destroy("main");
  // The first call takes the free name "main". The second gets number 3, because 1 and 2 were
  // used, even though "document-1" is gone.
  open_window(h.app);
  open_window(h.app);
  h.build_and_mount();
  EXPECT_EQ(h.labels(), (Strings{"document-2", "document-3", "main"}));
}

TEST(Documents, TakeOpenedFileAnswersOnceThenStartsAfresh) {
  Harness h;
  open_document_path(h.app, "/a.md", std::nullopt);
  set_document(h.app, "main", "/a.md", false);
  watch_images(h.app, "main", {"/pic.png"});
  // Fetching the file ends the old page's picture watch but keeps the file watch, since the path
  // handed over is the one being watched.
  EXPECT_EQ(take_opened_file(h.app, "main"), "/a.md");
  EXPECT_EQ(h.watcher_log, (Strings{"start main /a.md", "start main pictures 1", "stop main pictures 1"}));

  // A reload of the page asks again: nothing is waiting, so the window is empty and unwatched.
  EXPECT_EQ(take_opened_file(h.app, "main"), std::nullopt);
  EXPECT_EQ(h.watcher_log.back(), "stop main /a.md");
  EXPECT_TRUE(h.entry("main", [](DocumentEntry& e) { return e.untouched && !e.path; }));
  // A label that is not registered gets no file and no error.
  EXPECT_EQ(take_opened_file(h.app, "shot-1"), std::nullopt);
}

TEST(Documents, SetDocumentStartsTheNewWatchBeforeStoppingTheOld) {
  Harness h;
  set_document(h.app, "main", "/a.md", false);
  set_document(h.app, "main", "/a.md", false);
  set_document(h.app, "main", "/b.md", false);
  set_document(h.app, "main", std::nullopt, true);
  // Four calls give two starts: repeating `/a.md` keeps its watcher. `/b.md` starts before `/a.md`
  // stops, so the window is never without a watch during the change.
  EXPECT_EQ(h.watcher_log, (Strings{"start main /a.md", "start main /b.md", "stop main /a.md", "stop main /b.md"}));
  EXPECT_TRUE(h.entry("main", [](DocumentEntry& e) { return e.untouched; }));
}

TEST(Documents, ShareSettingReachesEveryOtherWindow) {
  Harness h;
  share_setting(h.app, "main", "app.settings", {{"a", 1}});
  EXPECT_TRUE(h.shell.calls("emit").empty());

  open_window(h.app);
  open_window(h.app);
  h.build_and_mount();
  share_setting(h.app, "document-1", "app.settings", {{"a", 1}});
  // The sender "document-1" is left out, as it already has the value. The name and the value
  // travel as one array.
  EXPECT_EQ(h.shell.labels_of("emit"), (Strings{"document-2", "main"}));
  EXPECT_EQ(h.shell.emits_to("main").front().payload, json::array({"app.settings", {{"a", 1}}}));
}

TEST(Documents, CloseSpareNeedsAnotherWindow) {
  Harness h;
  close_spare(h.app, "main");
  EXPECT_TRUE(h.shell.has_window("main"));
  open_window(h.app);
  h.build_and_mount();
  close_spare(h.app, "document-1");
  EXPECT_FALSE(h.shell.has_window("document-1"));
  // A spare window is destroyed directly, without asking its page. With "main" alone the call did
  // nothing, so the last window stays.
  EXPECT_TRUE(h.shell.calls("request_close").empty());
  EXPECT_EQ(h.labels(), Strings{"main"});
}

TEST(Documents, FocusFollowsRegisteredWindowsOnly) {
  Harness h;
  open_window(h.app);
  h.build_and_mount();
  // Present in the shell but not in the registry, so focusing it must not change which document
  // window counts as focused.
  h.shell.add_window("shot-1");
  h.shell.user_focus("document-1");
  h.shell.user_focus("shot-1");
  EXPECT_EQ(focused_document_window(h.app), "document-1");
  h.shell.destroy("document-1");
  EXPECT_EQ(focused_document_window(h.app), "main");
}

TEST(Documents, QuitClosesTheWindowsOneAfterAnother) {
  Harness h;
  h.edit("main");
  open_window(h.app);
  h.build_and_mount();
  h.pages_answer({});
  quit_app(h.app);
  // Only one window has been asked so far. The next request waits until "main" is destroyed, which
  // happens in the posted answer.
  EXPECT_EQ(h.shell.labels_of("request_close"), Strings{"main"});
  // One call carries the whole chain, since tasks posted while the queue runs are run too.
  h.shell.run_posted();
  EXPECT_EQ(h.shell.labels_of("request_close"), (Strings{"main", "document-1"}));
  EXPECT_TRUE(h.shell.window_labels().empty());
  EXPECT_EQ(h.shell.exit_code(), 0);
  EXPECT_FALSE(is_relaunching(h.app));
}

TEST(Documents, ARefusedCloseStopsTheQuit) {
  Harness h;
  h.edit("main");
  open_window(h.app);
  h.edit("document-1");
  open_window(h.app);
  h.build_and_mount();
  h.pages_answer({{"document-1", "refuse"}});
  // Relaunching rather than quitting lets the test see that the refusal also clears the relaunch
  // flag.
  relaunch_app(h.app);
  h.shell.run_posted();
  EXPECT_EQ(h.shell.labels_of("request_close"), (Strings{"main", "document-1"}));
  // "main" had already closed when "document-1" refused, and it stays closed. "document-2" was
  // never asked.
  EXPECT_EQ(h.shell.window_labels(), (Strings{"document-1", "document-2"}));
  EXPECT_FALSE(h.shell.exit_code());
  EXPECT_FALSE(is_relaunching(h.app));

  // A stale timer of the stopped quit does not carry it on.
  h.shell.advance(close_answer_timeout * 2);
  EXPECT_EQ(h.shell.calls("request_close").size(), 2u);
}

TEST(Documents, AHungPageDoesNotKeepTheOthersOpen) {
  Harness h;
  open_window(h.app);
  h.build_and_mount();
  h.pages_answer({{"main", "silent"}});
  // Silence alone does not mark a page as hung. The timeout passes over a window only if it has
  // also stopped responding; the next test leaves this flag alone and sees the quit wait.
  h.shell.window("main").responsive = false;
  quit_app(h.app);
  h.shell.run_posted();
  EXPECT_EQ(h.shell.labels_of("request_close"), Strings{"main"});

  // Advancing the clock also runs what gets posted on the way: "document-1" is asked, answers and
  // is gone when this returns.
  h.shell.advance(close_answer_timeout);
  EXPECT_EQ(h.shell.labels_of("request_close"), (Strings{"main", "document-1"}));
  // The silent window is never destroyed unasked, and is not asked twice; the program waits for it.
  EXPECT_EQ(h.shell.window_labels(), Strings{"main"});
  EXPECT_FALSE(h.shell.exit_code());
  h.shell.destroy("main");
  EXPECT_EQ(h.shell.exit_code(), 0);
}

TEST(Documents, APageThatIsStillAskingKeepsTheQuitWaiting) {
  Harness h;
  open_window(h.app);
  h.build_and_mount();
  h.pages_answer({{"main", "silent"}});
  quit_app(h.app);
  h.shell.run_posted();
  // The user reads the save question for a long while; the page still responds.
  h.shell.advance(close_answer_timeout * 5);
  EXPECT_EQ(h.shell.labels_of("request_close"), Strings{"main"});
  h.shell.destroy("main");
  h.shell.run_posted();
  EXPECT_EQ(h.shell.labels_of("request_close"), (Strings{"main", "document-1"}));
}

TEST(Documents, QuitWithoutDocumentWindowsEndsAtOnce) {
  Harness h;
  h.shell.add_window("shot-1");
  h.shell.destroy("main");
  quit_from_menu(h.app);
  // "shot-1" is still open, but it is no document window, so nothing is asked and nothing holds up
  // the exit.
  EXPECT_EQ(h.shell.exit_code(), 0);
  EXPECT_TRUE(h.shell.calls("request_close").empty());
}

TEST(Documents, QuitAsksAnotherWindowWhenTheFocusedOneIsGone) {
  Harness h;
  open_window(h.app);
  h.build_and_mount();
  // Set by hand to a label the registry does not hold. The quit has to pick a registered window
  // instead, or nobody would be asked.
  h.documents.locked([](DocumentsState& state) { state.focused = "shot-1"; });
  quit_app(h.app);
  EXPECT_EQ(h.shell.calls("request_close").size(), 1u);
}

TEST(Documents, WindowSizeTextFollowsTheFocusedWindow) {
  Harness h;
  Strings texts;
  // The hooks are fetched, changed and set back, which keeps the harness's watcher hooks in place.
  auto hooks = h.documents.hooks();
  hooks.set_window_size_text = [&](lib::App&, const std::string& text) { texts.push_back(text); };
  h.documents.set_hooks(hooks);
  auto& main = h.shell.window("main");
  main.scale = 1.5;
  main.inner_size = {1201, 900};
  sync_window_menu_state(h.app, "main");
  // The registry names "main" as focused from the start, yet no text is sent until the shell
  // reports real focus.
  EXPECT_TRUE(texts.empty());
  h.shell.user_focus("main");
  sync_window_menu_state(h.app, "main");
  // The inner size is divided by the scale and rounded: 1201 / 1.5 = 800.67 gives 801, and 900 /
  // 1.5 = 600.
  EXPECT_EQ(texts, Strings{"801 × 600"});
}

TEST(Documents, OpenDialogOpensEveryChosenFile) {
  Harness h;
  // With no window left, the first chosen file gets the name "main" and the second "document-1".
  h.shell.destroy("main");
  open_documents_dialog(h.app);
  EXPECT_EQ(h.shell.calls("open_dialog").at(0).payload["name"], "Documents");
  h.shell.answer_dialog({"/a.md", "/b.md"});
  h.shell.run_posted();
  EXPECT_EQ(h.shell.window_labels(), (Strings{"main", "document-1"}));
  EXPECT_EQ(take_opened_file(h.app, "main"), "/a.md");
  EXPECT_EQ(take_opened_file(h.app, "document-1"), "/b.md");

  open_documents_dialog(h.app);
  // An empty answer is a cancelled dialog and opens nothing.
  h.shell.answer_dialog({});
  h.shell.run_posted();
  EXPECT_EQ(h.shell.window_labels().size(), 2u);
}

TEST(Documents, AWindowThatCannotBeBuiltLeavesNoEntry) {
  Harness h;
  h.shell.fail_create("document-1");
  open_window(h.app);
  // The entry is made when the call returns, before the window is built. The failed build in
  // `run_posted` must take it out again, or the registry would name a window that does not exist.
  EXPECT_EQ(h.labels(), (Strings{"document-1", "main"}));
  h.shell.run_posted();
  EXPECT_EQ(h.labels(), Strings{"main"});
}

TEST(Documents, PathTextReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(path_text("/docs/Überblick.md"), "/docs/Überblick.md");
  // A byte that can't occur and a lead byte cut off at the end each become one U+FFFD. The
  // literals are split because a following "b" would be read as part of the hex escape.
  EXPECT_EQ(path_text(std::string("/a\xFF" "b\xC3")), "/a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // An overlong form of the slash: both bytes are replaced one by one, and no slash comes out of
  // it.
  EXPECT_EQ(path_text(std::string("/\xC0\xAF")), "/\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Placement.

shell::Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale = 1) {
  shell::Monitor monitor;
  monitor.name = "screen";
  // The work area equals the whole screen, so no taskbar enters the expected numbers.
  monitor.position = monitor.work_position = {x, y};
  monitor.size = monitor.work_size = {w, h};
  monitor.scale = scale;
  return monitor;
}

TEST(Placement, BesideTheReferenceAtTheCornerOrOverIt) {
  struct Case {
    const char* name;
    WindowPlacement reference;
    double scale;
    double offset;
    std::optional<LogicalSize> size;
    std::optional<shell::Monitor> monitor;
    shell::Placement expect;
  };
  // Position, outer size, content size. The frame is the difference: 1230 - 1200 = 30 wide and 960
  // - 900 = 60 high.
  const WindowPlacement at100{100, 100, 1230, 960, 1200, 900};
  // The offset is scaled first: 28 × 1.5 = 42, so 100 becomes 142. The outer size must then fit:
  // 1200 + 42 + 960 = 2202 is past 2160, so the window goes to the monitor's corner plus 42. If
  // the corner fails too, as with 28 + 1930 = 1958 on a width of 1920, it lies over the reference.
  // The big scenario fails through its frame alone: 3840 + 30 is wider than 3840.
  const Case cases[] = {
      {"offset scaled", at100, 1.5, 28, {}, monitor_at(0, 0, 3840, 2160), {{1200, 900}, {142, 142}}},
      {"no monitor", at100, 1.5, 28, {}, std::nullopt, {{1200, 900}, {142, 142}}},
      {"crosses the bottom: the corner plus the gap", {2000, 1200, 1230, 960, 1200, 900}, 1.5, 28, {},
       monitor_at(0, 0, 3840, 2160), {{1200, 900}, {42, 42}}},
      {"a monitor at an offset", {5000, 1200, 1230, 960, 1200, 900}, 1, 28, {}, monitor_at(3840, 0, 2560, 1440),
       {{1200, 900}, {3868, 28}}},
      {"fits nowhere: over the reference", {10, 10, 1930, 1080, 1900, 1050}, 1, 28, {}, monitor_at(0, 0, 1920, 1080),
       {{1900, 1050}, {10, 10}}},
      {"scenario size scaled, frame added", at100, 2, 0, LogicalSize{1440, 900}, monitor_at(0, 0, 3840, 2160),
       {{2880, 1800}, {100, 100}}},
      {"scenario too big with its frame: over the reference", at100, 2, 0, LogicalSize{1920, 1080},
       monitor_at(0, 0, 3840, 2160), {{3840, 2160}, {100, 100}}},
      {"outer smaller than content: no frame", {0, 0, 10, 10, 100, 100}, 1, 0, LogicalSize{1920, 1080},
       monitor_at(0, 0, 1920, 1080), {{1920, 1080}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place_beside(c.reference, c.scale, c.offset, c.size, c.monitor), c.expect);
  }
}

TEST(Placement, ScalingRoundsHalvesAwayAndClamps) {
  // Limits matter because converting a NaN or an out-of-range double to an integer is undefined in
  // C++. NaN becomes 0, offsets stop at the signed 32-bit limit, and sizes stay between 0 and the
  // unsigned one.
  EXPECT_EQ(scaled_offset(28, 1.25), 35);
  EXPECT_EQ(scaled_offset(-2.5, 1), -3);
  EXPECT_EQ(scaled_offset(std::nan(""), 1), 0);
  EXPECT_EQ(scaled_offset(1e12, 1), 2147483647);
  EXPECT_EQ(scaled_size(-5, 1), 0u);
  EXPECT_EQ(scaled_size(1e12, 1), 4294967295u);
}

/// A harness whose "main" sits at (100, 100) on a monitor of scale 1.5, focused.
struct ScaledHarness : Harness {
  ScaledHarness() {
    shell.set_monitors({monitor_at(0, 0, 3840, 2160, 1.5)});
    // Destroying "main" also drops its registry entry through the event handler, so the entry is
    // put back by hand below.
    shell.destroy("main");
    auto& main = shell.add_window("main");
    main.visible = true;
    main.scale = 1.5;
    main.frame = {30, 60};
    // 800 × 600 at scale 1.5 is 1200 × 900 in physical pixels. With the frame of 30 × 60 and the
    // position below, "main" has the same numbers as `at100`.
    shell.set_content_size("main", {800, 600});
    shell.set_outer_position("main", {100, 100});
    documents.locked([](DocumentsState& state) {
      state.windows.emplace("main", DocumentEntry::for_path(std::nullopt));
      state.focused = "main";
    });
    edit("main");
  }
};

TEST(NewWindow, OpensBesideTheFocusedWindowWithItsContentSize) {
  ScaledHarness h;
  open_window(h.app);
  h.shell.run_posted();
  const auto& window = h.shell.window("document-1");
  // The gap is 28 scaled by 1.5, so 100 + 42 = 142. The window stays hidden until its page or the
  // fallback timer shows it.
  EXPECT_EQ(window.position, (shell::Position{142, 142}));
  EXPECT_EQ(window.inner_size, (shell::Size{1200, 900}));
  EXPECT_FALSE(window.visible);
}

TEST(NewWindow, UnreadableReferenceFallsBackToTheLastClosedPlacement) {
  ScaledHarness h;
  // A maximised window's close leaves the last placement alone.
  h.shell.window("main").maximized = true;
  remember_closed_placement(h.app, "main");
  EXPECT_FALSE(h.documents.locked([](DocumentsState& state) { return state.last_placement; }));

  h.documents.locked([](DocumentsState& state) { state.last_placement = WindowPlacement{300, 200, 0, 0, 900, 600}; });
  open_window(h.app);
  h.shell.run_posted();
  // The last placement is used as it is, without the gap of 42: there is no window beside which to
  // open.
  EXPECT_EQ(h.shell.window("document-1").position, (shell::Position{300, 200}));
  EXPECT_EQ(h.shell.window("document-1").inner_size, (shell::Size{900, 600}));
}

TEST(NewWindow, NoteModePlacementIsTheReferencesPlacement) {
  ScaledHarness h;
  store_window_frame(h.app, "main", WindowPlacement{400, 300, 1230, 960, 1200, 900});
  // The stored frame wins over the window's real place in the shell, which is still (100, 100).
  // The new window then opens at 400 + 42 and 300 + 42.
  EXPECT_EQ(read_window_placement(h.app, "main"), (WindowPlacement{400, 300, 1230, 960, 1200, 900}));
  open_window(h.app);
  h.shell.run_posted();
  EXPECT_EQ(h.shell.window("document-1").position, (shell::Position{442, 342}));
}

TEST(NewWindow, MainTakesTheNoteModeFrameWhenNothingElseApplies) {
  Harness h;
  std::vector<std::filesystem::path> read_from;
  auto hooks = h.documents.hooks();
  hooks.read_note_mode_frame = [&](const std::filesystem::path& folder) -> std::optional<bridge::Frame> {
    read_from.push_back(folder);
    return bridge::Frame{50, 60, 700, 500};
  };
  h.documents.set_hooks(hooks);
  h.shell.set_config_dir("/config");
  // Leaves no window to open beside, and the harness records no closed placement, so the note mode
  // frame is the only source left.
  h.shell.destroy("main");
  open_window(h.app);
  open_window(h.app);
  h.shell.run_posted();
  // Read once for two new windows: only the one named "main" uses this frame.
  EXPECT_EQ(read_from, std::vector<std::filesystem::path>{"/config"});
  EXPECT_EQ(h.shell.window("main").position, (shell::Position{50, 60}));
  EXPECT_EQ(h.shell.window("main").inner_size, (shell::Size{700, 500}));
}

TEST(NewWindow, FinishingHidesTheMenuListensAndShowsAfterThreeSeconds) {
  Harness h;
  Strings calls;
  auto hooks = h.documents.hooks();
  hooks.hide_menu_bar = [&](lib::App&, const std::string& label) { calls.push_back("menu " + label); };
  hooks.install_accent_listener = [&](lib::App&, const std::string& label) { calls.push_back("accent " + label); };
  hooks.set_caption_theme = [&](lib::App&, const std::string& label, bool dark) {
    calls.push_back("caption " + label + (dark ? " dark" : " light"));
  };
  h.documents.set_hooks(hooks);
  // Three windows for three fates: one shown by its page, one destroyed early, one left to the
  // fallback timer.
  open_window(h.app);
  open_window(h.app);
  open_window(h.app);
  h.shell.run_posted();
  EXPECT_EQ(calls, (Strings{"menu document-1", "accent document-1", "caption document-1 light", "menu document-2",
                            "accent document-2", "caption document-2 light", "menu document-3", "accent document-3",
                            "caption document-3 light"}));

  show_window(h.app, "document-1");  // its interface mounted
  h.shell.destroy("document-2");     // gone before the fallback
  h.shell.advance(show_fallback_delay - 1ms);
  EXPECT_FALSE(h.shell.window("document-3").visible);
  h.shell.advance(1ms);
  EXPECT_TRUE(h.shell.window("document-3").visible);
  // The fallback does not show "document-1" a second time, and the timer of the destroyed
  // "document-2" passes without a call.
  EXPECT_EQ(h.shell.labels_of("show"), (Strings{"document-1", "document-3"}));
}

TEST(NewWindow, ScenarioScriptStoresTheSceneOnce) {
  json scenario = {{"name", "it's \"x\""}, {"theme", "dark"}};
  // The scenario is written as JSON and that text again as a script string, so a quote in the name
  // is escaped twice, while the apostrophe stays as it is. Session storage survives a reload, so
  // the 'develop.opened' mark keeps a reload from storing the scene again.
  EXPECT_EQ(scenario_script(scenario),
            "try { if (window === top && !sessionStorage.getItem('develop.opened')) { "
            "sessionStorage.setItem('develop.opened', '1'); sessionStorage.setItem('develop.scene', "
            R"("{\"name\":\"it's \\\"x\\\"\",\"theme\":\"dark\"}")"
            ") } } catch {}");
}

TEST(NewWindow, AScenarioSizeBelowOnePixelIsHeldAtOne) {
  ScaledHarness h;
  auto hooks = h.documents.hooks();
  // NaN compares false with every number, so a simple "less than one" test would let it through.
  // Both sides must come out as at least 1.
  hooks.scenario_window_size = [](const json&) { return std::optional<LogicalSize>{LogicalSize{0, std::nan("")}}; };
  h.documents.set_hooks(hooks);
  open_document_window(h.app, std::nullopt, json{{"name", "tiny"}});
  h.shell.run_posted();
  auto size = h.shell.window("document-1").inner_size;
  EXPECT_GE(size.width, 1u);
  EXPECT_GE(size.height, 1u);
}

TEST(NewWindow, ASecondScenarioWindowCoversTheFirstAndClosesItOnceShown) {
  ScaledHarness h;
  Strings themed;
  auto hooks = h.documents.hooks();
  hooks.apply_window_theme = [&](lib::App&, const std::string& label, const json&) { themed.push_back(label); };
  h.documents.set_hooks(hooks);
  json scene = {{"name", "one"}};
  open_document_window(h.app, std::nullopt, scene);
  h.shell.run_posted();
  EXPECT_EQ(h.shell.calls("create").front().payload["initScripts"], json::array({scenario_script(scene)}));
  EXPECT_EQ(h.shell.window("document-1").position, (shell::Position{142, 142}));
  // No size hook is set, and the window comes out at 1440 × 900 scaled by 1.5, not at the
  // reference's 1200 × 900.
  EXPECT_EQ(h.shell.window("document-1").inner_size, (shell::Size{2160, 1350}));

  open_document_window(h.app, std::nullopt, json{{"name", "two"}});
  h.shell.run_posted();
  // The same place as the first scenario window, not a further 42 along: the second covers the
  // first instead of standing beside "main" or it.
  EXPECT_EQ(h.shell.window("document-2").position, (shell::Position{142, 142}));
  EXPECT_EQ(themed, (Strings{"document-1", "document-2"}));

  show_window(h.app, "document-2");
  // The first window is asked to close only now that its successor is visible, so no gap shows
  // between them. Showing the second again must not repeat the request.
  EXPECT_EQ(h.shell.labels_of("request_close"), Strings{"document-1"});
  show_window(h.app, "document-2");
  EXPECT_EQ(h.shell.labels_of("request_close").size(), 1u);
}

}  // namespace
