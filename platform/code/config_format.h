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

enum ENTRY_RESULT { ENTRY_NONE, ENTRY_READ, ENTRY_FAILED, ENTRY_LONG };

// Why a file is never written over: the reasons a read gives.
extern const char kLineTooLong[];
extern const char kLineNotText[];

void copy_cut(char* out, size_t size, const char* text);

// A read error ends the file too: it never turns into an end of file, and a
// reader waiting for one would go round for ever.
bool at_end(TEXT_FILE* file);

// Reads entries one after another, every line whole: a line longer than
// its field is never cut, so what follows it is never taken for a line of
// its own.
class ENTRY_READER {
 public:
  // Comment and empty lines met on the way go to `copy` when one is given.
  ENTRY_READER(TEXT_FILE* in, TEXT_FILE* copy) : in_(in), copy_(copy) {}

  // ENTRY_READ: *entry holds the next entry, whole. ENTRY_LONG: so it does,
  // cut to its fields, for an identifier or a value longer than its field
  // (or an identifier no write can name); *long_lines holds its lines as
  // they were, for a write to put back.
  // ENTRY_FAILED: the file ended inside an entry (soft error 257); `unread`
  // holds its lines as they were, so that a rewrite can keep them at the
  // end, where the next read cannot take a line after them for their value.
  // ENTRY_NONE: no further entry.
  ENTRY_RESULT next(CONFIG_ENTRY* entry, CONFIG_LONG_LINES* long_lines);

  std::string unread;
  // Why the text read is not the file's, so that no write may give it back:
  // a line too long to hold, or one holding a character that escaped text
  // cannot carry. NULL while it is.
  const char* lost = nullptr;

 private:
  // Reads the rest of a line into *out (emptied first) through an escaper
  // of the line limit; false when the file ended before a line end.
  bool read_line(std::string* out, TEXT_ESCAPER* escaper);
  ENTRY_RESULT fail(const std::string& lines);
  // Notes why a line read through `escaper` is not the file's, if it is not.
  void judge(const TEXT_ESCAPER& escaper);

  TEXT_FILE* in_;
  TEXT_FILE* copy_;
  std::string line_, value_;  // their room serves entry after entry
};

// The text as a reader gets it back once it is written: escapes decoded as
// TEXT_FILE::write_string decodes them and put in read_line's form, cut to
// `limit` bytes at a character's edge. It ends before a line end or a NUL
// character, which would end the line or the text; *whole (when given)
// tells whether it held none and was not cut.
std::string readable_form(const char* text, size_t limit, bool* whole = nullptr);

// An identifier the reader would cut, skip as a comment, strip of its
// leading blanks or split over two lines would never be found again; worse,
// a fresh read would take the line after it for another entry. The form it
// is written in, or empty when it cannot be.
std::string readable_identifier(const char* id);

// Writes one entry in its written form, each part as the reader will read it
// back: cut to its field, and ending before a line break, which would turn
// one entry into several.
bool write_entry(TEXT_FILE* out, const char* id, const char* value);

bool by_id(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b);

// A table read from a file, before it becomes an object's.
struct TABLE {
  std::vector<CONFIG_ENTRY*> entries;
  std::vector<CONFIG_LONG_LINES> long_lines;
  std::string tail;
  const char* lost = nullptr;  // as ENTRY_READER::lost
  TABLE() = default;
  TABLE(const TABLE&) = delete;
  TABLE& operator=(const TABLE&) = delete;
  ~TABLE();
};

// Reads every entry of the file into the table, sorted by identifier; false
// (soft error 4100) when an entry cannot be allocated.
bool read_table(TEXT_FILE* file, TABLE* table);

// The lines the entry of `index` was read from, when they were longer than
// their fields; NULL otherwise.
const CONFIG_LONG_LINES* long_lines_of(const std::vector<CONFIG_LONG_LINES>& long_lines, INT_U64 index);

// Writes the table in file order, then the unread tail: each entry read
// from lines longer than their fields as those lines were, unless it is
// `changed` (an entry of the table), which is written with `value`; `added`
// when given, last.
bool write_table(TEXT_FILE* out, const std::vector<CONFIG_ENTRY*>& entries,
                 const std::vector<CONFIG_LONG_LINES>& long_lines, const std::string& tail,
                 const CONFIG_ENTRY* changed, const char* value, const CONFIG_ENTRY* added);

}  // namespace config_format

#endif
