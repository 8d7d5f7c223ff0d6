// Layout of the word-wrapped text box: which characters of the text go on
// which line. Drawing follows it; tests check it.
#ifndef ZORV_TEXT_BOX_H
#define ZORV_TEXT_BOX_H

#include "image.h"
#include "zorv_types.h"

namespace drawing {

enum : INT_U8 { TEXT_LINE_WIDE = 1, TEXT_LINE_HYPHEN = 2, TEXT_LINE_ELLIPSIS = 4 };

struct TEXT_LINE {
  INT_U32 start;  // byte position of the first character
  INT_U32 count;  // characters; 0xFFFFFFFF = everything to the end of the text
  INT_S32 width;
  INT_U8 flags;
};

const int kMaxTextBoxLines = 256;

// Lays out a non-empty text in at most `allowed` lines (1 to 256) of a box
// box_w pixels wide, in a usable font measured on `image`. Fills `lines` and
// gives the number of lines to draw.
int lay_out_text_box(IMAGE& image, INT_S8 font_number, INT_S16 font_w, INT_S16 font_h,
                     const char* text, int allowed, INT_S32 box_w, TEXT_LINE* lines);

}  // namespace drawing

#endif
