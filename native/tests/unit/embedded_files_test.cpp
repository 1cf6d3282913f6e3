/*
 * Checks how files packed into the program as Brotli data are looked up, unpacked and handed out,
 * and also checks the shell's access list and the main window's settings. Table compresses literal
 * files during static initialisation and presents them as lib::EmbeddedFiles, so lookup, serving
 * and preparing run on real compressed bytes. One constant table serves the path fallback and
 * content type tests; the other holds an entry page that names its own scripts and styles. In the
 * prepared-file tests, the order of prepare, take and drop decides what is handed out.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "lib/app_context.h"
#include "lib/embedded_files.h"
#include "lib/prepared_files.h"

namespace {

// The size variable goes in as the room available and comes back as the bytes written, so the
// final resize cuts the buffer to the real compressed length.
std::string compress(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

struct Table {
  std::vector<std::string> blobs;
  std::vector<lib::EmbeddedEntry> entries;
  Table(std::vector<std::pair<std::string_view, std::string>> files) {
    // The entries keep raw pointers into these strings, so the vector must not grow after the
    // first push. Moving a short string to new storage changes the address of its bytes, since
    // they sit inside the string object itself.
    blobs.reserve(files.size());
    for (auto& [key, text] : files) {
      blobs.push_back(compress(text));
      entries.push_back({key, reinterpret_cast<const unsigned char*>(blobs.back().data()), blobs.back().size()});
    }
  }
  // The result points into this table's own vectors, so the table has to outlive it. A copied
  // Table would still have entries pointing at the blobs of the one it was copied from.
  lib::EmbeddedFiles files() const { return {entries.data(), entries.size()}; }
};

// The keys stand in ascending order and must stay so when a file is added. The wasm content is
// given with its length of 8, because its first byte is NUL and a plain literal would end up
// empty.
const Table table({{"/assets/app-12345678.js", "export const a = 1"},
                   {"/assets/heif-aaaaaaaa.wasm", std::string("\0asm\1\0\0\0", 8)},
                   {"/assets/main.css", "body{}"},
                   {"/docs/index.html", "<p>docs</p>"},
                   {"/index.html", "<!doctype html><title>Scrivelle</title>"},
                   {"/notes.html", "<p>notes</p>"}});

// The rows cover an exact key, a name that gains .html, a folder that gains index.html, and an
// unknown path that ends at the entry page. A query is cut off and %2E is decoded to a dot before
// the key is compared.
TEST(EmbeddedFiles, LookupFollowsTheFallbackOrder) {
  struct Case {
    std::string_view path, key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/app-12345678.js", "/assets/app-12345678.js"},
      {"/assets/app-12345678.js.html", "/index.html"},
      {"/notes", "/notes.html"},
      {"/docs/", "/docs/index.html"},
      {"/docs", "/docs/index.html"},
      {"/missing/thing.js", "/index.html"},
      {"/assets/main%2Ecss", "/assets/main.css"},
      {"/assets/main.css?v=2", "/assets/main.css"},
  };
  for (auto& c : cases) {
    auto entry = lib::find_embedded(table.files(), c.path);
    // An ASSERT rather than an EXPECT, because the next check dereferences the entry.
    ASSERT_NE(entry, nullptr) << c.path;
    EXPECT_EQ(entry->key, c.key) << c.path;
  }
}

TEST(EmbeddedFiles, ServesDecompressedBytesWithTheirType) {
  auto js = lib::serve_embedded(table.files(), "/assets/app-12345678.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(std::string(js->bytes.begin(), js->bytes.end()), "export const a = 1");
  EXPECT_EQ(js->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(lib::serve_embedded(table.files(), "/assets/heif-aaaaaaaa.wasm")->content_type, "application/wasm");
  // A path with no file of its own gets the entry page, so the type is that of HTML and not an
  // empty answer.
  EXPECT_EQ(lib::serve_embedded(table.files(), "/nothing")->content_type, "text/html; charset=utf-8");
}

TEST(EmbeddedFiles, CorruptEntryIsNotServed) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00};
  lib::EmbeddedEntry entry{"/index.html", junk, sizeof junk};
  // The path "/" does find this entry, so the empty answer comes from the failed decompression and
  // not from the lookup.
  EXPECT_FALSE(lib::serve_embedded({&entry, 1}, "/"));
}

// An entry page as the build writes it: a module script, a preload, a style sheet, and addresses
// that are not the own origin's files. Sorted by key, as the table is.
const Table site({{"/assets/chunk-2.js", "export {}"},
                  {"/assets/index-1.js", "import './chunk-2.js'"},
                  {"/assets/index-3.css", "body{}"},
                  {"/favicon.svg", "<svg/>"},
                  {"/index.html",
                   "<!doctype html><head><script type=\"module\" crossorigin src=\"/assets/index-1.js\"></script>"
                   "<link rel=\"modulepreload\" href=\"assets/chunk-2.js?v=1\">"
                   "<link rel=\"stylesheet\" href=\"/assets/index-3.css\">"
                   "<link rel=\"stylesheet\" href=\"/assets/index-3.css\">"
                   "<script src=\"https://example.com/x.js\"></script><link href=\"//cdn.example/y.css\">"
                   "<script src=\"/assets/missing.js\"></script><a href=\"\">x</a></head>"}});

// A missing file becomes a visible marker, which keeps it distinct from a file that is present but
// empty.
std::string text_of(const std::optional<lib::ServedFile>& file) {
  return file ? std::string(file->bytes.begin(), file->bytes.end()) : "<none>";
}

TEST(PreparedFiles, TheEntryPagesOwnFilesAreFoundOnceEachInThePagesOrder) {
  auto html = text_of(lib::serve_embedded(site.files(), "/index.html"));
  // The preload is written without a leading slash and with "?v=1", yet comes out as the table's
  // key. The style sheet linked twice is listed once, and the two foreign addresses, the file
  // absent from the table and the empty href are left out.
  EXPECT_EQ(lib::first_load_keys(site.files(), html),
            (std::vector<std::string>{"/assets/index-1.js", "/assets/chunk-2.js", "/assets/index-3.css"}));
  // The last argument caps how many keys are gathered, so a limit of 1 stops after the script.
  EXPECT_EQ(lib::first_load_keys(site.files(), html, 1), std::vector<std::string>{"/assets/index-1.js"});
  // A page cut short inside an attribute is read as far as it goes.
  EXPECT_EQ(lib::first_load_keys(site.files(), "<script src=\"/assets/index-1.js"), std::vector<std::string>{});
}

TEST(PreparedFiles, EachPreparedFileIsHandedOutOnceAndTheRestIsDropped) {
  lib::PreparedFiles prepared;
  prepared.prepare(site.files());
  // The path "/" has to reach the same prepared page as its key "/index.html".
  EXPECT_EQ(text_of(prepared.take("/")), text_of(lib::serve_embedded(site.files(), "/index.html")));
  auto script = prepared.take("/assets/index-1.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(text_of(script), "import './chunk-2.js'");
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  // Taken once: a second request is the caller's to serve, as is a file the page does not load.
  EXPECT_FALSE(prepared.take("/assets/index-1.js"));
  // This file is in the table, but the entry page does not refer to it, so it was not prepared.
  EXPECT_FALSE(prepared.take("/favicon.svg"));
  prepared.drop();
  EXPECT_FALSE(prepared.take("/assets/index-3.css"));
  // The next window's round hands every file out again; a round under way is not restarted.
  prepared.prepare(site.files());
  prepared.prepare(site.files());
  EXPECT_EQ(text_of(prepared.take("/assets/index-3.css")), "body{}");
  EXPECT_EQ(text_of(prepared.take("/assets/index-1.js")), "import './chunk-2.js'");
  EXPECT_FALSE(prepared.take("/assets/index-1.js"));
}

TEST(PreparedFiles, ARoundDroppedBeforeItsPageIsReadLeavesTheNextRoundFree) {
  lib::PreparedFiles prepared;
  prepared.prepare(site.files());
  prepared.drop();
  // Whether the drop came while the page was still being read or after: nothing is handed out,
  // and the next window's round starts and hands its files out.
  EXPECT_FALSE(prepared.take("/assets/index-1.js"));
  prepared.prepare(site.files());
  EXPECT_EQ(text_of(prepared.take("/")), text_of(lib::serve_embedded(site.files(), "/index.html")));
  EXPECT_EQ(text_of(prepared.take("/assets/index-1.js")), "import './chunk-2.js'");
}

TEST(PreparedFiles, NothingIsPreparedForACorruptEntryPageOrBeforePreparing) {
  lib::PreparedFiles idle;
  EXPECT_FALSE(idle.take("/index.html"));
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0x00};
  lib::EmbeddedEntry entry{"/index.html", junk, sizeof junk};
  lib::EmbeddedFiles files{&entry, 1};
  lib::PreparedFiles prepared;
  // The page cannot be unpacked, so the round has nothing to hand out, not even the page itself.
  prepared.prepare(files);
  EXPECT_FALSE(prepared.take("/index.html"));
}

// The label decides as much as the operation: "document-3" may start dragging but not minimize,
// while "documents" lacks the hyphen and number and gets nothing. An operation name that does not
// exist is refused like a forbidden one.
TEST(AccessList, GrantsOnlyWhatTheCapabilityNames) {
  auto context = lib::build_app_context({});
  struct Case {
    std::string_view label, operation;
    bool allowed;
  } cases[] = {
      {"main", "window:show", true},
      {"document-3", "window:start-dragging", true},
      {"document-3", "window:minimize", false},
      {"main", "window:set-position", false},
      {"main", "window:query-is-maximized", true},
      {"main", "dialog:open", true},
      {"shot", "window:show", false},
      {"documents", "window:show", false},
      {"main", "updater:check", false},
      {"main", "nonsense", false},
  };
  for (auto& c : cases)
    EXPECT_EQ(lib::is_shell_operation_allowed(context, c.label, c.operation), c.allowed)
        << c.label << " " << c.operation;
}

TEST(AppContext, WindowTemplate) {
  auto context = lib::build_app_context({});
  const auto& window = context.open_window_config();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Scrivelle");
  EXPECT_EQ(window.width, 1000);
  EXPECT_EQ(window.height, 760);
  EXPECT_EQ(window.min_width, 480);
  EXPECT_EQ(window.min_height, 320);
  // The window starts hidden, so something has to show it later.
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(context.origin(), "scrivelle://app");
}

}  // namespace
