/*
 * Tests file watching in three steps: the burst logic on invented time points, the name
 * comparison, then real watchers on a temporary folder. A watcher reports on its own thread, so
 * the disk tests count reports in `Reports` and wait with a time limit instead of reading the
 * count at once. Expected silence is proved by letting three quiet periods pass. The last test
 * reaches the watcher through `set_document`, where a report becomes a posted task that must be
 * run before its emit can be seen.
 */
#include "file/watch/document_watch.h"

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "file/save/save.h"
#include "file/watch/quiet_period.h"
#include "lib/app.h"
#include "support/memory_shell.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using file::watch::DocumentWatcher;
using file::watch::QuietPeriod;

// --- The quiet period, on a clock the test sets ----------------------------------------------

TEST(QuietPeriod, ReportsEachBurstOnceAfterItsLastChange) {
  // The clock's epoch stands in for "now". Times are handed in or compared as values, so this test
  // never sleeps.
  const QuietPeriod::Clock::time_point t0{};
  QuietPeriod quiet(200ms);
  EXPECT_EQ(quiet.due(), std::nullopt);
  EXPECT_FALSE(quiet.take_due(t0 + 10s));

  // Three saves within 100 ms: one report, 200 ms after the last.
  quiet.change(t0);
  quiet.change(t0 + 50ms);
  quiet.change(t0 + 100ms);
  EXPECT_EQ(quiet.due(), t0 + 300ms);
  // The deadline is inclusive: 299 ms is too early and 300 ms fires. Taking the report also clears
  // it, so 301 ms finds nothing and `due` is empty again.
  EXPECT_FALSE(quiet.take_due(t0 + 299ms));
  EXPECT_TRUE(quiet.take_due(t0 + 300ms));
  EXPECT_FALSE(quiet.take_due(t0 + 301ms));
  EXPECT_EQ(quiet.due(), std::nullopt);

  // Changes that keep coming keep the report back; a late look still finds it once.
  for (std::chrono::milliseconds at = 1s; at <= 2s; at += 150ms) {
    // The steps of 150 ms are shorter than the 200 ms period, so each look comes before the
    // deadline set by the previous change. The last change falls at 1.9 s, which leaves one report
    // due at 2.1 s.
    EXPECT_FALSE(quiet.take_due(t0 + at));
    quiet.change(t0 + at);
  }
  EXPECT_TRUE(quiet.take_due(t0 + 1h));
  EXPECT_FALSE(quiet.take_due(t0 + 2h));
}

TEST(SameName, ComparesWithoutCaseByTheUnicodeRules) {
  // The umlaut and Greek rows need case rules beyond ASCII. The last row holds a byte that can't
  // occur in UTF-8; those two names count as different although only the case of one letter
  // separates them.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Notes.md", "Notes.md", true},        {"Notes.md", "notes.MD", true},
      {"\u00C4rger.md", "\u00E4RGER.md", true}, {"\u0394\u03B9.md", "\u03B4\u0399.md", true},
      {"Notes.md", "Notes.md.saving", false}, {"Notes.md", ".Notes.md.42.saving", false},
      {"a\xFF.md", "A\xFF.md", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(file::watch::same_name(a, b), same) << a << " / " << b;
}

// --- Watching files on a real disk ------------------------------------------------------------

class WatchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "document-watch-XXXXXX").string();
    // `mkdtemp` writes the chosen name over the X's in the buffer itself, so the pattern must be a
    // writable string and `root` is taken from it afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw when the removal fails.
    fs::remove_all(root, ignored);
  }

  // Creating the parents also brings back `root` after a test has removed it. The temporary stream
  // closes at the end of its statement, so the text is written before the path is returned.
  fs::path put(const fs::path& name, const std::string& text) {
    fs::path path = root / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Counts the reports of a watcher, which arrive on its own thread.
  struct Reports {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;

    // The callback keeps a pointer to this object, so a `Reports` must outlive its watcher. The
    // tests declare it first, which makes it the last to be destroyed.
    std::function<void()> callback() {
      return [this] {
        std::lock_guard lock(mutex);
        ++count;
        arrived.notify_all();
      };
    }
    // Waits until `n` reports have come, for at most `limit`; answers the count.
    int wait_for(int n, std::chrono::milliseconds limit = 3s) {
      std::unique_lock lock(mutex);
      // Returns as soon as the count is reached, otherwise after the full limit. An answer of 1 to
      // `wait_for(2, kNoMore)` therefore means that the whole time passed without a second report.
      arrived.wait_for(lock, limit, [&] { return count >= n; });
      return count;
    }
  };

  std::unique_ptr<DocumentWatcher> watch(const fs::path& document, Reports& reports) {
    // The watcher takes a folder and a file name, not a path. A document without such a location
    // gives null, which the callers assert against.
    auto location = file::save::document_file_location(document);
    if (!location) return nullptr;
    return DocumentWatcher::start(location->folder, location->name, file::watch::quiet_period, reports.callback());
  }

  // After a report, three quiet periods pass with no second one.
  static constexpr auto kNoMore = 3 * file::watch::quiet_period;

  fs::path root;
};

