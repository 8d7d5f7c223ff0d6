// Text file stream: UTF-8 and 16-bit text with wide-character escapes.
#include "text_file.h"

#include <cstdarg>
#include <cstring>

namespace {

// Stands for every character that the four-digit escape cannot hold.
const INT_U32 REPLACEMENT_CHARACTER = 0xFFFD;

int hex_digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Below 0x80 and not the escape byte: a character of its own, outside a run.
bool is_plain(unsigned char c) { return c < 0x80 && c != static_cast<unsigned char>(TEXT_ESCAPE); }

// A text file belongs to one thread: its stream is never locked.
bool put_byte(FILE* stream, INT_U32 byte) { return putc_unlocked(static_cast<int>(byte & 0xFF), stream) != EOF; }

}  // namespace

INT_S32 TEXT_UNESCAPER::next() {
  while (*p_) {
    if (*p_ == static_cast<unsigned char>(TEXT_ESCAPE)) {
      escaped_ = !escaped_;
      if (*++p_ == ',') p_++;
      continue;
    }
    if (!escaped_) return *p_++;
    if (*p_ == '\n' || *p_ == '\r') {
      // read_line leaves a run open at the end of a line: the line end
      // closes it.
      escaped_ = false;
      continue;
    }
    if (hex_digit_value(*p_) < 0) {
      p_++;
      continue;
    }
    INT_S32 value = 0;
    int digits = 0;
    for (; digits < 4 && hex_digit_value(*p_) >= 0; digits++) value = (value << 4) | hex_digit_value(*p_++);
    if (digits < 4) {
      // A short group goes with the byte that ends it, but the terminator
      // always ends the text.
      if (*p_) p_++;
      continue;
    }
    if (*p_ == ',') p_++;
    return value;
  }
  return -1;
}

const char* TEXT_UNESCAPER::plain_run(size_t* length) {
  const char* start = reinterpret_cast<const char*>(p_);
  if (!escaped_)
    while (*p_ && is_plain(*p_)) p_++;
  *length = static_cast<size_t>(reinterpret_cast<const char*>(p_) - start);
  return start;
}

bool TEXT_ESCAPER::add_escaped(INT_S32 value) {
  // A comma right after the byte that closes a run would be skipped as part
  // of it: one that follows a wide character stays in the run, as a group.
  const bool wide = (value & 0xFF00) != 0 || (escaped_ && value == ',');
  const size_t cost = wide ? (escaped_ ? 5 : 6) : 2;
  if (out_->size() + cost > limit_) return overflow();
  if (wide) {
    static const char kDigits[] = "0123456789ABCDEF";
    const char group[] = {',', kDigits[(value >> 12) & 0xF], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF],
                          kDigits[value & 0xF]};
    if (!escaped_) out_->push_back(TEXT_ESCAPE);
    out_->append(group, sizeof group);
  } else {
    out_->push_back(TEXT_ESCAPE);
    out_->push_back(static_cast<char>(value));
  }
  escaped_ = wide;
  return true;
}

TEXT_FILE::TEXT_FILE()
    : max_line(256), mode(0), stream(nullptr), line_end(0), sixteen_bit(0), swapped(0), utf8(1) {}

TEXT_FILE::~TEXT_FILE() {}

bool TEXT_FILE::put_code(INT_U32 value) {
  if (!stream) return false;
  if (sixteen_bit) {
    // Files we write are never swapped: units go out least significant byte first.
    INT_U32 unit = value == 10 ? 0x000A : (value & 0xFFFF);
    return put_byte(stream, unit) && put_byte(stream, unit >> 8);
  }
  if (!utf8) return put_byte(stream, value);
  unsigned char bytes[4];
  const size_t count = utf8_bytes(value, bytes);
  for (size_t i = 0; i < count; i++)
    if (!put_byte(stream, bytes[i])) return false;
  return true;
}

