/*
 * Writes a frame file into a temporary folder for each case and checks that reading yields a frame
 * or nothing, and uses the file up.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "view/note_mode/frame_file.h"

namespace {

TEST(NoteModeFrame, ReadsAFrameOnceAndRefusesWhatIsNone) {
  struct Case {
    std::string text;
    std::optional<bridge::Frame> frame;
  } cases[] = {
      {R"({"x":-20,"y":40.5,"width":900,"height":600})", bridge::Frame{-20, 40.5, 900, 600}},
      {R"({"x":0,"y":0,"width":0,"height":600})", std::nullopt},
      {R"({"x":"a","y":0,"width":10,"height":10})", std::nullopt},
      {R"([1,2,3,4])", std::nullopt},
      {"", std::nullopt},
  };
  // mkdtemp writes the folder's name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/scrivelle-note-XXXXXX";
  std::filesystem::path folder = ::mkdtemp(pattern);
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(folder / ".note-mode-frame.json") << c.text;
    EXPECT_EQ(view::note_mode::read_note_mode_frame(folder), c.frame) << c.text;
    EXPECT_FALSE(std::filesystem::exists(folder / ".note-mode-frame.json")) << "read once, then removed";
  }
  EXPECT_EQ(view::note_mode::read_note_mode_frame(folder), std::nullopt);
  std::filesystem::remove_all(folder);
}

}  // namespace
