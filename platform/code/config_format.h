// The configuration file's lines: reading entries whole, writing them in
// their written form, and the table of a file.
#ifndef CONFIG_FORMAT_H
#define CONFIG_FORMAT_H

#include <cstddef>
#include <string>
#include <vector>

#include "config_file.h"
#include "debug_stream.h"
#include "text_file.h"

#define SOFT_ERROR(code, argument) raise_soft_error((code), (argument), "code/config_file", __LINE__)

namespace config_format {

// ENTRY_READ: the written form of the entry gives back what it was read
// from. ENTRY_KEPT: it would not (a field passed, a character it cannot
// give back): its lines are written back as they were.
enum ENTRY_RESULT { ENTRY_NONE, ENTRY_READ, ENTRY_FAILED, ENTRY_KEPT };

// Why a file is never written over: a line longer than a read holds.
extern const char kLineTooLong[];
// Why a write of an identifier is refused: a longer one reads as it, or the
// written form would change its characters.
extern const char kIdentifierCut[];
extern const char kIdentifierNotText[];

void copy_cut(char* out, size_t size, const char* text);

// The print of the whole file open as `file`, from its first byte; where it
// reads from is left as it was.
CONFIG_PRINT print_of(TEXT_FILE* file);

// Folds bytes into a 64-bit hash, eight at a time: no edit a person or a
// program makes comes back to the same one.
class HASH {
 public:
  void add(const unsigned char* bytes, size_t size) {
    for (; size; bytes++, size--) {
      if (filled_ == 0 && size >= 8) {
        // Whole words at once, in the order the bytes would fill them.
        for (; size >= 8; bytes += 8, size -= 8) {
          for (unsigned i = 0; i < 8; i++) word_ |= static_cast<INT_U64>(bytes[i]) << (8 * i);
          fold();
        }
        if (!size) return;
      }
      word_ |= static_cast<INT_U64>(*bytes) << (8 * filled_);
      if (++filled_ == 8) fold();
    }
  }
  INT_U64 done() {
    word_ ^= 0x80ull << (8 * (filled_ & 7));
    fold();
    return hash_;
  }

