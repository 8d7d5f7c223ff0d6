// Font table, FreeType start and stop, font loading and the glyph cache.
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

#include "data_file.h"
#include "errors.h"
#include "folder.h"

// When nonzero, init_fonts loads every built-in font into its own slot.
INT_U8 font_preload = 1;
// When nonzero, automatic slot assignment always appends a new slot instead of reusing a freed
// one.
INT_U8 font_slot_reuse_forbidden = 0;

namespace {

struct BUILTIN_FONT {
  const char* file;    // our name, as the installer's package stores it
  const char* family;
  const char* source;  // the DejaVu file it is a copy of
};

// The one list of built-in fonts, indexed by slot number.
const BUILTIN_FONT builtin_fonts[BUILTIN_FONT_COUNT] = {
    {"deco_expanded.ttf", "Deco Expanded", "DejaVuSerif-Bold.ttf"},
    {"deco_italic.ttf", "Deco Italic", "DejaVuSerif-Italic.ttf"},
    {"deco_leaning.ttf", "Deco Leaning", "DejaVuSansCondensed-Oblique.ttf"},
    {"deco_regular.ttf", "Deco", "DejaVuSerif.ttf"},
    {"deco_outline.ttf", "Deco Outline", "DejaVuSans-ExtraLight.ttf"},
    {"deco_wide.ttf", "Deco Super Extended", "DejaVuSerif-BoldItalic.ttf"},
    {"script.ttf", "Script", "DejaVuSerifCondensed-BoldItalic.ttf"},
    {"sans_bold_italic.ttf", "Sans Bold Italic", "DejaVuSans-BoldOblique.ttf"},
    {"sans_bold.ttf", "Sans Bold", "DejaVuSans-Bold.ttf"},
    {"sans_italic.ttf", "Sans Italic", "DejaVuSans-Oblique.ttf"},
    {"sans.ttf", "Sans", "DejaVuSans.ttf"},
    {"display.ttf", "Display", "DejaVuSansCondensed-Bold.ttf"},
    {"serif_slanted.ttf", "Serif Slanted", "DejaVuSerifCondensed-Italic.ttf"},
    {"display_two.ttf", "Display Two", "DejaVuSansCondensed-BoldOblique.ttf"},
    {"relief_embossed.ttf", "Relief Embossed", "DejaVuSansMono-Bold.ttf"},
    {"relief.ttf", "Relief", "DejaVuSansMono.ttf"},
    {"narrow_condensed.ttf", "Narrow Condensed", "DejaVuSansCondensed.ttf"},
    {"narrow.ttf", "Narrow", "DejaVuSans.ttf"},
    {"pixel.ttf", "Pixel", "DejaVuSansMono-BoldOblique.ttf"},
};

// Slot numbers are signed 8-bit: 0..127 are addressable.
const int kMaxSlots = 128;

// The one font table: count is how many slots are allocated, not how many hold a face; ready is
// set only by init_fonts and cleared only by shutdown_fonts.
struct FontState {
  FONT_SLOT* table = nullptr;
  INT_S16 count = 0;
  FT_Library library = nullptr;
  INT_U8 ready = 0;
};

// Function-local static, so the state exists from the first call on.
FontState& state() {
  static FontState s;
  return s;
}

// Takes the pointer by reference and nulls it, so the owning slot keeps no pointer to freed
// memory; a null entry is ignored.
void free_glyph(GLYPH_ENTRY*& entry) {
  if (!entry) return;
  free(entry->coverage);
  free(entry);
  entry = nullptr;
}

}  // namespace

INT_U8 is_font_system_ready() { return state().ready; }

// Indexes at or past BUILTIN_FONT_COUNT give nullptr; the same check guards the two lookups below.
const char* get_builtin_font_file(INT_U8 index) {
  return index < BUILTIN_FONT_COUNT ? builtin_fonts[index].file : nullptr;
}

const char* get_builtin_font_family(INT_U8 index) {
  return index < BUILTIN_FONT_COUNT ? builtin_fonts[index].family : nullptr;
}

const char* get_builtin_font_source(INT_U8 index) {
  return index < BUILTIN_FONT_COUNT ? builtin_fonts[index].source : nullptr;
}

INT_S16 get_font_count() { return state().count; }