TEST_F(WatchFolder, EveryWayOfSavingGivesOneReport) {
  fs::path document = put("Notes.md", "one");
  struct Way {
    const char* label;
    std::function<void()> save;
  };
  const Way ways[] = {
      {"rewritten in place", [&] { std::ofstream(document, std::ios::binary | std::ios::trunc) << "two"; }},
      {"a temporary file renamed over it",
       [&] {
         put(".Notes.md.swp", "three");
         fs::rename(root / ".Notes.md.swp", document);
       }},
      {"deleted and made again",
       [&] {
         fs::remove(document);
         put("Notes.md", "four");
       }},
      {"saved three times within 100 ms",
       [&] {
         for (const char* text : {"5", "6", "7"}) {
           std::ofstream(document, std::ios::binary | std::ios::trunc) << text;
           std::this_thread::sleep_for(30ms);
         }
       }},
      {"saved by this program", [&] { ASSERT_TRUE(file::save::write_file(document, "eight", std::nullopt, std::nullopt)); }},
      {"its name written in another case", [&] { put("notes.MD", "nine"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.label);
    // Each way gets a fresh counter and watcher, and the watcher runs before the save, so an
    // earlier row can't add to the count.
    Reports reports;
    auto watcher = watch(document, reports);
    ASSERT_NE(watcher, nullptr);
    way.save();
    EXPECT_EQ(reports.wait_for(1), 1);
    EXPECT_EQ(reports.wait_for(2, kNoMore), 1);
    // Where case tells names apart, only the last row makes this file; for the other rows `remove`
    // finds nothing and does not throw.
    fs::remove(root / "notes.MD");
  }
}

TEST_F(WatchFolder, OtherFilesInTheFolderGiveNoReport) {
  fs::path document = put("Notes.md", "text");
  fs::path bundle_text = put("Book.textbundle/text.md", "text");
  Reports of_document, of_bundle;
  auto watcher = watch(document, of_document);
  // The bundle is given as its folder, and the watch lands on `text.md` inside it. Its picture and
  // `info.json` are therefore other files, just as `Other.md` is to the plain document.
  auto bundle_watcher = watch(root / "Book.textbundle", of_bundle);
  ASSERT_NE(watcher, nullptr);
  ASSERT_NE(bundle_watcher, nullptr);
  put("picture.png", "png");
  put("Other.md", "other");
  put("Book.textbundle/assets/picture.png", "png");
  put("Book.textbundle/info.json", "{}");
  EXPECT_EQ(of_document.wait_for(1, kNoMore), 0);
  EXPECT_EQ(of_bundle.wait_for(1, kNoMore), 0);
  // A bundle's text file is its document.
  std::ofstream(bundle_text, std::ios::binary | std::ios::trunc) << "new";
  EXPECT_EQ(of_bundle.wait_for(1), 1);
  EXPECT_EQ(of_document.count, 0);
}

TEST_F(WatchFolder, TheRegistryKeepsReplacesAndDropsTheWatcher) {
  test::MemoryShell shell;
  lib::AppContext context = lib::build_app_context({});
  lib::TaskPool tasks{1};
  window::documents::Documents documents;
  lib::App app{shell, context, tasks, &documents};
  shell.add_window("main");
  window::documents::Hooks hooks;
  hooks.watch_document_file = file::watch::watch_document_file;
  documents.set_hooks(std::move(hooks));
  // The bare pointer serves to tell whether the registry kept its watcher or put another in its
  // place.
  auto current = [&] {
    return documents.locked([](window::documents::DocumentsState& state) {
      return state.windows["main"].document_watcher.get();
    });
  };
  std::string a = put("A.md", "a").string(), b = put("B.md", "b").string();

  window::documents::set_document(app, "main", a, false);
  auto* first = current();
  ASSERT_NE(first, nullptr);
  window::documents::set_document(app, "main", a, false);
  EXPECT_EQ(current(), first);
  window::documents::set_document(app, "main", b, false);
  ASSERT_NE(current(), nullptr);

  // The change reaches the window as `file-changed` with the path as the interface gave it.
  std::ofstream(b, std::ios::binary | std::ios::trunc) << "changed";
  // The report arrives on the watcher's thread, but the emit happens only when `run_posted` runs
  // the posted task here. The loop waits for that task for at most 3 s; if none comes, the count
  // below fails.
  for (auto until = std::chrono::steady_clock::now() + 3s;
       shell.pending_posts() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  shell.run_posted();
  auto emits = shell.emits_to("main");
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_EQ(emits[0].event, "file-changed");
  EXPECT_EQ(emits[0].payload, b);

  // The folder was deleted and made again (a checkout of another branch, a sync): the watch of
  // the old folder sees nothing any more, so the next report of the same path watches anew.
  auto* before_move = current();
  window::documents::set_document(app, "main", b, false);
  EXPECT_EQ(current(), before_move);
  fs::remove_all(root);
  // The watcher learns of the removal on its own thread. Setting the same path while it still
  // counts as watching would keep it, as the step above shows, so the test waits for `is_watching`
  // to turn false.
  for (auto until = std::chrono::steady_clock::now() + 3s;
       current()->is_watching() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  put("B.md", "b again");
  window::documents::set_document(app, "main", b, false);
  ASSERT_NE(current(), before_move);
  ASSERT_NE(current(), nullptr);
  std::ofstream(b, std::ios::binary | std::ios::trunc) << "changed again";
  for (auto until = std::chrono::steady_clock::now() + 3s;
       shell.pending_posts() == 0 && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  shell.run_posted();
  // The shell's log is not emptied between the steps: one emit from the first change and one from
  // the new watcher make two.
  EXPECT_EQ(shell.emits_to("main").size(), 2u);

  window::documents::set_document(app, "main", std::nullopt, true);
  EXPECT_EQ(current(), nullptr);
  // A path that names no file has no folder to watch.
  window::documents::set_document(app, "main", (root / "gone/C.md").string(), false);
  EXPECT_EQ(current(), nullptr);
}

}  // namespace
