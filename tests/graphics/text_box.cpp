// Word-wrapped text box. Box sizes are built from measured widths, so the
// cases hold for any reasonable font.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "colour.h"
#include "draw_test_util.h"
#include "font_test_util.h"
#include "fonts.h"
#include "image.h"
#include "text_box_check.h"

namespace {

using dt::px;
const COLOUR kWhite = 0xFFFFFFFF, kBack = 0xFF203040;
const int kFont = 10, kCell = 22;
const INT_U16 kTopLeft = TEXT_ALIGN_TOP | TEXT_ALIGN_LEFT;

class TextBox : public ::testing::Test {
 protected:
  void SetUp() override {
    ft::install_builtin_fonts();
    init_fonts();
  }
  void TearDown() override { shutdown_fonts(); }
  int W(const char* s) {
    IMAGE im(1, 1);
    return im.text_width(kFont, kCell, kCell, s);
  }
};

struct Line {
  int x, y;
  std::string text;
};

// The box drawn with draw_text_box against the expected lines drawn one by
// one with draw_text.
void expect_box(int x1, int y1, int x2, int y2, const char* text, INT_U16 flags,
                const std::vector<Line>& lines, const COLOUR* back = nullptr) {
  IMAGE got(400, 160), want(400, 160);
  got.draw_text_box(x1, y1, x2, y2, &kWhite, back, nullptr, kFont, kCell, kCell, text, flags);
  for (const Line& l : lines)
    want.draw_text(l.x, l.y, &kWhite, back, nullptr, kFont, kCell, kCell, l.text.c_str(), flags);
  int diff = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 400; ++x) diff += px(got, x, y) != px(want, x, y);
  std::string expected;
  for (const Line& l : lines) expected += "[" + l.text + "]";
  EXPECT_EQ(diff, 0) << "text \"" << text << "\" expected " << expected;
  EXPECT_GT(dt::count(got, 0), 0);
}

TEST_F(TextBox, LastLineEndsWithEllipsis) {
  int box = W("Hello") + W("...");
  expect_box(0, 0, box - 1, kCell - 1, "Hello world", kTopLeft,
             {{0, 0, "Hello"}, {W("Hello"), 0, "..."}});
  // The rest of the text that fits is taken whole instead.
  expect_box(0, 0, W("Hello wo") - 1, kCell - 1, "Hello wo", kTopLeft, {{0, 0, "Hello wo"}});
}

TEST_F(TextBox, LongWordIsHyphenated) {
  int box = W("abcd") + W("-") + 1;
  expect_box(0, 0, box - 1, 2 * kCell - 1, "abcdef", kTopLeft,
             {{0, 0, "abc"}, {W("abc"), 0, "-"}, {0, kCell, "def"}});
}

TEST_F(TextBox, BreaksAfterAHyphen) {
  expect_box(0, 0, W("abc-def") - 1, 3 * kCell - 1, "abc-def", kTopLeft,
             {{0, 0, "abc-"}, {0, kCell, "def"}});
}

TEST_F(TextBox, AWordThatMustBeBrokenBreaksAfterItsLastSlash) {
  // Without a blank or hyphen, a path breaks between its folders, with no
  // hyphen added; a blank still wins.
  const int box = W("ab/cd");
  expect_box(0, 0, box - 1, 3 * kCell - 1, "ab/cdef", kTopLeft, {{0, 0, "ab/"}, {0, kCell, "cdef"}});
  expect_box(0, 0, W("x ab/c") - 1, 3 * kCell - 1, "x ab/cd", kTopLeft, {{0, 0, "x"}, {0, kCell, "ab/cd"}});
  // A slash that starts the line is no break: the word is hyphenated.
  expect_box(0, 0, W("/abcd") + W("-") - 1, 3 * kCell - 1, "/abcdef", kTopLeft,
             {{0, 0, "/abc"}, {W("/abc"), 0, "-"}, {0, kCell, "def"}});
}