 private:
  void fold() {
    hash_ = (hash_ ^ (word_ * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    hash_ ^= hash_ >> 29;
    word_ = 0;
    filled_ = 0;
  }
  INT_U64 hash_ = 0x27D4EB2F165667C5ull, word_ = 0;
  unsigned filled_ = 0;
};

// Writes a file's new bytes into `out`: lines kept as they were read, and
// entries in their written form.
class WRITER {
 public:
  explicit WRITER(TEXT_FILE* out) : out_(out && out->stream ? out->stream : nullptr), ok_(out_ != nullptr) {}
  void kept(const std::string& lines);
  void entry(const char* id, const char* value);
  // Why the bytes gathered would not read back as they are (a value that
  // holds a line break, a file that would begin with a 16-bit mark once the
  // lines before it are gone), or NULL.
  const char* refused() const;
  // Whether every byte went out; *print gets their print.
  bool finish(CONFIG_PRINT* print);

 private:
  // A kept last line with no line end gets one once anything follows it.
  void close_line();
  void text(const char* escaped);
  void put(const char* bytes, size_t size);
  FILE* out_;
  bool ok_;
  bool open_line_ = false;
  const char* broken_ = nullptr;
  INT_U64 size_ = 0;
  HASH hash_;
  unsigned char first_[2] = {0, 0};
};

// One line of the file as it was read.
struct LINE {
  std::string raw;       // its bytes, line end included (a 16-bit file's in UTF-8)
  size_t content = 0;    // bytes of raw before the line end
  bool ended = false;    // a line end closed it
  bool too_long = false; // it did not fit in CONFIG_LINE_LIMIT bytes: raw holds its start
};

// Reads entries one after another, every line whole: a line longer than
// its field is never cut, so what follows it is never taken for a line of
// its own. Each of CR, LF and CR LF ends a line, whatever the others did.
class ENTRY_READER {
 public:
  // Comment and empty lines met on the way go to `copy`, as they were, when
  // one is given.
  ENTRY_READER(TEXT_FILE* in, WRITER* copy) : in_(in), copy_(copy) {}

  // ENTRY_READ: *entry holds the next entry, whole. ENTRY_KEPT: so it does,
  // cut to its fields; *kept holds its lines as they were, for a write to
  // put back.
  // ENTRY_FAILED: the file ended inside an entry (soft error 257); `unread`
  // holds its lines as they were, so that a rewrite can keep them at the
  // end, where the next read cannot take a line after them for their value.
  // ENTRY_NONE: no further entry, the file read to its end (or to a read
  // error, which never turns into an end of file).
  ENTRY_RESULT next(CONFIG_ENTRY* entry, CONFIG_KEPT_LINES* kept);

  std::string unread;
  // Why no write may give back what was read (a line too long to hold);
  // NULL while one may.
  const char* lost = nullptr;

 private:
  bool read_line(LINE* line);
  bool fill();
  INT_S32 read_unit();
  ENTRY_RESULT fail(const std::string& lines);
  // Lines that begin with the mark of a 16-bit file keep the comment or
  // empty line that came before them, which a writer that drops such lines
  // would otherwise drop: it kept them from being the file's first.
  std::string with_lead(std::string lines) const;
  void judge(const LINE& line) {
    if (line.too_long) lost = kLineTooLong;
  }

  TEXT_FILE* in_;
  WRITER* copy_;
  INT_S32 pending_unit_ = -1;  // a 16-bit unit read ahead
  // An 8-bit file is read a block at a time: lines are found by their ends.
  char block_[16384];
  size_t at_ = 0, got_ = 0;
  LINE id_line_, value_line_;  // their room serves entry after entry
  std::string id_, value_;
  std::string lead_;  // the line skipped right before the entry, if any
};

// The text as a reader gets it back once it is written: escapes decoded as
// TEXT_FILE::write_string decodes them and put in read_line's form, cut to
// `limit` bytes at a character's edge. It ends before a line end or a NUL
// character, which would end the line or the text; *whole (when given)
// tells whether it held none and was not cut.
std::string readable_form(const char* text, size_t limit, bool* whole = nullptr);

// Why a value is refused: a line break (or a NUL) ends its line.
extern const char kValueBreaksLine[];
// The text holds a line end or a NUL character, raw or escaped.
bool breaks_line(const char* text);

// An identifier the reader would cut, skip as a comment, strip of its
// leading blanks or split over two lines would never be found again; worse,
// a fresh read would take the line after it for another entry. The form it
// is written in, or empty when it cannot be.
std::string readable_identifier(const char* id);

bool by_id(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b);

// A table read from a file, before it becomes an object's.
struct TABLE {
  std::vector<CONFIG_ENTRY*> entries;
  std::vector<CONFIG_KEPT_LINES> kept_lines;
  std::string tail;
  const char* lost = nullptr;  // as ENTRY_READER::lost
  CONFIG_PRINT print;            // of the file it was read from
  TABLE() = default;
  TABLE(const TABLE&) = delete;
  TABLE& operator=(const TABLE&) = delete;
  ~TABLE();
};

// Reads every entry of the file into the table, sorted by identifier; false
// (soft error 4100) when an entry cannot be allocated.
bool read_table(TEXT_FILE* file, TABLE* table);

// The lines the entry of `index` was read from, when they are kept; NULL
// otherwise.
const CONFIG_KEPT_LINES* kept_lines_of(const std::vector<CONFIG_KEPT_LINES>& kept_lines, INT_U64 index);

// Writes the table in file order, then the unread tail: each entry whose
// lines are kept as those lines were, unless it is `changed` (an entry of
// the table), which is written with `value`; `added` when given, last.
void write_table(WRITER* out, const std::vector<CONFIG_ENTRY*>& entries,
                 const std::vector<CONFIG_KEPT_LINES>& kept_lines, const std::string& tail,
                 const CONFIG_ENTRY* changed, const char* value, const CONFIG_ENTRY* added);

}  // namespace config_format

#endif
