// Texts shortened to a width with "...": menu entries keep their start (a
// path its start and its last folder), names both their ends, paths their
// last folders whole; wide characters are never split.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "shortened_text.h"

namespace {

// Ten pixels a character, characters counted as the text drawing scans them:
// byte 1 toggles wide mode (a ',' after it skipped), a wide character is 4
// hex digits with an optional ','.
INT_S32 ten_per_char(const char* t) {
  INT_S32 n = 0;
  bool wide = false;
  for (size_t i = 0; t[i];) {
    if (t[i] == 1) {
      wide = !wide;
      i += t[i + 1] == ',' ? 2 : 1;
    } else if (!wide) {
      ++n;
      ++i;
    } else {
      size_t k = 0;
      while (k < 4 && isxdigit(static_cast<unsigned char>(t[i + k]))) ++k;
      if (k < 4 && !t[i + k]) break;
      if (k == 4) ++n;
      i += k == 4 ? (t[i + 4] == ',' ? 5 : 4) : k + 1;
    }
  }
  return n * 10;
}

TEST(ShortenedText, MenuTextsToTheRoomTable) {
  const std::string long_name(200, 'n');
  struct CASE {
    const char* name;
    std::string text;
    INT_S32 room;
    std::string want;
  } cases[] = {
      {"fits", "Home", 40, "Home"},
      {"fits exactly", "abcdefghij", 100, "abcdefghij"},
      {"one too many keeps its start", "abcdefghijk", 100, "abcdefg..."},
      {"a long name keeps its start", long_name, 120, std::string(9, 'n') + "..."},
      {"a path keeps its start and last folder", "/home/user/projects/deep/last", 150,
       "/home/u.../last"},
      {"the least of the start", "/home/user/projects/deep/last", 90, "/.../last"},
      {"a trailing slash stays with the last folder", "/home/user/projects/last/", 150,
       "/home/.../last/"},
      {"a last folder too wide: both ends", "/home/" + long_name, 100, "/hom...nnn"},
      {"a leading slash alone is no path", "/" + long_name, 60, "/nn..."},
      {"nothing but the dots fits", "abcdefgh", 20, "..."},
      {"a null text", "", -1, ""},
      // Wide characters are whole characters: never split, and the dots are
      // written outside wide mode.
      {"wide characters kept whole", "\x01" "00E9,00EA" "\x01" "bcdef", 60,
       "\x01" "00E900EA" "\x01" "b..."},
      {"a wide tail after the dots", "abc/\x01" "00E9" "\x01" "/x\x01" "00EA" "\x01" "yz", 90,
       "a.../x\x01" "00EA" "\x01" "yz"},
      {"a comma after a toggle is no character", "\x01" "00E9" "\x01" ",abcdefgh", 60,
       "\x01" "00E9" "\x01" "ab..."},
      {"a broken wide group is dropped", "\x01" "00G" "\x01" "abcdefghijk", 60, "abc..."},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got =
        shorten_menu_text(c.room < 0 ? nullptr : c.text.c_str(), c.room, ten_per_char);
    EXPECT_EQ(got, c.want);
    if (c.room >= 30) {
      EXPECT_LE(ten_per_char(got.c_str()), c.room);
    }
  }
}

// A ',' right after a toggle is skipped, so a plain ',' that follows a wide
// character is written twice wherever a shortened text toggles before it.
TEST(ShortenedText, APlainCommaAfterAWideCharacterStays) {
  const std::string text = "\x01" "00e9" "\x01" ",,abcdefghijk";
  const std::string path = "abcdef/\x01" "00e9" "\x01" ",,x";
  EXPECT_EQ(shorten_menu_text(text.c_str(), 60, ten_per_char), "\x01" "00e9" "\x01" ",,a...");
  EXPECT_EQ(shorten_menu_text(path.c_str(), 80, ten_per_char), "a.../\x01" "00e9" "\x01" ",,x");
  EXPECT_EQ(shorten_name_text(text.c_str(), 100, ten_per_char), "\x01" "00e9" "\x01" ",,ab...ijk");
}

TEST(ShortenedText, NamesKeepTheirStartAndTheirEnd) {
  const struct {
    const char* text;
    INT_S32 room;
    const char* shown;
  } cases[] = {
      {"abcdefghij", 100, "abcdefghij"},
      {"abcdefghijk", 100, "abcd...ijk"},  // the start takes the odd character
      {"Ordner mit einem langen Namen 05", 150, "Ordner...men 05"},
      {"Ordner mit einem langen Namen 20", 150, "Ordner...men 20"},
      {"abcdefghijk", 40, "a..."},
      {"abcdefghijk", 29, "..."},  // nothing more fits
      {"", 0, ""},
      // Wide groups stay whole, each part in its own mode.
      {"\x01" "00e9\x01" "bcdefghijk", 100, "\x01" "00e9\x01" "bcd...ijk"},
      {"abcdefgh\x01" "00e900ea00eb", 100, "abcd...\x01" "00e900ea00eb"},
      {"\x01" "00e900ea00eb00ec00ed\x01" "fghijk", 100, "\x01" "00e900ea00eb00ec\x01" "...ijk"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_name_text(c.text, c.room, ten_per_char), c.shown) << c.text;
  EXPECT_EQ(shorten_name_text(nullptr, 100, ten_per_char), "");
}

TEST(ShortenedText, PathsKeepTheirLastFoldersWhole) {
  const struct {
    const char* text;
    INT_S32 room;
    const char* shown;
  } cases[] = {
      {"/opt/zorv-demo", 140, "/opt/zorv-demo"},
      // As many last folders as fit, then as many first ones.
      {"/home/user/zorv/Programme/Zorv Demo", 300, "/.../zorv/Programme/Zorv Demo"},
      {"/home/user/zorv/Programme/Zorv Demo", 340, "/.../user/zorv/Programme/Zorv Demo"},
      {"/opt/verylongfoldername/last", 160, "/opt/.../last"},
      {"/a/bb/cc/dd/ee/ff", 150, "/a/.../dd/ee/ff"},
      {"a/bb/cccccccccc", 140, ".../cccccccccc"},
      {"/aaa//bbbbbbbbbb", 150, "/.../bbbbbbbbbb"},
      // The last folder alone too wide: both ends of the path.
      {"/home/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxy", 200, "/home/xxx...xxxxxxxy"},
      {"/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxy", 100, "/xxx...xxy"},
      // A '/' inside a wide group's digits is no folder break; a wide '/' is
      // not one either.
      {"/aaaa\x01" "002f\x01" "bbbbbbbbb/cc", 100, "/.../cc"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_path_text(c.text, c.room, ten_per_char), c.shown) << c.text;
}

}  // namespace