TEST_F(TextBox, BreaksAtBlanksAndSkipsLeadingOnes) {
  // Of the blanks before the break only the last leaves the line: the others
  // keep their width (visible through the back colour).
  expect_box(0, 0, W("ab   c") - 1, 3 * kCell - 1, "  ab   cd", kTopLeft,
             {{0, 0, "ab  "}, {0, kCell, "cd"}}, &kBack);
  expect_box(0, 0, W("one two "), 3 * kCell - 1, "one two three", kTopLeft,
             {{0, 0, "one two"}, {0, kCell, "three"}});
}

// A box whose edge falls within the blank after a word: the blank is the
// break, so the word stays whole. Every width from the one that just holds
// the word to the one that just holds the blank as well.
TEST_F(TextBox, ABlankThatDoesNotFitBreaksTheLineBeforeIt) {
  struct Case {
    const char* text;
    std::string first, second;  // the lines drawn
    const char* fits;           // the line up to and with the blank that does not fit
  };
  const Case cases[] = {
      {"Hello you", "Hello", "you", "Hello "},
      {"Please\twait", "Please", "wait", "Please\t"},
      // Of several blanks, the ones that fit keep their width.
      {"ab   cd", "ab ", "cd", "ab  "},
      {"\x01" "0061,0062,0020,0063" "\x01", "ab", "c", "ab "},
  };
  for (const Case& c : cases) {
    const int narrowest = W(c.first.c_str()) + 1, widest = W(c.fits);
    ASSERT_LT(narrowest, widest) << c.text;
    ASSERT_LT(W(c.second.c_str()), narrowest) << c.text;
    for (int box = narrowest; box <= widest; ++box) {
      SCOPED_TRACE("text \"" + std::string(c.text) + "\" in a box " + std::to_string(box) + " wide");
      expect_box(0, 0, box - 1, 3 * kCell - 1, c.text, kTopLeft, {{0, 0, c.first}, {0, kCell, c.second}},
                 &kBack);
    }
  }
}

// Blanks at a break go with it: a line break right after them ends the line
// already ended, so no empty line is drawn and a full box loses no line. The
// box is two lines high and every width from the one that just holds the
// first line to the one that just holds its blanks as well; blanks that fit
// stay on the line, unseen without a back colour.
TEST_F(TextBox, BlanksAtABreakGoWithALineBreakAfterThem) {
  struct Case {
    const char* text;
    std::string first, second;
    const char* fits;
  };
  const Case cases[] = {
      {"Hello \nyou", "Hello", "you", "Hello "},
      {"Hello   \nyou", "Hello", "you", "Hello   "},
      {"Please\t\nwait", "Please", "wait", "Please\t"},
      {"\x01" "0061,0062,0020,000A,0063" "\x01", "ab", "c", "ab "},
      {"ab \x01" "000A" "\x01" "cd", "ab", "cd", "ab "},
  };
  for (const Case& c : cases) {
    const int narrowest = W(c.first.c_str()) + 1, widest = W(c.fits);
    ASSERT_LT(narrowest, widest) << c.text;
    for (int box = narrowest; box <= widest; ++box) {
      SCOPED_TRACE("text \"" + std::string(c.text) + "\" in a box " + std::to_string(box) + " wide");
      expect_box(0, 0, box - 1, 2 * kCell - 1, c.text, kTopLeft, {{0, 0, c.first}, {0, kCell, c.second}});
    }
  }
  // Two line breaks in a row still make an empty line; blanks at the very end
  // leave none.
  const int box = W("Hello");
  expect_box(0, 0, box, 3 * kCell - 1, "Hello \n\nyou", kTopLeft, {{0, 0, "Hello"}, {0, 2 * kCell, "you"}});
  expect_box(0, 0, box, 3 * kCell - 1, "Hello \nyou   ", kTopLeft, {{0, 0, "Hello"}, {0, kCell, "you"}});
}

