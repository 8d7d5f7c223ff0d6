// The configuration file's lines: entries read whole, written in their
// written form or kept as they were, and the table of a file.
#include "config_format.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "errors.h"

namespace config_format {

namespace {

// The most bytes a line is held in: one that needs more is lost.
const size_t kLineHeld = CONFIG_LINE_LIMIT - 1;

bool is_blank(int c) { return c == ' ' || c == '\t'; }

bool by_index(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b) { return a->index < b->index; }

// Text that the reader gives back as it is: no escape byte, no line end, and
// no more than `limit` bytes.
bool reads_back_as_is(const char* text, size_t limit) {
  for (size_t n = 0; text[n]; ++n) {
    const char c = text[n];
    if (n == limit || c == TEXT_ESCAPE || c == '\n' || c == '\r') return false;
  }
  return true;
}

bool is_plain(unsigned char c) { return c > static_cast<unsigned char>(TEXT_ESCAPE) && c < 0x80; }


// One character of UTF-8 text, as TEXT_FILE::get_code reads it: a byte
// that starts no sequence is itself, and a sequence broken by another byte
// or by the end is 0, the bytes read so far consumed.
INT_S32 next_character(const unsigned char** at, const unsigned char* end) {
  const unsigned char* p = *at;
  const int first = *p++;
  INT_S32 value = first;
  int extra = 0;
  if (first >= 0x80 && (first & 0xC0) != 0x80 && first < 0xF8) {
    extra = (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : 3;
    value = first & (0x3F >> extra);
  }
  for (int i = 0; i < extra; i++) {
    if (p == end || (*p & 0xC0) != 0x80) {
      value = 0;
      break;
    }
    value = (value << 6) | (*p++ & 0x3F);
  }
  *at = p;
  return value;
}

// The characters of a line's bytes [from, to) as read_line gives them,
// appended through `into`. True when the written form of what it gives
// back is these very bytes: no character it cannot carry (0 and 1 are not
// text, and one above U+FFFF reads as U+FFFD), and each in the one form
// that writes it (no overlong form, no Latin-1 byte, no broken sequence).
bool decode(const std::string& bytes, size_t from, size_t to, TEXT_ESCAPER* into) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
  const unsigned char* end = reinterpret_cast<const unsigned char*>(bytes.data()) + to;
  bool exact = true;
  while (p < end) {
    if (is_plain(*p)) {
      const unsigned char* run = p;
      while (p < end && is_plain(*p)) p++;
      into->add_plain(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
      continue;
    }
    const unsigned char* start = p;
    INT_S32 value = next_character(&p, end);
    if (value > 0xFFFF) value = 0xFFFD;
    into->add(value);
    // Bytes that decode to a character are its one form exactly when they
    // are as many as that form's: else they were an overlong form, a lone
    // byte or one above U+FFFF.
    unsigned char form[4];
    exact = exact && value > TEXT_ESCAPE &&
            TEXT_FILE::utf8_bytes(static_cast<INT_U32>(value), form) == static_cast<size_t>(p - start);
  }
  return exact;
}

size_t skip_blanks(const LINE& line) {
  size_t n = 0;
  while (n < line.content && is_blank(line.raw[n])) n++;
  return n;
}

// Where an identifier line is expected: a comment, an empty line or one of
// blanks only, which no entry is read from.
bool is_skipped(const LINE& line) { return line.content == 0 || line.raw[0] == '#' || skip_blanks(line) == line.content; }

}  // namespace

const char kLineTooLong[] = "it holds a line too long to keep; nothing is written";
const char kIdentifierCut[] = "it holds a longer identifier that reads as this one; nothing is written";
const char kIdentifierNotText[] =
    "it holds an identifier whose characters a write would change; nothing is written";

void copy_cut(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

CONFIG_PRINT print_of(TEXT_FILE* file) {
  CONFIG_PRINT print;
  if (!file || !file->stream) return print;
  FILE* stream = file->stream;
  const long at = ftell(stream);
  if (at < 0 || fseek(stream, 0, SEEK_SET) != 0) return print;
  HASH hash;
  INT_U64 size = 0;
  unsigned char block[16384];
  for (size_t n; (n = fread(block, 1, sizeof block, stream)) > 0;) {
    hash.add(block, n);
    size += n;
  }
  const bool read = !ferror(stream);
  clearerr(stream);
  if (fseek(stream, at, SEEK_SET) != 0 || !read) return print;
  print.known = true;
  print.size = size;
  print.hash = hash.done();
  return print;
}

void WRITER::put(const char* bytes, size_t size) {
  if (!size) return;
  for (size_t i = 0; i < size && size_ + i < 2; i++) first_[size_ + i] = static_cast<unsigned char>(bytes[i]);
  hash_.add(reinterpret_cast<const unsigned char*>(bytes), size);
  size_ += size;
  ok_ = ok_ && fwrite_unlocked(bytes, 1, size, out_) == size;
}

void WRITER::close_line() {
  if (open_line_) put("\n", 1);
  open_line_ = false;
}

void WRITER::kept(const std::string& lines) {
  if (lines.empty()) return;
  close_line();
  put(lines.data(), lines.size());
  const char last = lines.back();
  open_line_ = last != '\n' && last != '\r';
}

void WRITER::text(const char* escaped) {
  TEXT_UNESCAPER characters(escaped);
  for (;;) {
    size_t length;
    const char* run = characters.plain_run(&length);
    put(run, length);
    const INT_S32 value = characters.next();
    if (value < 0) return;
    unsigned char form[4];
    put(reinterpret_cast<const char*>(form), TEXT_FILE::utf8_bytes(static_cast<INT_U32>(value), form));
  }
}

void WRITER::entry(const char* id, const char* value) {
  close_line();
  // Each part as the reader will read it back: cut to its field, and ending
  // before a line break, which would turn one entry into several. Most
  // texts read back as they are: they need no new form. A value that holds
  // a line break is refused.
  text(reads_back_as_is(id, CONFIG_ID_SIZE - 1) ? id : readable_form(id, CONFIG_ID_SIZE - 1).c_str());
  put("\n\t", 2);
  if (reads_back_as_is(value, CONFIG_VALUE_SIZE - 1)) {
    text(value);
  } else {
    if (!broken_ && breaks_line(value)) broken_ = kValueBreaksLine;
    text(readable_form(value, CONFIG_VALUE_SIZE - 1).c_str());
  }
  put("\n", 1);
}

const char kMarkAhead[] = "its first line would read as the mark of a 16-bit file; nothing is written";

const char* WRITER::refused() const {
  const bool mark = size_ >= 2 && ((first_[0] == 0xFF && first_[1] == 0xFE) || (first_[0] == 0xFE && first_[1] == 0xFF));
  return broken_ ? broken_ : mark ? kMarkAhead : nullptr;
}

bool WRITER::finish(CONFIG_PRINT* print) {
  print->known = true;
  print->size = size_;
  print->hash = hash_.done();
  return ok_;
}

INT_S32 ENTRY_READER::read_unit() {
  INT_S32 unit = pending_unit_;
  pending_unit_ = -1;
  if (unit >= 0) return unit;
  unsigned char bytes[2];
  if (fread(bytes, 1, 2, in_->stream) != 2) return -1;
  return in_->swapped ? (bytes[0] << 8) | bytes[1] : bytes[0] | (bytes[1] << 8);
}

bool ENTRY_READER::fill() {
  at_ = 0;
  got_ = fread(block_, 1, sizeof block_, in_->stream);
  return got_ > 0;
}

bool ENTRY_READER::read_line(LINE* line) {
  line->raw.clear();
  line->ended = line->too_long = false;
  if (!in_->stream) return false;
  auto add = [line](const char* bytes, size_t count) {
    if (line->raw.size() + count > kLineHeld)
      line->too_long = true;
    else
      line->raw.append(bytes, count);
  };
  while (!in_->sixteen_bit) {
    if (at_ == got_ && !fill()) {
      line->content = line->raw.size();
      return !line->raw.empty() || line->too_long;
    }
    const char* start = block_ + at_;
    const char* stop = block_ + got_;
    const char* p = start;
    while (p < stop && *p != '\n' && *p != '\r') p++;
    add(start, static_cast<size_t>(p - start));
    at_ = static_cast<size_t>(p - block_);
    if (p == stop) continue;
    const char end = *p;  // the block may be filled anew below
    line->content = line->raw.size();
    line->raw += end;
    line->ended = true;
    at_++;
    if (end == '\r' && (at_ < got_ || fill()) && block_[at_] == '\n') {
      line->raw += '\n';
      at_++;
    }
    return true;
  }
  for (;;) {
    INT_S32 value = read_unit();
    if (value >= 0xD800 && value <= 0xDBFF) {
      // A high surrogate followed by a low one is one character; a lone one
      // stays what it is.
      const INT_S32 low = read_unit();
      if (low >= 0xDC00 && low <= 0xDFFF)
        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      else
        pending_unit_ = low;
    }
    if (value < 0) break;
    if (value == '\n' || value == '\r') {
      line->content = line->raw.size();
      line->raw += static_cast<char>(value);
      line->ended = true;
      if (value == '\r') {
        const INT_S32 next = read_unit();
        if (next == '\n')
          line->raw += '\n';
        else
          pending_unit_ = next;
      }
      return true;
    }
    unsigned char form[4];
    add(reinterpret_cast<const char*>(form), TEXT_FILE::utf8_bytes(static_cast<INT_U32>(value), form));
  }
  line->content = line->raw.size();
  return !line->raw.empty() || line->too_long;
}

ENTRY_RESULT ENTRY_READER::next(CONFIG_ENTRY* entry, CONFIG_KEPT_LINES* kept) {
  lead_.clear();
  for (;;) {
    if (!read_line(&id_line_)) return ENTRY_NONE;
    if (!is_skipped(id_line_)) break;
    // A line too long to hold whole is not kept in front of another.
    lead_ = id_line_.too_long ? std::string() : id_line_.raw;
    if (copy_) {
      judge(id_line_);
      copy_->kept(id_line_.raw);
    }
    if (!id_line_.ended) return ENTRY_NONE;
  }
  judge(id_line_);
  if (!id_line_.ended) return fail(id_line_.raw);
  const bool value_read = read_line(&value_line_);
  if (!value_read) return fail(id_line_.raw);
  const size_t value_start = skip_blanks(value_line_);
  // The file ended among the value line's blanks: no value was met.
  if (!value_line_.ended && value_start == value_line_.content) return fail(id_line_.raw + value_line_.raw);
  judge(value_line_);

  id_.clear();
  value_.clear();
  TEXT_ESCAPER id_text(&id_, kLineHeld), value_text(&value_, kLineHeld);
  const size_t id_start = skip_blanks(id_line_);
  const bool id_exact = decode(id_line_.raw, id_start, id_line_.content, &id_text);
  const bool value_exact = decode(value_line_.raw, value_start, value_line_.content, &value_text);
  const bool id_whole = id_.size() < CONFIG_ID_SIZE;
  // One that begins with '#' once its blanks are gone would read back as a
  // comment in the written form.
  const bool id_readable = id_[0] != '#';
  if (id_whole && id_exact && id_readable && value_exact && value_.size() < CONFIG_VALUE_SIZE) {
    memcpy(entry->id, id_.c_str(), id_.size() + 1);
    copy_cut(entry->value, sizeof entry->value, value_.c_str());
    return ENTRY_READ;
  }
  copy_cut(entry->id, sizeof entry->id, readable_form(id_.c_str(), CONFIG_ID_SIZE - 1).c_str());
  copy_cut(entry->value, sizeof entry->value, readable_form(value_.c_str(), CONFIG_VALUE_SIZE - 1).c_str());
  kept->refused = !id_whole ? kIdentifierCut : !id_exact ? kIdentifierNotText : nullptr;
  kept->text = with_lead(id_line_.raw + value_line_.raw);
  return ENTRY_KEPT;
}

std::string ENTRY_READER::with_lead(std::string lines) const {
  const bool mark = lines.size() >= 2 && ((lines[0] == '\xFF' && lines[1] == '\xFE') ||
                                          (lines[0] == '\xFE' && lines[1] == '\xFF'));
  if (mark && !copy_) lines.insert(0, lead_);
  return lines;
}

ENTRY_RESULT ENTRY_READER::fail(const std::string& lines) {
  unread = with_lead(lines);
  SOFT_ERROR(ERROR_CONFIG_UNEXPECTED_END, nullptr);
  return ENTRY_FAILED;
}

std::string readable_form(const char* text, size_t limit, bool* whole) {
  std::string out;
  TEXT_ESCAPER escaper(&out, limit);
  TEXT_UNESCAPER characters(text);
  bool all = true;
  for (INT_S32 value; (value = characters.next()) >= 0;) {
    // The escape byte itself has no form as a character.
    if (value == TEXT_ESCAPE) continue;
    if (value == 0 || value == '\n' || value == '\r' || !escaper.add(value)) {
      all = false;
      break;
    }
  }
  if (whole) *whole = all;
  return out;
}

const char kValueBreaksLine[] = "its value holds a line break, which no value line can hold; nothing is written";

bool breaks_line(const char* text) {
  TEXT_UNESCAPER characters(text);
  for (INT_S32 value; (value = characters.next()) >= 0;)
    if (value == 0 || value == '\n' || value == '\r') return true;
  return false;
}

std::string readable_identifier(const char* id) {
  if (!id || !*id || *id == '#' || is_blank(*id)) return std::string();
  bool whole = false;
  std::string form = readable_form(id, CONFIG_ID_SIZE - 1, &whole);
  const size_t length = strlen(id);
  if (!whole || length >= CONFIG_ID_SIZE || strcspn(id, "\r\n") != length) return std::string();
  return form;
}

bool by_id(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b) { return strcmp(a->id, b->id) < 0; }

TABLE::~TABLE() {
  for (CONFIG_ENTRY* e : entries) delete e;
}

bool read_table(TEXT_FILE* file, TABLE* table) {
  // Printed first: whatever changes while the table is read shows.
  table->print = print_of(file);
  ENTRY_READER reader(file, nullptr);
  CONFIG_KEPT_LINES kept;
  for (;;) {
    CONFIG_ENTRY* entry = new (std::nothrow) CONFIG_ENTRY;
    if (!entry) {
      SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
      return false;
    }
    const ENTRY_RESULT got = reader.next(entry, &kept);
    if (got != ENTRY_READ && got != ENTRY_KEPT) {
      delete entry;
      if (got == ENTRY_NONE) break;
      continue;
    }
    entry->index = static_cast<INT_U64>(table->entries.size());
    table->entries.push_back(entry);
    if (got == ENTRY_KEPT) {
      kept.index = entry->index;
      table->kept_lines.push_back(std::move(kept));
      kept = CONFIG_KEPT_LINES();
    }
  }
  table->tail = reader.unread;
  table->lost = reader.lost;
  std::stable_sort(table->entries.begin(), table->entries.end(), by_id);
  return true;
}

const CONFIG_KEPT_LINES* kept_lines_of(const std::vector<CONFIG_KEPT_LINES>& kept_lines, INT_U64 index) {
  auto it = std::lower_bound(kept_lines.begin(), kept_lines.end(), index,
                             [](const CONFIG_KEPT_LINES& k, INT_U64 i) { return k.index < i; });
  return it != kept_lines.end() && it->index == index ? &*it : nullptr;
}

void write_table(WRITER* out, const std::vector<CONFIG_ENTRY*>& entries,
                 const std::vector<CONFIG_KEPT_LINES>& kept_lines, const std::string& tail,
                 const CONFIG_ENTRY* changed, const char* value, const CONFIG_ENTRY* added) {
  std::vector<const CONFIG_ENTRY*> order(entries.begin(), entries.end());
  std::stable_sort(order.begin(), order.end(), by_index);
  if (added) order.push_back(added);
  for (const CONFIG_ENTRY* e : order) {
    const CONFIG_KEPT_LINES* lines = e == changed || e == added ? nullptr : kept_lines_of(kept_lines, e->index);
    if (lines)
      out->kept(lines->text);
    else
      out->entry(e->id, e == changed ? value : e->value);
  }
  out->kept(tail);
}

}  // namespace config_format
