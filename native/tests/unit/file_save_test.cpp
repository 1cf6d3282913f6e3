/*
 * Tests reading, encoding, writing and backing up documents against real files, links, pipes and
 * small mounted file systems. The Folder fixture gives each of its tests a fresh directory with
 * helpers to place files, set their times and list names, so that leftovers show up. Failures that
 * are hard to cause for real come from subclasses of WriteSystem, which override single system
 * calls and are passed to write_safely. Other tests fork a child, either to drop root's rights or
 * to be killed in the middle of a save or copy.
 */
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "file/save/encoding.h"
#include "file/save/name.h"
#include "file/save/problem.h"
#include "file/save/save.h"

namespace file::save {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Problem. Failed comparisons then print the problem as JSON.
void PrintTo(const Problem& problem, std::ostream* out) { *out << to_json(problem).dump(); }
}  // namespace file::save

namespace {

namespace fs = std::filesystem;
using namespace file::save;
using Kind = Problem::Kind;

// Takes numbers so that a test can hold NUL bytes and values above 0x7F, where a plain literal
// would be cut at its first NUL.
std::string bytes_text(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// Expected messages are built with the running system's own wording, so the tests do not depend on
// one C library's texts.
std::string system_text(int error) { return std::strerror(error); }

// This is a view and copies nothing. A temporary string passed here lives until the end of the
// full expression, which is long enough for a call that takes the span directly.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The user "nobody", who owns nothing of the test's.
constexpr uid_t kNobody = 65534;

// Runs `work` as the user nobody in a child process when the test runs as root (as CI does), so
// that permissions apply as they do to a user; otherwise runs it here. Answers what `work`
// answers: empty for success, else what went wrong.
std::string as_unprivileged(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  pid_t child = ::fork();
  // The child leaves through _exit, so it neither goes on to run further tests nor triggers the
  // fixture's TearDown, which would delete the folder under the parent.
  if (child == 0) {
    ::close(channel[0]);
    // Groups go first and the user last: once the process has given up root, it may no longer
    // change its groups.
    std::string answer = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
                             ? work()
                             : "cannot become nobody";
    (void)!::write(channel[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[512];
  // The loop ends when the last write end is closed, which is why the parent has closed its own by
  // now. Reading before waitpid also lets a child finish whose answer is larger than the pipe can
  // hold.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that crashed may have sent nothing, and an empty answer would look like success.
  if (!WIFEXITED(status)) return "the child ended abnormally";
  return answer;
}

// A real folder of its own for each test, removed afterwards.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "file-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    // Unmounting comes first, since a folder in use as a mount point cannot be removed. Then the
    // owner's rights are restored in case a test took them away, and the error_code forms keep
    // clean-up from throwing.
    for (auto& mounted : mounts) ::umount(mounted.c_str());
    std::error_code error;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root, error);
  }

  // Creates the folders in between and replaces an existing file's content. The stream is a
  // temporary, so the bytes are flushed and the file closed before the path is returned.
  fs::path put(const fs::path& name, const std::string& content) {
    fs::path path = root / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A file that cannot be opened reads as an empty string, so a test that expects empty content
  // has to check the file's existence separately.
  static std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Sets a file's time to a known value, so a test can tell whether it was written.
  static void set_time(const fs::path& path, std::uint64_t milliseconds) {
    struct timespec times[2];
    // Splits milliseconds into seconds and nanoseconds: 1,700,000,000,123 becomes 1,700,000,000 s
    // and 123,000,000 ns. Access and modification time get the same value, and a link is followed
    // to its target.
    times[0].tv_sec = times[1].tv_sec = milliseconds / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (milliseconds % 1000) * 1'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Every name in a folder, so a test sees a temporary file left behind.
  static std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
  }

  // A file system with 64 KiB of room inside the test's folder, unmounted afterwards; empty
  // when this system does not let the test mount one.
  fs::path mount_small(const std::string& name) {
    fs::path at = root / name;
    fs::create_directories(at);
    // Mounting usually needs root, so a refusal is an ordinary outcome and callers skip their test
    // on the empty path. A mount that worked is recorded so that TearDown can undo it.
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0) return {};
    mounts.push_back(at);
    return at;
  }

  fs::path root;
  std::vector<fs::path> mounts;
};

// --- Reading text and its encoding ---------------------------------------------------------

struct ReadCase {
  const char* label;
  std::string bytes;
  std::string text;      // empty with `problem` set
  std::string encoding;  // empty with `problem` set
  // Left unset, the row expects a successful read, and text and encoding are compared instead.
  std::optional<Kind> problem = std::nullopt;
};

class ReadText : public Folder {};

// A byte order mark selects UTF-16, and from then on a broken pair or an odd length is an error
// with no second guess. Without such a mark, strict UTF-8 is tried and then windows-1252, which is
// refused where a byte is undefined or a control character such as NUL or DEL appears.
TEST_F(ReadText, DetectsEncodingsAndRefusesWhatIsNoText) {
  // In the pair row, the bytes 3D D8 00 DE are the units D83D and DE00, giving 0x10000 + 0x3D *
  // 0x400 + 0x200 = U+1F600. The row above U+10FFFF fails in both encodings, as byte 90 is
  // undefined in windows-1252. The last rows put the bad byte after 16 ASCII bytes, where a reader
  // that skips ASCII in blocks must still notice it.
  const ReadCase cases[] = {
      {"utf-16le with its mark", bytes_text({0xFF, 0xFE, 0x68, 0x00, 0x69, 0x00}), "\uFEFFhi", "utf-16le"},
      {"utf-16be with its mark", bytes_text({0xFE, 0xFF, 0x00, 0x68, 0x00, 0x69}), "\uFEFFhi", "utf-16be"},
      {"utf-16 surrogate pair", bytes_text({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\uFEFF\U0001F600", "utf-16le"},
      {"utf-16 of odd length", bytes_text({0xFF, 0xFE, 0x68}), "", "", Kind::NotText},
      {"utf-16 lone high surrogate", bytes_text({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}), "", "", Kind::NotText},
      {"utf-16 lone low surrogate", bytes_text({0xFE, 0xFF, 0xDC, 0x00}), "", "", Kind::NotText},
      {"utf-16 surrogate at the end", bytes_text({0xFF, 0xFE, 0x00, 0xD8}), "", "", Kind::NotText},
      {"empty file", "", "", "utf-8"},
      {"utf-8 with a NUL", std::string("a\0b", 3), std::string("a\0b", 3), "utf-8"},
      {"utf-8 mark kept", "\xEF\xBB\xBF# T", "\uFEFF# T", "utf-8"},
      {"utf-8 four bytes", "\xF0\x9F\x98\x80", "\U0001F600", "utf-8"},
      {"euro alone is windows-1252", "\x80", "\u20AC", "windows-1252"},
      {"undefined byte 81", "\x81", "", "", Kind::NotText},
      {"undefined byte 9D among text", "ab\x9D", "", "", Kind::NotText},
      {"overlong slash is not utf-8", "\xC0\xAF", "\u00C0\u00AF", "windows-1252"},
      {"encoded surrogate is not utf-8", "\xED\xA0\x80", "\u00ED\u00A0\u20AC", "windows-1252"},
      {"above U+10FFFF is not utf-8", "\xF4\x90\x80\x80", "", "", Kind::NotText},
      {"latin text with line breaks", "caf\xE9\t\r\n\f", "caf\u00E9\t\r\n\f", "windows-1252"},
      {"NUL outside utf-8", std::string("\xE9\0", 2), "", "", Kind::NotText},
      {"DEL outside utf-8", "\xE9\x7F", "", "", Kind::NotText},
      {"bad byte after a long ascii run", "0123456789abcdef\xE9", "0123456789abcdef\u00E9", "windows-1252"},
      {"cut character after a long ascii run", "0123456789abcdef\xE2\x82", "0123456789abcdef\u00E2\u201A",
       "windows-1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = read_file(put("doc.md", c.bytes));
    if (c.problem) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.problem().kind, *c.problem);
    } else {
      ASSERT_TRUE(read) << to_json(read.problem()).dump();
      EXPECT_EQ(read.value().text, c.text);
      EXPECT_EQ(read.value().encoding, c.encoding);
    }
  }
}

TEST_F(ReadText, AnswersTheFilesTimeAndRefusesFoldersAndMissingFiles) {
  fs::path path = put("doc.md", "hi");
  set_time(path, 1'700'000'000'123);
  auto read = read_file(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value(), (ReadFile{"hi", 1'700'000'000'123, "utf-8"}));
  EXPECT_EQ(nlohmann::json(read.value()),
            nlohmann::json::parse(R"({"text":"hi","modified":1700000000123,"encoding":"utf-8"})"));

  EXPECT_EQ(read_file(root).problem(), Problem::folder());
  EXPECT_EQ(read_file(root / "missing.md").problem(), Problem::io(system_text(ENOENT)));
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that did not
  // look at the file's type would hang here.
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_file(root / "pipe").problem().kind, Kind::Io) << "a pipe is refused, not waited on";
}

// --- Encoding text -------------------------------------------------------------------------

struct EncodeCase {
  const char* label;
  std::string text;
  std::string encoding;
  std::string bytes;          // with `refused` empty
  std::string refused = "";  // the character of `notEncodable`
};

TEST(EncodeText, WritesEachEncodingOrNamesTheFirstCharacterItCannotHold) {
  // The literal "a\x80" "b" is in two parts because a hex escape swallows the hex digits that
  // follow, and b is one. Byte 85 stands for the ellipsis U+2026 in windows-1252, so the control
  // character U+0085 must be refused rather than written as that byte.
  const EncodeCase cases[] = {
      {"windows-1252 euro", "a\u20ACb", "windows-1252", "a\x80" "b"},
      {"windows-1252 latin", "\u00E9\u00FF", "windows-1252", "\xE9\xFF"},
      {"windows-1252 U+0100", "ab\u0100c\u0101", "windows-1252", "", "\u0100"},
      {"windows-1252 U+0085 is not its byte 85", "\u0085", "windows-1252", "", "\u0085"},
      {"windows-1252 emoji", "\U0001F600", "windows-1252", "", "\U0001F600"},
      {"windows-1252 ellipsis", "\u2026", "windows-1252", "\x85"},
      {"utf-16le keeps a leading mark", "\uFEFFhi", "utf-16le", bytes_text({0xFF, 0xFE, 0x68, 0x00, 0x69, 0x00})},
      {"utf-16be adds no mark", "h\U0001F600", "utf-16be", bytes_text({0x00, 0x68, 0xD8, 0x3D, 0xDE, 0x00})},
      {"utf-8", "\uFEFF\u00E9", "utf-8", "\xEF\xBB\xBF\xC3\xA9"},
      {"windows-1252 long ascii runs", "0123456789\u20AC0123456789", "windows-1252", "0123456789\x80" "0123456789"},
      {"utf-16le long ascii runs", "012345678\u00E9", "utf-16le",
       bytes_text({'0', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7', 0, '8', 0, 0xE9, 0})},
      {"utf-16be long ascii runs", "01234567\u0100", "utf-16be",
       bytes_text({0, '0', 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7', 0x01, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto encoded = encode_text(c.text, c.encoding);
    if (!c.refused.empty()) {
      ASSERT_FALSE(encoded);
      EXPECT_EQ(encoded.problem(), Problem::not_encodable(c.refused));
    } else {
      ASSERT_TRUE(encoded);
      EXPECT_EQ(std::string(encoded.value().begin(), encoded.value().end()), c.bytes);
    }
  }
}

TEST(EncodeText, RefusesAnUnknownEncodingNamingIt) {
  // Encoding names are matched exactly, so upper case and an empty name are unknown too, and the
  // message quotes the name as it was given.
  for (const char* name : {"bogus", "UTF-16LE", "latin-1", ""}) {
    SCOPED_TRACE(name);
    auto encoded = encode_text("\u00E9", name);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.problem(), Problem::io("The encoding \"" + std::string(name) + "\" is not known."));
  }
}

TEST(LoneSurrogate, NamesTheFirstHalfPairInAJsonString) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"text":"a\ud800b"})", "U+D800"},
      {R"({"text":"\uDBFF"})", "U+DBFF"},
      {R"({"text":"x\udc00"})", "U+DC00"},
      {R"({"text":"\ud83d\ude00 then \ud83d"})", "U+D83D"},
      {R"({"text":"\ud83d\ude00", "path":"/a.md"})", std::nullopt},
      {R"({"text":"\\ud800 is written out"})", std::nullopt},
      {R"({"text":"\"\ud800"})", "U+D800"},
      {R"({"text":"cut \ud8)", std::nullopt},
  };
  for (const auto& [json_text, unit] : cases) {
    SCOPED_TRACE(json_text);
    EXPECT_EQ(lone_surrogate(json_text), unit);
  }
}

TEST(ProblemRecord, IsTaggedByKindWithItsField) {
  EXPECT_EQ(to_json(Problem::changed()).dump(), R"({"kind":"changed"})");
  EXPECT_EQ(to_json(Problem::not_text()).dump(), R"({"kind":"notText"})");
  EXPECT_EQ(to_json(Problem::folder()).dump(), R"({"kind":"folder"})");
  // The keys come out in alphabetical order because nlohmann::json keeps objects sorted, hence
  // "character" before "kind".
  EXPECT_EQ(to_json(Problem::not_encodable("\u0100")).dump(), "{\"character\":\"\u0100\",\"kind\":\"notEncodable\"}");
  EXPECT_EQ(nlohmann::json(io_problem(ENOSPC)), (nlohmann::json{{"kind", "io"}, {"message", system_text(ENOSPC)}}));
}

// --- Writing text --------------------------------------------------------------------------

class WriteText : public Folder {};

TEST_F(WriteText, EveryEncodingComesBackAsTheSameBytes) {
  // The samples cover UTF-16 in both byte orders, one with a surrogate pair, UTF-8 with its mark,
  // and windows-1252 with the euro and ellipsis bytes. Marks and CRLF line ends have to survive,
  // since the comparison is byte for byte.
  const std::string files[] = {
      bytes_text({0xFF, 0xFE, 0x68, 0x00, 0x69, 0x00}),
      bytes_text({0xFE, 0xFF, 0x00, 0x68, 0xD8, 0x3D, 0xDE, 0x00}),
      "\xEF\xBB\xBF" "caf\xC3\xA9\r\n",
      "caf\xE9 \x80\x85\r\n",
  };
  for (const auto& bytes : files) {
    fs::path path = put("doc.md", bytes);
    auto read = read_file(path);
    ASSERT_TRUE(read);
    // The time and encoding from the read go back in as the guard and the target encoding, which
    // is how an editor would save what it opened.
    ASSERT_TRUE(write_file(path, read.value().text, read.value().modified, read.value().encoding));
    EXPECT_EQ(content(path), bytes) << read.value().encoding;
  }
}

TEST_F(WriteText, AnswersTheNewTimeAndLeavesNoTemporaryFile) {
  fs::path path = put("Notes.md", "old");
  // A time far in the past makes sure the save's new time differs, even where the file system's
  // clock is coarse.
  set_time(path, 1'000'000'000'000);
  auto written = write_file(path, "new", 1'000'000'000'000, std::nullopt);
  ASSERT_TRUE(written) << to_json(written.problem()).dump();
  EXPECT_EQ(content(path), "new");
  EXPECT_EQ(written.value(), modified_time(path));
  EXPECT_NE(written.value(), 1'000'000'000'000u);
  EXPECT_EQ(names(root), std::set<std::string>{"Notes.md"});

  auto fresh = write_file(root / "New.md", "made", std::nullopt, std::nullopt);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(content(root / "New.md"), "made");
  EXPECT_EQ(names(root), (std::set<std::string>{"Notes.md", "New.md"}));
}

TEST_F(WriteText, RefusalsWriteNothing) {
  fs::path path = put("doc.md", "keep");
  set_time(path, 1'234'567'890'000);
  struct Refusal {
    const char* label;
    std::string text;
    std::optional<std::uint64_t> expected;
    std::optional<std::string> encoding;
    Problem problem;
  };
  // The third row is both stale and not encodable, and expects the encoding problem, so the text
  // is encoded before the file's time is compared.
  const Refusal refusals[] = {
      {"not encodable", "a\u0100", std::nullopt, "windows-1252", Problem::not_encodable("\u0100")},
      {"stale time", "new", 1'234'567'889'999, std::nullopt, Problem::changed()},
      {"stale before encoding fails too", "a\u0100", 1, "windows-1252", Problem::not_encodable("\u0100")},
      {"unknown encoding", "x", std::nullopt, "bogus", Problem::io("The encoding \"bogus\" is not known.")},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.label);
    auto written = write_file(path, r.text, r.expected, r.encoding);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.problem(), r.problem);
    EXPECT_EQ(content(path), "keep");
    // An unchanged time shows that the file was not even rewritten with the same content.
    EXPECT_EQ(modified_time(path), 1'234'567'890'000u);
    EXPECT_EQ(names(root), std::set<std::string>{"doc.md"});
  }
  EXPECT_EQ(write_file(root, "x", std::nullopt, std::nullopt).problem(), Problem::folder());
  // The length of 12 keeps the NUL inside the path. A system call would stop reading at it and see
  // "doc.md". Just the kind is compared, because a relative path is refused with the same kind.
  EXPECT_EQ(write_file(std::string("doc.md\0.evil", 12), "x", std::nullopt, std::nullopt).problem().kind, Kind::Io);
}

TEST_F(WriteText, ExpectedTimeOfADeletedFileWritesIt) {
  fs::path path = put("doc.md", "x");
  auto time = modified_time(path);
  fs::remove(path);
  // A guard time counts only against a file that exists: with nothing there, no one's newer text
  // can be lost, so the save goes ahead.
  ASSERT_TRUE(write_file(path, "again", time, std::nullopt));
  EXPECT_EQ(content(path), "again");
}

TEST_F(WriteText, ALinkStaysALinkAndItsTargetIsReplaced) {
  fs::path real = put("real/doc.md", "old");
  fs::create_directories(root / "links");
  fs::create_symlink("../real/doc.md", root / "links/relative.md");
  fs::create_symlink(real, root / "links/absolute.md");
  // The target does not exist yet, so the save through this link has to create it inside "real".
  fs::create_symlink("../real/later.md", root / "links/dangling.md");
  set_time(real, 1'500'000'000'000);

  // Moving a finished file onto the link's own path would turn the link into a regular file, so
  // the link has to be resolved first. A relative target counts from the folder of the link, not
  // from the working directory.
  ASSERT_TRUE(write_file(root / "links/relative.md", "one", 1'500'000'000'000, std::nullopt));
  EXPECT_EQ(content(real), "one");
  ASSERT_TRUE(write_file(root / "links/absolute.md", "two", modified_time(real), std::nullopt));
  EXPECT_EQ(content(real), "two");
  ASSERT_TRUE(write_file(root / "links/dangling.md", "three", std::nullopt, std::nullopt));
  EXPECT_EQ(content(root / "real/later.md"), "three");
  for (const char* link : {"relative.md", "absolute.md", "dangling.md"})
    EXPECT_TRUE(fs::is_symlink(root / "links" / link)) << link;
  EXPECT_EQ(names(root / "links"), (std::set<std::string>{"relative.md", "absolute.md", "dangling.md"}));
  EXPECT_EQ(names(root / "real"), (std::set<std::string>{"doc.md", "later.md"}));

  // The guard reads the file the link leads to.
  set_time(real, 1'600'000'000'000);
  EXPECT_EQ(write_file(root / "links/relative.md", "x", 1'500'000'000'000, std::nullopt).problem(), Problem::changed());
}

TEST_F(WriteText, KeepsThePermissionBits) {
  fs::path path = put("doc.md", "old");
  // A save that goes through a new file would otherwise leave that file's own permissions behind.
  // The modes differ in their group and other bits, so a fixed default could not pass for all
  // three.
  for (fs::perms mode : {fs::perms(0640), fs::perms(0600), fs::perms(0604)}) {
    fs::permissions(path, mode);
    ASSERT_TRUE(write_file(path, "new", std::nullopt, std::nullopt));
    EXPECT_EQ(fs::status(path).permissions(), mode);
  }
}

TEST_F(WriteText, ALongFileNameStillGetsATemporaryFile) {
  // The name has 253 characters, close to the usual limit of 255. A temporary name that added a
  // dot, the process number and ".saving" to it in full would be too long, so it has to be
  // shortened.
  std::string name(250, 'a');
  name += ".md";
  fs::path path = put(name, "old");
  ASSERT_TRUE(write_file(path, "new", std::nullopt, std::nullopt));
  EXPECT_EQ(content(path), "new");
  EXPECT_EQ(names(root), std::set<std::string>{name});
}

TEST_F(WriteText, ATemporaryNameTakenByAnotherWriteIsLeftAlone) {
  fs::path path = put("doc.md", "old");
  // Temporary files are named after the document and the process, such as .doc.md.4711.saving for
  // process 4711. The test occupies the name for its own process, so the save has to choose
  // another and must not remove this one.
  std::string taken = ".doc.md." + std::to_string(::getpid()) + ".saving";
  put(taken, "someone else's");
  ASSERT_TRUE(write_file(path, "new", std::nullopt, std::nullopt));
  EXPECT_EQ(content(path), "new");
  EXPECT_EQ(content(root / taken), "someone else's");
  EXPECT_EQ(names(root), (std::set<std::string>{"doc.md", taken}));
}

// A file system with 64 KiB of room: a document that does not fit must leave the old one whole.
TEST_F(WriteText, AFullDiskLeavesTheOriginalIntact) {
  fs::path small = mount_small("small");
  if (small.empty()) GTEST_SKIP() << "cannot mount a small file system here";

  fs::path path = small / "doc.md";
  // The original takes 20 KiB of the 64, so the new text of 200 KiB cannot fit beside it, nor in
  // its place.
  std::string original(20 * 1024, 'o');
  std::ofstream(path, std::ios::binary) << original;
  auto written = write_file(path, std::string(200 * 1024, 'n'), std::nullopt, std::nullopt);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.problem(), Problem::io(system_text(ENOSPC)));
  EXPECT_EQ(content(path), original);
  EXPECT_EQ(names(small), std::set<std::string>{"doc.md"});
}

