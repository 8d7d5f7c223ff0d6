// Menu texts shortened to a width with "...": a path keeps its start and its
// last folder, any other text its start. Texts are cut between characters as
// the text drawing scans them, so a wide group is never split.
#include <vector>

#include "wm_menu.h"
#include "../../graphics/text_scan.h"

namespace {

const char kWideToggle = TEXT_ESCAPE_WIDE;  // a ',' right after it is skipped
const size_t kWideDigits = 4;

// One drawn character: a byte outside wide mode, 4 hex digits inside it.
struct TEXT_CHAR {
  std::string bytes;
  bool wide;
};

// The characters as the text drawing scans them (a broken-off wide group
// gives none).
std::vector<TEXT_CHAR> scan_chars(const char* text) {
  std::vector<TEXT_CHAR> out;
  text_scan::Scanner scan(text, -1, false);
  INT_U32 code;
  while (scan.next(&code))
    out.push_back({std::string(text + scan.start, scan.start_wide ? kWideDigits : 1), scan.start_wide});
  return out;
}

// The characters written out again, toggling wide mode where it changes. No
// toggle lands before a ',' (which it would swallow): in a scanned text a
// ',' follows only a plain character, and "..." stands between the parts.
void append_chars(std::string* out, bool* wide, const std::vector<TEXT_CHAR>& chars, size_t from,
                  size_t to) {
  for (size_t i = from; i < to; ++i) {
    const TEXT_CHAR& c = chars[i];
    if (c.wide != *wide) {
      *out += kWideToggle;
      *wide = c.wide;
    }
    *out += c.bytes;
  }
}

// The first `keep` characters, "...", and the characters from `tail_from` on.
std::string joined(const std::vector<TEXT_CHAR>& chars, size_t keep, size_t tail_from) {
  static const std::vector<TEXT_CHAR> kDots = {{".", false}, {".", false}, {".", false}};
  std::string out;
  bool wide = false;
  append_chars(&out, &wide, chars, 0, keep);
  append_chars(&out, &wide, kDots, 0, kDots.size());
  append_chars(&out, &wide, chars, tail_from, chars.size());
  return out;
}

// The largest n in [lo, hi] whose text fits (widths grow with n); -1 when
// none does.
template <typename MAKE>
long largest_fitting(long lo, long hi, INT_S32 room, const MENU_TEXT_WIDTH& width, MAKE make) {
  long found = -1;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    if (width(make(mid).c_str()) <= room) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

bool is_slash(const TEXT_CHAR& c) { return !c.wide && c.bytes == "/"; }

}  // namespace

std::string shorten_menu_text(const char* text, INT_S32 room, const MENU_TEXT_WIDTH& width) {
  if (!text) return std::string();
  if (width(text) <= room) return text;
  const std::vector<TEXT_CHAR> chars = scan_chars(text);
  const long n = static_cast<long>(chars.size());

  // A path: its start, "...", then its last folder whole ("/home/.../name").
  long last_slash = -1;
  for (long i = n - 2; i >= 1 && last_slash < 0; --i)
    if (is_slash(chars[i]) && !is_slash(chars[i + 1])) last_slash = i;
  if (last_slash >= 1) {
    const size_t tail = static_cast<size_t>(last_slash);
    const long keep = largest_fitting(1, last_slash - 1, room, width,
                                      [&](long k) { return joined(chars, k, tail); });
    if (keep >= 1) return joined(chars, static_cast<size_t>(keep), tail);
    // The last folder alone is too wide: both ends of the path, halved.
    const long total = largest_fitting(2, n - 1, room, width, [&](long t) {
      return joined(chars, static_cast<size_t>((t + 1) / 2), static_cast<size_t>(n - t / 2));
    });
    if (total >= 2)
      return joined(chars, static_cast<size_t>((total + 1) / 2),
                    static_cast<size_t>(n - total / 2));
    return "...";
  }

  // Any other text keeps its start.
  const long keep = largest_fitting(1, n - 1, room, width, [&](long k) {
    return joined(chars, static_cast<size_t>(k), chars.size());
  });
  return keep >= 1 ? joined(chars, static_cast<size_t>(keep), chars.size()) : "...";
}
