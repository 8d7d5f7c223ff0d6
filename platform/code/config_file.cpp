// Configuration files of identifier and value lines, cached or direct.
#include "config_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "config_rewrite.h"
#include "debug_stream.h"
#include "errors.h"
#include "folder_internal.h"
#include "output_file.h"
#include "text_file.h"

#define SOFT_ERROR(code, argument) raise_soft_error((code), (argument), "code/config_file", __LINE__)

namespace {

enum { ENTRY_NONE, ENTRY_READ, ENTRY_FAILED };
enum { LINE_SIZE = 256 };

bool is_blank(int c) { return c == ' ' || c == '\t'; }

void copy_cut(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

// A read error ends the file too: it never turns into an end of file, and a
// reader waiting for one would go round for ever.
bool at_end(TEXT_FILE* file) { return !file->stream || feof(file->stream) || ferror(file->stream); }

// Reads the next entry; comment and empty lines met on the way go to `copy`
// when one is given. An identifier that the file ends after (with at most
// blanks on the next line) has no value: it fails, and its lines go to
// `unread` as they were (escaped), so that a rewrite can keep them at the end,
// where the next read cannot take a line after them for their value.
int read_entry(TEXT_FILE* in, CONFIG_ENTRY* entry, TEXT_FILE* copy, std::string* unread = nullptr) {
  char line[LINE_SIZE];
  in->max_line = LINE_SIZE;
  for (;;) {
    line[0] = 0;
    in->read_line(line);
    bool is_skipped = line[0] == '#' || line[0] == 0;
    if (at_end(in)) {
      if (is_skipped) return ENTRY_NONE;
      if (unread) *unread = line;
      SOFT_ERROR(ERROR_CONFIG_UNEXPECTED_END, nullptr);
      return ENTRY_FAILED;
    }
    if (!is_skipped) break;
    if (copy) {
      copy->write_string(line);
      copy->write_string("\n");
    }
  }
  const char* id = line;
  while (is_blank(*id)) id++;
  copy_cut(entry->id, sizeof entry->id, id);

  std::string blanks;
  INT_S32 first;
  for (;;) {
    if (!in->read_code(&first)) {
      if (unread) *unread = line + ("\n" + blanks);
      SOFT_ERROR(ERROR_CONFIG_UNEXPECTED_END, nullptr);
      return ENTRY_FAILED;
    }
    if (first != ' ' && first != '\t') break;
    blanks += static_cast<char>(first);
  }
  if (first == 10) {
    entry->value[0] = 0;
    return ENTRY_READ;
  }
  if (at_end(in)) {
    // A character cut short by the end of the file: nothing of it is left.
    if (unread) *unread = line + ("\n" + blanks);
    SOFT_ERROR(ERROR_CONFIG_UNEXPECTED_END, nullptr);
    return ENTRY_FAILED;
  }
  line[0] = 0;
  in->read_line(line);
  // A wide first character keeps its escape and joins the run that may follow.
  char* out = entry->value;
  size_t room = sizeof entry->value - 1;
  const char* rest = line;
  if (first & 0xFF00) {
    snprintf(out, 7, "%c,%04X", TEXT_ESCAPE, static_cast<unsigned>(first) & 0xFFFFu);
    out += 6;
    room -= 6;
    if (*rest == TEXT_ESCAPE)
      rest++;
    else if (*rest && room > 0) {
      *out++ = TEXT_ESCAPE;
      room--;
    }
  } else {
    *out++ = static_cast<char>(first);
    room--;
  }
  copy_cut(out, room + 1, rest);
  return ENTRY_READ;
}

// Writes one entry in its written form. Line breaks would turn one entry into
// several, so identifier and value end at the first one.
bool write_entry(TEXT_FILE* out, const char* id, const char* value) {
  std::string i(id, strcspn(id, "\r\n"));
  std::string v(value, strcspn(value, "\r\n"));
  return out->write_string(i.c_str()) && out->write_string("\n\t") && out->write_string(v.c_str()) &&
         out->write_string("\n");
}

// Does the file exist at all (readable or not)?
bool file_missing(FOLDER* folder, const char* name) {
  struct stat st;
  if (stat(folder->native_path_text(name), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}


// Opens the file for reading once any cut rewrite is put back.
TEXT_FILE* open_for_reading(FOLDER* folder, const char* name) {
  if (!restore_cut_rewrite(folder->native_path_text(name))) return nullptr;
  return open_text_file(folder, name, 0, 0);
}

// The file a configuration is written to, through the library's safe write:
// the text goes to a fresh name that is synced before it takes the name,
// replacing an earlier file (whose mode, owner and group it keeps) or, when
// the name was free, only while it still is. A link at the name is followed
// only when it is the user's or root's, and a file is made through a link to
// nothing only when the link is the user's. Where no new file can be made
// beside an old one, or the owner could not be kept, the old file is
// rewritten in place once the new text is gathered, its old text kept aside
// until the new one is synced.
class REPLACEMENT {
 public:
  TEXT_FILE* text = nullptr;
  // Why begin or commit failed, when there is more to tell than that the
  // file could not be written.
  const char* why = nullptr;

  bool begin(FOLDER* folder, const char* name) {
    path_ = folder->native_path_text(name);
    const size_t slash = path_.rfind('/');
    if (slash == std::string::npos) return false;
    const int named_fd = open(slash == 0 ? "/" : path_.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (named_fd < 0) return false;
    char target[FOLDER_SEGMENT_MAX + 1];
    bool foreign = false;
    const bool followed = follow_own_links(named_fd, path_.c_str() + slash + 1, &folder_fd_, target, &foreign);
    close(named_fd);
    if (!followed) {
      if (foreign) why = output_file_foreign_link_text;
      return false;
    }
    base_ = target;
    // What a write killed before its rename left here goes now.
    remove_fresh_leftovers_now(folder_fd_);
    struct stat st;
    const bool existed = fstatat(folder_fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A link put there since the links were followed is never taken over.
    if (existed && S_ISLNK(st.st_mode)) {
      close_folder();
      return false;
    }
    int fd = -1;
    // Private until it has the old file's owner and mode.
    if (output_.open_whole_at(folder_fd_, base_.c_str(), 0600)) {
      if (output_.replacing() && !existed) {
        // Taken since it was looked at: whose it is was never seen.
        close_folder();
        return false;
      }
      if (!output_.replacing() || keep_owner(output_.descriptor(), st)) {
        if (output_.replacing()) fchmod(output_.descriptor(), st.st_mode & 07777);
        fd = fcntl(output_.descriptor(), F_DUPFD_CLOEXEC, 0);
      }
      if (fd < 0) output_.abandon();
    } else if (errno == EISDIR || errno == EEXIST || errno == EINVAL) {
      // A folder, a FIFO or a device at the name is never written.
      close_folder();
      return false;
    }
    // Only an existing file is rewritten in place: a new one is made whole
    // under a fresh name or not at all.
    in_place_ = fd < 0;
    if (in_place_ && !existed) {
      close_folder();
      return false;
    }
    FILE* stream;
    if (in_place_) {
      // Opened now, so that a file we may not write fails before anything
      // is gathered; rewritten only when the new text is complete.
      target_fd_ = openat(folder_fd_, base_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat now;
      if (target_fd_ >= 0 && (fstat(target_fd_, &now) != 0 || !S_ISREG(now.st_mode))) close_target();
      if (target_fd_ < 0) {
        close_folder();
        return false;
      }
      stream = open_memstream(&gathered_, &gathered_size_);
    } else {
      // The text file's stream closes its own descriptor; the output keeps
      // its own for the sync and the rename.
      stream = fdopen(fd, "w");
      if (!stream) close(fd);
    }
    if (stream) text = new (std::nothrow) TEXT_FILE;
    if (!text) {
      if (stream) fclose(stream);
      output_.abandon();
      close_target();
      close_folder();
      return false;
    }
    text->stream = stream;
    text->mode = 1;
    return true;
  }

  // ok: every write succeeded. Closes and, when all is well, puts the new
  // text in place.
  bool commit(bool ok) {
    if (!text) return false;
    if (!finish_text_file(&text)) ok = false;
    if (in_place_) {
      ok = ok && rewrite_in_place(path_, target_fd_, gathered_ ? gathered_ : "", gathered_size_, &why);
    } else if (ok) {
      ok = output_.finish();
    }
    if (!ok) output_.abandon();
    close_target();
    close_folder();
    return ok;
  }

  ~REPLACEMENT() {
    if (text) commit(false);
    close_target();
    close_folder();
    free(gathered_);
  }

 private:
  // The new file gets the old one's owner and group where that is permitted;
  // false when the file would change hands.
  static bool keep_owner(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) == 0) return true;
    if (old.st_uid != geteuid()) return false;
    return fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || old.st_gid == getegid();
  }


  void close_target() {
    if (target_fd_ >= 0) close(target_fd_);
    target_fd_ = -1;
  }

  void close_folder() {
    output_.abandon();  // it needs the folder: gone first
    if (folder_fd_ >= 0) close(folder_fd_);
    folder_fd_ = -1;
  }

  OUTPUT_FILE output_;
  std::string path_;  // as the caller named it
  std::string base_;  // the name reached through the links
  int folder_fd_ = -1;
  bool in_place_ = false;
  int target_fd_ = -1;
  char* gathered_ = nullptr;
  size_t gathered_size_ = 0;
};

bool by_id(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b) { return strcmp(a->id, b->id) < 0; }
bool by_index(const CONFIG_ENTRY* a, const CONFIG_ENTRY* b) { return a->index < b->index; }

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
  TEXT_FILE* file = open_for_reading(in, name);
  if (!file) {
    // Only a file that is not there is an empty table; one that cannot be
    // read must not be taken for empty and overwritten.
    if (!report_missing && file_missing(in, name)) return true;
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return false;
  }
  while (!at_end(file)) {
    CONFIG_ENTRY* entry = new (std::nothrow) CONFIG_ENTRY;
    if (!entry) {
      SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
      close_text_file(&file);
      return false;
    }
    if (read_entry(file, entry, nullptr, &unread_tail) != ENTRY_READ) {
      delete entry;
      continue;
    }
    entry->index = static_cast<INT_U16>(entries.size());
    entries.push_back(entry);
  }
  close_text_file(&file);
  sort_by_id();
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
  TEXT_FILE* file = open_for_reading(in, name);
  if (!file) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return false;
  }
  CONFIG_ENTRY entry;
  while (!at_end(file)) {
    if (read_entry(file, &entry, nullptr) != ENTRY_READ) continue;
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

namespace {

// An identifier the reader would cut, skip as a comment, strip of its
// leading blanks or split over two lines would never be found again; worse,
// a fresh read would take the line after it for another entry.
bool readable_identifier(const char* id) {
  if (!id || !*id || *id == '#' || is_blank(*id)) return false;
  const size_t length = strlen(id);
  return length < CONFIG_ID_SIZE && strcspn(id, "\r\n") == length;
}

}  // namespace

// The file could not be written: its name, and why when there is more to
// tell.
void CONFIG_FILE::write_failed(const char* why) {
  if (!why) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return;
  }
  std::string argument = std::string(name) + ": " + why;
  SOFT_ERROR(ERROR_CONFIG_OPEN, argument.c_str());
}

bool CONFIG_FILE::set_string(FOLDER* in, const char* id, const char* value) {
  if (!readable_identifier(id)) {
    SOFT_ERROR(ERROR_CONFIG_BAD_ID, nullptr);
    return false;
  }
  set_last_error(ERROR_NONE, nullptr);
  if (!value) value = "";
  if (!in) in = &folder;
  if (cached) {
    if (entries.empty() && !load_all(in, 0)) return false;
    CONFIG_ENTRY* entry = find(id);
    if (entry) {
      copy_cut(entry->value, sizeof entry->value, value);
    } else {
      entry = new (std::nothrow) CONFIG_ENTRY;
      if (!entry) {
        SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
        return false;
      }
      copy_cut(entry->id, sizeof entry->id, id);
      copy_cut(entry->value, sizeof entry->value, value);
      entry->index = static_cast<INT_U16>(entries.size());
      entries.push_back(entry);
    }
    bool written = write_all(in);
    sort_by_id();
    return written;
  }

  // Direct mode: copy the file with the one value changed into a
  // replacement, comment and empty lines kept in place.
  TEXT_FILE* old = open_for_reading(in, name);
  if (!old && !file_missing(in, name)) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return false;
  }
  REPLACEMENT replacement;
  if (!replacement.begin(in, name)) {
    if (old) close_text_file(&old);
    write_failed(replacement.why);
    return false;
  }
  bool ok = true;
  bool matched = false;
  std::string tail;
  if (old) {
    CONFIG_ENTRY entry;
    while (!at_end(old)) {
      if (read_entry(old, &entry, replacement.text, &tail) != ENTRY_READ) continue;
      bool same = strcmp(entry.id, id) == 0;
      matched = matched || same;
      ok = write_entry(replacement.text, entry.id, same ? value : entry.value) && ok;
    }
    close_text_file(&old);
  }
  if (!matched) {
    char cut_id[CONFIG_ID_SIZE];
    char cut_value[CONFIG_VALUE_SIZE];
    copy_cut(cut_id, sizeof cut_id, id);
    copy_cut(cut_value, sizeof cut_value, value);
    ok = write_entry(replacement.text, cut_id, cut_value) && ok;
  }
  ok = replacement.text->write_string(tail.c_str()) && ok;
  if (!replacement.commit(ok)) {
    write_failed(replacement.why);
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
  TEXT_FILE* file = open_for_reading(in, name);
  if (!file) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return;
  }
  CONFIG_ENTRY entry;
  while (!at_end(file))
    if (read_entry(file, &entry, nullptr) == ENTRY_READ) callback(entry.id, entry.value, arg);
  close_text_file(&file);
}

bool CONFIG_FILE::write_all(FOLDER* in) {
  if (!in) in = &folder;
  REPLACEMENT replacement;
  if (!replacement.begin(in, name)) {
    write_failed(replacement.why);
    return false;
  }
  std::stable_sort(entries.begin(), entries.end(), by_index);
  bool ok = true;
  for (CONFIG_ENTRY* e : entries) ok = write_entry(replacement.text, e->id, e->value) && ok;
  sort_by_id();
  ok = replacement.text->write_string(unread_tail.c_str()) && ok;
  if (!replacement.commit(ok)) {
    write_failed(replacement.why);
    return false;
  }
  return true;
}
