// Names and paths shortened with "..." to the room a button shows whole. A
// name keeps its start and its end (names in one folder often differ only at
// their end); a path keeps its last folders whole, where the chosen folder is
// named. Texts are cut between characters as the text drawing scans them, so
// a wide group is never split.
#include <vector>

#include "wm_button.h"
#include "wm_file_select.h"
#include "widget_shared.h"
#include "../../graphics/text_scan.h"

namespace {

const char kWideToggle = 1;
const char kDots[] = "...";

// Where a drawn character lies in the text and the wide mode around it.
struct CHAR_SPAN {
  size_t start, end;
  bool wide_before, wide_after;
  bool slash;
};

std::vector<CHAR_SPAN> scan_spans(const char* text) {
  std::vector<CHAR_SPAN> out;
  text_scan::Scanner scan(text, -1, false);
  INT_U32 code;
  while (scan.next(&code))
    out.push_back({scan.start, scan.pos, scan.start_wide, scan.wide, !scan.start_wide && code == '/'});
  return out;
}

// Characters [0, head) and [tail, n) with "..." between them, each part in
// the wide mode it had. No toggle lands before a ',' (which it would swallow):
// one comes only before "..." or before a wide group's first digit.
std::string joined(const char* text, const std::vector<CHAR_SPAN>& chars, size_t head, size_t tail) {
  std::string out;
  bool wide = false;
  if (head > 0) {
    out.assign(text, chars[head - 1].end);
    wide = chars[head - 1].wide_after;
  }
  if (wide) out += kWideToggle;
  out += kDots;
  if (tail < chars.size()) {
    if (chars[tail].wide_before) out += kWideToggle;
    out += text + chars[tail].start;
  }
  return out;
}

// The largest n in [lo, hi] for which fits(n) holds, when fits holds for
// every n up to some bound; -1 when it holds for none.
template <typename FITS>
long largest(long lo, long hi, FITS fits) {
  long found = -1;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    if (fits(mid)) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

std::string both_ends(const char* text, const std::vector<CHAR_SPAN>& chars, INT_S32 room,
                      const MENU_TEXT_WIDTH& width) {
  const long n = static_cast<long>(chars.size());
  // t characters kept, the start taking the odd one.
  auto make = [&](long t) {
    return joined(text, chars, static_cast<size_t>((t + 1) / 2), static_cast<size_t>(n - t / 2));
  };
  const long t = largest(1, n - 1, [&](long k) { return width(make(k).c_str()) <= room; });
  return t >= 1 ? make(t) : kDots;
}

// The pixels a button `width` wide shows its one-line text in.
INT_S32 button_text_room(const WM_BUTTON& b, INT_S32 width) {
  INT_S32 room = width - b.left_gap - b.right_gap;
  // Arrows stand in squares at the ends; centred text keeps clear of both.
  const INT_S32 left = (b.button_flags & BUTTON_ARROW_LEFT) ? b.height : 0;
  const INT_S32 right = (b.button_flags & (BUTTON_ARROW_RIGHT | BUTTON_ARROW_UP | BUTTON_ARROW_DOWN)) ? b.height : 0;
  if (b.button_flags & (BUTTON_TEXT_LEFT | BUTTON_TEXT_RIGHT))
    room -= left + right;
  else
    room -= 2 * (left > right ? left : right);
  if (b.icon.width > 0) room -= b.icon.width + b.x_spacing;
  return room;
}

}  // namespace

std::string shorten_name_text(const char* text, INT_S32 room, const MENU_TEXT_WIDTH& width) {
  if (!text) return std::string();
  if (width(text) <= room) return text;
  return both_ends(text, scan_spans(text), room, width);
}

std::string shorten_path_text(const char* text, INT_S32 room, const MENU_TEXT_WIDTH& width) {
  if (!text) return std::string();
  if (width(text) <= room) return text;
  const std::vector<CHAR_SPAN> chars = scan_spans(text);
  // Slashes that start a folder: the tails. A leading one is kept as the
  // head ("/.../name"), so the text still reads as an absolute path.
  std::vector<size_t> tails;
  for (size_t i = 1; i + 1 < chars.size(); ++i)
    if (chars[i].slash && !chars[i + 1].slash) tails.push_back(i);
  const size_t least_head = !chars.empty() && chars[0].slash ? 1 : 0;
  const long count = static_cast<long>(tails.size());
  // The most folders at the end (tails[j] for the smallest j) that fit after
  // the least head; something must stand in for the "...".
  const long most = largest(0, count - 1, [&](long k) {
    const size_t tail = tails[static_cast<size_t>(count - 1 - k)];
    return tail > least_head && width(joined(text, chars, least_head, tail).c_str()) <= room;
  });
  if (most < 0) return both_ends(text, chars, room, width);
  const size_t tail = tails[static_cast<size_t>(count - 1 - most)];
  // Then the most whole folders at the start: heads end after a slash.
  std::vector<size_t> heads;
  for (size_t i = least_head; i + 1 < tail; ++i)
    if (chars[i].slash) heads.push_back(i + 1);
  const long h = largest(0, static_cast<long>(heads.size()) - 1, [&](long k) {
    return width(joined(text, chars, heads[static_cast<size_t>(k)], tail).c_str()) <= room;
  });
  return joined(text, chars, h >= 0 ? heads[static_cast<size_t>(h)] : least_head, tail);
}

void set_shortened_text(WM_BUTTON* button, const char* text, SHORTENING how, INT_S32 width) {
  if (!button || !text) return;
  IMAGE* s = wm_surface;
  // A wrapped text is cut by the text box itself.
  if (!s || (button->button_flags & BUTTON_WRAP_TEXT)) {
    button->set_text(text, 0);
    return;
  }
  const widgets::TEXT_FONT font(s, button->font, button->font_w, button->font_h);
  const MENU_TEXT_WIDTH measure = [&](const char* t) { return font.width(s, t); };
  const INT_S32 room = button_text_room(*button, width < 0 ? button->width : width);
  const std::string shown =
      how == SHORTEN_PATH ? shorten_path_text(text, room, measure) : shorten_name_text(text, room, measure);
  button->set_text(shown.c_str(), 0);
}