size_t TEXT_FILE::utf8_bytes(INT_U32 value, unsigned char out[4]) {
  if (value < 0x80) {
    out[0] = static_cast<unsigned char>(value);
    return 1;
  }
  if (value < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (value >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 2;
  }
  if (value < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (value >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 3;
  }
  if (value <= 0x10FFFF) {
    out[0] = static_cast<unsigned char>(0xF0 | (value >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((value >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((value >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 4;
  }
  out[0] = static_cast<unsigned char>(value & 0x7F);
  return 1;
}

INT_S32 TEXT_FILE::get_code() {
  if (!stream) return -1;
  int first = getc_unlocked(stream);
  if (first == EOF) return -1;
  int extra;
  INT_S32 value;
  if (!utf8 || first < 0x80 || (first & 0xC0) == 0x80 || first >= 0xF8) return first;
  if ((first & 0xE0) == 0xC0) {
    extra = 1;
    value = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2;
    value = first & 0x0F;
  } else {
    extra = 3;
    value = first & 0x07;
  }
  for (int i = 0; i < extra; i++) {
    int next = getc_unlocked(stream);
    if (next == EOF) return 0;
    if ((next & 0xC0) != 0x80) {
      // The byte that broke the sequence starts the next character: a line
      // end right after a broken sequence still ends the line.
      ungetc(next, stream);
      return 0;
    }
    value = (value << 6) | (next & 0x3F);
  }
  return value;
}

INT_S32 TEXT_FILE::read_value() {
  const INT_S32 value = read_character();
  before_last_ = last_;
  last_ = value;
  return value;
}

INT_S32 TEXT_FILE::read_character() {
  if (!stream) return -1;
  if (!sixteen_bit) return get_code();
  auto read_unit = [this]() -> INT_S32 {
    unsigned char bytes[2];
    if (fread(bytes, 1, 2, stream) != 2) return -1;
    return swapped ? (bytes[0] << 8) | bytes[1] : bytes[0] | (bytes[1] << 8);
  };
  INT_S32 unit = pending_unit_;
  pending_unit_ = -1;
  if (unit < 0) unit = read_unit();
  if (unit < 0xD800 || unit > 0xDBFF) return unit;
  // A high surrogate followed by a low one is one character beyond the
  // escape's reach; a lone surrogate stays what it is.
  INT_S32 next = read_unit();
  if (next >= 0xDC00 && next <= 0xDFFF) return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
  pending_unit_ = next;
  return unit;
}

bool TEXT_FILE::is_line_end(INT_S32 value) {
  if (line_end == 0) line_end = value;
  if (value == line_end) return true;
  // The other one is skipped where it pairs with the line end or strays into
  // a file of LF lines; an LF alone in a file of CR LF lines still ends its
  // line, so a file of mixed line ends loses none of them.
  return value == 10 && before_last_ != 13;
}

bool TEXT_FILE::write_char(INT_U8 character) {
  if (!stream || (mode != 1 && mode != 2)) return false;
  return put_code(character);
}

bool TEXT_FILE::write_string(const char* text) {
  if (!stream || (mode != 1 && mode != 2) || !text) return false;
  TEXT_UNESCAPER characters(text);
  for (;;) {
    // Runs of plain characters are their own bytes in an 8-bit file.
    if (!sixteen_bit) {
      size_t length;
      const char* run = characters.plain_run(&length);
      if (length && fwrite(run, 1, length, stream) != length) return false;
    }
    const INT_S32 value = characters.next();
    if (value < 0) return true;
    if (!put_code(static_cast<INT_U32>(value))) return false;
  }
}

void TEXT_FILE::printf(const char* format, ...) {
  if (!format || !stream || (mode != 1 && mode != 2)) return;
  char buffer[1023];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  write_string(buffer);
}

bool TEXT_FILE::read_code(INT_S32* out) {
  if (!stream || mode != 0 || !out) return false;
  for (;;) {
    INT_S32 value = read_value();
    if (value < 0) return false;
    if (value == 13 || value == 10) {
      if (!is_line_end(value)) continue;
      *out = 10;
      return true;
    }
    *out = value > 0xFFFF ? static_cast<INT_S32>(REPLACEMENT_CHARACTER) : value;
    return true;
  }
}

bool TEXT_FILE::read_char(INT_U8* out) {
  INT_S32 value;
  if (!out || !read_code(&value)) return false;
  *out = static_cast<INT_U8>(value & 0xFF);
  return true;
}

bool TEXT_FILE::read_line(char* buffer) {
  if (!stream || mode != 0 || !buffer || max_line < 1) return false;
  std::string text;
  TEXT_ESCAPER escaper(&text, static_cast<size_t>(max_line) - 1);
  bool ended = false;
  for (;;) {
    INT_S32 value = read_value();
    if (value < 0) {
      ended = true;
      break;
    }
    if (value == 13 || value == 10) {
      if (!is_line_end(value)) continue;
      break;
    }
    if (value > 0xFFFF) value = REPLACEMENT_CHARACTER;
    // The character that does not fit is dropped; the rest of the line is
    // what the next call returns.
    if (!escaper.add(value)) break;
  }
  memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return !ended || !text.empty();
}

bool finish_text_file(TEXT_FILE** file) {
  if (!file || !*file) return false;
  TEXT_FILE* text = *file;
  bool ok = true;
  if (text->stream) {
    if (fflush(text->stream) != 0 || ferror(text->stream)) ok = false;
    if (fclose(text->stream) != 0) ok = false;
    text->stream = nullptr;
  } else {
    ok = false;
  }
  delete text;
  *file = nullptr;
  return ok;
}
