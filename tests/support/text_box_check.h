// The rule of the word-wrapped text box's layout, checked for one text and
// one box width; the tests and the fuzz target share it.
#ifndef ZORV_TEXT_BOX_CHECK_H
#define ZORV_TEXT_BOX_CHECK_H

#include <string>
#include <vector>

#include "image.h"
#include "text_box.h"
#include "text_scan.h"

namespace text_box_check {

inline bool blank(INT_U32 code) { return code == ' ' || code == '\t'; }

// What is wrong with the lines of `text` laid out in a box `box` pixels wide,
// or "" when nothing is.
//
// In a box tall enough for all of them, the lines joined are the text less the
// blanks at their breaks: no character is left out, taken twice or read in
// another mode. No line holds a line break, at most one stands between two
// lines, and an empty line stands only between two in a row. A line is
// narrower than the box, with its "-" (a character wider than the box alone
// excepted). When the box holds the widest word, lines are broken only at
// blanks or after a '-', and only where the next word does not fit.
//
// In a box of fewer lines, the lines before the last are the same, and the
// last starts where the taller box's does and ends with its text line: it
// ends in "..." exactly when a character other than a blank of that text line
// is left out.
inline std::string fault(IMAGE& image, INT_S8 font, INT_S16 cell_w, INT_S16 cell_h,
                         const std::string& text, INT_S32 box) {
  struct Char {
    INT_U32 code;
    size_t start;
    INT_S32 width;
  };
  std::vector<Char> chars;
  text_scan::Scanner scan(text.c_str(), -1, false);
  for (INT_U32 code; scan.next(&code);)
    chars.push_back({code, scan.start,
                     image.text_width(static_cast<INT_U8>(font), static_cast<INT_U16>(cell_w),
                                      static_cast<INT_U16>(cell_h), text.c_str() + scan.start, 1,
                                      scan.start_wide)});
  const INT_S32 hyphen_w = image.text_width(static_cast<INT_U8>(font), static_cast<INT_U16>(cell_w),
                                            static_cast<INT_U16>(cell_h), "-");
  const INT_S32 ellipsis_w = image.text_width(static_cast<INT_U8>(font), static_cast<INT_U16>(cell_w),
                                              static_cast<INT_U16>(cell_h), "...");
  // The width from character `from` to the end of the word that character `i`
  // starts.
  auto through_word = [&](size_t from, size_t i) {
    INT_S64 w = 0;
    for (size_t k = from; k < i; ++k) w += chars[k].width;
    for (size_t k = i; k < chars.size() && !blank(chars[k].code) && chars[k].code != '\n'; ++k)
      w += chars[k].width;
    return w;
  };
  bool words_fit = true;
  for (size_t i = 0; i < chars.size(); ++i)
    if (i == 0 || blank(chars[i - 1].code) || chars[i - 1].code == '\n')
      words_fit = words_fit && through_word(i, i) < box;

  // Reads a line's characters from its start and mode; `b` is the first
  // character at or after its start. "" or what is wrong.
  auto read_line = [&](const drawing::TEXT_LINE& line, size_t b, size_t* end) -> std::string {
    text_scan::Scanner own(text.c_str(), line.count == 0xFFFFFFFFu ? -1 : INT_S64(line.count),
                           (line.flags & drawing::TEXT_LINE_WIDE) != 0, line.start);
    INT_S64 w = 0;
    size_t k = b;
    for (INT_U32 code; own.next(&code); ++k) {
      if (k >= chars.size() || code != chars[k].code || own.start != chars[k].start)
        return "reads other characters than the text";
      if (code == '\n') return "holds a line break";
      w += chars[k].width;
    }
    if (line.count != 0xFFFFFFFFu && k - b != line.count) return "has fewer characters than its count";
    if (w != line.width) return "has width " + std::to_string(line.width) + ", not " + std::to_string(w);
    *end = k;
    return "";
  };
  auto first_at = [&](size_t byte) {
    size_t i = 0;
    while (i < chars.size() && chars[i].start < byte) ++i;
    return i;
  };
  auto shown = [](const drawing::TEXT_LINE* lines, int total) {
    std::string s;
    for (int i = 0; i < total; ++i)
      s += "[" + std::to_string(lines[i].start) + "+" + std::to_string(static_cast<INT_S32>(lines[i].count)) +
           " " + std::to_string(lines[i].flags) + "]";
    return s;
  };

  drawing::TEXT_LINE lines[drawing::kMaxTextBoxLines];
  const int total = drawing::lay_out_text_box(image, font, cell_w, cell_h, text.c_str(),
                                              drawing::kMaxTextBoxLines, box, lines);
  if (total >= drawing::kMaxTextBoxLines) return "";  // the text does not fit: nothing to compare
  const std::string where = "lines " + shown(lines, total) + ": ";
  // Characters [begin[i], end[i]) are line i's; gap i holds those before it,
  // gap `total` those after the last line.
  std::vector<size_t> begin, end;
  for (int i = 0; i < total; ++i) {
    const drawing::TEXT_LINE& line = lines[i];
    const std::string which = where + "line " + std::to_string(i) + " ";
    if (line.flags & drawing::TEXT_LINE_ELLIPSIS) return which + "ends in \"...\" in a box that holds all";
    const size_t b = first_at(line.start);
    if (i > 0 && b < end.back()) return which + "goes back";
    size_t e = 0;
    const std::string wrong = read_line(line, b, &e);
    if (!wrong.empty()) return which + wrong;
    const bool hyphen = (line.flags & drawing::TEXT_LINE_HYPHEN) != 0;
    if (line.width + (hyphen ? hyphen_w : 0) >= box && (hyphen || e - b != 1)) return which + "is too wide";
    if (hyphen && words_fit) return which + "is hyphenated though every word fits";
    begin.push_back(b);
    end.push_back(e);
  }
  std::vector<int> breaks(static_cast<size_t>(total) + 1);
  for (int i = 0; i <= total; ++i) {
    const size_t u = static_cast<size_t>(i);
    const size_t from = i == 0 ? 0 : end[u - 1], to = i == total ? chars.size() : begin[u];
    for (size_t k = from; k < to; ++k) {
      if (!blank(chars[k].code) && chars[k].code != '\n')
        return where + "character " + std::to_string(k) + " is left out before line " + std::to_string(i);
      breaks[u] += chars[k].code == '\n';
    }
    if (breaks[u] > (i == 0 ? 0 : 1))
      return where + std::to_string(breaks[u]) + " line breaks before line " + std::to_string(i);
  }
  for (int i = 0; i < total; ++i) {
    const size_t u = static_cast<size_t>(i);
    const std::string which = where + "line " + std::to_string(i) + " ";
    if (lines[i].count == 0 && !((i == 0 || breaks[u] == 1) && breaks[u + 1] == 1))
      return which + "is empty, not between two line breaks";
    if (words_fit && i + 1 < total && breaks[u + 1] == 0) {
      if (begin[u + 1] == end[u] && (end[u] == begin[u] || chars[end[u] - 1].code != '-'))
        return which + "is broken inside a word that fits";
      if (through_word(begin[u], begin[u + 1]) < box) return which + "is broken though the next word fits";
    }
  }

  drawing::TEXT_LINE few[drawing::kMaxTextBoxLines];
  for (int allowed = 1; allowed <= total; ++allowed) {
    const int got = drawing::lay_out_text_box(image, font, cell_w, cell_h, text.c_str(), allowed, box, few);
    const std::string in = where + "in " + std::to_string(allowed) + " lines " + shown(few, got) + ": ";
    if (got != allowed) return in + "another number of lines";
    for (int i = 0; i + 1 < allowed; ++i)
      if (few[i].start != lines[i].start || few[i].count != lines[i].count ||
          few[i].width != lines[i].width || few[i].flags != lines[i].flags)
        return in + "line " + std::to_string(i) + " differs";
    const drawing::TEXT_LINE& last = few[allowed - 1];
    const size_t u = static_cast<size_t>(allowed) - 1;
    if (last.start != lines[u].start ||
        (last.flags & ~drawing::TEXT_LINE_ELLIPSIS) != (lines[u].flags & drawing::TEXT_LINE_WIDE))
      return in + "the last line starts elsewhere or is hyphenated";
    size_t e = 0;
    const std::string wrong = read_line(last, begin[u], &e);
    if (!wrong.empty()) return in + "the last line " + wrong;
    bool cut = false;
    for (size_t k = e; k < chars.size() && chars[k].code != '\n'; ++k) cut = cut || !blank(chars[k].code);
    const bool ellipsis = (last.flags & drawing::TEXT_LINE_ELLIPSIS) != 0;
    if (ellipsis != cut) return in + (cut ? "text left out without \"...\"" : "\"...\" with nothing left out");
    // "..." alone may be wider than the box.
    if (last.count != 0 && last.width + (cut ? ellipsis_w : 0) > box) return in + "the last line is too wide";
  }
  return "";
}

}  // namespace text_box_check

#endif