// A full file system in a folder the user may not write, holding a file the user may write:
// the save has to go in place, and the new text does not fit.
TEST_F(WriteText, AFullDiskInAClosedFolderLeavesTheOriginalIntact) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system and hand a file to another user";
  fs::path small = mount_small("small");
  if (small.empty()) GTEST_SKIP() << "cannot mount a small file system here";
  // mkdtemp creates the folder for its owner alone, so user nobody could not even enter it. With
  // 0755 that user can reach the document but cannot create a temporary file next to it.
  fs::permissions(root, fs::perms(0755));
  fs::permissions(small, fs::perms(0755));
  fs::path path = small / "doc.md";
  std::string original(20 * 1024, 'o');
  std::ofstream(path, std::ios::binary) << original;
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);

  std::string answer = as_unprivileged([&]() -> std::string {
    auto written = write_file(path, std::string(200 * 1024, 'n'), std::nullopt, std::nullopt);
    // The child can pass back nothing but text, so an unexpected success is given a word of its
    // own, different from the expected problem.
    if (written) return "written";
    return to_json(written.problem()).dump();
  });
  EXPECT_EQ(answer, to_json(Problem::io(system_text(ENOSPC))).dump());
  // Cutting the file to zero before writing would have lost these bytes, so an in-place save has
  // to deal with the lack of room without giving up the old text.
  EXPECT_EQ(content(path), original);
  EXPECT_EQ(names(small), std::set<std::string>{"doc.md"});

  // A text that fits is written in place, and the file stays the user's.
  answer = as_unprivileged([&]() -> std::string {
    auto written = write_file(path, std::string(30 * 1024, 'n'), std::nullopt, std::nullopt);
    return written ? "" : to_json(written.problem()).dump();
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(content(path), std::string(30 * 1024, 'n'));
}

TEST_F(WriteText, AFileTheUserMayNotWriteIsRefusedAndAnotherOwnerIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  // With 0777 the user can create and move files here, so replacing a read-only document would
  // succeed if the save asked the folder alone. The refusal has to come from the document's own
  // permissions.
  fs::permissions(root, fs::perms(0777));
  struct Case {
    const char* label;
    uid_t owner;
    fs::perms mode;
    bool is_refused;
  };
  const Case cases[] = {
      {"the user's read-only file", kNobody, fs::perms(0444), true},
      {"another user's file", 0, fs::perms(0644), true},
      {"another user's file that anyone may write", 0, fs::perms(0666), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path path = put("doc.md", "old");
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
    fs::permissions(path, c.mode);
    std::string answer = as_unprivileged([&]() -> std::string {
      auto written = write_file(path, "new", std::nullopt, std::nullopt);
      return written ? "" : to_json(written.problem()).dump();
    });
    // The third case is the delicate one: a new file made by user nobody would belong to nobody,
    // so the save has to keep root as owner of a document that anyone may write.
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.owner);
    EXPECT_EQ(fs::status(path).permissions(), c.mode);
    EXPECT_EQ(answer, c.is_refused ? to_json(Problem::io(system_text(EACCES))).dump() : "");
    EXPECT_EQ(content(path), c.is_refused ? "old" : "new");
    EXPECT_EQ(names(root), std::set<std::string>{"doc.md"});
    fs::remove(path);
  }
}

TEST_F(WriteText, ARelativePathIsRefused) {
  put("doc.md", "old");
  std::error_code ignored;
  fs::path before = fs::current_path(ignored);
  // With the working directory set to the test's folder, "doc.md" does name an existing file. The
  // refusals therefore come from the path's form and not from a missing file.
  fs::current_path(root);
  const Problem relative = Problem::io("The path is not absolute.");
  EXPECT_EQ(write_file("doc.md", "new", std::nullopt, std::nullopt).problem(), relative);
  EXPECT_EQ(write_file("fresh.md", "new", std::nullopt, std::nullopt).problem(), relative);
  EXPECT_EQ(write_safely("doc.md", bytes_of("new")).problem(), relative);
  EXPECT_EQ(read_file("doc.md").problem(), relative);
  EXPECT_EQ(read_bytes("doc.md").problem(), relative);
  EXPECT_EQ(file_modified("doc.md"), std::nullopt);
  EXPECT_EQ(document_file_location("doc.md").has_value(), false);
  bridge::Call call;
  // write_bytes takes its path from a header, so the same rule has to hold on that way in.
  call.body = bridge::Bytes{'x'};
  call.headers["path"] = "doc.md";
  EXPECT_EQ(write_bytes(call).problem(), relative);
  // The working directory belongs to the whole process and is about to be deleted, so it is put
  // back. The checks above are EXPECTs, which do not return early and skip this.
  fs::current_path(before, ignored);
  EXPECT_EQ(content(root / "doc.md"), "old");
  EXPECT_EQ(names(root), std::set<std::string>{"doc.md"});
}

TEST_F(WriteText, ALoopOfLinksIsRefusedAndStaysALink) {
  fs::path real = put("real.md", "text");
  fs::create_symlink("self.md", root / "self.md");
  fs::create_symlink("b.md", root / "a.md");
  fs::create_symlink("a.md", root / "b.md");
  // A chain longer than the system follows, once to a file and once to nothing.
  for (const char* end : {"real.md", "missing.md"}) {
    std::string prefix = std::string("long-") + end + "-";
    fs::create_symlink(end, root / (prefix + "0"));
    // Link 0 points at the end and each later one at its predecessor, so opening number 45 means
    // following 46 links. Linux gives up after 40 with ELOOP.
    for (int i = 1; i <= 45; ++i) fs::create_symlink(prefix + std::to_string(i - 1), root / (prefix + std::to_string(i)));
  }
  auto before = names(root);
  for (const char* link : {"self.md", "a.md", "long-real.md-45", "long-missing.md-45"}) {
    SCOPED_TRACE(link);
    auto written = write_file(root / link, "new", std::nullopt, std::nullopt);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.problem(), Problem::io(system_text(ELOOP)));
    EXPECT_TRUE(fs::is_symlink(root / link));
    // The lower-level function is tried as well, so the links are not resolved by write_file
    // alone.
    EXPECT_EQ(write_safely(root / link, bytes_of("new")).problem(), Problem::io(system_text(ELOOP)));
    EXPECT_TRUE(fs::is_symlink(root / link));
  }
  EXPECT_EQ(names(root), before);
  EXPECT_EQ(content(real), "text");
}

