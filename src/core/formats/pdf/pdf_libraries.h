// The songbook's two libraries, HarfBuzz (the font's character map, advances
// and subsetter) and libdeflate (the pages' compression), called through one
// table of their functions.
//  - Where they are the system's shared libraries (the Linux build), they are
//    loaded when the table is first asked for, that is when a songbook is
//    made: a job without one (an import, a workbook, the codes) never maps
//    them, nor what HarfBuzz brings (FreeType, GLib, PNG, Brotli, PCRE2,
//    Graphite), which cost every karvelo-batch process some 3 ms to start.
//  - Where they are linked in (the Windows build, from static libraries), the
//    table holds their functions as linked.
#pragma once

#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <string>

namespace karvelo::pdf {

#define KARVELO_HARFBUZZ_FUNCTIONS(F) \
    F(hb_blob_create)                 \
    F(hb_blob_destroy)                \
    F(hb_blob_get_data)               \
    F(hb_face_create)                 \
    F(hb_face_destroy)                \
    F(hb_face_get_glyph_count)        \
    F(hb_face_get_upem)               \
    F(hb_face_reference_blob)         \
    F(hb_face_reference_table)        \
    F(hb_font_create)                 \
    F(hb_font_destroy)                \
    F(hb_font_get_glyph_h_advance)    \
    F(hb_font_get_h_extents)          \
    F(hb_font_get_nominal_glyph)      \
    F(hb_ot_name_get_utf8)            \
    F(hb_set_add)                     \
    F(hb_set_clear)                   \
    F(hb_subset_input_create_or_fail) \
    F(hb_subset_input_destroy)        \
    F(hb_subset_input_glyph_set)      \
    F(hb_subset_input_set)            \
    F(hb_subset_input_set_flags)      \
    F(hb_subset_input_unicode_set)    \
    F(hb_subset_or_fail)
#define KARVELO_LIBDEFLATE_FUNCTIONS(F) \
    F(libdeflate_alloc_compressor)      \
    F(libdeflate_free_compressor)       \
    F(libdeflate_zlib_compress)         \
    F(libdeflate_zlib_compress_bound)

// Each function by its own name: lib.hb_face_create(blob, 0).
struct Libraries {
#define KARVELO_PDF_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    KARVELO_HARFBUZZ_FUNCTIONS(KARVELO_PDF_FUNCTION_POINTER)
    KARVELO_LIBDEFLATE_FUNCTIONS(KARVELO_PDF_FUNCTION_POINTER)
#undef KARVELO_PDF_FUNCTION_POINTER
};

// The table, loaded by the first call (on any thread; the libraries then stay
// for the process). Null where they cannot be loaded: `reason`, when given,
// then names the library and says why, in the system's words.
const Libraries* libraries(std::string* reason = nullptr);

}  // namespace karvelo::pdf
