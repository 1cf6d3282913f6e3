/*
 * Runs the image watcher on real temporary folders and checks when it reports and with which
 * paths. The watcher calls back on its own thread, where Reports stores each list and its arrival
 * time under a mutex; the test thread changes files and then blocks in wait_for until enough
 * reports have come or the limit passes. Absence is tested by waiting out several quiet periods
 * and finding the count unchanged.
 */
#include "file/watch/image_watch.h"
#include "file/watch/document_watch.h"

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using file::watch::ImageWatcher;

class PictureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "image-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    fs::create_directories(root / "pictures");
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code keeps a failed cleanup from throwing out of the teardown.
    fs::remove_all(root, ignored);
  }

  fs::path put(const fs::path& name, const std::string& bytes) {
    fs::path path = root / name;
    // The temporary stream closes at the end of the statement, so the write is finished when put
    // returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  // The reports of a watcher, which arrive on its own thread.
  struct Reports {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::string>> reports;
    std::vector<std::chrono::steady_clock::time_point> times;

    // The callback holds a bare pointer to this object, so Reports must outlive the watcher. Tests
    // declare it first, which destroys it last.
    ImageWatcher::Report callback() {
      return [this](std::vector<std::string> paths) {
        std::lock_guard lock(mutex);
        reports.push_back(std::move(paths));
        times.push_back(std::chrono::steady_clock::now());
        arrived.notify_all();
      };
    }
    // Returns the number of reports, not success, so asking for one more than expected proves that
    // no extra one came. Reports that arrived before the call count too.
    std::size_t wait_for(std::size_t n, std::chrono::milliseconds limit = 3s) {
      std::unique_lock lock(mutex);
      arrived.wait_for(lock, limit, [&] { return reports.size() >= n; });
      return reports.size();
    }
  };

  std::unique_ptr<ImageWatcher> watch(const std::vector<std::string>& paths, Reports& reports) {
    return ImageWatcher::start(file::watch::watched_pictures(paths), file::watch::quiet_period, reports.callback());
  }

  static constexpr auto kNoMore = 3 * file::watch::quiet_period;
  fs::path root;
};

TEST_F(PictureFolder, TenQuickChangesGiveOneReportWithThePathOnceAfterTheLast) {
  auto photo = put("pictures/photo.png", "0").string();
  auto chart = put("chart.png", "0").string();
  Reports reports;
  auto watcher = watch({photo, chart}, reports);
  ASSERT_NE(watcher, nullptr);
  std::chrono::steady_clock::time_point last;
  // The pauses must stay shorter than the quiet period, or the burst would split into several
  // reports. last ends up as the time just after the final write.
  for (int i = 0; i < 10; ++i) {
    put("pictures/photo.png", std::to_string(i));
    last = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(15ms);
  }
  ASSERT_EQ(reports.wait_for(1), 1u);
  EXPECT_EQ(reports.reports[0], std::vector<std::string>{photo});
  EXPECT_GE(reports.times[0] - last, file::watch::quiet_period - 20ms);
  EXPECT_EQ(reports.wait_for(2, kNoMore), 1u);
}

TEST_F(PictureFolder, OtherFilesAreNotReportedAndNamesMatchWithoutCase) {
  auto photo = put("pictures/Photo.PNG", "0").string();
  Reports reports;
  auto watcher = watch({photo}, reports);
  ASSERT_NE(watcher, nullptr);
  put("pictures/other.png", "1");
  EXPECT_EQ(reports.wait_for(1, kNoMore), 0u);
  // Another program writes the picture under the name in other case (as on a folding file system).
  put("pictures/photo.png", "2");
  ASSERT_EQ(reports.wait_for(1), 1u);
  // The path comes back as the caller spelled it, not as the file that changed is named.
  EXPECT_EQ(reports.reports[0], std::vector<std::string>{photo});
}

// The folder has to exist but the picture need not: b.png is never written and still gets a
// watcher. A bare file name and the root directory name no picture in a folder.
TEST_F(PictureFolder, NothingWatchableGivesNoWatcher) {
  Reports reports;
  EXPECT_EQ(watch({(root / "missing" / "photo.png").string()}, reports), nullptr);
  EXPECT_EQ(watch({}, reports), nullptr);
  EXPECT_EQ(watch({"photo.png", "/"}, reports), nullptr);
  // One watchable path among them is enough.
  EXPECT_NE(watch({(root / "missing" / "a.png").string(), (root / "b.png").string()}, reports), nullptr);
}

TEST_F(PictureFolder, AStoppedWatcherDropsWhatItHadNotReported) {
  auto photo = put("photo.png", "0").string();
  Reports reports;
  auto watcher = watch({photo}, reports);
  ASSERT_NE(watcher, nullptr);
  put("photo.png", "1");
  // Leaves time for the change to be noticed, but must end before the quiet period does, so that a
  // report is still pending when the watcher is destroyed.
  std::this_thread::sleep_for(50ms);
  watcher.reset();
  EXPECT_EQ(reports.wait_for(1, kNoMore), 0u);
}

TEST_F(PictureFolder, LinksToTheFolderAreFollowed) {
  put("pictures/photo.png", "0");
  fs::create_directory_symlink(root / "pictures", root / "linked");
  auto linked = (root / "linked" / "photo.png").string();
  auto pictures = file::watch::watched_pictures({linked});
  ASSERT_EQ(pictures.size(), 1u);
  // The real folder is watched while the given path keeps the link, so a write through the real
  // path is reported under the linked one.
  EXPECT_EQ(pictures[0].folder, fs::canonical(root / "pictures"));
  EXPECT_EQ(pictures[0].given, linked);
  Reports reports;
  auto watcher = watch({linked}, reports);
  put("pictures/photo.png", "1");
  ASSERT_EQ(reports.wait_for(1), 1u);
  EXPECT_EQ(reports.reports[0], std::vector<std::string>{linked});
}

}  // namespace