FONT_SLOT* get_font_slot(INT_S8 slot) {
  FontState& s = state();
  // A slot that is allocated but whose face was freed counts as not loaded, the same as a slot
  // number out of range.
  if (!s.table || slot < 0 || slot >= s.count || !s.table[slot].face) return nullptr;
  return &s.table[slot];
}

INT_U8 is_font_loaded(INT_S8 slot) { return get_font_slot(slot) != nullptr; }

void init_fonts() {
  FontState& s = state();
  // Calling again while ready does nothing.
  if (s.ready) return;
  if (FT_Init_FreeType(&s.library) != 0) report_fatal_error(FATAL_FONT_STARTUP, nullptr);
  // Each built-in goes into the slot equal to its index, which load_font requires to match its
  // file name; a font that fails to load with -1 is left out without notice.
  if (font_preload)
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
      load_font(builtin_fonts[i].file, builtin_fonts[i].family, i, nullptr);
  // ready is set only after the preload, so font_file_usable refuses every file while the preload
  // is running.
  s.ready = 1;
}

void shutdown_fonts() {
  FontState& s = state();
  if (!s.ready) return;
  // All faces and glyph caches go first through free_font, then the table, then the library the
  // faces were made from.
  free_font(255);
  free(s.table);
  s.table = nullptr;
  s.count = 0;
  FT_Done_FreeType(s.library);
  s.library = nullptr;
  s.ready = 0;
}

// Returns the slot index used, or -1 for a bad name, a bad or occupied slot, a missing file, or a
// full table; FreeType failures are fatal instead.
INT_S32 load_font(const char* file, const char* family, INT_U8 slot, FOLDER* folder) {
  FontState& s = state();
  if (!file || !*file) return -1;
  FOLDER font_data;
  if (!folder) {
    // Without a folder the fonts are looked up in the "$FONTDATA" folder.
    font_data.set("$FONTDATA");
    folder = &font_data;
  }
  int index;
  if (slot == 255) {
    // 255 asks for the next slot past the table, never below BUILTIN_FONT_COUNT, so automatic
    // assignment never lands in a built-in slot: with 25 slots it picks 25, with 5 it picks
    // BUILTIN_FONT_COUNT.
    index = s.count > BUILTIN_FONT_COUNT ? s.count : BUILTIN_FONT_COUNT;
  } else if (slot < BUILTIN_FONT_COUNT) {
    // A built-in slot accepts only its own file name.
    if (strcmp(file, builtin_fonts[slot].file) != 0) return -1;
    index = slot;
  } else if (slot < kMaxSlots) {
    index = slot;
  } else {
    return -1;  // 128..254 are not slot numbers
  }

  // The file is opened and closed again only to check that it can be read, before the table is
  // touched.
  DATA_FILE* probe = open_data_file(folder, file, DATA_FILE_READ, 0, 0);
  if (!probe) return -1;
  close_data_file(&probe);

  if (index < s.count) {
    // An occupied slot is not replaced; it must be freed first.
    if (s.table[index].face) return -1;
  } else {
    bool reused = false;
    // Reuse needs an automatic request, at least 20 allocated slots and reuse allowed; the first
    // freed slot above the built-ins is taken.
    if (slot == 255 && s.count >= 20 && !font_slot_reuse_forbidden) {
      for (int i = BUILTIN_FONT_COUNT; i < s.count; ++i)
        if (!s.table[i].face) {
          index = i;
          reused = true;
          break;
        }
    }
    if (!reused) {
      // With 128 slots allocated and no slot to reuse, an automatic request gets index 128 and
      // fails here.
      if (index >= kMaxSlots) return -1;
      // The table grows to index + 1 slots and every new slot is zeroed, including any gap: 20
      // slots and a request for slot 30 give 31 slots with 20 to 30 empty.
      auto* grown = static_cast<FONT_SLOT*>(realloc(s.table, sizeof(FONT_SLOT) * (index + 1)));
      if (!grown) report_fatal_error(FATAL_FONT_MEMORY, nullptr);
      memset(grown + s.count, 0, sizeof(FONT_SLOT) * (index + 1 - s.count));
      s.table = grown;
      s.count = static_cast<INT_S16>(index + 1);
    }
  }

  FONT_SLOT& f = s.table[index];
  // Failure to open the face is fatal; face is nulled first so the slot still reads as empty.
  if (FT_New_Face(s.library, folder->native_path_text(file), 0, &f.face) != 0) {
    f.face = nullptr;
    report_fatal_error(FATAL_FONT_LOAD, nullptr);
  }
  f.coverage_scale = 255;
  // The family name is preferred, the file name used otherwise; it is truncated to fit and always
  // terminated.
  const char* name = family ? family : file;
  strncpy(f.name, name, sizeof f.name - 1);
  f.name[sizeof f.name - 1] = 0;
  return index;
}

