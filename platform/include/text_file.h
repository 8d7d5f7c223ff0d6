// Text files read and written line by line: 8-bit files in UTF-8 and files of
// 16-bit units with a byte-order mark. Inside the library text is an 8-bit
// string; characters that do not fit a byte travel as escapes: a byte 0x01,
// then ",XXXX" (four hex digits) per 16-bit character, and another 0x01 where
// narrow characters resume.
#ifndef TEXT_FILE_H
#define TEXT_FILE_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "zorv_types.h"

class FOLDER;

// The byte that opens and closes an escape run in escaped text.
const char TEXT_ESCAPE = 0x01;

// Reads escaped text one character value at a time, as write_string writes
// it: a 0x01 (and a comma right after it) toggles the run; inside a run four
// hex digits are one character, a comma after them is skipped, any other
// byte is skipped, and so is a shorter group with the byte that ends it; a
// line end closes the run, or everything after it would be lost.
class TEXT_UNESCAPER {
 public:
  explicit TEXT_UNESCAPER(const char* text) : p_(reinterpret_cast<const unsigned char*>(text)) {}
  // The next character value (0 to 0xFFFF), or -1 at the end of the text.
  INT_S32 next();
  // Outside a run: the bytes from here that are characters of their own
  // below 0x80 (none: length 0), passed over.
  const char* plain_run(size_t* length);

 private:
  const unsigned char* p_;
  bool escaped_ = false;
};

// Escaped text built from character values as read_line stores them: a wide
// character opens a run (or joins the open one), a narrow one after a run
// closes it first, but for a comma, which joins the run as a group (after
// the closing byte it would be skipped).
class TEXT_ESCAPER {
 public:
  // Appends to *out, which holds at most `limit` bytes.
  TEXT_ESCAPER(std::string* out, size_t limit) : out_(out), limit_(limit) {}
  // False when the character would pass the limit: it is not added, and
  // overflowed() says so from then on.
  bool add(INT_S32 value) {
    if ((value & 0xFF00) || escaped_) return add_escaped(value);
    if (out_->size() >= limit_) return overflow();
    out_->push_back(static_cast<char>(value));
    return true;
  }
  // As add for each byte of a run of characters 2 to 0x7F, at once where
  // they need no escape.
  bool add_plain(const char* run, size_t length) {
    for (; length && escaped_; run++, length--)
      if (!add(static_cast<unsigned char>(*run))) return false;
    if (out_->size() + length > limit_) {
      for (; length; run++, length--)
        if (!add(static_cast<unsigned char>(*run))) return false;
      return true;
    }
    out_->append(run, length);
    return true;
  }
  bool overflowed() const { return overflowed_; }

 private:
  bool add_escaped(INT_S32 value);
  bool overflow() {
    overflowed_ = true;
    return false;
  }
  std::string* out_;
  size_t limit_;
  bool escaped_ = false;
  bool overflowed_ = false;
};

class TEXT_FILE {
 public:
  INT_S16 max_line;     // size of the buffer read_line fills, terminator included
  INT_S32 mode;         // 0 read, 1 write (truncated), 2 append
  FILE* stream;         // the open stream, or NULL
  INT_S32 line_end;     // 0 until the first CR or LF is read; then that character
  INT_U8 sixteen_bit;   // the file is a sequence of 16-bit units
  INT_U8 swapped;       // the units are stored in the opposite byte order
  INT_U8 utf8;          // 8-bit files are UTF-8

  TEXT_FILE();
  ~TEXT_FILE();

  // Opening and closing live with the data-file module: open fills mode,
  // stream, sixteen_bit and swapped from the byte-order mark.
  static bool open(FOLDER* folder, const char* name, INT_S32 mode, INT_U8 unicode, TEXT_FILE* file);

  bool put_code(INT_U32 value);
  // The bytes put_code writes for `value` in an 8-bit UTF-8 file; their count.
  static size_t utf8_bytes(INT_U32 value, unsigned char out[4]);
  INT_S32 get_code();
  bool write_char(INT_U8 character);
  bool write_string(const char* text);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool read_char(INT_U8* out);
  // As read_char, but delivers the whole character value (above U+FFFF:
  // U+FFFD), so that a wide character is not cut to its low byte.
  bool read_code(INT_S32* out);
  bool read_line(char* buffer);

 private:
  // One character value of the file, or -1 at its end; read_value also
  // remembers it and the one before.
  INT_S32 read_value();
  INT_S32 read_character();
  // Whether a line-end character ends the line (it may be the other one).
  bool is_line_end(INT_S32 value);
  INT_S32 pending_unit_ = -1;  // a 16-bit unit read ahead while pairing surrogates
  INT_S32 last_ = -1;          // the last character value read
  INT_S32 before_last_ = -1;   // and the one before it
};

TEXT_FILE* open_text_file(FOLDER* folder, const char* name, INT_S32 mode, INT_U8 unicode);
void close_text_file(TEXT_FILE** file);

// Closes like close_text_file, but reports whether every byte reached the
// file: false when a write or the close failed (a full disk, say), errno
// telling why.
bool finish_text_file(TEXT_FILE** file);

#endif
