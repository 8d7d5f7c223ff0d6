// Texts too wide for their room, shortened with "...", cut between the
// characters the text drawing scans (a wide group is never split). Each
// returns the text itself when it fits `room` pixels as `width` measures it,
// and "..." alone when nothing more fits.
#ifndef ZORV_SHORTENED_TEXT_H
#define ZORV_SHORTENED_TEXT_H

#include <functional>
#include <string>

#include "zorv_types.h"

// The width a text takes in some font.
typedef std::function<INT_S32(const char*)> TEXT_MEASURE;

// A menu entry: its start; a path its start and its last folder whole where
// they fit (both ends where that folder alone is too wide).
std::string shorten_menu_text(const char* text, INT_S32 room, const TEXT_MEASURE& width);
// A name: its start and its end, the start taking the odd character.
std::string shorten_name_text(const char* text, INT_S32 room, const TEXT_MEASURE& width);
// A path: its last folders whole, then as many whole folders at its start as
// fit ("/home/.../work/demo"), or both of its ends when its last folder alone
// is too wide.
std::string shorten_path_text(const char* text, INT_S32 room, const TEXT_MEASURE& width);

#endif
