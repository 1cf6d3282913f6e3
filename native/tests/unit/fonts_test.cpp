// The font module on real installed fonts: DejaVu (static), Noto Sans CJK (a collection) and
// Inter (variable), with small edits of their tables where a case needs a face no package has.

#include <gtest/gtest.h>
#include <hb.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "file/fonts/classify.h"
#include "file/fonts/database.h"
#include "file/fonts/font_check.h"
#include "file/fonts/fonts.h"

namespace {

namespace fs = std::filesystem;
using namespace file::fonts;

// Exercises classification, the embedding check, instancing and the font database with installed
// font files and altered copies of them. The helpers read a file into bytes, take a face apart
// into tables, change some and build a new font in memory. The result goes straight to the
// function under test, or is written to a temporary folder when a FontDatabase has to find it by
// path. Expected bytes mostly come from reading the same installed file again, or from a second
// call with known arguments.
const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
const fs::path sans = dejavu / "DejaVuSans.ttf";
const fs::path sans_bold = dejavu / "DejaVuSans-Bold.ttf";
const fs::path mono = dejavu / "DejaVuSansMono.ttf";
const fs::path serif = dejavu / "DejaVuSerif.ttf";
const fs::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const fs::path inter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
const fs::path inter_sloped = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";  // wght and slnt axes
const fs::path inter_italic = "/usr/share/fonts/truetype/inter-vf/Inter-italic.var.ttf";

// A path that cannot be opened gives empty bytes, so a missing font shows up later, when its face
// is opened.
Bytes read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Bytes that are no font record the failure text first; std::get then throws and ends the test, so
// callers need no check of their own.
FaceData open_face(const Bytes& bytes, unsigned index = 0) {
  auto opened = FaceData::open(bytes, index);
  if (auto* failure = std::get_if<std::string>(&opened)) ADD_FAILURE() << *failure;
  return std::move(std::get<FaceData>(opened));
}

/// A font rebuilt from another's tables, with some tables replaced (or removed, with none).
using Edits = std::map<std::uint32_t, std::optional<Bytes>>;
// Copies each table that edits does not name, then adds the edits that hold bytes. A tag mapped to
// nullopt is passed over in both loops and so disappears, while a tag the font never had, such as
// sbix, is simply added. For a collection only face 0 is rebuilt.
Bytes rebuilt(const Bytes& bytes, const Edits& edits) {
  FaceData face = open_face(bytes);
  hb_face_t* builder = hb_face_builder_create();
  auto add = [&](std::uint32_t tag, const Bytes& table) {
    // The blob takes its own copy of the bytes because it has to outlive the reference passed in.
    // The builder keeps its own reference to the blob, so the destroy below gives up only this
    // one.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(table.data()), unsigned(table.size()),
                                     HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    hb_face_builder_add_table(builder, tag, blob);
    hb_blob_destroy(blob);
  };
  for (auto tag : face.tags())
    if (!edits.contains(tag)) add(tag, *face.table(tag));
  for (const auto& [tag, table] : edits)
    if (table) add(tag, *table);
  hb_blob_t* out = hb_face_reference_blob(builder);
  unsigned length = 0;
  const char* data = hb_blob_get_data(out, &length);
  // The data pointer belongs to the blob, so the bytes are copied out before it is destroyed.
  Bytes result(data, data + length);
  hb_blob_destroy(out);
  hb_face_destroy(builder);
  return result;
}

/// The font with one table's bytes changed in place.
Bytes edited(const Bytes& bytes, std::uint32_t tag, const std::function<void(Bytes&)>& edit) {
  // The table is dereferenced without a check, so the font must contain the tag.
  Bytes table = *open_face(bytes).table(tag);
  edit(table);
  return rebuilt(bytes, {{tag, table}});
}

// Writes the high byte first, as font tables store numbers: 0x0202 becomes 02 02 and 2 becomes 00
// 02. Both bytes must already lie inside the table.
void put_u16(Bytes& table, std::size_t at, std::uint16_t value) {
  table[at] = std::uint8_t(value >> 8);
  table[at + 1] = std::uint8_t(value);
}

// Writes a signed 16.16 number, high byte first. For 250 the product is 16384000, or 0x00FA0000,
// stored as 00 FA 00 00. The step through a signed integer keeps negative values in two's
// complement.
void put_fixed(Bytes& table, std::size_t at, double value) {
  auto fixed = std::uint32_t(std::int32_t(value * 65536));
  for (int i = 0; i < 4; ++i) table[at + i] = std::uint8_t(fixed >> (24 - 8 * i));
}

/// A font's OS/2 table with its family class and Panose family type and serif style set.
Bytes with_classes(const Bytes& bytes, int family_class, int panose_family, int panose_serif) {
  return edited(bytes, tag_of("OS/2"), [&](Bytes& os2) {
    // The family class is the high byte of a 16-bit field and the subclass the low byte, which is
    // cleared. Panose starts right after it, with the family type and then the serif style.
    os2[30] = std::uint8_t(family_class);
    os2[31] = 0;
    os2[32] = std::uint8_t(panose_family);
    os2[33] = std::uint8_t(panose_serif);
  });
}

/// A cmap table of one encoding record (and no subtable worth reading).
Bytes cmap_of(std::uint16_t platform, std::uint16_t encoding) {
  // Four bytes of header and eight of record make twelve, so the subtable offset of 12 points just
  // past the end of the table.
  return {0, 0, 0, 1, std::uint8_t(platform >> 8), std::uint8_t(platform), std::uint8_t(encoding >> 8),
          std::uint8_t(encoding), 0, 0, 0, 12};
}

// Accepted fonts give an empty string, which lets the case tables write "" for no problem.
std::string problem_of(const Checked& checked) {
  auto* problem = std::get_if<std::string>(&checked);
  return problem ? *problem : "";
}

class TempDir : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fonts-XXXXXX").string();
    // mkdtemp replaces the Xs in the string's own buffer, so dir can be set from pattern only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before its path is returned.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir / name;
  }
};

