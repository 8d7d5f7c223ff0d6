// Font table, font loading and the glyph cache.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "draw_test_util.h"
#include "folder.h"
#include "font_test_util.h"
#include "fonts.h"
#include "image.h"

namespace {

// Every case starts without a font system or installed fonts and leaves
// none behind, with the font settings put back.
class FontTable : public ::testing::Test {
 protected:
  void TearDown() override {
    shutdown_fonts();
    zt::sh("rm -rf '" + ft::font_folder() + "'");
  }
  // Restores font_preload and font_slot_reuse_forbidden after each case, because SlotRules and
  // DamagedFontFileIsFatal change both of them.
  zt::GlobalsRestore kept_globals{font_preload, font_slot_reuse_forbidden};
};
using GlyphCache = FontTable;

TEST_F(FontTable, BuiltInRows) {
  std::set<std::string> files;
  for (int i = 0; i < BUILTIN_FONT_COUNT; ++i) {
    std::string f = get_builtin_font_file(static_cast<INT_U8>(i));
    EXPECT_EQ(f.substr(f.size() - 4), ".ttf");
    files.insert(f);
    EXPECT_NE(get_builtin_font_family(static_cast<INT_U8>(i)), nullptr);
    EXPECT_TRUE(zt::file_exists(ft::source_path(i))) << ft::source_path(i);
  }
  // Nineteen distinct names means no two rows share a file. Index 19 is one past the last row, so
  // all three getters return null there.
  EXPECT_EQ(files.size(), 19u);
  EXPECT_EQ(get_builtin_font_file(19), nullptr);
  EXPECT_EQ(get_builtin_font_family(200), nullptr);
  EXPECT_EQ(get_builtin_font_source(19), nullptr);
}

TEST_F(FontTable, InitLoadsTheBuiltInFontsOnce) {
  shutdown_fonts();  // before init: nothing
  EXPECT_EQ(is_font_system_ready(), 0);
  // Slot 4 is later expected unloaded while the count still reads 19, so a row whose font is not
  // loaded keeps its numbered slot.
  ft::install_builtin_fonts({4});
  init_fonts();
  EXPECT_EQ(is_font_system_ready(), 1);
  EXPECT_EQ(get_font_count(), 19);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(is_font_loaded(static_cast<INT_S8>(i)), i != 4) << i;
  EXPECT_STREQ(get_font_slot(10)->name, get_builtin_font_family(10));
  EXPECT_EQ(get_font_slot(10)->coverage_scale, 255);
  FT_Face face = get_font_slot(10)->face;
  // A second init_fonts must leave slot 10 with the same face pointer, so it neither reloads nor
  // replaces already loaded fonts.
  init_fonts();
  EXPECT_EQ(get_font_slot(10)->face, face);
  shutdown_fonts();
  EXPECT_EQ(is_font_system_ready(), 0);
  EXPECT_EQ(get_font_count(), 0);
  EXPECT_EQ(get_font_slot(10), nullptr);
}

TEST_F(FontTable, SlotRules) {
  ft::install_builtin_fonts();
  font_preload = 0;
  init_fonts();
  EXPECT_EQ(get_font_count(), 0);
  EXPECT_EQ(load_font("sans.ttf", nullptr, 3, nullptr), -1);  // not row 3's file
  EXPECT_EQ(get_font_count(), 0);
  EXPECT_EQ(load_font("deco_wide.ttf", nullptr, 5, nullptr), 5);
  // The count is the highest slot plus one: loading into slot 5 alone gives 6, with slots 0 to 4
  // empty.
  EXPECT_EQ(get_font_count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(is_font_loaded(static_cast<INT_S8>(i)), i == 5);
  EXPECT_STREQ(get_font_slot(5)->name, "deco_wide.ttf");  // no family: the file name
  EXPECT_EQ(load_font("deco_wide.ttf", nullptr, 5, nullptr), -1);  // occupied
  EXPECT_EQ(load_font("sans_italic.ttf", "Mine", 9, nullptr), 9);
  EXPECT_EQ(get_font_count(), 10);
  // 255 asks for the first free slot after the built-in rows. That gives 19 and then 20, and the
  // freed 19 is taken again for "C".
  EXPECT_EQ(load_font("sans.ttf", "A", 255, nullptr), 19);
  EXPECT_EQ(get_font_count(), 20);
  EXPECT_EQ(load_font("sans.ttf", "B", 255, nullptr), 20);
  free_font(19);
  EXPECT_FALSE(is_font_loaded(19));
  EXPECT_EQ(load_font("sans.ttf", "C", 255, nullptr), 19);
  free_font(19);
  font_slot_reuse_forbidden = 1;
  // With reuse forbidden, the freed slot 19 is skipped and the next one past the highest used
  // slot, 21, is taken instead.
  EXPECT_EQ(load_font("sans.ttf", "D", 255, nullptr), 21);
  font_slot_reuse_forbidden = 0;
  EXPECT_EQ(load_font("missing.ttf", nullptr, 255, nullptr), -1);
  EXPECT_EQ(load_font("sans.ttf", nullptr, 130, nullptr), -1);  // not a slot number
  EXPECT_EQ(load_font(nullptr, nullptr, 255, nullptr), -1);
  EXPECT_EQ(get_font_slot(-3), nullptr);
  EXPECT_EQ(get_font_slot(100), nullptr);
  // A folder of our own.
  std::string dir = zt::make_temp_dir("own_fonts");
  // A copy of row 10's font under a new name, in a folder outside the font folder, loads through
  // the given FOLDER into the requested slot 40.
  zt::write_bytes(dir + "/mine.ttf", zt::read_bytes(ft::source_path(10)));
  FOLDER own;
  ASSERT_TRUE(own.set_if_directory(dir.c_str()));
  EXPECT_EQ(load_font("mine.ttf", "Mine", 40, &own), 40);
  EXPECT_TRUE(is_font_loaded(40));
  shutdown_fonts();
  font_preload = 1;
}

TEST_F(FontTable, DamagedFontFileIsFatal) {
  // A file that exists but is not a font must raise the fatal error with this code. A missing
  // file, by contrast, only makes load_font return -1.
  dt::expect_fatal([] {
    std::string dir = ft::font_folder();
    zt::write_text(dir + "/broken.ttf", "this is not a font");
    font_preload = 0;
    init_fonts();
    load_font("broken.ttf", nullptr, 255, nullptr);
  }, 0x22);
}

TEST_F(GlyphCache, OneSizePerCharacter) {
  ft::install_builtin_fonts();
  init_fonts();
  IMAGE im(60, 40);
  // Measuring at 22 by 22 renders and caches 'A' in slot 10. Drawing it at 16 then updates that
  // same entry in place, because only one size per character is kept.
  im.text_width(10, 22, 22, "A");
  GLYPH_ENTRY* g = get_font_slot(10)->glyphs[static_cast<unsigned char>('A')];
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rendered_width, 21);
  EXPECT_EQ(g->rendered_height, 21);
  const COLOUR white = 0xFFFFFFFF;
  im.draw_text(0, 0, &white, nullptr, nullptr, 10, 16, 16, "A");
  EXPECT_EQ(g->rendered_height, 15);
  INT_U8* bitmap = g->coverage;
  im.draw_text(0, 0, &white, nullptr, nullptr, 10, 16, 16, "A");
  EXPECT_EQ(g->coverage, bitmap);  // not rendered again
  // The Reference renders the same glyph directly through FreeType. The advance is in 26.6 fixed
  // point, so shifting right by 6 gives whole pixels.
  ft::Reference ref(10);
  FT_GlyphSlot r = ref.glyph('A', 16, 16);
  EXPECT_EQ(g->advance, r->advance.x >> 6);
  EXPECT_EQ(g->left, r->bitmap_left);
  EXPECT_EQ(g->top, r->bitmap_top);
  EXPECT_EQ(g->bitmap_width, r->bitmap.width);
  EXPECT_EQ(g->bitmap_rows, r->bitmap.rows);
  // rows times pitch covers the whole FreeType bitmap, padding included, so the cached coverage
  // must keep the same row layout.
  EXPECT_EQ(memcmp(g->coverage, r->bitmap.buffer, static_cast<size_t>(r->bitmap.rows) * r->bitmap.pitch), 0);
  EXPECT_EQ(g->face_height, ref.face->height);
  EXPECT_EQ(g->face_descender, ref.face->descender);
  shutdown_fonts();
}

// At large sizes a glyph's bitmap passes 64 KiB and its advance 1024 pixels
// (the 16-bit limit of a 26.6 value): neither may wrap.
TEST_F(GlyphCache, LargeGlyphsKeepSizeAndAdvance) {
  ft::install_builtin_fonts();
  init_fonts();
  IMAGE im(10, 10);
  // At a 1601-pixel cell the advance of 'W' is over 1024 pixels, so its 26.6 value is past 65535.
  // Its bitmap is also larger than 64 KiB, as the assertion below requires.
  const int cell = 1601;
  INT_S32 w = im.text_width(10, cell, cell, "W");
  ft::Reference ref(10);
  FT_GlyphSlot r = ref.glyph('W', cell, cell);
  EXPECT_GT(w, 1024);
  EXPECT_EQ(w, r->advance.x >> 6);
  GLYPH_ENTRY* g = get_font_slot(10)->glyphs[static_cast<unsigned char>('W')];
  size_t bytes = static_cast<size_t>(r->bitmap.rows) * r->bitmap.pitch;
  ASSERT_GT(bytes, 65536u);
  EXPECT_EQ(memcmp(g->coverage, r->bitmap.buffer, bytes), 0);
  shutdown_fonts();
}

}  // namespace
