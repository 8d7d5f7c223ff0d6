// Texts shortened to a width with "...": a menu entry keeps its start (a path
// its start and its last folder), a name both its ends, a path its last
// folders whole. Texts are cut between characters as the text drawing scans
// them, so a wide group is never split.
#include "shortened_text.h"

#include <vector>

#include "fonts.h"
#include "../../graphics/text_scan.h"

namespace {

const char kWideToggle = TEXT_ESCAPE_WIDE;  // a ',' right after it is skipped
const size_t kWideDigits = 4;
const char kDots[] = "...";

// One drawn character: a byte outside wide mode, 4 hex digits inside it.
struct TEXT_CHAR {
  size_t start;
  bool wide;
  bool slash;
};

// The characters as the text drawing scans them (a broken-off wide group
// gives none).
std::vector<TEXT_CHAR> scan_chars(const char* text) {
  std::vector<TEXT_CHAR> out;
  text_scan::Scanner scan(text, -1, false);
  INT_U32 code;
  while (scan.next(&code)) out.push_back({scan.start, scan.start_wide, !scan.start_wide && code == '/'});
  return out;
}

// Characters [from, to) written out again, toggling wide mode where it
// changes. A toggle swallows a ',' right after it, so a plain ',' there is
// written twice.
void append_chars(std::string* out, bool* wide, const char* text, const std::vector<TEXT_CHAR>& chars,
                  size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const TEXT_CHAR& c = chars[i];
    if (c.wide != *wide) {
      *out += kWideToggle;
      *wide = c.wide;
      if (!c.wide && text[c.start] == ',') *out += ',';
    }
    out->append(text + c.start, c.wide ? kWideDigits : 1);
  }
}

// Characters [0, head), "..." and characters [tail, n), the dots outside wide
// mode.
std::string joined(const char* text, const std::vector<TEXT_CHAR>& chars, size_t head, size_t tail) {
  std::string out;
  bool wide = false;
  append_chars(&out, &wide, text, chars, 0, head);
  if (wide) out += kWideToggle;
  wide = false;
  out += kDots;
  append_chars(&out, &wide, text, chars, tail, chars.size());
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

// Both ends of the text, the start taking the odd character, keeping as many
// as fit and at least `least`; "..." when fewer fit.
std::string both_ends(const char* text, const std::vector<TEXT_CHAR>& chars, INT_S32 room,
                      const TEXT_MEASURE& width, long least) {
  const long n = static_cast<long>(chars.size());
  auto make = [&](long t) {
    return joined(text, chars, static_cast<size_t>((t + 1) / 2), static_cast<size_t>(n - t / 2));
  };
  const long t = largest(least, n - 1, [&](long k) { return width(make(k).c_str()) <= room; });
  return t >= least ? make(t) : kDots;
}

}  // namespace

std::string shorten_menu_text(const char* text, INT_S32 room, const TEXT_MEASURE& width) {
  if (!text) return std::string();
  if (width(text) <= room) return text;
  const std::vector<TEXT_CHAR> chars = scan_chars(text);
  const long n = static_cast<long>(chars.size());
  auto start_and = [&](size_t tail) {
    const long keep = largest(1, static_cast<long>(tail) - 1, [&](long k) {
      return width(joined(text, chars, static_cast<size_t>(k), tail).c_str()) <= room;
    });
    return keep >= 1 ? joined(text, chars, static_cast<size_t>(keep), tail) : std::string();
  };

  // A path: its start, "...", then its last folder whole ("/home/.../name").
  long last_slash = -1;
  for (long i = n - 2; i >= 1 && last_slash < 0; --i)
    if (chars[static_cast<size_t>(i)].slash && !chars[static_cast<size_t>(i + 1)].slash) last_slash = i;
  if (last_slash >= 1) {
    const std::string shown = start_and(static_cast<size_t>(last_slash));
    // The last folder alone is too wide: both ends of the path, one character
    // of each at least.
    return shown.empty() ? both_ends(text, chars, room, width, 2) : shown;
  }

  // Any other text keeps its start.
  const std::string shown = start_and(chars.size());
  return shown.empty() ? kDots : shown;
}

std::string shorten_name_text(const char* text, INT_S32 room, const TEXT_MEASURE& width) {
  if (!text) return std::string();
  if (width(text) <= room) return text;
  return both_ends(text, scan_chars(text), room, width, 1);
}

std::string shorten_path_text(const char* text, INT_S32 room, const TEXT_MEASURE& width) {
  if (!text) return std::string();
  if (width(text) <= room) return text;
  const std::vector<TEXT_CHAR> chars = scan_chars(text);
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
  if (most < 0) return both_ends(text, chars, room, width, 1);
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