TEST(FontKinds, ClassifiesFacesByTablesAndName) {
  const Bytes dejavu_sans = read(sans);
  struct Case {
    std::string what;
    Bytes font;
    std::string name;
    FontKind kind;
  };
  // Each altered row sets one sign against others that point elsewhere. "Times Roman" has class 8
  // and Panose serif 11, which both mean sans in other rows, so only the word can make it serif.
  // In the same way "Plain" with class 8 and Panose serif 2 shows that the class outranks Panose,
  // which counts only in the class 0 rows. Without an OS/2 table even the word Sans does not help.
  const Case cases[] = {
      {"real sans", dejavu_sans, "DejaVu Sans", FontKind::Sans},
      {"real serif", read(serif), "DejaVu Serif", FontKind::Serif},
      {"class 12 beats the word Sans", with_classes(dejavu_sans, 12, 2, 11), "DejaVu Sans", FontKind::Symbol},
      {"pictorial Panose", with_classes(dejavu_sans, 0, 5, 0), "Pictures", FontKind::Symbol},
      {"word Sans beats class 1", with_classes(dejavu_sans, 1, 2, 2), "Some Sans", FontKind::Sans},
      {"word Roman", with_classes(dejavu_sans, 8, 2, 11), "Times Roman", FontKind::Serif},
      {"words keep their case", with_classes(dejavu_sans, 8, 2, 2), "some sans serif", FontKind::Sans},
      {"class 1 to 7 is serif", with_classes(dejavu_sans, 7, 2, 11), "Plain", FontKind::Serif},
      {"class 8 is sans", with_classes(dejavu_sans, 8, 2, 2), "Plain", FontKind::Sans},
      {"class 10 is other", with_classes(dejavu_sans, 10, 2, 2), "Plain", FontKind::Other},
      {"class 0, Panose serif 2", with_classes(dejavu_sans, 0, 2, 2), "Plain", FontKind::Serif},
      {"class 0, Panose serif 11", with_classes(dejavu_sans, 0, 2, 11), "Plain", FontKind::Sans},
      {"class 0, Panose serif 1", with_classes(dejavu_sans, 0, 2, 1), "Plain", FontKind::Other},
      {"class 0, Panose script", with_classes(dejavu_sans, 0, 3, 2), "Plain", FontKind::Other},
      {"no OS/2 table", rebuilt(dejavu_sans, {{tag_of("OS/2"), std::nullopt}}), "Some Sans", FontKind::Other},
      {"Windows symbol cmap first",
       rebuilt(with_classes(dejavu_sans, 8, 2, 11), {{tag_of("cmap"), cmap_of(3, 0)}}), "Some Sans",
       FontKind::Symbol},
      {"colour bitmaps", rebuilt(dejavu_sans, {{tag_of("sbix"), Bytes{0, 1, 0, 0, 0, 0, 0, 0}}}), "Some Sans",
       FontKind::Symbol},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(classify_face(open_face(c.font), c.name), c.kind);
  }
}