// The last line of a full box ends with its text line: the text after the
// line break is dropped without "...", and so are blanks that do not fit.
TEST_F(TextBox, TheLastLineEndsWithItsTextLine) {
  struct Case {
    const char* text;
    std::string line;
    const char* widest;  // every box from the line's width to this one's
  };
  const Case cases[] = {
      {"Hello world\n", "Hello world", "Hello world\n..."},
      {"Hello world\ni", "Hello world", "Hello world\ni..."},
      {"Hello you    ", "Hello you", "Hello you    "},
      {"Hello you  \t \nmore", "Hello you", "Hello you  \t "},
  };
  for (const Case& c : cases) {
    for (int box = W(c.line.c_str()); box < W(c.widest); ++box) {
      SCOPED_TRACE("text \"" + std::string(c.text) + "\" in a box " + std::to_string(box) + " wide");
      expect_box(0, 0, box - 1, kCell - 1, c.text, kTopLeft, {{0, 0, c.line}});
    }
  }
}

std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char b : text) {
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// Texts of words, blanks, tabs and line breaks, each at any position: word
// characters are any byte but NUL, and runs of wide characters, blanks and
// line breaks among them, written in either case of hex digit.
std::string random_text(std::mt19937& random) {
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  std::string text;
  const unsigned length = 1 + below(24);
  for (unsigned i = 0; i < length; ++i) {
    switch (below(10)) {
      case 0: case 1: case 2: case 3: case 4:
        text += static_cast<char>(1 + below(255));
        break;
      case 5: case 6:
        for (unsigned k = 1 + below(3); k > 0; --k) text += below(3) ? ' ' : '\t';
        break;
      case 7: text += below(3) ? "\n" : "\n\n"; break;
      case 8: text += below(2) ? '-' : 'm'; break;
      default: {
        static const INT_U32 kSpecial[] = {0x20, 0x09, 0x0A, 0x2D};
        text += TEXT_ESCAPE_WIDE;
        for (unsigned k = 1 + below(3); k > 0; --k) {
          const unsigned pick = below(6);
          const INT_U32 code = pick < 4 ? kSpecial[pick] : pick == 4 ? 0x21 + below(0xDF) : 0x100 + below(0x400);
          char group[8];
          std::snprintf(group, sizeof group, below(2) ? "%04X" : "%04x", code);
          text += group;
          if (below(2)) text += ',';
        }
        text += TEXT_ESCAPE_WIDE;
      }
    }
  }
  return text;
}

// Runs with ZORV_WRAP_RUNS texts from seed ZORV_WRAP_SEED on, each in every
// box width up to the one that holds it on one line.
TEST_F(TextBox, WrappedLinesAreTheTextLessTheBlanksAtTheirBreaks) {
  const char* runs = std::getenv("ZORV_WRAP_RUNS");
  const char* first = std::getenv("ZORV_WRAP_SEED");
  const unsigned count = runs ? static_cast<unsigned>(std::atoi(runs)) : 100;
  const unsigned base = first ? static_cast<unsigned>(std::atoi(first)) : 1;
  IMAGE image(1, 1);
  for (unsigned seed = base; seed < base + count && !HasFailure(); ++seed) {
    std::mt19937 random(seed);
    const std::string text = random_text(random);
    const int whole = W(text.c_str());
    for (int box = 1; box <= whole + 1; ++box) {
      const std::string fault = text_box_check::fault(image, kFont, kCell, kCell, text, box);
      ASSERT_EQ(fault, "") << "seed " << seed << ", text \"" << shown(text) << "\", box " << box << " wide";
    }
  }
}

TEST_F(TextBox, ALineStaysNarrowerThanTheBox) {
  expect_box(0, 0, W("ab") - 1, 3 * kCell - 1, "ab", kTopLeft, {{0, 0, "a"}, {0, kCell, "b"}});
}

TEST_F(TextBox, NewlinesAndTheNumberOfLines) {
  expect_box(0, 0, 300, 2 * kCell - 1, "a\nb\nc", kTopLeft, {{0, 0, "a"}, {0, kCell, "b"}});
  expect_box(0, 0, 300, 3 * kCell - 1, "a\n\nc\n", kTopLeft, {{0, 0, "a"}, {0, 2 * kCell, "c"}});
  // A box lower than one cell still gets one line.
  expect_box(0, 0, 300, 5, "low", kTopLeft, {{0, 0, "low"}});
}

TEST_F(TextBox, Alignment) {
  const int x1 = 10, y1 = 5, x2 = 309, y2 = 104, w = W("Hi");
  expect_box(x1, y1, x2, y2, "Hi", TEXT_ALIGN_BOTTOM | TEXT_ALIGN_RIGHT, {{x2 - w, y2 - kCell, "Hi"}});
  expect_box(x1, y1, x2, y2, "Hi", 0, {{x1 + (300 - w) / 2, y1 + (100 - kCell) / 2, "Hi"}});
  expect_box(x1, y1, x2, y2, "Hi\nHo", TEXT_ALIGN_TOP,
             {{x1 + (300 - w) / 2, y1, "Hi"}, {x1 + (300 - W("Ho")) / 2, y1 + kCell, "Ho"}});
  // A line with an ellipsis is aligned with it.
  int box = W("Hello w") + W("...");
  expect_box(50, 0, 50 + box - 1, kCell - 1, "Hello world, again", TEXT_ALIGN_RIGHT | TEXT_ALIGN_TOP,
             {{49, 0, "Hello w"}, {49 + W("Hello w"), 0, "..."}});
}

TEST_F(TextBox, WideCharactersWrapLikeTheirLatinForms) {
  int box = W("ab c") + 1;
  IMAGE a(200, 80), b(200, 80);
  a.draw_text_box(0, 0, box - 1, 79, &kWhite, nullptr, nullptr, kFont, kCell, kCell,
                  "\x01" "0061,0062,0020,0063,0064,0020,00E9" "\x01", kTopLeft);
  b.draw_text_box(0, 0, box - 1, 79, &kWhite, nullptr, nullptr, kFont, kCell, kCell,
                  "ab cd \xE9", kTopLeft);
  int diff = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 200; ++x) diff += px(a, x, y) != px(b, x, y);
  EXPECT_EQ(diff, 0);
  EXPECT_GT(dt::count(a, kWhite), 0);
}

