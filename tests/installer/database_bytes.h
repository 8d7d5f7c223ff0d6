// Hand-written database records for the installer tests: a byte builder, the
// nested records spliced from their own writers, and a record of any version
// built field by field.
#ifndef TESTS_INSTALLER_DATABASE_BYTES_H
#define TESTS_INSTALLER_DATABASE_BYTES_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_device.h"
#include "database.h"
#include "fonts.h"
#include "image_cache.h"
#include "style_set.h"
#include "wm_dialog.h"
#include "wm_globals.h"
#include "wm_button.h"
#include "test_support.h"

namespace dbt {

// What reading a database record or a skin folder changes in the process,
// with the seams the tests set, put back when the fixture goes.
class RecordGlobalsRestore : public zt::GlobalsRestore {
 public:
  // Each keep call takes a global's current value so it can be put back later. The list covers the
  // system-information seam, font preloading, the window-manager colours, the dialog effects and
  // styles, the button hint style and the style-image loading. A global that reading a record
  // changes but that is missing here keeps one test's value into the next test.
  RecordGlobalsRestore() {
    keep(database_system_info_reader);
    keep(font_preload);
    keep(wm_default_colour);
    keep(wm_bevel_dark_colour);
    keep(wm_bevel_light_colour);
    keep(wm_dialog_effects);
    keep(wm_dialog_background_style);
    keep(wm_dialog_title_style);
    keep(wm_dialog_button_style);
    keep(wm_dialog_styles_ready);
    keep(wm_button_hint_style);
    keep(wm_button_hint_style_ready);
    keep(wm_style_image_flags);
    keep(wm_load_style_images);
  }
};

using Bytes = std::vector<INT_U8>;

// Appends values little-endian: u16 writes its low byte first and u32 its low 16 bits first, so
// u32(0x12345678) gives 78 56 34 12. Every method returns *this, so writes chain in the order the
// record holds them.
struct B {
  Bytes b;
  B& u8(unsigned v) {
    // Only the low 8 bits survive the cast: u8(0x1FF) appends 0xFF.
    b.push_back(static_cast<INT_U8>(v));
    return *this;
  }
  B& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  B& u32(unsigned long v) { return u16(v & 0xFFFF).u16((v >> 16) & 0xFFFF); }
  // A string is stored as its length in a 32-bit field, then its bytes with no terminator. So
  // "logs" becomes 04 00 00 00 and then four bytes, and an empty string is just four zero bytes.
  B& str(const std::string& s) {
    u32(s.size());
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Splices bytes that are already in record form, such as an image or a style set from its own
  // writer, with no length prefix.
  B& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// The system information is not what these tests are about: reading it runs
// a shell command on every reset.
inline void quiet_system_info(SYSTEM_INFO* info) {
  // Sets only the three flags the installer checks and touches nothing else in *info.
  info->can_desktop_shortcut = info->can_menu_entry = info->has_drive_list = 1;
}

// Runs the object's own writer into a fresh memory device and returns what it wrote, so the nested
// records are whatever the real writer produces.
inline Bytes written(DATA_DEVICE_CLIENT& client) {
  MEMORY_DEVICE m;
  client.put_to_data_device(&m);
  return m.bytes;
}

// An empty image: magic, version 1, 0 x 0.
inline Bytes empty_image() {
  // The magic bytes, a version byte of 1, then width and height as 16-bit fields, both 0, and no
  // pixel data.
  return B().raw({'z', 'o', 'r', 'v', 'r', 'a', 'w', 'i', 'm', 'g'}).u8(1).u16(0).u16(0).b;
}
// A raw image of w x h pixels, pixel (x, y) giving each colour.
template <typename PIXEL>
Bytes raw_image(unsigned w, unsigned h, PIXEL pixel) {
  B r;
  // The same header as empty_image but with the real size. Pixels follow row by row, with y outer
  // and x inner, each a 32-bit value from pixel(x, y). A 2 x 1 image is 15 header bytes, then 8
  // pixel bytes.
  r.raw({'z', 'o', 'r', 'v', 'r', 'a', 'w', 'i', 'm', 'g'}).u8(1).u16(w).u16(h);
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) r.u32(pixel(x, y));
  return r.b;
}
// An empty image cache: version 2, no entries.
inline Bytes empty_cache() { return B().u8(2).u32(0).b; }
// A style set as its constructor leaves it, written by its own writer.
inline Bytes default_style_set() {
  WM_STYLE_SET s;
  return written(s);
}
// Only the shading type differs from the default, so each style set in a record can be told apart
// by its shading value after reading.
inline Bytes style_set_with_shading(unsigned shading) {
  WM_STYLE_SET s;
  s.shading_type = shading;
  return written(s);
}

// What a hand-built record holds; the builder writes the fields the version
// stores.
struct RecordContents {
  // record clamps the version it uses to choose fields into 1..7, but writes this number into the
  // version byte as given.
  int version = 7;
  unsigned show_whole_path = 1, show_folder_part = 1;
  Bytes cache = empty_cache();
  std::string default_language = "English";
  unsigned window_w = 800, window_h = 600;
  unsigned dialog_x = 20, dialog_y = 20;  // 16-bit fields: 0xFFFB is -5
  unsigned dialog_w = 480, dialog_h = 360;
  unsigned quit_w = 210, quit_h = 160;
  unsigned error_w = 410, error_h = 310;
  unsigned error_x = 7, error_y = 8;  // 0xFFFF: centred
  Bytes background = empty_image();
  // Written only from version 4 on. fill puts these, with the fixed 222 and 99, into
  // wm_dialog_effects rather than into the database.
  unsigned effect_flags = 0x0013, open_delay = 111;
  std::string animation_folder = "$APP/anim", animation_image = "strip";
  unsigned animation_period = 0, animation_delay = 0;
  std::string application_name = "demo";
  // One install item. files and shortcuts give how many entries record writes. The claimed_ fields
  // override only the count field, so a record can claim more entries than it holds.
  struct Item {
    std::string name = "A";
    std::string default_folder = "$ROOT0/a";
    unsigned files = 0, shortcuts = 0;
    long claimed_files = -1, claimed_shortcuts = -1;  // -1: the real counts
  };
  // The same override for the item and language table counts: -1 writes the real sizes.
  long claimed_items = -1, claimed_languages = -1;
  bool empty_texts = false;  // every text of the tables empty: the smallest records
  std::vector<Item> items = {Item()};
  std::vector<std::string> languages = {"English"};
  // Written as each language's 16-bit readme line count.
  unsigned readme_lines = 200;
};

// Text n of a language in the hand-built records.
inline std::string text_of(const std::string& language, int n) {
  // Text 0 is the language's own name and text n is name-n, so text_of("a", 3) is "a-3". record
  // and fill both use this, so texts read back can be compared.
  return n == 0 ? language : language + "-" + std::to_string(n);
}

// Writes the data file's bytes field by field in the order they are read. Fields that later
// versions added are written only when the clamped version reaches them, so one spec gives records
// of versions 1 to 7.
inline Bytes record(const RecordContents& s, unsigned header = 0) {
  // Version 9 selects the version-7 fields and 0 selects the version-1 fields, while the version
  // byte still holds s.version unchanged.
  const int v = s.version > 7 ? 7 : s.version < 1 ? 1 : s.version;
  B r;
  // A header of 256 cannot be a byte and means that no header byte is written. Any other value
  // goes first, and device_of takes it off as the swap flag.
  if (header != 256) r.u8(header);
  // The version byte, then the image cache and the background image, each spliced in as written.
  r.u8(s.version).raw(s.cache).raw(s.background);
  r.u8(0);                             // show_frame_rate
  if (v >= 2) r.u8(s.show_whole_path);  // show_whole_path
  if (v >= 3) r.u8(s.show_folder_part); // show_folder_part
  // A fixed 32-bit value, then the default language, then the window size as 16-bit fields.
  r.u32(0x100000).str(s.default_language).u16(s.window_w).u16(s.window_h);
  r.u8(0).u8(1);               // full_screen, show_title_banner
  // The dialog's position and size, then a fixed 16-bit 10.
  r.u16(s.dialog_x).u16(s.dialog_y).u16(s.dialog_w).u16(s.dialog_h).u16(10);
  // From version 4 on, each of the quit, error, browser and about boxes has a position, a size and
  // a draggable flag. Earlier versions store only the quit and error sizes. 0xFFFF in a 16-bit
  // position is the -1 that fill sets for the browser and about boxes.
  if (v >= 4) {
    r.u8(0);                                           // dialog_draggable
    r.u16(5).u16(6).u16(s.quit_w).u16(s.quit_h).u8(0);
    r.u16(s.error_x).u16(s.error_y).u16(s.error_w).u16(s.error_h).u8(0);
    // The browser box has an extra byte 1 before its draggable flag, matching fill's
    // browser_prompt_on_box = 1 and browser_draggable = 0.
    r.u16(0xFFFF).u16(0xFFFF).u16(300).u16(200).u8(1).u8(0);  // browser
    r.u16(0xFFFF).u16(0xFFFF).u16(250).u16(150).u8(0);        // about
  } else {
    r.u16(s.quit_w).u16(s.quit_h).u16(s.error_w).u16(s.error_h);
  }
  // The animation folder and image, the period, two 0xFFFF fields, then the delay.
  r.str(s.animation_folder).str(s.animation_image).u32(s.animation_period).u16(0xFFFF).u16(0xFFFF)
      .u16(s.animation_delay);
  r.str("logs").str("logs2");
  // Style set n carries shading type 100 + n; they stand in this order.
  for (int n : {7, 8, 9, 10, 11, 12, 13, 1, 6, 4, 5, 0, 2, 3}) r.raw(style_set_with_shading(100 + n));
  // One empty image per database icon, then four style sets with shading 200 to 203. fill puts
  // those four into the dialog background, title and button styles and the button hint style.
  for (int i = 0; i < DATABASE_ICON_COUNT; i++) r.raw(empty_image());
  for (int i = 0; i < 4; i++) r.raw(style_set_with_shading(200 + i));
  // From version 4 on: the effect flags, the open delay, a fixed display delay of 222 and a
  // dragging alpha of 99, the values fill gives wm_dialog_effects.
  if (v >= 4) r.u16(s.effect_flags).u32(s.open_delay).u32(222).u8(99);
  // From version 5 on: three 16-bit values, which fill sets as progress_rate_x, progress_rate_y
  // and progress_update_rate.
  if (v >= 5) r.u16(3).u16(4).u16(5);
  // 0xFFFFFFFE is -2 as a signed 32-bit value, the extra_value that fill sets.
  r.str("extra").u32(0xFFFFFFFE).str(s.application_name);
  const bool e = s.empty_texts;
  // t blanks every table text when empty_texts is set, which leaves only the length prefixes. The
  // fixed empty strings are written the same either way.
  auto t = [e](const std::string& text) { return e ? std::string() : text; };
  // Count fields are 16 bits wide: a claimed count of 40000 fits, but one above 65535 keeps only
  // its low 16 bits.
  r.u16(s.claimed_items >= 0 ? s.claimed_items : s.items.size());
  for (const auto& item : s.items) {
    // The item name, then a flag of 1, which fill mirrors as allows_second_folders. The default
    // folder is stored only from version 7 on.
    r.str(t(item.name)).u8(1);
    if (v >= 7) r.str(t(item.default_folder));
    r.u16(item.claimed_files >= 0 ? item.claimed_files : item.files);
    // Each file is a fixed run of strings and flags, named f0, f1 and so on.
    for (unsigned f = 0; f < item.files; f++)
      r.str(t("f" + std::to_string(f))).str("").str(t("$APP/bin")).u8(1).str("").str("").u8(0)
          .str(t("e"));
    r.u16(item.claimed_shortcuts >= 0 ? item.claimed_shortcuts : item.shortcuts);
    // Each shortcut is a flag, two texts, a category ("Utility" for odd c, empty for even c), a
    // flag and six empty strings.
    for (unsigned c = 0; c < item.shortcuts; c++)
      r.u8(1).str(t("t")).str(t("T")).str(t(c % 2 ? "Utility" : "")).u8(0).str("").str("")
          .str("").str("").str("").str("");
  }
  // Each language holds text 1; from version 6 on, text 0; texts 2 to 37; from version 3 on, texts
  // 38 and 39; texts 40 to 53; one name per item; texts 54 to 57; then the readme count. A
  // version-7 language thus holds 58 texts plus the item names.
  r.u16(s.claimed_languages >= 0 ? s.claimed_languages : s.languages.size());
  for (const auto& language : s.languages) {
    r.str(t(text_of(language, 1)));
    if (v >= 6) r.str(t(text_of(language, 0)));
    for (int n = 2; n <= 37; n++) r.str(t(text_of(language, n)));
    if (v >= 3) r.str(t(text_of(language, 38))).str(t(text_of(language, 39)));
    for (int n = 40; n <= 53; n++) r.str(t(text_of(language, n)));
    // Item names take the form "<language> item <i>", for example "b item 2", the same form fill
    // writes.
    for (size_t i = 0; i < s.items.size(); i++) r.str(t(language + " item " + std::to_string(i)));
    for (int n = 54; n <= 57; n++) r.str(t(text_of(language, n)));
    r.u16(s.readme_lines);
  }
  return r.b;
}

// Copies at most DATABASE_TEXT_SIZE - 1 characters and always adds a terminator, so a longer text
// is cut short.
inline void set_text(char* field, const std::string& text) {
  std::snprintf(field, DATABASE_TEXT_SIZE, "%s", text.c_str());
}

// A database and the window-manager globals holding what record(spec)
// stores (version 7, no files or shortcuts).
inline void fill(DATABASE& db, const RecordContents& s) {
  // reset runs first so that every field fill leaves alone holds its reset value.
  db.reset();
  set_text(db.default_language, s.default_language);
  db.show_whole_path = static_cast<INT_U8>(s.show_whole_path);
  db.show_folder_part = static_cast<INT_U8>(s.show_folder_part);
  db.window_width = s.window_w;
  db.window_height = s.window_h;
  db.show_title_banner = 1;
  // The casts turn a 16-bit pattern into its signed value: a dialog_x of 0xFFFB becomes -5, as the
  // record's 16-bit field reads back.
  db.dialog_x = static_cast<INT_S16>(s.dialog_x);
  db.dialog_y = static_cast<INT_S16>(s.dialog_y);
  db.dialog_width = s.dialog_w;
  db.dialog_height = s.dialog_h;
  db.dialog_draggable = 0;
  db.quit_box = {5, 6, static_cast<INT_S16>(s.quit_w), static_cast<INT_S16>(s.quit_h)};
  db.quit_box_draggable = 0;
  db.error_box = {static_cast<INT_S16>(s.error_x), static_cast<INT_S16>(s.error_y),
                  static_cast<INT_S16>(s.error_w), static_cast<INT_S16>(s.error_h)};
  db.error_box_draggable = 0;
  // The -1 positions match the 0xFFFF that record writes for these two boxes.
  db.browser_box = {-1, -1, 300, 200};
  db.browser_prompt_on_box = 1;
  db.browser_draggable = 0;
  db.about_box = {-1, -1, 250, 150};
  db.about_box_draggable = 0;
  set_text(db.animation_folder, s.animation_folder);
  set_text(db.animation_image, s.animation_image);
  db.animation_period = static_cast<INT_S32>(s.animation_period);
  set_text(db.log_folder, "logs");
  set_text(db.second_log_folder, "logs2");
  // Style i gets shading 100 + i, matching the shading of whichever style set record writes for
  // that index.
  for (int i = 0; i < DATABASE_STYLE_COUNT; i++) {
    db.styles[i].reset();
    db.styles[i].shading_type = 100 + i;
  }
  // Shadings 200 to 203 match the four style sets record writes after the icons. They go into
  // window-manager globals, not into the database.
  WM_STYLE_SET globals[4];
  for (int i = 0; i < 4; i++) globals[i].shading_type = 200 + i;
  set_dialog_background_style(&globals[0]);
  set_dialog_title_style(&globals[1]);
  set_dialog_button_style(&globals[2]);
  wm_button_hint_style = globals[3];
  wm_dialog_effects.flags = s.effect_flags;
  wm_dialog_effects.open_delay = s.open_delay;
  wm_dialog_effects.display_delay = 222;
  wm_dialog_effects.dragging_alpha = 99;
  db.progress_rate_x = 3;
  db.progress_rate_y = 4;
  db.progress_update_rate = 5;
  set_text(db.extra_text, "extra");
  db.extra_value = -2;
  set_text(db.application_name, s.application_name);
  db.item_count = static_cast<INT_S16>(s.items.size());
  // calloc zeroes every field not set below, and the block is one entry longer than the item
  // count. The model tests show that the database's reset releases these tables.
  db.items = static_cast<INSTALL_ITEM*>(calloc(s.items.size() + 1, sizeof(INSTALL_ITEM)));
  for (size_t i = 0; i < s.items.size(); i++) {
    set_text(db.items[i].name, s.items[i].name);
    set_text(db.items[i].default_folder, s.items[i].default_folder);
    db.items[i].allows_second_folders = 1;
  }
  db.language_count = static_cast<INT_S16>(s.languages.size());
  db.languages =
      static_cast<INSTALL_LANGUAGE*>(calloc(s.languages.size() + 1, sizeof(INSTALL_LANGUAGE)));
  for (size_t l = 0; l < s.languages.size(); l++) {
    INSTALL_LANGUAGE& language = db.languages[l];
    // Every text index gets its text_of value, including indices that a given version does not
    // store.
    for (int n = 0; n < LANGUAGE_TEXT_COUNT; n++)
      set_text(language.text(n), text_of(s.languages[l], n));
    // One zeroed DATABASE_TEXT_SIZE array per item, plus one spare.
    language.item_names = static_cast<char(*)[DATABASE_TEXT_SIZE]>(
        calloc(s.items.size() + 1, DATABASE_TEXT_SIZE));
    for (size_t i = 0; i < s.items.size(); i++)
      set_text(language.item_names[i], s.languages[l] + " item " + std::to_string(i));
    language.readme_lines = static_cast<INT_S16>(s.readme_lines);
  }
}

// The record without the data file's header byte, as a device holds it.
inline MEMORY_DEVICE device_of(const Bytes& with_header) {
  // Drops the first byte and uses it as swap_flag instead, so with_header must not be empty.
  MEMORY_DEVICE m(Bytes(with_header.begin() + 1, with_header.end()));
  m.swap_flag = with_header[0];
  return m;
}

}  // namespace dbt

#endif