TEST_F(WriteText, APipeADeviceOrASocketIsRefused) {
  ASSERT_EQ(::mkfifo((root / "pipe.md").c_str(), 0644), 0);
  // Being a link, this shows that the type check applies to what the link leads to. lstat below
  // looks at the link itself, so the comparison would reveal a link replaced by a regular file.
  fs::create_symlink("/dev/null", root / "device.md");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = (root / "socket.md").string();
  // sun_path is a short fixed array, and this check is what makes the strcpy after it fit,
  // including the closing NUL.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"pipe.md", "device.md", "socket.md"}) {
    SCOPED_TRACE(name);
    struct stat before, after;
    ASSERT_EQ(::lstat((root / name).c_str(), &before), 0);
    EXPECT_EQ(write_file(root / name, "new", std::nullopt, std::nullopt).problem(), Problem::io("Not a regular file."));
    ASSERT_EQ(::lstat((root / name).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  ::close(listener);
  EXPECT_EQ(names(root), (std::set<std::string>{"pipe.md", "device.md", "socket.md"}));
}

// Saves of one file, each killed while it writes its temporary file, as a crash or a kill -9 does.
TEST_F(WriteText, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
  fs::path path = put("doc.md", "old");
  // Stops for good once the first bytes are written, after telling the parent.
  class StallingSystem : public WriteSystem {
   public:
    int signal_fd = -1;
    // Writes half of the bytes, reports through the pipe and then sleeps for good, so the parent's
    // kill falls while the temporary file is incomplete.
    ssize_t write(int fd, const void* data, std::size_t size) override {
      ssize_t put = WriteSystem::write(fd, data, size / 2);
      (void)!::write(signal_fd, "w", 1);
      for (;;) ::pause();
      return put;
    }
  };
  const int kills = 20;
  for (int i = 0; i < kills; ++i) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    pid_t child = ::fork();
    if (child == 0) {
      StallingSystem system;
      system.signal_fd = channel[1];
      (void)write_safely(path, bytes_of(std::string(256 * 1024, 'k')), system);
      ::_exit(0);
    }
    char got;
    // Waits for the child's byte, which guarantees that the temporary file exists and holds data
    // before the kill.
    ASSERT_EQ(::read(channel[0], &got, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(channel[0]);
    ::close(channel[1]);
  }
  // Each killed save cleared the one before it, so only the last one's file is left.
  ASSERT_EQ(names(root).size(), 2u);
  // What the next save leaves: a save under way in a live process, and whatever is not one of
  // this file's temporary files.
  std::set<std::string> others = {
      ".doc.md.1.saving",                                    // process 1 is alive
      ".doc.md." + std::to_string(::getpid()) + ".saving",  // this process's own save
      ".other.md.999999999.saving", ".doc.md.x.saving", ".doc.md.999999999.saving.bak", "doc.md.999999999.saving",
  };
  // The number 999999999 is above the highest process number Linux hands out, so it stands for a
  // dead process. Those names stay for other reasons: a different document, an extra ending or no
  // leading dot. The name with x carries no process number.
  for (const auto& name : others) put(name, "keep");
  // This name does fit the pattern of a dead save, but it is a folder, and clearing is for files.
  fs::create_directory(root / ".doc.md.999999998.saving");

  ASSERT_TRUE(write_file(path, "new", std::nullopt, std::nullopt));
  EXPECT_EQ(content(path), "new");
  others.insert("doc.md");
  others.insert(".doc.md.999999998.saving");
  EXPECT_EQ(names(root), others);
}

TEST_F(WriteText, TheTimeIsAnsweredWhenTheFileCannotBeReadAfterTheMove) {
  // Another program takes the file away the moment it has been moved into place.
  class VanishingSystem : public WriteSystem {
   public:
    int rename(const char* from, const char* to) override {
      // The real move happens first and its result is passed on, so the save sees success while
      // the path is already empty again. The time it answers therefore cannot depend on looking
      // the path up afterwards.
      int result = WriteSystem::rename(from, to);
      ::unlink(to);
      return result;
    }
  } system;
  fs::path path = put("doc.md", "old");
  auto written = write_safely(path, bytes_of("new"), system);
  ASSERT_TRUE(written) << to_json(written.problem()).dump();
  EXPECT_GT(written.value(), 0u);
}

// Replays a failure of one system call, as a disk or a folder would give it.
class FailingSystem : public WriteSystem {
 public:
  // Zero means the call passes through to the real system; another value is the errno to fail
  // with.
  int open_error = 0, write_error = 0, fsync_error = 0;
  int temporary_opens = 0;

  int open(const char* path, int flags, mode_t mode) override {
    // Temporary files are recognised by their ending, so opening the document itself still works
    // when open_error is set.
    bool is_temporary = std::string_view(path).ends_with(".saving");
    temporary_opens += is_temporary;
    if (is_temporary && open_error) return errno = open_error, -1;
    return WriteSystem::open(path, flags, mode);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (write_error) {
      // Half of the bytes reach the disk before it fails.
      (void)WriteSystem::write(fd, data, size / 2);
      // The errno is set after the partial write, which could have changed it. The comma
      // expression stores the error and returns -1, as the real call would.
      return errno = write_error, -1;
    }
    return WriteSystem::write(fd, data, size);
  }
  int fsync(int fd) override { return fsync_error ? (errno = fsync_error, -1) : WriteSystem::fsync(fd); }
};

TEST_F(WriteText, AFailedTemporaryFileLeavesTheTargetAsItWas) {
  struct Failure {
    const char* label;
    FailingSystem system;
  };
  // The entries line up by index with the settings below and with the errors array, so a new case
  // needs a line in all three and a higher loop bound.
  Failure failures[] = {{"full disk on write", {}}, {"i/o error on write", {}}, {"flush fails", {}},
                        {"no room for a new file", {}}};
  failures[0].system.write_error = ENOSPC;
  failures[1].system.write_error = EIO;
  failures[2].system.fsync_error = EIO;
  failures[3].system.open_error = ENOSPC;
  const int errors[] = {ENOSPC, EIO, EIO, ENOSPC};
  fs::path path = put("doc.md", "the good text");
  std::string bytes(100 * 1024, 'n');
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(failures[i].label);
    auto written = write_safely(path, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, failures[i].system);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.problem(), Problem::io(system_text(errors[i])));
    EXPECT_EQ(content(path), "the good text");
    // The half-written temporary file has to be removed too, and not just the target left alone.
    EXPECT_EQ(names(root), std::set<std::string>{"doc.md"});
  }
}

TEST_F(WriteText, AFolderThatRefusesNewFilesIsWrittenInPlace) {
  fs::path path = put("doc.md", "old");
  // These three errors say that the folder takes no new files, so the save turns to writing the
  // document directly. ENOSPC on the same call, in the test above, is a failure instead.
  for (int error : {EACCES, EPERM, EROFS}) {
    FailingSystem system;
    system.open_error = error;
    // The error number makes the text differ from round to round, so content left by the previous
    // round cannot pass the check.
    std::string text = "new " + std::to_string(error);
    auto written = write_safely(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, system);
    ASSERT_TRUE(written) << to_json(written.problem()).dump();
    EXPECT_EQ(system.temporary_opens, 1);
    EXPECT_EQ(content(path), text);
    EXPECT_EQ(written.value(), modified_time(path));
    EXPECT_EQ(names(root), std::set<std::string>{"doc.md"});
  }
}

// Another program saves the document while our save is under way, after the guard looked: its
// text is kept and the save answers `changed`, so the user is asked before anything replaces it.
TEST_F(WriteText, AChangeByAnotherProgramDuringTheSaveIsNotOverwritten) {
  class RivalSystem : public WriteSystem {
   public:
    fs::path target;
    bool in_place = false;
    void rival() {
      std::ofstream(target, std::ios::binary | std::ios::trunc) << "their words";
      // The rival's time is set to 2,000,000,000 s against the guard's 1,000,000,000 s, so the
      // change shows however fast the test runs. UTIME_OMIT leaves the access time as it is.
      struct timespec times[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
      ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
    int open(const char* path, int flags, mode_t mode) override {
      bool is_temporary = std::string_view(path).ends_with(".saving");
      // Refusing the temporary file pushes the save into writing in place. The rival then strikes
      // just before the document is opened, so the guard has to be checked again once it is open.
      if (is_temporary && in_place) return errno = EACCES, -1;
      if (!is_temporary) rival();
      return WriteSystem::open(path, flags, mode);
    }
    int fsync(int fd) override {
      // When a temporary file is used, its flush comes after the text is written and before the
      // move, so the rival strikes in the last stretch. The save has to compare the time once more
      // before it moves the file.
      if (!in_place) rival();
      return WriteSystem::fsync(fd);
    }
  };
  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "written in place" : "through a temporary file");
    fs::path path = put("doc.md", "the old words");
    set_time(path, 1'000'000'000'000);
    RivalSystem system;
    system.target = path;
    system.in_place = in_place;
    auto written = write_safely(path, bytes_of("our words"), system, 1'000'000'000'000);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.problem(), Problem::changed());
    EXPECT_EQ(content(path), "their words");
    EXPECT_EQ(names(root), std::set<std::string>{"doc.md"});
  }
}

