// Checks of a text that a widget shows shortened, shared by its tests.
#ifndef SHOWN_TEXT_CHECKS_H
#define SHOWN_TEXT_CHECKS_H

#include <string>

// `shown` is a start of `whole`, "..." and an end of it, each part at least
// one character, and shorter than `whole`.
inline bool shows_both_ends(const std::string& shown, const std::string& whole) {
  const size_t dots = shown.find("...");
  if (dots == std::string::npos || dots == 0 || dots + 3 >= shown.size()) return false;
  const std::string head = shown.substr(0, dots), tail = shown.substr(dots + 3);
  return head.size() + tail.size() < whole.size() && whole.compare(0, head.size(), head) == 0 &&
         whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0;
}

#endif
