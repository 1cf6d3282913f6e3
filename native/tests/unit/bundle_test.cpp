/*
 * Runs the bundle functions against real folders on disk: making a bundle, listing its text and
 * pictures, removing unused pictures, finding pictures beside a Markdown file and keeping a backup
 * copy. Each test builds its files with put inside a fresh temporary root, calls the functions and
 * then looks at the disk again. Asset names are relative to the bundle and start with "assets/",
 * so the names a listing answers can be handed back as the list of files to keep. Much of the
 * checking concerns symbolic links, which must neither pull outside files in nor get their targets
 * deleted.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/bundle/bundle.h"
#include "file/save/save.h"

namespace {

namespace fs = std::filesystem;
using namespace file::bundle;
using Strings = std::vector<std::string>;

// The caller supplies these words; bundle_files answers them as the message of an io problem when
// the folder has no text file.
constexpr std::string_view kNotBundle = "It is not a TextBundle: it has no text file.";

// A real folder of its own for each test, removed afterwards.
class Bundle : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, which afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "bundle-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    // With an error code remove_all reports failure instead of throwing, so a failed clean-up does
    // not fail the test.
    std::error_code error;
    fs::remove_all(root, error);
  }

  // Makes the missing parent folders first. The temporary stream closes at the end of its
  // statement, so the content is on disk when the path is returned.
  fs::path put(const fs::path& name, const std::string& content) {
    fs::path path = root / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root;
};

// 7919 is odd, so 5000 steps modulo 256 pass through every byte value: 0, 239, 222 and so on. Zero
// bytes and line ends are therefore included, which text handling would damage.
std::string binary_picture() {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>((i * 7919) % 256);
  return bytes;
}

TEST_F(Bundle, WrittenPicturesReadBackByteForByte) {
  fs::path book = root / "Book.textbundle";
  auto made = make_bundle(book, "{\"version\": 2}\n");
  ASSERT_TRUE(made) << made.problem().message;
  EXPECT_EQ(made.value(), (BundleFiles{book.string() + "/", "text.md", {}}));
  EXPECT_EQ(content(book / "info.json"), "{\"version\": 2}\n");

  // The root ends in a slash, so a name is simply appended to it.
  ASSERT_TRUE(file::save::write_file(made.value().root + "text.md", "# Book\n![p](assets/p.png)", std::nullopt, std::nullopt));
  const std::string picture = binary_picture();
  for (const char* asset : {"assets/p.png", "assets/sub/q r.jpg"}) {
    fs::create_directories((book / asset).parent_path());
    ASSERT_TRUE(file::save::write_safely(book / asset, {reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()}));
  }

  auto listed = bundle_files(book, kNotBundle);
  ASSERT_TRUE(listed) << listed.problem().message;
  EXPECT_EQ(listed.value(), (BundleFiles{book.string() + "/", "text.md", {"assets/p.png", "assets/sub/q r.jpg"}}));
  for (const auto& asset : listed.value().assets) {
    auto read = file::save::read_bytes(listed.value().root + asset);
    ASSERT_TRUE(read);
    // read_bytes puts eight more bytes after the content; they are cut off before comparing.
    EXPECT_EQ(std::string(read.value().begin(), read.value().end() - 8), picture) << asset;
  }
  auto text = file::save::read_file(listed.value().root + listed.value().text);
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value().text, "# Book\n![p](assets/p.png)");
}

TEST_F(Bundle, AnEmptyFolderIsNoBundleUntilItIsMadeOne) {
  fs::create_directories(root / "Empty.textbundle");
  auto refused = bundle_files(root / "Empty.textbundle", kNotBundle);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.problem(), Problem::io(std::string(kNotBundle)));

  // A folder that already exists is accepted and filled in, while a plain file of that name is
  // refused further down.
  auto made = make_bundle(root / "Empty.textbundle", "info");
  ASSERT_TRUE(made);
  EXPECT_EQ(made.value().text, "text.md");
  EXPECT_TRUE(fs::is_directory(root / "Empty.textbundle/assets"));
  EXPECT_EQ(content(root / "Empty.textbundle/info.json"), "info");

  // An existing info.json is never changed.
  ASSERT_TRUE(make_bundle(root / "Empty.textbundle", "other"));
  EXPECT_EQ(content(root / "Empty.textbundle/info.json"), "info");

  put("File.textbundle", "a file");
  EXPECT_FALSE(make_bundle(root / "File.textbundle", "info"));
  EXPECT_FALSE(bundle_files(root / "missing.textbundle", kNotBundle));
}

// Without a text.md, text.txt is chosen over Text.markdown, and the folder text.d is not taken for
// a text file. Once text.md exists it wins over both.
TEST_F(Bundle, ChoosesTheTextFile) {
  put("A.textbundle/Text.markdown", "long");
  put("A.textbundle/text.txt", "short");
  fs::create_directories(root / "A.textbundle/text.d");
  auto listed = bundle_files(root / "A.textbundle", kNotBundle);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed.value().text, "text.txt");
  put("A.textbundle/text.md", "md");
  EXPECT_EQ(bundle_files(root / "A.textbundle", kNotBundle).value().text, "text.md");
}

TEST_F(Bundle, RemovesUnusedPicturesAndTheFoldersThisEmpties) {
  put("B.textbundle/text.md", "t");
  put("B.textbundle/assets/a.png", "a");
  put("B.textbundle/assets/old/deeper/b.png", "b");
  put("B.textbundle/assets/.hidden.png", "h");
  put("B.textbundle/assets/odd\\name.png", "o");
  // Names that start with a dot or contain a backslash are left out of the listing. remove_assets
  // spares the same files below, so nothing disappears that a caller was never shown.
  EXPECT_EQ(list_bundle(root / "B.textbundle").value().assets, (Strings{"assets/a.png", "assets/old/deeper/b.png"}));

  // The second entry climbs out of the assets folder and matches no picture; it must neither fail
  // the call nor touch text.md. Only b.png is unused, and with it gone first "deeper" and then
  // "old" are empty and go too.
  ASSERT_TRUE(remove_assets(root / "B.textbundle", {"assets/a.png", "assets/../../text.md"}));
  EXPECT_TRUE(fs::exists(root / "B.textbundle/assets/a.png"));
  EXPECT_FALSE(fs::exists(root / "B.textbundle/assets/old"));
  EXPECT_TRUE(fs::exists(root / "B.textbundle/assets/.hidden.png"));
  EXPECT_TRUE(fs::exists(root / "B.textbundle/assets/odd\\name.png"));
  EXPECT_TRUE(fs::exists(root / "B.textbundle/text.md"));

  // An empty list keeps nothing, so every listed picture goes, but the assets folder itself stays.
  ASSERT_TRUE(remove_assets(root / "B.textbundle", {}));
  EXPECT_TRUE(fs::is_directory(root / "B.textbundle/assets"));
  EXPECT_FALSE(fs::exists(root / "B.textbundle/assets/a.png"));
}

TEST_F(Bundle, LinksUnderAssetsNeverLeadOutside) {
  put("C.textbundle/text.md", "t");
  put("C.textbundle/assets/own.png", "own");
  fs::path outside = root / "outside";
  put("outside/secret.png", "secret");
  put("outside/deep/more.png", "more");
  fs::create_symlink(outside, root / "C.textbundle/assets/elsewhere");
  fs::create_symlink(outside / "secret.png", root / "C.textbundle/assets/linked.png");
  // The target is resolved from the assets folder, so ".." is the bundle itself and "../assets" is
  // the folder holding the link. Following either would never end.
  fs::create_symlink("..", root / "C.textbundle/assets/loop");
  fs::create_symlink("../assets", root / "C.textbundle/assets/sub-loop");
  fs::create_symlink("nowhere.png", root / "C.textbundle/assets/dangling.png");

  auto listed = list_bundle(root / "C.textbundle");
  ASSERT_TRUE(listed);
  // Links to files are listed under their own names, even a dangling one. Links to folders are not
  // entered, so nothing below "elsewhere" or the loops appears.
  EXPECT_EQ(listed.value().assets, (Strings{"assets/dangling.png", "assets/linked.png", "assets/own.png"}));

  // Read as a document, the bundle's pictures are its own files only, reached inside it.
  fs::create_directories(root / "C.textbundle/assets/sub");
  // This link resolves to assets/own.png inside the bundle, so bundle_files keeps it, while
  // linked.png and dangling.png drop out.
  fs::create_symlink("../own.png", root / "C.textbundle/assets/sub/inner.png");
  auto read = bundle_files(root / "C.textbundle", "no bundle");
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value().assets, (Strings{"assets/own.png", "assets/sub/inner.png"}));
  fs::remove(root / "C.textbundle/assets/sub/inner.png");

  ASSERT_TRUE(remove_assets(root / "C.textbundle", {}));
  EXPECT_EQ(content(outside / "secret.png"), "secret");
  EXPECT_EQ(content(outside / "deep/more.png"), "more");
  // symlink_status looks at the link itself; a plain exists follows it and would also answer false
  // for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "C.textbundle/assets/linked.png")));
  EXPECT_TRUE(fs::is_symlink(root / "C.textbundle/assets/elsewhere"));
  EXPECT_TRUE(fs::is_symlink(root / "C.textbundle/assets/loop"));
}

TEST_F(Bundle, AListingStopsAtItsDepthBound) {
  fs::path deep = "D.textbundle/assets";
  // The file lies a few levels beyond the bound and is skipped without an error, while its shallow
  // neighbour is still listed.
  for (int level = 0; level < kMostAssetDepth + 3; ++level) deep /= "d";
  put(deep / "deep.png", "x");
  put("D.textbundle/assets/d/shallow.png", "y");
  EXPECT_EQ(list_files_under(root / "D.textbundle/assets", "assets"), (Strings{"assets/d/shallow.png"}));
}

TEST_F(Bundle, PicturesBesideAMarkdownFile) {
  fs::path notes = put("docs/Notes.md", "text");
  // With false the call only looks: a missing folder gives an empty list and is not created.
  auto none = assets_beside(notes, false);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().empty());
  EXPECT_FALSE(fs::exists(root / "docs/assets"));

  put("later/sub/Notes.md", "text");
  ASSERT_TRUE(assets_beside(root / "later/sub/Notes.md", true));
  EXPECT_TRUE(fs::is_directory(root / "later/sub/assets"));

  put("docs/assets/b.png", "b");
  put("docs/assets/A.png", "a");
  put("docs/assets/x/c.png", "c");
  // Directory iteration has no fixed order, so this exact comparison depends on the listing being
  // sorted.
  EXPECT_EQ(assets_beside(notes, true).value(), (Strings{"assets/A.png", "assets/b.png", "assets/x/c.png"}));

  put("blocked/assets", "a file where the folder belongs");
  EXPECT_FALSE(assets_beside(root / "blocked/Notes.md", true));
}

TEST_F(Bundle, ABackupCopyCopiesALinkAsALink) {
  put("E.textbundle/text.md", "t");
  put("private/secret.txt", "secret");
  fs::create_symlink(root / "private/secret.txt", root / "E.textbundle/assets-link.png");
  // The copy goes into a folder named after the bundle without its extension, and the extension
  // moves to the copy: E.textbundle becomes E/copy.textbundle.
  ASSERT_TRUE(file::save::keep_copy(root / "E.textbundle", "copy"));
  fs::path copied = root / "E/copy.textbundle/assets-link.png";
  // Following the link would have put the private text itself into the backup.
  ASSERT_TRUE(fs::is_symlink(copied));
  EXPECT_EQ(fs::read_symlink(copied), root / "private/secret.txt");
}

}  // namespace