// --- Raw bytes -----------------------------------------------------------------------------

class RawBytes : public Folder {};

TEST_F(RawBytes, ReadAnswersTheContentAndThenTheTime) {
  fs::path path = put("pic.png", "PNG");
  // The time follows the content as eight bytes, lowest first: 0x0102030405 becomes 05 04 03 02 01
  // and three zeros. The empty file below answers those eight bytes alone, with 258 as 02 01.
  set_time(path, 0x0102030405ull);
  auto read = read_bytes(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value(), (bridge::Bytes{'P', 'N', 'G', 0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0}));

  set_time(put("empty", ""), 258);
  EXPECT_EQ(read_bytes(root / "empty").value(), (bridge::Bytes{0x02, 0x01, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(read_bytes(root).problem(), Problem::folder());
  EXPECT_EQ(read_bytes(root / "missing").problem(), Problem::io(system_text(ENOENT)));
}

// A body of nullopt stands for a call that came without raw bytes, which is different from an
// empty body.
bridge::Call bytes_call(std::optional<bridge::Bytes> body, std::map<std::string, std::string> headers) {
  bridge::Call call;
  call.command = "write_bytes";
  call.body = std::move(body);
  call.headers = std::move(headers);
  return call;
}

TEST_F(RawBytes, WriteTakesThePathFromItsHeader) {
  fs::path folder = root / "Bilder ä";
  fs::create_directories(folder);
  std::string encoded = "";
  // Percent-encodes the path byte by byte, so ä, which is C3 A4 in UTF-8, becomes %C3%A4 and a
  // space becomes %20. The byte has to be unsigned, as isalnum does not accept negative values and
  // %02X would print a sign-extended number.
  for (unsigned char c : (folder / "Grüße 1.png").string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  auto written = write_bytes(bytes_call(bridge::Bytes{1, 2, 3}, {{"path", encoded}}));
  ASSERT_TRUE(written) << to_json(written.problem()).dump();
  EXPECT_EQ(names(folder), std::set<std::string>{"Grüße 1.png"});
  EXPECT_EQ(content(folder / "Grüße 1.png"), "\x01\x02\x03");
  EXPECT_EQ(written.value(), modified_time(folder / "Grüße 1.png"));

  ASSERT_TRUE(write_bytes(bytes_call(bridge::Bytes{}, {{"path", encoded}, {"expected", "not a number"}})));
  EXPECT_EQ(content(folder / "Grüße 1.png"), "") << "an empty body writes an empty file; a bad time is no guard";
}

TEST_F(RawBytes, WriteRefusesCallsWithoutBytesPathOrMatchingTime) {
  fs::path path = put("pic.png", "old");
  set_time(path, 5000);
  struct Refusal {
    const char* label;
    bridge::Call call;
    Problem problem;
  };
  // A path header must be plain ASCII, with other bytes written as percent escapes that decode to
  // valid UTF-8; %FF alone does not. The file's time is 5000, so a guard of 4999 is stale by a
  // single millisecond.
  const Refusal refusals[] = {
      {"json form", bytes_call(std::nullopt, {{"path", path.string()}}), Problem::io("No bytes to write.")},
      {"no path header", bytes_call(bridge::Bytes{1}, {}), Problem::io("No path to write to.")},
      {"byte outside ascii", bytes_call(bridge::Bytes{1}, {{"path", path.string() + "\xC3\xA4"}}),
       Problem::io("No path to write to.")},
      {"broken escape", bytes_call(bridge::Bytes{1}, {{"path", path.string() + "%G1"}}), Problem::io("No path to write to.")},
      {"short escape", bytes_call(bridge::Bytes{1}, {{"path", path.string() + "%4"}}), Problem::io("No path to write to.")},
      {"escape that is not utf-8", bytes_call(bridge::Bytes{1}, {{"path", path.string() + "%FF"}}),
       Problem::io("No path to write to.")},
      {"stale time", bytes_call(bridge::Bytes{1}, {{"path", path.string()}, {"expected", "4999"}}), Problem::changed()},
      {"a folder", bytes_call(bridge::Bytes{1}, {{"path", root.string()}}), Problem::folder()},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.label);
    auto written = write_bytes(r.call);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.problem(), r.problem);
    EXPECT_EQ(content(path), "old");
    EXPECT_EQ(names(root), std::set<std::string>{"pic.png"});
  }
  // The same call with the matching time goes through, which shows that the refusals above were
  // not caused by the file itself.
  ASSERT_TRUE(write_bytes(bytes_call(bridge::Bytes{'n'}, {{"path", path.string()}, {"expected", "5000"}})));
  EXPECT_EQ(content(path), "n");
}

// --- Modification time of a document --------------------------------------------------------

class DocumentTime : public Folder {};

TEST_F(DocumentTime, IsTheTimeOfTheTextFile) {
  set_time(put("Notes.md", "x"), 1000);
  set_time(put("A.textbundle/text.md", "x"), 2000);
  // The decoys carry a later time than the text files, so picking the newest file, or one whose
  // name merely starts with "text.", would answer 9000.
  set_time(put("A.textbundle/info.json", "{}"), 9000);
  set_time(put("B.textbundle/TEXT.markdown", "x"), 3000);
  set_time(put("B.textbundle/text.longer.md", "x"), 9000);
  fs::create_directories(root / "Empty.textbundle");
  fs::create_symlink(root / "Notes.md", root / "link.md");

  EXPECT_EQ(file_modified(root / "Notes.md"), 1000u);
  EXPECT_EQ(file_modified(root / "link.md"), 1000u);
  EXPECT_EQ(file_modified(root / "A.textbundle"), 2000u);
  EXPECT_EQ(file_modified(root / "B.textbundle"), 3000u);
  EXPECT_EQ(file_modified(root / "Empty.textbundle"), std::nullopt) << "its text.md does not exist";
  EXPECT_EQ(file_modified(root / "missing.md"), std::nullopt);
  EXPECT_EQ(bundle_text_file(root / "B.textbundle"), "TEXT.markdown");
  // With no text file in the bundle, the default name is answered although nothing has that name,
  // while a missing folder gives no name at all.
  EXPECT_EQ(bundle_text_file(root / "Empty.textbundle"), "text.md");
  EXPECT_EQ(bundle_text_file(root / "missing"), std::nullopt);
}

// --- Names ---------------------------------------------------------------------------------

class FreeName : public Folder {};

TEST_F(FreeName, CountsOnFromTheFirstFreeNumber) {
  for (const char* file : {"Report.md", "Report 4.md", "Report 1.md", "Big 4294967295.md", "Huge 4294967296.md",
                           " 5.md", "Trail .md", "Lead 07.md", "Two 2.md", "Two 3.md"})
    put(file, "");
  // The link leads nowhere, and its name is expected to count as free.
  fs::create_symlink(root / "nowhere", root / "Dangling.md");
  struct Case {
    std::string stem, extension, expected;
  };
  // A number after a space is counted on from: "Report 4" gives 5, and "Two 2" skips the taken 3
  // and gives 4. A 1 does not count, nor does a number with no name before it, so " 2" is
  // appended. The same goes for 4294967296, one more than 32 bits hold, whereas 4294967295 still
  // counts on and needs a wider type for its successor.
  const Case cases[] = {
      {"Free", "md", "Free"},
      {"Report", "md", "Report 2"},
      {"Report 4", "md", "Report 5"},
      {"Report 1", "md", "Report 1 2"},
      {"Report", "txt", "Report"},
      {"Big 4294967295", "md", "Big 4294967296"},
      {"Huge 4294967296", "md", "Huge 4294967296 2"},
      {" 5", "md", " 5 2"},
      {"Trail ", "md", "Trail  2"},
      {"Lead 07", "md", "Lead 8"},
      {"Two 2", "md", "Two 4"},
      {"Dangling", "md", "Dangling"},
  };
  for (const auto& c : cases) EXPECT_EQ(free_name(root, c.stem, c.extension), c.expected) << c.stem;

  put("Report 2.md", "");
  // Counting stops at the first gap, so the existing "Report 4.md" makes no difference.
  EXPECT_EQ(free_name(root, "Report", "md"), "Report 3");
  EXPECT_EQ(free_name(root / "missing", "Report", "md"), "Report");
}

// --- Backup copies -------------------------------------------------------------------------

class KeepCopy : public Folder {};

TEST_F(KeepCopy, CopiesIntoTheFolderNamedAfterTheDocument) {
  fs::path notes = put("Notes.md", "v1");
  fs::permissions(notes, fs::perms(0640));
  ASSERT_TRUE(keep_copy(notes, "N"));
  std::ofstream(notes, std::ios::binary) << "v2";
  ASSERT_TRUE(keep_copy(notes, "N"));
  // Both copies asked for the name N. The first keeps its text and the second gets the next free
  // number, so an earlier backup is not overwritten.
  EXPECT_EQ(content(root / "Notes/N.md"), "v1");
  EXPECT_EQ(content(root / "Notes/N 2.md"), "v2");
  EXPECT_EQ(fs::status(root / "Notes/N.md").permissions(), fs::perms(0640));

  // Without an extension, or with a file in the folder's place, the folder is "… copies".
  ASSERT_TRUE(keep_copy(put("Plain", "p"), "N"));
  EXPECT_EQ(content(root / "Plain copies/N"), "p");
  put("Taken", "a file");
  ASSERT_TRUE(keep_copy(put("Taken.md", "t"), "N"));
  EXPECT_EQ(content(root / "Taken copies/N.md"), "t");

  // A link is copied as the document it leads to, beside that document.
  fs::create_directories(root / "elsewhere");
  fs::create_symlink(notes, root / "elsewhere/link.md");
  ASSERT_TRUE(keep_copy(root / "elsewhere/link.md", "L"));
  EXPECT_EQ(content(root / "Notes/L.md"), "v2");
}

TEST_F(KeepCopy, AKilledCopyLeavesNoPartOfTheDocumentUnderACopysName) {
  // The 32 MiB make the copy take long enough that the kill can land in the middle of it.
  std::string text(32 * 1024 * 1024, 'w');
  struct Case {
    const char* file;
    const char* document;
    const char* copies;
    const char* copy;
    const char* next;
  };
  // A single file and a bundle are both tried, since a bundle is a folder and has to appear under
  // its final name with everything already inside.
  for (const Case& c : {Case{"Notes.md", "Notes.md", "Notes", "N.md", "M.md"},
                        Case{"Book.textbundle/assets/big.png", "Book.textbundle", "Book", "N.textbundle/assets/big.png",
                             "M.textbundle/assets/big.png"}}) {
    SCOPED_TRACE(c.document);
    put(c.file, text);
    if (std::string(c.document).ends_with(".textbundle")) put("Book.textbundle/text.md", "# Book");
    fs::path copies = root / c.copies;
    pid_t child = ::fork();
    if (child == 0) {
      (void)keep_copy(root / c.document, "N");
      ::_exit(0);
    }
    // Killed the moment anything shows in the copies folder.
    while (!(fs::exists(copies) && !fs::is_empty(copies)) && ::waitpid(child, nullptr, WNOHANG) == 0) {
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child may have finished before the kill arrived. Then the copy has to be complete;
    // otherwise nothing may show under its name.
    if (fs::exists(copies / c.copy)) {
      EXPECT_EQ(fs::file_size(copies / c.copy), text.size()) << "a copy's name holds part of the document";
    } else {
      // Takes the first part of the path, "N.textbundle" for the bundle, so a bundle folder that
      // exists without its picture is caught as well.
      EXPECT_FALSE(fs::exists(copies / fs::path(c.copy).begin()->string())) << "a copy's name holds part of the document";
    }
    // The next copy is whole, and clears away what the killed one left.
    ASSERT_TRUE(keep_copy(root / c.document, "M"));
    EXPECT_EQ(fs::file_size(copies / c.next), text.size());
    for (const auto& left : names(copies)) EXPECT_FALSE(left.starts_with('.')) << left;
  }
  // What another program keeps there, and a copy under way in a live process, stay.
  std::set<std::string> kept = {".N.md.1.saving", ".notes.txt", ".N.md.x.saving"};
  for (const auto& name : kept) put(fs::path("Notes") / name, "keep");
  ASSERT_TRUE(keep_copy(root / "Notes.md", "K"));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(root / "Notes" / name)) << name;
}

TEST_F(KeepCopy, CopiesABundleWithEverythingInIt) {
  put("Book.textbundle/text.md", "# Book");
  put("Book.textbundle/assets/pic.png", "PNG");
  put("Book.textbundle/assets/deep/more.png", "MORE");
  // Both links are relative to the bundle, so in the copy they lead to the copy's own files and
  // not back to the original.
  fs::create_symlink("assets", root / "Book.textbundle/up");
  fs::create_symlink("text.md", root / "Book.textbundle/alias.md");
  ASSERT_TRUE(keep_copy(root / "Book.textbundle", "B"));
  fs::path copy = root / "Book/B.textbundle";
  EXPECT_EQ(content(copy / "text.md"), "# Book");
  EXPECT_EQ(content(copy / "assets/pic.png"), "PNG");
  EXPECT_EQ(content(copy / "assets/deep/more.png"), "MORE");
  EXPECT_TRUE(fs::is_symlink(copy / "up")) << "a link to a folder is not followed";
  EXPECT_TRUE(fs::is_symlink(copy / "alias.md")) << "a link to a file is copied as a link";
  EXPECT_EQ(content(copy / "alias.md"), "# Book");
  ASSERT_TRUE(keep_copy(root / "Book.textbundle", "B"));
  EXPECT_TRUE(fs::is_directory(root / "Book/B 2.textbundle"));
}

TEST_F(KeepCopy, RefusesWhatWouldLandElsewhereAndLeavesNothingBehind) {
  fs::path notes = put("Notes.md", "x");
  struct Refusal {
    fs::path path;
    std::string name;
    Problem problem;
  };
  // The first five names are empty, contain a slash or mean a folder, so a copy could land outside
  // the copies folder. The root folder has no name to derive a copies folder from, and the last
  // document does not exist.
  const Refusal refusals[] = {
      {notes, "../escaped", Problem::io("No valid name for the copy.")},
      {notes, "a/b", Problem::io("No valid name for the copy.")},
      {notes, ".", Problem::io("No valid name for the copy.")},
      {notes, "..", Problem::io("No valid name for the copy.")},
      {notes, "", Problem::io("No valid name for the copy.")},
      {"Notes.md", "N", Problem::io("The path is not absolute.")},
      {"/", "N", Problem::io("No folder for the copies.")},
      {root / "Gone.md", "N", Problem::io(system_text(ENOENT))},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.path.string() + " as " + r.name);
    auto kept = keep_copy(r.path, r.name);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.problem(), r.problem);
    // The copies folder must not appear either, so a refused copy leaves the document standing
    // alone.
    EXPECT_EQ(names(root), std::set<std::string>{"Notes.md"});
  }
}