// Platform 3 with encoding 0 makes a face a symbol font when the record is read whole. Here the
// record starts at byte 4 and the table ends after byte 6, so it must be passed over and class 8
// decides: sans.
TEST(FontKinds, ARecordOutsideTheCmapTableIsNotLookedAt) {
  Bytes cmap = cmap_of(3, 0);
  cmap.resize(7);  // the record's platform and half its encoding
  cmap[3] = 2;     // and it claims a second record past the end
  Bytes font = rebuilt(with_classes(read(sans), 8, 2, 11), {{tag_of("cmap"), cmap}});
  EXPECT_EQ(classify_face(open_face(font), "Plain"), FontKind::Sans);
}

TEST(FontCheck, RefusesWhatCannotBeEmbedded) {
  const Bytes dejavu_sans = read(sans);
  // Sets the embedding permission bits, which sit at byte 8 of the OS/2 table.
  auto fs_type = [&](std::uint16_t value) {
    return edited(dejavu_sans, tag_of("OS/2"), [&](Bytes& os2) { put_u16(os2, 8, value); });
  };
  struct Case {
    std::string what;
    Bytes font;
    std::string problem;
  };
  // 0x0202 combines the restricted bit with the bitmap-only bit and must be reported as a licence
  // problem, so the licence is the answer that wins. The CBDT row keeps its glyf table, which
  // shows that colour bitmaps are refused even beside usable outlines.
  const Case cases[] = {
      {"restricted licence", fs_type(0x0002), problems::licence},
      {"restricted licence with bitmap flag", fs_type(0x0202), problems::licence},
      {"preview and print", fs_type(0x0004), ""},
      {"editable", fs_type(0x0008), ""},
      {"bitmap embedding only", fs_type(0x0200), problems::bitmaps},
      {"colour bitmaps", rebuilt(dejavu_sans, {{tag_of("CBDT"), Bytes{0, 3, 0, 0}}}), problems::bitmaps},
      {"no outlines", rebuilt(dejavu_sans, {{tag_of("glyf"), std::nullopt}}), problems::outlines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(problem_of(check_font_for_pdf(c.font, 0, 400, false)), c.problem);
  }
}

TEST(FontCheck, ReturnsAStaticFontUnchangedAndTellsWhyOtherBytesAreNoFont) {
  const Bytes dejavu_sans = read(sans);
  // Weight 700 and italic are asked of a regular upright face on purpose: with no axes to set, the
  // request must leave the bytes as they are.
  auto checked = check_font_for_pdf(dejavu_sans, 0, 700, true);
  ASSERT_TRUE(std::holds_alternative<Bytes>(checked));
  EXPECT_EQ(std::get<Bytes>(checked), dejavu_sans);

  // The last sample keeps 40 bytes, which is the 12-byte header, one 16-byte directory record and
  // part of a second, so it starts like a font but lacks its tables.
  for (const Bytes& junk : {Bytes{}, Bytes{'n', 'o', 'p', 'e'}, Bytes(dejavu_sans.begin(), dejavu_sans.begin() + 40)}) {
    std::string problem = problem_of(check_font_for_pdf(junk, 0, 400, false));
    EXPECT_NE(problem.find("could not be read"), std::string::npos) << problem;
  }
  EXPECT_FALSE(problem_of(check_font_for_pdf(dejavu_sans, 3, 400, false)).empty()) << "a face the file lacks";
}

TEST(FontCheck, MakesACollectionMemberAStandaloneFont) {
  const Bytes collection = read(cjk);
  FaceData member = open_face(collection, 1);
  auto checked = check_font_for_pdf(collection, 1, 400, false);
  ASSERT_TRUE(std::holds_alternative<Bytes>(checked)) << problem_of(checked);
  const Bytes& standalone = std::get<Bytes>(checked);
  EXPECT_EQ(container_of(standalone), Container::Single);
  EXPECT_LT(standalone.size(), collection.size());
  FaceData alone = open_face(standalone);
  // Sorts its by-value copy and returns it through the comma operator. Sorting is needed because
  // the standalone font may list its tables in another order.
  auto sorted = [](std::vector<std::uint32_t> tags) { return std::sort(tags.begin(), tags.end()), tags; };
  EXPECT_EQ(sorted(alone.tags()), sorted(member.tags()));
  EXPECT_EQ(alone.table(tag_of("name")), member.table(tag_of("name")));
  // The names of face 0 differ, so this shows that the requested member was taken and not simply
  // the first.
  EXPECT_NE(alone.table(tag_of("name")), open_face(collection, 0).table(tag_of("name")));
}

/// An uncompressed WOFF file of a font's tables.
Bytes woff_of(const Bytes& font) {
  FaceData face = open_face(font);
  auto tags = face.tags();
  auto put32 = [](Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto put16 = [](Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
  };
  std::vector<Bytes> tables;
  // The size the font would have unpacked: 12 bytes of header, 16 for each table record, and each
  // table rounded up to four bytes, so a table of 5 bytes counts as 8.
  std::uint32_t sfnt_size = 12 + 16 * std::uint32_t(tags.size());
  for (auto tag : tags) {
    tables.push_back(*face.table(tag));
    sfnt_size += (std::uint32_t(tables.back().size()) + 3) & ~3u;
  }
  Bytes directory;
  // Table data begins after the 44-byte header and 20 bytes for each directory entry; ten tables
  // would put it at 244. Offsets count from the start of the file, which is why this base is added
  // to the data size so far.
  std::uint32_t offset = 44 + 20 * std::uint32_t(tags.size());
  Bytes data;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    put32(directory, tags[i]);
    put32(directory, offset + std::uint32_t(data.size()));
    put32(directory, std::uint32_t(tables[i].size()));
    // The stored length repeats the original length, which in WOFF marks a table as not
    // compressed.
    put32(directory, std::uint32_t(tables[i].size()));
    put32(directory, 0);
    // The offset above was taken before this append, so it names the start of the table. The
    // padding that follows brings the next one to a multiple of four.
    data.insert(data.end(), tables[i].begin(), tables[i].end());
    while (data.size() % 4) data.push_back(0);
  }
  Bytes out;
  put32(out, tag_of("wOFF"));
  put32(out, 0x00010000);
  // The total file length is known only now that all data is laid out, so the header is written
  // last and the pieces are joined afterwards.
  put32(out, offset + std::uint32_t(data.size()));
  put16(out, std::uint16_t(tags.size()));
  put16(out, 0);
  put32(out, sfnt_size);
  put16(out, 1);
  put16(out, 0);
  // Five zero fields say that there is no metadata block and no private block.
  for (int i = 0; i < 5; ++i) put32(out, 0);
  out.insert(out.end(), directory.begin(), directory.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(FontCheck, MakesAWebFontAStandaloneFont) {
  const Bytes mono_font = read(mono);
  Bytes web = woff_of(mono_font);
  ASSERT_EQ(container_of(web), Container::WebFont);
  auto checked = check_font_for_pdf(web, 0, 400, false);
  ASSERT_TRUE(std::holds_alternative<Bytes>(checked)) << problem_of(checked);
  FaceData alone = open_face(std::get<Bytes>(checked));
  EXPECT_EQ(container_of(std::get<Bytes>(checked)), Container::Single);
  // Single tables are compared, not whole files, since the unpacked font may arrange its tables
  // differently from the installed one.
  FaceData original = open_face(mono_font);
  for (auto tag : {tag_of("glyf"), tag_of("cmap"), tag_of("name"), tag_of("OS/2"), tag_of("hmtx")})
    EXPECT_EQ(alone.table(tag), original.table(tag)) << tag;
}

TEST(FontCheck, PinsAVariableFontToAStaticInstance) {
  const Bytes variable = read(inter);
  // Guards the test itself: with a static file at this path the checks for missing fvar and gvar
  // tables would prove nothing.
  ASSERT_FALSE(open_face(variable).axes().empty());
  auto at = [&](std::uint16_t weight) {
    auto checked = check_font_for_pdf(variable, 0, weight, false);
    EXPECT_TRUE(std::holds_alternative<Bytes>(checked)) << problem_of(checked);
    // A refusal has already been recorded above, and the empty bytes then fail to open as a face.
    return std::holds_alternative<Bytes>(checked) ? std::get<Bytes>(checked) : Bytes{};
  };
  Bytes regular = at(400), bold = at(700);
  for (const Bytes* instance : {&regular, &bold}) {
    FaceData face = open_face(*instance);
    EXPECT_FALSE(face.has(tag_of("fvar")));
    EXPECT_FALSE(face.has(tag_of("gvar")));
    EXPECT_TRUE(face.has(tag_of("glyf")));
    EXPECT_TRUE(face.has(tag_of("cmap")));
  }
  // Dropping the variation tables alone would leave both outlines equal, so the difference shows
  // that the weight was applied.
  EXPECT_NE(open_face(regular).table(tag_of("glyf")), open_face(bold).table(tag_of("glyf")));
}

TEST(FontCheck, AxisValuesFollowTheWeightAndTheSyntheticItalic) {
  // The array reference accepts only literals of four characters plus the terminator, the length
  // of a table or axis tag.
  auto axis = [](const char (&tag)[5], double minimum, double fallback, double maximum) {
    return Axis{tag_of(tag), minimum, fallback, maximum};
  };
  struct Case {
    Axis axis;
    std::uint16_t weight;
    bool italic;
    double value;
  };
  // Weights are clamped to the axis, so 900 on 250 to 650 gives 650 and 100 gives 250. Italic
  // takes the top of ital but the bottom of slnt, where -10 is the full slant. The optical size
  // aims at 11 and is clamped as well: 14 on an axis that starts at 14, yet 11 and not the default
  // 32 on 6 to 72. Width keeps its default whatever the weight or style.
  const Case cases[] = {
      {axis("wght", 100, 400, 900), 650, false, 650},
      {axis("wght", 250, 400, 650), 900, false, 650},
      {axis("wght", 250, 400, 650), 100, false, 250},
      {axis("ital", 0, 0, 1), 400, true, 1},
      {axis("ital", 0, 0, 1), 400, false, 0},
      {axis("slnt", -10, 0, 0), 400, true, -10},
      {axis("slnt", -10, 0, 0), 400, false, 0},
      {axis("opsz", 14, 32, 32), 400, false, 14},
      {axis("opsz", 6, 32, 72), 400, false, 11},
      {axis("wdth", 75, 100, 125), 700, true, 100},
      {axis("wght", 900, 400, 100), 700, false, 400},  // minimum above maximum: the default
  };
  for (const auto& c : cases) EXPECT_EQ(axis_value(c.axis, c.weight, c.italic), c.value);
}

TEST(InstanceFont, ReadsTheWeightHeader) {
  struct Case {
    std::optional<std::string> header;
    std::uint16_t weight;
  };
  // A single leading plus is accepted, but a sign alone, a minus, blanks or a stray character make
  // the whole value fall back to 400; "7é" is not read as 7. 70000 does not fit in 16 bits and
  // falls back too. Zero is a valid number and is kept.
  const Case cases[] = {
      {std::nullopt, 400}, {"abc", 400}, {"+700", 700}, {"700", 700}, {"", 400},      {"+", 400},
      {"-700", 400},       {"70000", 400}, {"7\xc3\xa9", 400}, {" 700", 400}, {"700\t", 400}, {"0", 0},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers;
    // With nullopt the key stays out of the map, which is a different case from a header that is
    // present but empty.
    if (c.header) headers["weight"] = *c.header;
    EXPECT_EQ(instance_weight(headers), c.weight) << c.header.value_or("(none)");
  }
}

TEST(InstanceFont, RefusesBytesBeyondTheCap) {
  // One byte over the cap. The zeros are no font either, so the "too large" message shows that the
  // size is tested before the bytes are parsed.
  Bytes huge(max_instance_bytes + 1, 0);
  EXPECT_NE(problem_of(instance_font(huge, 400)).find("too large"), std::string::npos);
}

class FontDatabaseTest : public TempDir {};

TEST_F(FontDatabaseTest, ListsEachFamilyOnceSortedWithoutTheInterfaceFamily) {
  auto database = FontDatabase::of_files({serif, sans_bold, mono, sans, inter, inter_italic});
  // Six files in mixed order give four entries, since the bold and the italic file join the family
  // of their upright face. Inter's kind comes from the classifier itself, so this test checks only
  // that the list passes it on.
  std::vector<FontFamily> expected = {
      {"DejaVu Sans", false, "sans"},
      {"DejaVu Sans Mono", true, "sans"},
      {"DejaVu Serif", false, "serif"},
      {"Inter", false, to_string(classify_face(open_face(read(inter)), "Inter"))},
  };
  EXPECT_EQ(list_fonts(database, ""), expected);
  // Index 2 is DejaVu Serif, the family named as interface font in the next call. The call above
  // passed an empty name, which hides nothing.
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(list_fonts(database, "DejaVu Serif"), expected);
}

TEST_F(FontDatabaseTest, WeightsOfStaticAndVariableFamilies) {
  // Narrows the weight axis of Inter to 250 to 650. The fvar header gives the place of the axis
  // records at byte 4, their count at 8 and their size at 10; in each record the minimum, default
  // and maximum follow the tag. Other axes keep their ranges.
  Bytes narrow = edited(read(inter), tag_of("fvar"), [](Bytes& fvar) {
    std::size_t offset = read_u16(fvar, 4), size = read_u16(fvar, 10);
    for (std::size_t i = 0; i < read_u16(fvar, 8); ++i) {
      std::size_t at = offset + i * size;
      if (read_u32(fvar, at) != tag_of("wght")) continue;
      put_fixed(fvar, at + 4, 250);
      put_fixed(fvar, at + 8, 400);
      put_fixed(fvar, at + 12, 650);
    }
  });
  auto database = FontDatabase::of_files({sans, sans_bold, inter_italic});
  EXPECT_EQ(font_weights(database, "DejaVu Sans"), (std::vector<std::uint16_t>{400, 700}));
  EXPECT_EQ(font_weights(database, "Inter"), std::vector<std::uint16_t>{}) << "italic faces only";
  // Weights are looked up with exact case, while font_file below accepts the same lower-case name.
  EXPECT_EQ(font_weights(database, "dejavu sans"), std::vector<std::uint16_t>{});
  EXPECT_EQ(font_weights(FontDatabase::of_files({inter}), "Inter"),
            (std::vector<std::uint16_t>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
  // Only full hundreds inside the axis are offered, so 250 to 650 gives 300 to 600 and neither end
  // appears.
  EXPECT_EQ(font_weights(FontDatabase::of_files({write("narrow.ttf", narrow)}), "Inter"),
            (std::vector<std::uint16_t>{300, 400, 500, 600}));
}

TEST_F(FontDatabaseTest, FontFileMatchesTheExactFamilyThenWeightAndStyle) {
  auto database = FontDatabase::of_files({sans, sans_bold, serif, inter_italic});
  struct Case {
    std::string family;
    std::uint16_t weight;
    bool italic;
    fs::path file;
  };
  // Only 400 and 700 are installed, and the nearer one is taken: 500 is 100 away from regular and
  // 200 from bold, while 600 is the reverse. 300 and 900 lie outside both and get the closest end.
  const Case cases[] = {
      {"DejaVu Sans", 400, false, sans},  {"DejaVu Sans", 300, false, sans}, {"DejaVu Sans", 500, false, sans},
      {"DejaVu Sans", 600, false, sans_bold}, {"DejaVu Sans", 900, false, sans_bold},
      {"dejavu sans", 700, false, sans_bold},
      // No italic face: the upright one, made into nothing else (a static font has no axes).
      {"DejaVu Serif", 400, true, serif},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family + " " + std::to_string(c.weight));
    auto file = font_file(database, c.family, c.weight, c.italic);
    ASSERT_EQ(file.failure, FontFile::Failure::None) << file.detail;
    EXPECT_EQ(file.bytes, read(c.file));
  }
  // A family that exists in italic faces only still gives its italic face when asked upright.
  auto italic_only = font_file(database, "Inter", 400, false);
  ASSERT_EQ(italic_only.failure, FontFile::Failure::None) << italic_only.detail;
  // The italic file is variable, so it must have been pinned to an instance on the way out.
  EXPECT_FALSE(open_face(italic_only.bytes).has(tag_of("fvar")));

  // Fontconfig would answer "DejaVu Sans" for these; they are missing, and said to be.
  for (const char* missing : {"Helvetica", "DejaVu", "Sans", ""})
    EXPECT_EQ(font_file(database, missing, 400, false).failure, FontFile::Failure::NotFound) << missing;
}

TEST_F(FontDatabaseTest, AnItalicAskedOfAnUprightVariableFaceIsSlanted) {
  auto database = FontDatabase::of_files({inter_sloped});
  auto upright = font_file(database, "Inter", 400, false);
  auto italic = font_file(database, "Inter", 400, true);
  ASSERT_EQ(upright.failure, FontFile::Failure::None) << upright.detail;
  ASSERT_EQ(italic.failure, FontFile::Failure::None) << italic.detail;
  const Bytes variable = read(inter_sloped);
  auto slanted = check_font_for_pdf(variable, 0, 400, true);
  ASSERT_TRUE(std::holds_alternative<Bytes>(slanted));
  // Equal bytes show that font_file passes the italic request on to the axis pinning. The
  // comparison with the upright outlines then shows that the slant changed the glyphs.
  EXPECT_EQ(italic.bytes, std::get<Bytes>(slanted));
  EXPECT_NE(open_face(italic.bytes).table(tag_of("glyf")), open_face(upright.bytes).table(tag_of("glyf")));
}

TEST_F(FontDatabaseTest, FontFileTellsARefusalAndAReadError) {
  fs::path restricted = write("restricted.ttf", edited(read(sans), tag_of("OS/2"), [](Bytes& os2) { put_u16(os2, 8, 2); }));
  auto database = FontDatabase::of_files({restricted});
  auto refused = font_file(database, "DejaVu Sans", 400, false);
  EXPECT_EQ(refused.failure, FontFile::Failure::Refused);
  EXPECT_EQ(refused.detail, problems::licence);

  // The database has already indexed the file, so the family is still found and the failure comes
  // from reading it. Removing it before the database is built would test a missing family instead.
  fs::remove(restricted);
  auto unreadable = font_file(database, "DejaVu Sans", 400, false);
  EXPECT_EQ(unreadable.failure, FontFile::Failure::Unreadable);
  EXPECT_EQ(unreadable.detail, "No such file or directory");
}

TEST_F(FontDatabaseTest, ResolvesAnAliasToAnInstalledFamily) {
  auto database = FontDatabase::of_files({sans, serif});
  EXPECT_EQ(database.resolve("DejaVu Serif"), "DejaVu Serif");
  // Which family the alias leads to depends on the machine's Fontconfig setup, so either of the
  // two loaded families is accepted.
  std::string resolved = database.resolve("sans-serif");
  EXPECT_TRUE(resolved == "DejaVu Sans" || resolved == "DejaVu Serif") << resolved;
}

}  // namespace