// Tests a file by opening a face and closing it again at once; nothing is kept.
bool font_file_usable(FOLDER* folder, const char* file) {
  FontState& s = state();
  if (!s.ready || !s.library || !folder || !file || !*file) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(s.library, folder->native_path_text(file), 0, &face) != 0) return false;
  FT_Done_Face(face);
  return true;
}

void free_font(INT_U8 slot) {
  FontState& s = state();
  if (!s.table) return;
  // 255 frees every allocated slot one by one.
  if (slot == 255) {
    for (int i = 0; i < s.count; ++i) free_font(static_cast<INT_U8>(i));
    return;
  }
  // Freed slots stay allocated and count is unchanged, so they can be loaded again or reused;
  // numbers past count are ignored.
  if (slot >= s.count) return;
  FONT_SLOT& f = s.table[slot];
  if (f.face) FT_Done_Face(f.face);
  f.face = nullptr;
  // Every cached glyph of the slot is freed and its pointer nulled.
  for (GLYPH_ENTRY*& g : f.glyphs) free_glyph(g);
}

void render_glyph(GLYPH_ENTRY* entry, INT_U16 code, INT_S8 slot, INT_S16 pixel_w, INT_S16 pixel_h) {
  // A cached entry is kept when its size matches; only the size is compared, not the code.
  if (entry->coverage && entry->rendered_width == static_cast<INT_U16>(pixel_w) &&
      entry->rendered_height == static_cast<INT_U16>(pixel_h))
    return;
  free(entry->coverage);
  entry->coverage = nullptr;
  FONT_SLOT* f = get_font_slot(slot);
  // For a slot with no face the entry is left with no coverage.
  if (!f) return;
  FT_Face face = f->face;
  if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(pixel_w < 0 ? 0 : pixel_w),
                         static_cast<FT_UInt>(pixel_h < 0 ? 0 : pixel_h)) != 0)
    report_fatal_error(FATAL_FONT_PIXEL_SIZE, nullptr);
  if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) report_fatal_error(FATAL_FONT_GLYPH, nullptr);
  FT_GlyphSlot g = face->glyph;
  entry->rendered_width = static_cast<INT_U16>(pixel_w);
  entry->rendered_height = static_cast<INT_U16>(pixel_h);
  // The advance comes in 26.6 fixed point; shifting by 6 gives whole pixels, 640 becoming 10.
  entry->advance = static_cast<INT_S32>(g->advance.x >> 6);
  entry->left = g->bitmap_left;
  entry->top = g->bitmap_top;
  entry->bitmap_width = static_cast<INT_U16>(g->bitmap.width);
  entry->bitmap_rows = static_cast<INT_U16>(g->bitmap.rows);
  // The stored pitch is always positive, since the copy below turns bottom-up bitmaps top-down.
  const int pitch = g->bitmap.pitch < 0 ? -g->bitmap.pitch : g->bitmap.pitch;
  entry->pitch = static_cast<INT_U16>(pitch);
  // The size in size_t: a 16-bit product would wrap for large glyphs.
  const size_t bytes = static_cast<size_t>(g->bitmap.rows) * static_cast<size_t>(pitch);
  // At least one byte is allocated, so a glyph with an empty bitmap still has coverage and hits
  // the cache check at the top next time.
  entry->coverage = static_cast<INT_U8*>(malloc(bytes ? bytes : 1));
  if (!entry->coverage) report_fatal_error(FATAL_FONT_MEMORY, nullptr);
  if (bytes) {
    // Copy row by row so that a bottom-up bitmap (negative pitch) ends up
    // top-down like the others.
    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
      const unsigned char* row = g->bitmap.pitch < 0
                                     ? g->bitmap.buffer + static_cast<size_t>(g->bitmap.rows - 1 - r) * pitch
                                     : g->bitmap.buffer + static_cast<size_t>(r) * pitch;
      memcpy(entry->coverage + static_cast<size_t>(r) * pitch, row, pitch);
    }
  }
  // These two come from the face, not from the rendered glyph.
  entry->face_height = face->height;
  entry->face_descender = face->descender;
}
