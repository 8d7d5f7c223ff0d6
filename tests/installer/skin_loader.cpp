// The skin loader on skin folders written by the tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config_file.h"
#include "data_file.h"
#include "database.h"
#include "database_bytes.h"
#include "test_support.h"
#include "wm_button.h"
#include "wm_dialog.h"

namespace {

// Each test starts from the globals SetUp fixes, so a test can tell exactly which fields load_skin
// rewrote and which it left alone.
class SkinLoader : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before and destroyed after the other members.
  dbt::RecordGlobalsRestore kept_globals;
  std::string skin;
  DATABASE db;

  void SetUp() override {
    database_system_info_reader = dbt::quiet_system_info;
    db.reset();
    skin = zt::make_temp_dir("skin");
    WM_DIALOG::init_default_styles();
    // Known effect values: a field still holding its value here after load() was not set from the
    // skin.
    wm_dialog_effects = {0x047C, 300, 1000, 192};
    // Nine, not zero, so a zero after load() shows that the loader reset the rates.
    db.progress_rate_x = db.progress_rate_y = db.progress_update_rate = 9;
  }

  std::string sub(const std::string& name) {
    const std::string path = skin + "/" + name;
    // The mkdir result is ignored, so a second file in the same folder (two "menu" styles, for
    // example) reuses the existing folder.
    mkdir(path.c_str(), 0755);
    return path;
  }

  // A complete ".ss" file whose shading type marks where it went.
  void write_style(const std::string& folder_name, const std::string& file, unsigned marker) {
    FOLDER folder;
    ASSERT_TRUE(folder.set_if_directory(sub(folder_name).c_str()));
    WM_STYLE_SET style;
    style.shading_type = marker;
    CONFIG_FILE config(file.c_str(), 1);
    ASSERT_TRUE(style.write_text(&config, nullptr, 0, &folder));
  }

  void write_effects(const std::string& text) { zt::write_text(skin + "/dialog_effects.cfg", text); }

  // The skin folder as a path text, the form the loader takes.
  void load() {
    FOLDER folder;
    ASSERT_TRUE(folder.set_if_directory(skin.c_str()));
    char text[FOLDER_PATH_SIZE];
    folder.to_variable_form(text);
    // The loader is given the variable form, never a plain path; a text without the leading '$'
    // would test something else.
    ASSERT_EQ(text[0], '$') << text;
    load_skin(&db, text);
  }
};

// Without any files, every style keeps shading type 1 and every icon stays empty; only the three
// progress rates drop from 9 to 0.
TEST_F(SkinLoader, EmptySkinFolderChangesOnlyTheProgressRates) {
  const INT_U32 button_shading = wm_dialog_button_style.shading_type;
  const INT_U8 hint_ready = wm_button_hint_style_ready;
  load();
  for (const WM_STYLE_SET& s : db.styles) EXPECT_EQ(s.shading_type, 1u);
  for (const IMAGE& icon : db.icons) EXPECT_EQ(icon.width, 0);
  EXPECT_EQ(wm_dialog_button_style.shading_type, button_shading);
  EXPECT_EQ(wm_button_hint_style_ready, hint_ready);
  EXPECT_EQ(wm_dialog_effects.flags, 0x047Cu);
  EXPECT_EQ(wm_dialog_effects.open_delay, 300u);
  EXPECT_EQ(wm_dialog_effects.display_delay, 1000u);
  EXPECT_EQ(wm_dialog_effects.dragging_alpha, 192u);
  EXPECT_EQ(db.progress_rate_x, 0);
  EXPECT_EQ(db.progress_rate_y, 0);
  EXPECT_EQ(db.progress_update_rate, 0);
}

