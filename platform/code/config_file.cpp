// Configuration files of identifier and value lines, cached or direct: the
// object's operations.
#include "config_file.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "config_format.h"
#include "config_rewrite.h"
#include "debug_stream.h"
#include "errors.h"
#include "text_file.h"

using namespace config_format;

namespace {

const char kNotTheFileRead[] = "it is no longer the file that was read; nothing is written";
// Writes begun again because a file took the name that was free: each time
// another writer made the file and someone removed it since, so only a live
// loop reaches this.
const int kFreeNameTries = 10;

// Does the file exist at all (readable or not)?
bool file_missing(FOLDER* folder, const char* name) {
  struct stat st;
  if (stat(folder->native_path_text(name), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

// The file could not be opened or written: its name, and why when there is
// more to tell.
void open_failed(const char* name, const char* why) {
  if (!why) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return;
  }
  const std::string argument = std::string(name) + ": " + why;
  SOFT_ERROR(ERROR_CONFIG_OPEN, argument.c_str());
}

// Puts back a cut rewrite of the file (which writes to it), then opens it
// for reading by its path; or the old text a rewrite kept, while it cannot
// go back or the rewrite is under way. *why says why there is none, when
// there is more to tell.
TEXT_FILE* restore_and_open(FOLDER* folder, const char* name, const char** why) {
  *why = nullptr;
  return open_for_reading(folder, name, why);
}

}  // namespace

CONFIG_FILE::CONFIG_FILE(const char* file_name, INT_U8 is_cached) : folder(FOLDER::UNSET()), cached(1) {
  name[0] = 0;
  folder.set("$USERPREFS");
  init(file_name, is_cached);
}

CONFIG_FILE::~CONFIG_FILE() { clear_table(); }

void CONFIG_FILE::clear_table() {
  for (CONFIG_ENTRY* e : entries) delete e;
  entries.clear();
  unread_tail.clear();
  kept_lines.clear();
  unwritable_ = nullptr;
  print_ = CONFIG_PRINT();
}

void CONFIG_FILE::init(const char* file_name, INT_U8 is_cached) {
  copy_cut(name, sizeof name, file_name ? file_name : "settings");
  cached = is_cached;
  clear_table();
}

void CONFIG_FILE::sort_by_id() { std::stable_sort(entries.begin(), entries.end(), by_id); }

CONFIG_ENTRY* CONFIG_FILE::find(const char* id) {
  CONFIG_ENTRY key;
  copy_cut(key.id, sizeof key.id, id);
  // A longer identifier than the table can hold is never found.
  if (strlen(id) >= sizeof key.id) return nullptr;
  auto it = std::lower_bound(entries.begin(), entries.end(), &key, by_id);
  return it != entries.end() && strcmp((*it)->id, id) == 0 ? *it : nullptr;
}

bool CONFIG_FILE::exists(FOLDER* in) {
  TEXT_FILE* file = open_text_file(in ? in : &folder, name, 0, 0);
  if (!file) return false;
  close_text_file(&file);
  return true;
}

bool CONFIG_FILE::load_all(FOLDER* in, INT_U8 report_missing) {
  if (!in) in = &folder;
  clear_table();
  const char* why;
  TEXT_FILE* file = restore_and_open(in, name, &why);
  if (!file) {
    // Only a file that is not there is an empty table; one that cannot be
    // read must not be taken for empty and overwritten.
    if (!report_missing && !why && file_missing(in, name)) return true;
    open_failed(name, why);
    return false;
  }
  TABLE table;
  const bool whole = read_table(file, &table);
  close_text_file(&file);
  if (!whole) return false;
  entries.swap(table.entries);
  kept_lines.swap(table.kept_lines);
  unread_tail.swap(table.tail);
  unwritable_ = table.lost;
  print_ = table.print;
  return true;
}

bool CONFIG_FILE::get_string(FOLDER* in, const char* id, char value[CONFIG_VALUE_SIZE]) {
  if (!id || !*id) {
    SOFT_ERROR(ERROR_CONFIG_BAD_ID, nullptr);
    return false;
  }
  set_last_error(ERROR_NONE, nullptr);
  if (!in) in = &folder;
  if (cached) {
    if (entries.empty() && !load_all(in, 1)) return false;
    CONFIG_ENTRY* entry = find(id);
    if (!entry) {
      SOFT_ERROR(ERROR_CONFIG_ENTRY_NOT_FOUND, id);
      return false;
    }
    if (value) copy_cut(value, CONFIG_VALUE_SIZE, entry->value);
    return true;
  }
  const char* why;
  TEXT_FILE* file = restore_and_open(in, name, &why);
  if (!file) {
    open_failed(name, why);
    return false;
  }
  CONFIG_ENTRY entry;
  CONFIG_KEPT_LINES lines;
  ENTRY_READER reader(file, nullptr);
  for (ENTRY_RESULT got; (got = reader.next(&entry, &lines)) != ENTRY_NONE;) {
    if (got != ENTRY_READ && got != ENTRY_KEPT) continue;
    if (strcmp(entry.id, id) == 0) {
      if (value) copy_cut(value, CONFIG_VALUE_SIZE, entry.value);
      close_text_file(&file);
      return true;
    }
  }
  close_text_file(&file);
  if (last_error_code == ERROR_NONE) SOFT_ERROR(ERROR_CONFIG_ENTRY_NOT_FOUND, id);
  return false;
}

namespace {

// Scans a number as the 32-bit "%ld" or "%lX" forms do: blanks, a sign, an
// optional 0x before hex digits; the value wraps at 32 bits.
bool scan_number(const char* text, bool hex, INT_S32* out) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (hex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit(static_cast<unsigned char>(p[2]))) p += 2;
  INT_U32 value = 0;
  int digits = 0;
  for (;; p++, digits++) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (hex && *p >= 'a' && *p <= 'f')
      d = *p - 'a' + 10;
    else if (hex && *p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    value = value * (hex ? 16u : 10u) + static_cast<INT_U32>(d);
  }
  if (!digits) return false;
  if (negative) value = 0u - value;
  *out = static_cast<INT_S32>(value);
  return true;
}

}  // namespace

bool CONFIG_FILE::get_long(FOLDER* in, const char* id, INT_S32* out, INT_U8 hex) {
  char value[CONFIG_VALUE_SIZE];
  if (!get_string(in, id, value)) return false;
  if (out) scan_number(value, hex != 0, out);
  return true;
}

bool CONFIG_FILE::set_long(FOLDER* in, const char* id, INT_S32 value, INT_U8 hex) {
  char text[16];
  if (hex)
    snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  else
    snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return set_string(in, id, text);
}

// The file could not be written: its name, and why when there is more to
// tell.
void CONFIG_FILE::write_failed(const char* why) { open_failed(name, why); }

bool CONFIG_FILE::set_string(FOLDER* in, const char* id, const char* value) {
  const std::string form_id = readable_identifier(id);
  if (form_id.empty()) {
    SOFT_ERROR(ERROR_CONFIG_BAD_ID, nullptr);
    return false;
  }
  set_last_error(ERROR_NONE, nullptr);
  if (!in) in = &folder;
  // A line break would end the value line: what follows it would be lost.
  if (value && breaks_line(value)) {
    write_failed(kValueBreaksLine);
    return false;
  }
  const std::string form_value = readable_form(value ? value : "", CONFIG_VALUE_SIZE - 1);
  return write_in_turn(in, [&](REPLACEMENT* replacement) {
    return cached ? set_cached(replacement, form_id, form_value) : set_direct(replacement, form_id, form_value);
  });
}

bool CONFIG_FILE::write_in_turn(FOLDER* in, const std::function<bool(REPLACEMENT*)>& write) {
  LOCK_WAIT wait;
  for (int tries = 1;; ++tries) {
    REPLACEMENT replacement;
    bool ok = false;
    if (replacement.begin(in, name, &wait))
      ok = write(&replacement);
    else if (!replacement.taken)
      write_failed(replacement.why);
    // A file made at the name that was free is the one to build on, and is
    // judged as any other.
    if (ok || !replacement.taken) return ok;
    if (tries == kFreeNameTries) {
      write_failed(replacement.why);
      return false;
    }
  }
}

bool CONFIG_FILE::set_cached(REPLACEMENT* replacement, const std::string& id, const std::string& value) {
  // The table is the old text only while the file replaced holds the bytes
  // it was read from (or written as); else that file's own text is, saved
  // in place or renamed in by whoever wrote it.
  const CONFIG_PRINT now = print_of(replacement->old);
  const bool reload = entries.empty() || !(print_ == now);
  TABLE fresh;
  if (reload && replacement->old && !read_table(replacement->old, &fresh)) return false;
  std::vector<CONFIG_ENTRY*>& table = reload ? fresh.entries : entries;
  std::vector<CONFIG_KEPT_LINES>& lines = reload ? fresh.kept_lines : kept_lines;
  if (const char* lost = reload ? fresh.lost : unwritable_) {
    write_failed(lost);
    return false;
  }
  // Found the way a lookup finds it, or added; the table itself changes
  // only once the file holds the change.
  CONFIG_ENTRY key;
  copy_cut(key.id, sizeof key.id, id.c_str());
  const auto same = std::equal_range(table.begin(), table.end(), &key, by_id);
  // An entry a write of this identifier would change more of is none it
  // may take.
  for (auto it = same.first; it != same.second; ++it) {
    const CONFIG_KEPT_LINES* held = kept_lines_of(lines, (*it)->index);
    if (held && held->refused) {
      write_failed(held->refused);
      return false;
    }
  }
  CONFIG_ENTRY* changed = same.first != same.second ? *same.first : nullptr;
  CONFIG_ENTRY* added = nullptr;
  if (!changed) {
    added = new (std::nothrow) CONFIG_ENTRY;
    if (!added) {
      SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
      return false;
    }
    copy_cut(added->id, sizeof added->id, id.c_str());
    copy_cut(added->value, sizeof added->value, value.c_str());
    added->index = static_cast<INT_U64>(table.size());
  }
  WRITER out(replacement->text);
  write_table(&out, table, lines, reload ? fresh.tail : unread_tail, changed, value.c_str(), added);
  if (const char* why = out.refused()) {
    delete added;
    write_failed(why);
    return false;
  }
  CONFIG_PRINT written;
  const bool ok = out.finish(&written);
  if (!replacement->commit(ok)) {
    delete added;
    if (!replacement->taken) write_failed(replacement->why);
    return false;
  }
  if (reload) {
    entries.swap(fresh.entries);
    kept_lines.swap(fresh.kept_lines);
    unread_tail.swap(fresh.tail);
    unwritable_ = nullptr;
  }
  if (changed) {
    copy_cut(changed->value, sizeof changed->value, value.c_str());
    const CONFIG_KEPT_LINES* held = kept_lines_of(kept_lines, changed->index);
    if (held) kept_lines.erase(kept_lines.begin() + (held - kept_lines.data()));
  }
  if (added) entries.push_back(added);
  sort_by_id();
  print_ = written;
  return true;
}

// The file copied with the one value changed, comment and empty lines kept
// in place, and entries whose written form would change them as their lines
// were.
bool CONFIG_FILE::set_direct(REPLACEMENT* replacement, const std::string& id, const std::string& value) {
  WRITER out(replacement->text);
  bool matched = false;
  std::string tail;
  if (replacement->old) {
    ENTRY_READER reader(replacement->old, &out);
    CONFIG_ENTRY entry;
    CONFIG_KEPT_LINES lines;
    const char* refused = nullptr;
    for (ENTRY_RESULT got; (got = reader.next(&entry, &lines)) != ENTRY_NONE;) {
      if (got != ENTRY_READ && got != ENTRY_KEPT) continue;
      const bool same = id == entry.id;
      // An entry a write of this identifier would change more of is none it
      // may take.
      if (same && got == ENTRY_KEPT && lines.refused) refused = lines.refused;
      matched = matched || same;
      if (got == ENTRY_KEPT && !same)
        out.kept(lines.text);
      else
        out.entry(entry.id, same ? value.c_str() : entry.value);
    }
    if (reader.lost || refused) {
      write_failed(reader.lost ? reader.lost : refused);
      return false;
    }
    tail = reader.unread;
  }
  if (!matched) out.entry(id.c_str(), value.c_str());
  out.kept(tail);
  if (const char* why = out.refused()) {
    write_failed(why);
    return false;
  }
  CONFIG_PRINT written;
  if (!replacement->commit(out.finish(&written))) {
    if (!replacement->taken) write_failed(replacement->why);
    return false;
  }
  return true;
}

void CONFIG_FILE::for_each_entry(FOLDER* in, CONFIG_VISITOR callback, INT_WORD arg) {
  set_last_error(ERROR_NONE, nullptr);
  if (!callback) {
    SOFT_ERROR(ERROR_CONFIG_NO_CALLBACK, nullptr);
    return;
  }
  if (!in) in = &folder;
  if (cached) {
    if (entries.empty() && !load_all(in, 1)) return;
    for (CONFIG_ENTRY* e : entries) callback(e->id, e->value, arg);
    return;
  }
  const char* why;
  TEXT_FILE* file = restore_and_open(in, name, &why);
  if (!file) {
    open_failed(name, why);
    return;
  }
  CONFIG_ENTRY entry;
  CONFIG_KEPT_LINES lines;
  ENTRY_READER reader(file, nullptr);
  for (ENTRY_RESULT got; (got = reader.next(&entry, &lines)) != ENTRY_NONE;) {
    if (got == ENTRY_READ || got == ENTRY_KEPT) callback(entry.id, entry.value, arg);
  }
  close_text_file(&file);
}

bool CONFIG_FILE::write_all(FOLDER* in) {
  if (!in) in = &folder;
  return write_in_turn(in, [this](REPLACEMENT* replacement) { return table_written(replacement); });
}

bool CONFIG_FILE::table_written(REPLACEMENT* replacement_of) {
  REPLACEMENT& replacement = *replacement_of;
  // The table goes only over the bytes it was read from or written as:
  // never over another file's, nor over an edit made since, saved in place
  // or renamed in, whose entries it never read. A table read from no file
  // has read none of a file made since.
  if ((print_.known || replacement.old) && !(print_ == print_of(replacement.old))) {
    write_failed(kNotTheFileRead);
    return false;
  }
  if (unwritable_) {
    write_failed(unwritable_);
    return false;
  }
  WRITER out(replacement.text);
  write_table(&out, entries, kept_lines, unread_tail, nullptr, nullptr, nullptr);
  if (const char* why = out.refused()) {
    write_failed(why);
    return false;
  }
  CONFIG_PRINT written;
  if (!replacement.commit(out.finish(&written))) {
    if (!replacement.taken) write_failed(replacement.why);
    return false;
  }
  print_ = written;
  return true;
}
