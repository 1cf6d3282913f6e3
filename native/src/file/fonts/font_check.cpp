/*
 * Decides whether a font face may and can go into a PDF, and answers either the bytes of a single
 * static font or a text saying why not. The embedding rights and the kind of glyph data are
 * checked before any conversion. A variable face is then pinned to one point on its axes by
 * HarfBuzz's subsetter, a static single font is returned as it is, and a static face from any
 * other container is rebuilt table by table. Results are copied out of HarfBuzz's memory, so they
 * outlive the handles used here.
 */
#include "file/fonts/font_check.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <memory>

namespace file::fonts {

namespace {

// Lets unique_ptr drop a HarfBuzz reference through the matching destroy function, so each early
// return below releases what was made so far.
template <typename T, void (*Destroy)(T*)>
struct Release {
  void operator()(T* handle) const { Destroy(handle); }
};
using Blob = std::unique_ptr<hb_blob_t, Release<hb_blob_t, hb_blob_destroy>>;
using Face = std::unique_ptr<hb_face_t, Release<hb_face_t, hb_face_destroy>>;
using Input = std::unique_ptr<hb_subset_input_t, Release<hb_subset_input_t, hb_subset_input_destroy>>;

// The data stays the blob's own and goes away with it, so it is copied.
Bytes bytes_of(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return Bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
}

/// A standalone font made of every table of the face; empty when the tables cannot be listed
/// or read.
std::optional<Bytes> standalone(const FaceData& face) {
  auto tags = face.tags();
  if (tags.empty()) return std::nullopt;
  Face builder(hb_face_builder_create());
  for (auto tag : tags) {
    auto table = face.table(tag);
    if (!table) return std::nullopt;
    // The builder keeps its own reference; the blob copies, since `table` goes out of scope.
    Blob blob(hb_blob_create(reinterpret_cast<const char*>(table->data()), unsigned(table->size()),
                             HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr));
    if (!hb_face_builder_add_table(builder.get(), tag, blob.get())) return std::nullopt;
  }
  Blob out(hb_face_reference_blob(builder.get()));
  if (hb_blob_get_length(out.get()) == 0) return std::nullopt;
  return bytes_of(out.get());
}

/// Asks the subsetter for the whole font with every axis pinned, which leaves a static font.
Checked instance(hb_face_t* face, const std::vector<Axis>& axes, std::uint16_t weight, bool synthetic_italic) {
  Input input(hb_subset_input_create_or_fail());
  if (!input) return std::string("the variable font could not be read for an instance");
  // Keep everything: all code points, glyphs, names, features and scripts, and every table.
  hb_set_clear(hb_subset_input_unicode_set(input.get()));
  hb_set_invert(hb_subset_input_unicode_set(input.get()));
  hb_set_clear(hb_subset_input_glyph_set(input.get()));
  hb_set_invert(hb_subset_input_glyph_set(input.get()));
  for (auto which : {HB_SUBSET_SETS_NAME_ID, HB_SUBSET_SETS_NAME_LANG_ID, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG,
                     HB_SUBSET_SETS_LAYOUT_SCRIPT_TAG}) {
    hb_set_clear(hb_subset_input_set(input.get(), which));
    hb_set_invert(hb_subset_input_set(input.get(), which));
  }
  // This set names tables to leave out, so unlike the others it is cleared and not inverted;
  // inverting it would drop every table.
  hb_set_clear(hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG));
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE | HB_SUBSET_FLAGS_GLYPH_NAMES |
                                             HB_SUBSET_FLAGS_NAME_LEGACY | HB_SUBSET_FLAGS_NO_PRUNE_UNICODE_RANGES |
                                             HB_SUBSET_FLAGS_PASSTHROUGH_UNRECOGNIZED);
  // Each axis has to be pinned, because one left free would keep the result variable.
  for (const auto& axis : axes) {
    if (!hb_subset_input_pin_axis_location(input.get(), face, axis.tag, float(axis_value(axis, weight, synthetic_italic))))
      return std::string("the variable font's axes could not be set");
  }
  Face result(hb_subset_or_fail(face, input.get()));
  if (!result) return std::string("the variable font could not be made into a static font");
  Blob out(hb_face_reference_blob(result.get()));
  if (hb_blob_get_length(out.get()) == 0) return std::string("the variable font could not be made into a static font");
  return bytes_of(out.get());
}

}  // namespace