TEST_F(SkinLoader, OnlyTheForwardIcon) {
  IMAGE picture;
  picture.create(5, 3);
  picture.pixels[0] = 0xFF102030;
  FOLDER icons;
  ASSERT_TRUE(icons.set_if_directory(sub("icons").c_str()));
  DATA_FILE* file = open_data_file(&icons, "forw_icon.png", DATA_FILE_WRITE, 0, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(picture.save_png(file));
  close_data_file(&file);
  // Index 1 holds a 2 x 2 picture before the load, so keeping its width of 2 shows a missing file
  // leaves its icon.
  db.icons[1].create(2, 2);  // an icon the skin does not hold stays
  load();
  ASSERT_EQ(db.icons[0].width, 5);
  EXPECT_EQ(db.icons[0].height, 3);
  EXPECT_EQ(db.icons[0].pixels[0], 0xFF102030u);
  EXPECT_EQ(db.icons[1].width, 2);
  // Every icon after the first two stays empty, since the skin holds only the forward icon.
  for (int i = 2; i < DATABASE_ICON_COUNT; i++) EXPECT_EQ(db.icons[i].width, 0) << i;
  for (const WM_STYLE_SET& s : db.styles) EXPECT_EQ(s.shading_type, 1u);
  EXPECT_EQ(db.progress_update_rate, 0);
}

// "0x47C" is not read as a number here, and the stored flag bits end up 0 while bit 16, set
// beforehand, stays. Numbers are cut to the field's width: 300 to 8 bits gives 300 - 256 = 44, and
// 65537 to 16 bits gives 65537 - 65536 = 1.
TEST_F(SkinLoader, EffectValuesAreDecimalAndCutToTheirWidth) {
  write_effects(
      "flags\n0x47C\nopen_delay\n4000000000\ndisplay_delay\n25\ndragging_alpha\n300\n"
      "progress_bar_animation_x_rate\n65537\nprogress_bar_animation_update_rate\n40\n");
  wm_dialog_effects.flags |= 0x10000;  // bits above the stored ones stay
  load();
  EXPECT_EQ(wm_dialog_effects.flags, 0x10000u);
  EXPECT_EQ(wm_dialog_effects.display_delay, 25u);
  EXPECT_EQ(wm_dialog_effects.dragging_alpha, 44u);
  EXPECT_EQ(db.progress_rate_x, 1);
  // The y rate is absent from the file, so it keeps the 0 it was reset to.
  EXPECT_EQ(db.progress_rate_y, 0);
  EXPECT_EQ(db.progress_update_rate, 40);
}

// "soon" and "fast" are no numbers, so their fields keep their values, while the valid open_delay
// after them is still read.
TEST_F(SkinLoader, AValueThatIsNoNumberLeavesItsField) {
  write_effects("display_delay\nsoon\nprogress_bar_animation_y_rate\nfast\nopen_delay\n12\n");
  load();
  // Still SetUp's value.
  EXPECT_EQ(wm_dialog_effects.display_delay, 1000u);
  EXPECT_EQ(wm_dialog_effects.open_delay, 12u);
  EXPECT_EQ(db.progress_rate_y, 0);  // the reset value before the file is read
}

TEST_F(SkinLoader, ButtonFolderWithoutButtonStyleStillReplacesTheDialogButtonStyle) {
  write_style("button", "menu_button.ss", 42);
  write_style("dialog", "background.ss", 43);
  WM_STYLE_SET looked_after = wm_dialog_button_style;
  // Nonzero before the load, so the 0 afterwards shows the set was replaced.
  ASSERT_NE(looked_after.ssf, 0u);
  load();
  EXPECT_EQ(db.styles[STYLE_MENU_BUTTON].shading_type, 42u);
  // The failed read of the missing file left the temporary set with its
  // flags cleared, and it was copied anyway.
  EXPECT_EQ(wm_dialog_button_style.shading_type, 1u);
  EXPECT_EQ(wm_dialog_button_style.ssf, 0u);
  EXPECT_EQ(wm_dialog_background_style.shading_type, 43u);
  // "dialog/title.ss" is missing too: the temporary set still holds the
  // background style the read before it loaded.
  EXPECT_EQ(wm_dialog_title_style.shading_type, 43u);
}

TEST_F(SkinLoader, TextStyleInDialogAndTextWindowFolders) {
  write_style("dialog", "text.ss", 51);
  write_style("text_win", "text.ss", 55);
  write_style("button", "button_hints.ss", 60);
  load();
  EXPECT_EQ(db.styles[STYLE_DIALOG_TEXT].shading_type, 51u);
  EXPECT_EQ(db.styles[STYLE_TEXT].shading_type, 55u);
  EXPECT_EQ(wm_button_hint_style.shading_type, 60u);
  EXPECT_EQ(wm_button_hint_style_ready, 1);
  EXPECT_EQ(db.styles[STYLE_OPTIONS_SECOND].shading_type, 1u);
}

TEST_F(SkinLoader, EveryFileReachesItsDestination) {
  const struct {
    const char* folder;
    const char* file;
    int style;
  } files[] = {{"button", "menu_button.ss", 11},     {"menu", "menu_dropdown.ss", 10},
               {"menu", "menu_item.ss", 12},         {"menu", "menu_alt_item.ss", 13},
               {"check_box", "check_box.ss", 7},     {"progress_bar", "progress_bar.ss", 8},
               {"progress_bar", "progress_bar_script.ss", 9}, {"options", "options.ss", 2},
               {"text_win", "scrollbar.ss", 6},      {"text_win", "text_title.ss", 4},
               {"title", "title.ss", 0}};
  // Each marker is 300 plus the style index, so a file landing in the wrong slot shows as a
  // mismatch naming it.
  for (const auto& f : files) write_style(f.folder, f.file, 300 + f.style);
  // These two go to globals, not to db.styles, so they are checked apart from the table.
  write_style("dialog", "title.ss", 71);
  write_style("button", "button.ss", 72);
  load();
  for (const auto& f : files) EXPECT_EQ(db.styles[f.style].shading_type, 300u + f.style) << f.file;
  EXPECT_EQ(wm_dialog_title_style.shading_type, 71u);
  EXPECT_EQ(wm_dialog_button_style.shading_type, 72u);
}

// The effects file exists, yet nothing is read from it: dragging_alpha keeps SetUp's 192. The
// progress rate still reads 0 rather than SetUp's 9.
TEST_F(SkinLoader, AFolderTextWithAnUnknownVariableLoadsNothing) {
  write_effects("dragging_alpha\n7\n");
  load_skin(&db, "$NOPE/skin");
  EXPECT_EQ(wm_dialog_effects.dragging_alpha, 192u);
  EXPECT_EQ(db.progress_rate_x, 0);
}

}  // namespace