TEST_F(KeepCopy, ACopyThatFailsLeavesNoCopiesFolder) {
  // A pipe has a usable name and path, so the failure comes from the copying itself, where a
  // folder made for the copies has to be removed again.
  ASSERT_EQ(::mkfifo((root / "Notes.md").c_str(), 0644), 0);
  auto kept = keep_copy(root / "Notes.md", "N");
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.problem(), Problem::io("Not a regular file."));
  EXPECT_EQ(names(root), std::set<std::string>{"Notes.md"});
}

TEST_F(KeepCopy, ACopyThatDoesNotFitLeavesNothingBehind) {
  fs::path small = mount_small("small");
  if (small.empty()) GTEST_SKIP() << "cannot mount a small file system here";
  // Document and copy together need 80 KiB where 64 are available, so the original fits and its
  // copy runs out of room partway.
  std::string picture(40 * 1024, 'p');
  struct Case {
    const char* file;
    const char* document;
    const char* copies;
  };
  for (const Case& c : {Case{"Book.textbundle/assets/pic.png", "Book.textbundle", "Book"},
                        Case{"Notes.md", "Notes.md", "Notes"}}) {
    SCOPED_TRACE(c.document);
    put(fs::path("small") / c.file, picture);
    auto kept = keep_copy(small / c.document, "B");
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.problem(), Problem::io(system_text(ENOSPC)));
    EXPECT_FALSE(fs::exists(small / c.copies));
    // Frees the space for the next case, whose own document would otherwise not fit.
    fs::remove_all(small / c.document);
  }
}

}  // namespace
