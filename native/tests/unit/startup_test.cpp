#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "startup/startup.h"
#include "support/memory_shell.h"
#include "window/documents/documents.h"
#include "window/state/window_state.h"

namespace {

namespace fs = std::filesystem;
using window::state::first_run_placement;

struct TempFolder {
  fs::path path;
  TempFolder() {
    char pattern[] = "/tmp/scrivelle-startup-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path); }
};

TEST(FirstPathArgument, TakesTheFirstExistingNonOption) {
  TempFolder folder;
  std::ofstream(folder.path / "a.md") << "a";
  std::ofstream(folder.path / "b.md") << "b";
  fs::create_directory(folder.path / "docs");
  struct Case {
    std::vector<std::string> arguments;
    std::optional<fs::path> expected;
  } cases[] = {
      {{"scrivelle"}, std::nullopt},
      {{"scrivelle", "-x", "a.md"}, folder.path / "a.md"},
      {{"scrivelle", "missing.md", "b.md"}, folder.path / "b.md"},
      {{"scrivelle", "a.md", "b.md"}, folder.path / "a.md"},
      {{"scrivelle", "docs"}, folder.path / "docs"},
      {{"scrivelle", ""}, folder.path},
      {{"scrivelle", (folder.path / "b.md").string()}, folder.path / "b.md"},
      {{"scrivelle", "--automation"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(startup::first_path_argument(c.arguments, folder.path), c.expected) << c.arguments.back();
  // An absolute argument is used unchanged whatever the working folder.
  EXPECT_EQ(startup::first_path_argument({"scrivelle", (folder.path / "a.md").string()}, "/nowhere"), folder.path / "a.md");
}

// "link/../x.md" names the x.md beside the link's target, as the system opens it; a lexical
// clean-up named the x.md beside the link, another file.
TEST(FirstPathArgument, ResolvesLinksBeforeDotDotAsTheSystemDoes) {
  TempFolder folder;
  fs::path root = fs::canonical(folder.path);
  fs::create_directories(root / "deep/inner");
  std::ofstream(root / "deep/x.md") << "the one opened";
  std::ofstream(root / "x.md") << "another file";
  fs::create_directory_symlink(root / "deep/inner", root / "link");
  EXPECT_EQ(startup::first_path_argument({"scrivelle", "link/../x.md"}, root), root / "deep/x.md");
  EXPECT_EQ(startup::first_path_argument({"scrivelle", "./deep/../x.md"}, root), root / "x.md");
}

TEST(FirstRunPlacement, CentresOnTheWorkArea) {
  auto monitor = [](double scale, shell::Position at, shell::Size area) {
    return shell::Monitor{"m", at, area, at, area, scale};
  };
  struct Case {
    shell::Monitor monitor;
    shell::Size outer, inner;
    shell::Placement expected;
  } cases[] = {
      // A frame of 16 × 39 at scale 1 on 2560 × 1400.
      {monitor(1, {0, 0}, {2560, 1400}), {1016, 799}, {1000, 760}, {{1712, 1041}, {416, 160}}},
      // Smaller than the target at 1.25: the frame fills the work area at its corner.
      {monitor(1.25, {0, 0}, {1536, 824}), {1000, 760}, {1000, 760}, {{1536, 824}, {0, 0}}},
      // Scale 1.5 on a second monitor to the left.
      {monitor(1.5, {-3840, 0}, {3840, 2160}), {1000, 760}, {1000, 760}, {{2592, 1620}, {-3840 + 624, 270}}},
      // Scale 2.
      {monitor(2, {0, 0}, {3840, 2160}), {2000, 1520}, {2000, 1520}, {{3456, 2160}, {192, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_run_placement(c.monitor, c.outer, c.inner), c.expected);
}

TEST(WindowStateFile, RoundTripsAndRefusesJunk) {
  window::state::Record record{1200, 800, 10, -20, 5, 6, true, true, true, false};
  auto text = window::state::format_records({{"main", record}});
  EXPECT_EQ(text.find("\"width\""), text.find('{', 1) + 6) << "fields in their order";
  EXPECT_EQ(window::state::parse_records(text).at("main"), record);
  for (std::string_view junk : {"", "{", "[1]", "nope"}) EXPECT_TRUE(window::state::parse_records(junk).empty());
  // A value out of range keeps the default.
  EXPECT_EQ(window::state::parse_records(R"({"main":{"width":-5,"x":1.5}})").at("main").width, 0u);
}

TEST(WindowState, DebounceSavesOnceHalfASecondAfterTheLastMove) {
  test::MemoryShell shell;
  window::state::PlacementDebounce debounce;
  int saves = 0;
  for (int i = 0; i < 3; ++i) {
    debounce.on_window_moved(shell, "main", [&] { ++saves; });
    shell.advance(std::chrono::milliseconds(200));
  }
  debounce.on_window_moved(shell, "document-1", [&] { ++saves; });
  EXPECT_EQ(saves, 0);
  shell.advance(std::chrono::milliseconds(299));
  EXPECT_EQ(saves, 0);
  shell.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(saves, 1);
  shell.advance(std::chrono::milliseconds(2000));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(debounce.count(), 3u) << "other windows are not counted";
}

TEST(WindowState, UnreadableFileMeansNoRestoreAndNoFirstRunPlacement) {
  TempFolder folder;
  std::ofstream(folder.path / ".window-state.json") << "";
  test::MemoryShell shell;
  shell.add_window("main");
  auto before = shell.window("main");
  window::state::Persistence persistence(folder.path);
  persistence.load();
  EXPECT_TRUE(persistence.file_existed());
  persistence.restore(shell, "main");
  window::state::place_main_window_first_run(shell, folder.path);
  EXPECT_EQ(shell.window("main").position, before.position);
  EXPECT_EQ(shell.window("main").inner_size, before.inner_size);
}

// The shell reports every configure of a window as a move, also when only its size changed; a
// maximised window gets several, and they must not overwrite the normal position it came from.
TEST(WindowState, AReportWithoutAChangeOfPositionKeepsThePositionBeforeTheLastMove) {
  TempFolder folder;
  test::MemoryShell shell;
  auto& main = shell.add_window("main");
  main.position = {100, 120};
  window::state::Persistence persistence(folder.path);
  persistence.load();
  persistence.restore(shell, "main");
  struct Step {
    shell::Position at;
    shell::Position x_y, prev;
  } steps[] = {
      {{100, 120}, {100, 120}, {0, 0}},  // a resize where the window stands
      {{0, 0}, {0, 0}, {100, 120}},      // maximised
      {{0, 0}, {0, 0}, {100, 120}},      // the maximised size settles
      {{40, 50}, {40, 50}, {0, 0}},      // a real move
  };
  for (const auto& step : steps) {
    shell.window("main").position = step.at;
    persistence.moved(shell, "main");
    auto record = persistence.record("main").value();
    EXPECT_EQ((shell::Position{record.x, record.y}), step.x_y);
    EXPECT_EQ((shell::Position{record.prev_x, record.prev_y}), step.prev) << step.at.x << "," << step.at.y;
  }
}

// Quitting right after maximising leaves no time for the delayed save; the save at exit, when the
// window is already gone, must still know that it was maximised.
TEST(WindowState, ACloseRequestKeepsTheRecordCurrentForTheSaveAtExit) {
  TempFolder folder;
  test::MemoryShell shell;
  lib::AppContext context = lib::build_app_context({});
  lib::TaskPool tasks{1};
  window::documents::Documents documents;
  lib::App app{shell, context, tasks, &documents};
  auto& main = shell.add_window("main");
  main.position = {100, 120};
  window::state::Persistence persistence(folder.path);
  persistence.load();
  persistence.restore(shell, "main");
  startup::Startup startup{app, persistence, {}, {"scrivelle"}, {}};

  shell.window("main").maximized = true;
  shell.window("main").position = {0, 0};
  startup::on_window_event(startup, {"main", shell::WindowEventKind::Moved});
  startup::on_window_event(startup, {"main", shell::WindowEventKind::CloseRequested});
  shell.destroy("main");
  persistence.save(shell);

  std::ifstream in(folder.path / ".window-state.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto saved = window::state::parse_records(text).at("main");
  EXPECT_TRUE(saved.maximized);
  EXPECT_EQ((shell::Position{saved.prev_x, saved.prev_y}), (shell::Position{100, 120}));
}



// The placement was written by a second copy of the writer whose result nobody looked at.
TEST(WindowState, IsWrittenSafelyAndAFailedWriteIsReported) {
  TempFolder folder;
  test::MemoryShell shell;
  shell.add_window("main");
  window::state::Persistence saved(folder.path / "config");
  EXPECT_TRUE(saved.save(shell));
  EXPECT_TRUE(fs::exists(folder.path / "config" / window::state::file_name));
  for (const auto& entry : fs::directory_iterator(folder.path / "config"))
    EXPECT_EQ(entry.path().filename(), window::state::file_name) << "a temporary file was left";
  // A file where the configuration folder should be: nothing can be written there.
  std::ofstream(folder.path / "blocked") << "";
  window::state::Persistence blocked(folder.path / "blocked");
  EXPECT_FALSE(blocked.save(shell));
}

TEST(SecondStart, WithoutAFileRestoresTheFocusedWindowOrOpensANewMain) {
  test::MemoryShell shell;
  lib::AppContext context = lib::build_app_context({});
  lib::TaskPool tasks{1};
  window::documents::Documents documents;
  lib::App app{shell, context, tasks, &documents};
  shell.add_window("main").minimized = true;
  startup::on_second_instance(app, {"scrivelle"}, "/");
  EXPECT_EQ(shell.labels_of("unminimize"), std::vector<std::string>{"main"});
  EXPECT_EQ(shell.labels_of("focus"), std::vector<std::string>{"main"});

  // With no document window left, a second start opens a new empty "main".
  shell.destroy("main");
  window::documents::forget_document_window(app, "main");
  shell.clear_calls();
  startup::on_second_instance(app, {"scrivelle", "--flag"}, "/");
  shell.run_posted();
  EXPECT_EQ(shell.labels_of("create"), std::vector<std::string>{"main"});
}


}  // namespace

namespace {

// Without HOME the settings and the instance lock went to a folder under /tmp that every user
// shares; the password database names the user's own.
TEST(ConfigFolder, WithoutHomeComesFromThePasswordDatabase) {
  const char* saved = std::getenv("HOME");
  std::string kept = saved ? saved : "";
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  fs::path folder = shell::config_dir_for("app.scrivelle");
  if (saved) ::setenv("HOME", kept.c_str(), 1);
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(folder, fs::path(entry->pw_dir) / ".config/app.scrivelle");
  EXPECT_FALSE(folder.string().starts_with("/tmp")) << folder;
}

}  // namespace
