// The configuration file's lines: entries read whole, written in their
// written form, and the table of a file.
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

// Text that the reader gives back as it is: no escape byte, no line end, and
// no more than `limit` bytes.
bool reads_back_as_is(const char* text, size_t limit) {
  for (size_t n = 0; text[n]; ++n) {
    const char c = text[n];
    if (n == limit || c == TEXT_ESCAPE || c == '\n' || c == '\r') return false;
  }
  return true;
}

bool by_index(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b) { return a->index < b->index; }

}  // namespace

const char kLineTooLong[] = "it holds a line too long to keep; nothing is written";
const char kLineNotText[] = "it holds a line with a character no write can give back; nothing is written";

void copy_cut(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

bool at_end(TEXT_FILE* file) { return !file->stream || feof(file->stream) || ferror(file->stream); }

bool ENTRY_READER::read_line(std::string* out, TEXT_ESCAPER* escaper) {
  out->clear();
  return in_->read_rest_of_line(escaper);
}

ENTRY_RESULT ENTRY_READER::next(CONFIG_ENTRY* entry, CONFIG_LONG_LINES* long_lines) {
  // The identifier line's escaper: judged once the line is known to matter.
  TEXT_ESCAPER id_line(&line_, kLineHeld);
  for (;;) {
    id_line = TEXT_ESCAPER(&line_, kLineHeld);
    const bool ended = read_line(&line_, &id_line);
    const bool is_skipped = line_.c_str()[0] == '#' || line_.c_str()[0] == 0;
    if (!ended) {
      if (is_skipped) return ENTRY_NONE;
      judge(id_line);
      return fail(line_.c_str());
    }
    if (!is_skipped) break;
    if (copy_) {
      copy_->write_string(line_.c_str());
      copy_->write_string("\n");
      judge(id_line);
    }
  }
  judge(id_line);
  const char* id = line_.c_str();
  while (is_blank(*id)) id++;
  const size_t id_size = strlen(id);

  std::string blanks;
  INT_S32 first;
  for (;;) {
    if (!in_->read_code(&first)) return fail(line_.c_str() + ("\n" + blanks));
    if (first != ' ' && first != '\t') break;
    blanks += static_cast<char>(first);
  }
  value_.clear();
  if (first != 10) {
    // A character cut short by the end of the file: nothing of it is left.
    if (at_end(in_)) return fail(line_.c_str() + ("\n" + blanks));
    TEXT_ESCAPER escaper(&value_, kLineHeld);
    escaper.add(first);
    in_->read_rest_of_line(&escaper);
    judge(escaper);
  }
  const bool id_whole = id_size < CONFIG_ID_SIZE;
  // An empty identifier, or one that begins with '#' once its blanks are
  // gone, would read back as no entry in the written form: its lines stay.
  const bool written_form_reads_back = *id && *id != '#';
  if (id_whole && written_form_reads_back && value_.size() < CONFIG_VALUE_SIZE) {
    memcpy(entry->id, id, id_size + 1);
    copy_cut(entry->value, sizeof entry->value, value_.c_str());
    return ENTRY_READ;
  }
  copy_cut(entry->id, sizeof entry->id, readable_form(id, CONFIG_ID_SIZE - 1).c_str());
  copy_cut(entry->value, sizeof entry->value, readable_form(value_.c_str(), CONFIG_VALUE_SIZE - 1).c_str());
  long_lines->id_cut = !id_whole;
  long_lines->text = line_.c_str() + ("\n" + blanks) + value_.c_str() + "\n";
  return ENTRY_LONG;
}

void ENTRY_READER::judge(const TEXT_ESCAPER& escaper) {
  if (escaper.overflowed())
    lost = kLineTooLong;
  else if (escaper.uncarried() && !lost)
    lost = kLineNotText;
}

ENTRY_RESULT ENTRY_READER::fail(const std::string& lines) {
  unread = lines;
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

std::string readable_identifier(const char* id) {
  if (!id || !*id || *id == '#' || is_blank(*id)) return std::string();
  bool whole = false;
  std::string form = readable_form(id, CONFIG_ID_SIZE - 1, &whole);
  const size_t length = strlen(id);
  if (!whole || length >= CONFIG_ID_SIZE || strcspn(id, "\r\n") != length) return std::string();
  return form;
}

bool write_entry(TEXT_FILE* out, const char* id, const char* value) {
  // Most texts read back as they are: they need no new form.
  const bool id_as_is = reads_back_as_is(id, CONFIG_ID_SIZE - 1);
  const bool value_as_is = reads_back_as_is(value, CONFIG_VALUE_SIZE - 1);
  return out->write_string(id_as_is ? id : readable_form(id, CONFIG_ID_SIZE - 1).c_str()) &&
         out->write_string("\n\t") &&
         out->write_string(value_as_is ? value : readable_form(value, CONFIG_VALUE_SIZE - 1).c_str()) &&
         out->write_string("\n");
}

bool by_id(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b) { return strcmp(a->id, b->id) < 0; }

TABLE::~TABLE() {
  for (CONFIG_ENTRY* e : entries) delete e;
}

bool read_table(TEXT_FILE* file, TABLE* table) {
  ENTRY_READER reader(file, nullptr);
  CONFIG_LONG_LINES long_lines;
  while (!at_end(file)) {
    CONFIG_ENTRY* entry = new (std::nothrow) CONFIG_ENTRY;
    if (!entry) {
      SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
      return false;
    }
    const ENTRY_RESULT got = reader.next(entry, &long_lines);
    if (got != ENTRY_READ && got != ENTRY_LONG) {
      delete entry;
      continue;
    }
    entry->index = static_cast<INT_U64>(table->entries.size());
    table->entries.push_back(entry);
    if (got == ENTRY_LONG) {
      long_lines.index = entry->index;
      table->long_lines.push_back(std::move(long_lines));
      long_lines = CONFIG_LONG_LINES();
    }
  }
  table->tail = reader.unread;
  table->lost = reader.lost;
  std::stable_sort(table->entries.begin(), table->entries.end(), by_id);
  return true;
}

const CONFIG_LONG_LINES* long_lines_of(const std::vector<CONFIG_LONG_LINES>& long_lines, INT_U64 index) {
  auto it = std::lower_bound(long_lines.begin(), long_lines.end(), index,
                             [](const CONFIG_LONG_LINES& k, INT_U64 i) { return k.index < i; });
  return it != long_lines.end() && it->index == index ? &*it : nullptr;
}

bool write_table(TEXT_FILE* out, const std::vector<CONFIG_ENTRY*>& entries,
                 const std::vector<CONFIG_LONG_LINES>& long_lines, const std::string& tail,
                 const CONFIG_ENTRY* changed, const char* value, const CONFIG_ENTRY* added) {
  std::vector<const CONFIG_ENTRY*> order(entries.begin(), entries.end());
  std::stable_sort(order.begin(), order.end(), by_index);
  if (added) order.push_back(added);
  bool ok = true;
  for (const CONFIG_ENTRY* e : order) {
    const CONFIG_LONG_LINES* lines = e == changed || e == added ? nullptr : long_lines_of(long_lines, e->index);
    if (lines)
      ok = out->write_string(lines->text.c_str()) && ok;
    else
      ok = write_entry(out, e->id, e == changed ? value : e->value) && ok;
  }
  return out->write_string(tail.c_str()) && ok;
}

}  // namespace config_format