TEST_F(TextBox, ShadowDrawsBackgroundAtItsOffset) {
  expect_box(0, 0, 300, kCell - 1, "Hi", kTopLeft | TEXT_EFFECT_SHADOW, {{0, 0, "Hi"}}, &kBack);
  IMAGE im(100, 40);
  im.draw_text_box(0, 0, 99, kCell - 1, &kWhite, &kBack, nullptr, kFont, kCell, kCell, "Hi",
                   kTopLeft | TEXT_EFFECT_SHADOW);
  EXPECT_NE(px(im, 0, 23), kBack);
  EXPECT_EQ(px(im, 2, 23), kBack);
}

// A character wider than the box takes a line of its own instead of leaving
// empty lines behind; the last line ends in the ellipsis as always.
TEST_F(TextBox, CharactersWiderThanTheBoxStillMoveOn) {
  expect_box(0, 0, 4, 3 * kCell - 1, "WWW", kTopLeft, {{0, 0, "W"}, {0, kCell, "W"}, {0, 2 * kCell, "..."}});
}

TEST_F(TextBox, NothingDrawnButTheBoxIsDirty) {
  IMAGE im(100, 60);
  im.dirty_left = im.dirty_right = im.dirty_top = im.dirty_bottom = 65535;
  im.draw_text_box(80, 50, -10, 5, &kWhite, nullptr, nullptr, kFont, kCell, kCell, "   ", kTopLeft);
  EXPECT_EQ(dt::count(im, 0), 6000);
  EXPECT_EQ(im.dirty_left, 0);
  EXPECT_EQ(im.dirty_right, 80);
  EXPECT_EQ(im.dirty_top, 5);
  EXPECT_EQ(im.dirty_bottom, 50);
  im.dirty_left = im.dirty_right = im.dirty_top = im.dirty_bottom = 65535;
  im.draw_text_box(0, 0, 99, 59, &kWhite, nullptr, nullptr, 60, kCell, kCell, "x", kTopLeft);
  im.draw_text_box(0, 0, 99, 59, &kWhite, nullptr, nullptr, kFont, 0, kCell, "x", kTopLeft);
  im.draw_text_box(0, 0, 99, 59, &kWhite, nullptr, nullptr, kFont, kCell, kCell, "", kTopLeft);
  EXPECT_EQ(im.dirty_left, 65535);
}

}  // namespace