double axis_value(const Axis& axis, std::uint16_t weight, bool synthetic_italic) {
  // Asked for weight 900, a wght axis from 100 to 700 gives 700 after the clamp. For synthetic
  // italic, a slnt axis from -10 to 0 gives -10, its minimum, since negative angles lean forward.
  // An opsz axis from 14 to 32 gives 14, as 11 lies below it. Other axes keep their default.
  double value = axis.fallback;
  if (axis.tag == tag_of("wght"))
    value = weight;
  else if (axis.tag == tag_of("ital") && synthetic_italic)
    value = 1;
  else if (axis.tag == tag_of("slnt") && synthetic_italic)
    value = axis.minimum;
  else if (axis.tag == tag_of("opsz"))
    value = 11;
  // An axis whose minimum exceeds its maximum stays at its default.
  if (axis.minimum > axis.maximum) return axis.fallback;
  return std::clamp(value, axis.minimum, axis.maximum);
}

Checked check_font_for_pdf(std::span<const std::uint8_t> bytes, unsigned index, std::uint16_t weight,
                           bool synthetic_italic) {
  auto opened = FaceData::open(bytes, index);
  if (auto* failure = std::get_if<std::string>(&opened)) return *failure;
  const FaceData& face = std::get<FaceData>(opened);

  // The embedding flags are the two bytes at offset 8, hence the minimum size of 10. The low four
  // bits must equal 2 exactly to count as restricted, and bit 0x0200 allows only bitmaps to be
  // embedded. A face without a readable OS/2 table is not refused here.
  if (auto os2 = face.table(tag_of("OS/2")); os2 && os2->size() >= 10) {
    std::uint16_t fs_type = read_u16(*os2, 8);
    if ((fs_type & 0x000F) == 2) return std::string(problems::licence);
    if (fs_type & 0x0200) return std::string(problems::bitmaps);
  }
  if (face.has(tag_of("sbix")) || face.has(tag_of("CBDT"))) return std::string(problems::bitmaps);
  if (!face.has(tag_of("glyf")) && !face.has(tag_of("CFF ")) && !face.has(tag_of("CFF2")))
    return std::string(problems::outlines);

  Container container = container_of(bytes);
  if (face.has(tag_of("fvar"))) {
    auto axes = face.axes();
    // The subsetter reads single fonts and collections itself; a web font is unpacked first.
    std::optional<Bytes> unpacked;
    if (container == Container::WebFont || container == Container::Unknown) {
      unpacked = standalone(face);
      if (!unpacked) return std::string(problems::tables);
    }
    std::span<const std::uint8_t> source = unpacked ? std::span<const std::uint8_t>(*unpacked) : bytes;
    // The blob only points at the source bytes, so unpacked is declared outside the branch that
    // fills it and lives until instance has returned its copy.
    Blob blob(hb_blob_create(reinterpret_cast<const char*>(source.data()), unsigned(source.size()),
                             HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    // An unpacked font holds just the chosen face, so its index is 0; in the original bytes a
    // collection still needs the caller's index.
    Face hb_face(hb_face_create(blob.get(), unpacked ? 0 : index));
    return instance(hb_face.get(), axes, weight, synthetic_italic);
  }
  // Only static faces get this far. A collection or web font cannot be passed on whole, so the
  // chosen face is rebuilt as a font of its own.
  if (container == Container::Single) return Bytes(bytes.begin(), bytes.end());
  if (auto whole = standalone(face)) return std::move(*whole);
  return std::string(problems::tables);
}

}  // namespace file::fonts
