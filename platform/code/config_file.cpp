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

enum { ENTRY_NONE, ENTRY_READ, ENTRY_FAILED, ENTRY_LONG };
enum { LINE_SIZE = 256 };

const char kNameTaken[] = "another file took its name meanwhile; nothing is written";
const char kLineTooLong[] = "it holds a line too long to keep; nothing is written";
const char kNotTheFileRead[] = "it is no longer the file that was read; nothing is written";

bool is_blank(int c) { return c == ' ' || c == '\t'; }

void copy_cut(char* out, size_t size, const char* text) {
  size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = 0;
}

// A read error ends the file too: it never turns into an end of file, and a
// reader waiting for one would go round for ever.
bool at_end(TEXT_FILE* file) { return !file->stream || feof(file->stream) || ferror(file->stream); }

// Character values in escaped text, in the form TEXT_FILE::read_line gives
// them: a wide character opens a run (or joins the open one), a narrow one
// after a run closes it first. Nothing is added past `limit` bytes.
class ESCAPER {
 public:
  ESCAPER(std::string* out, size_t limit) : out_(out), limit_(limit) {}
  // False when the character would not fit: it is not added.
  bool add(INT_S32 value) {
    const bool wide = (value & 0xFF00) != 0;
    const size_t cost = wide ? (escaped_ ? 5 : 6) : (escaped_ ? 2 : 1);
    if (out_->size() + cost > limit_) return false;
    if (wide) {
      char group[8];
      snprintf(group, sizeof group, ",%04X", static_cast<unsigned>(value) & 0xFFFFu);
      if (!escaped_) *out_ += TEXT_ESCAPE;
      *out_ += group;
    } else {
      if (escaped_) *out_ += TEXT_ESCAPE;
      *out_ += static_cast<char>(value);
    }
    escaped_ = wide;
    return true;
  }

 private:
  std::string* out_;
  size_t limit_;
  bool escaped_ = false;
};

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text as a reader gets it back once it is written: escapes decoded as
// TEXT_FILE::write_string decodes them and put in read_line's form, cut to
// `limit` bytes at a character's edge. It ends before a line end or a NUL
// character, which would end the line or the text; *whole (when given)
// tells whether it held none and was not cut.
std::string readable_form(const char* text, size_t limit, bool* whole = nullptr) {
  std::string out;
  ESCAPER escaper(&out, limit);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  bool escaped = false;
  bool all = true;
  while (*p) {
    if (*p == static_cast<unsigned char>(TEXT_ESCAPE)) {
      escaped = !escaped;
      if (*++p == ',') p++;
      continue;
    }
    INT_S32 value;
    if (!escaped) {
      value = *p++;
    } else if (*p == '\n' || *p == '\r') {
      escaped = false;
      continue;
    } else if (hex_digit(*p) < 0) {
      p++;
      continue;
    } else {
      value = 0;
      int digits = 0;
      for (; digits < 4 && hex_digit(*p) >= 0; digits++) value = (value << 4) | hex_digit(*p++);
      if (digits < 4) {
        if (*p) p++;
        continue;
      }
      if (*p == ',') p++;
    }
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

// Reads entries one after another, every line whole: a line longer than
// its field is never cut, so what follows it is never taken for a line of
// its own.
class ENTRY_READER {
 public:
  // Comment and empty lines met on the way go to `copy` when one is given.
  ENTRY_READER(TEXT_FILE* in, TEXT_FILE* copy) : in_(in), copy_(copy) {}

  // ENTRY_READ: *entry holds the next entry. ENTRY_LONG: so it does, cut
  // to its fields, for a line longer than the reader's; *whole holds its
  // lines as they were, for a write to put back.
  // ENTRY_FAILED: the file ended inside an entry (soft error 257); `unread`
  // holds its lines as they were, so that a rewrite can keep them at the
  // end, where the next read cannot take a line after them for their value.
  // ENTRY_NONE: no further entry.
  int next(CONFIG_ENTRY* entry, std::string* whole) {
    std::string line;
    for (;;) {
      line.clear();
      const bool ended = read_rest(&line, nullptr);
      const bool is_skipped = line.c_str()[0] == '#' || line.c_str()[0] == 0;
      if (!ended) {
        if (is_skipped) return ENTRY_NONE;
        return fail(line.c_str());
      }
      if (!is_skipped) break;
      if (copy_) {
        copy_->write_string(line.c_str());
        copy_->write_string("\n");
        if (line.size() >= CONFIG_KEEP_LIMIT) lost = true;
      }
    }
    const char* id = line.c_str();
    while (is_blank(*id)) id++;
    copy_cut(entry->id, sizeof entry->id, id);

    std::string blanks;
    INT_S32 first;
    for (;;) {
      if (!in_->read_code(&first)) return fail(line.c_str() + ("\n" + blanks));
      if (first != ' ' && first != '\t') break;
      blanks += static_cast<char>(first);
    }
    std::string value;
    if (first != 10) {
      // A character cut short by the end of the file: nothing of it is left.
      if (at_end(in_)) return fail(line.c_str() + ("\n" + blanks));
      ESCAPER escaper(&value, CONFIG_KEEP_LIMIT);
      escaper.add(first);
      read_rest(&value, &escaper);
    }
    if (line.size() < LINE_SIZE && value.size() < CONFIG_VALUE_SIZE) {
      copy_cut(entry->value, sizeof entry->value, value.c_str());
      return ENTRY_READ;
    }
    copy_cut(entry->value, sizeof entry->value, readable_form(value.c_str(), CONFIG_VALUE_SIZE - 1).c_str());
    if (line.size() >= CONFIG_KEEP_LIMIT || value.size() >= CONFIG_KEEP_LIMIT) lost = true;
    *whole = line.c_str() + ("\n" + blanks) + value.c_str() + "\n";
    return ENTRY_LONG;
  }

  std::string unread;
  // A line to be kept was too long to hold: the text read is not the file's.
  bool lost = false;

 private:
  // Reads the rest of a line in read_line's form, to `out` through
  // `escaper` when given; false when the file ended before a line end.
  bool read_rest(std::string* out, ESCAPER* escaper) {
    ESCAPER own(out, CONFIG_KEEP_LIMIT);
    if (!escaper) escaper = &own;
    INT_S32 value;
    while (in_->read_code(&value)) {
      if (value == 10) return true;
      escaper->add(value);
    }
    return false;
  }

  int fail(const std::string& lines) {
    unread = lines;
    if (lines.size() >= CONFIG_KEEP_LIMIT) lost = true;
    SOFT_ERROR(ERROR_CONFIG_UNEXPECTED_END, nullptr);
    return ENTRY_FAILED;
  }

  TEXT_FILE* in_;
  TEXT_FILE* copy_;
};

// Writes one entry in its written form, each part as the reader will read it
// back: cut to its field, and ending before a line break, which would turn
// one entry into several.
bool write_entry(TEXT_FILE* out, const char* id, const char* value) {
  return out->write_string(readable_form(id, CONFIG_ID_SIZE - 1).c_str()) && out->write_string("\n\t") &&
         out->write_string(readable_form(value, CONFIG_VALUE_SIZE - 1).c_str()) && out->write_string("\n");
}

// Does the file exist at all (readable or not)?
bool file_missing(FOLDER* folder, const char* name) {
  struct stat st;
  if (stat(folder->native_path_text(name), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

// Puts back a cut rewrite of the file (which writes to it), then opens it
// for reading by its path.
TEXT_FILE* restore_and_open(FOLDER* folder, const char* name) {
  if (!restore_cut_rewrite(folder->native_path_text(name))) return nullptr;
  return open_text_file(folder, name, 0, 0);
}

// A text file reading the open descriptor, whose byte-order mark it takes
// as open_text_file does; it owns the descriptor.
TEXT_FILE* text_reader(int fd) {
  FILE* stream = fdopen(fd, "rb");
  if (!stream) {
    close(fd);
    return nullptr;
  }
  TEXT_FILE* text = new (std::nothrow) TEXT_FILE;
  if (!text) {
    fclose(stream);
    return nullptr;
  }
  text->stream = stream;
  text->mode = 0;
  unsigned char head[2];
  const size_t got = fread(head, 1, 2, stream);
  if (got == 2 && head[0] == 0xFF && head[1] == 0xFE) {
    text->sixteen_bit = 1;
  } else if (got == 2 && head[0] == 0xFE && head[1] == 0xFF) {
    text->sixteen_bit = 1;
    text->swapped = 1;
  } else {
    rewind(stream);
  }
  return text;
}

CONFIG_FILE_ID id_of(const struct stat& st) {
  CONFIG_FILE_ID id;
  id.known = true;
  id.device = static_cast<INT_U64>(st.st_dev);
  id.inode = static_cast<INT_U64>(st.st_ino);
  return id;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool same_file(const CONFIG_FILE_ID& a, const CONFIG_FILE_ID& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

int open_at(int folder_fd, const char* name, int flags) { return openat(folder_fd, name, flags); }

// The file a configuration is written to, through the library's safe write:
// the text goes to a fresh name that is synced before it takes the name,
// replacing an earlier file (whose mode, owner and group it keeps) or, when
// the name was free, only while it still is. A link at the name is followed
// only when it is the user's or root's, and a file is made through a link to
// nothing only when the link is the user's. Where no new file can be made
// beside an old one, or the owner could not be kept, the old file is
// rewritten in place once the new text is gathered, its old text kept aside
// until the new one is synced. The old text is read from the file replaced,
// through the folder and the name its links were judged on.
class REPLACEMENT {
 public:
  TEXT_FILE* text = nullptr;
  // The file replaced, open for reading; NULL when the name was free.
  TEXT_FILE* old = nullptr;
  // The file at the name when begin looked, and the one commit put there.
  CONFIG_FILE_ID replaced, written;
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
    if (existed && !open_old(st)) {
      close_folder();
      return false;
    }
    int fd = -1;
    // Private until it has the old file's owner and mode.
    if (output_.open_whole_at(folder_fd_, base_.c_str(), 0600)) {
      if (output_.replacing() && !existed) {
        // Taken since it was looked at: whose it is was never seen.
        why = kNameTaken;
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
      if (errno != EINVAL) why = output_file_error_text(errno);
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
      target_fd_ = config_file_open_at(folder_fd_, base_.c_str(),
                                       O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      struct stat now;
      if (target_fd_ >= 0 && (fstat(target_fd_, &now) != 0 || !same_file(now, st))) {
        why = kNameTaken;
        close_target();
      }
      if (target_fd_ < 0) {
        close_folder();
        return false;
      }
      written = replaced;
      stream = open_memstream(&gathered_, &gathered_size_);
    } else {
      struct stat fresh;
      if (fstat(fd, &fresh) == 0) written = id_of(fresh);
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
    if (old) close_text_file(&old);
    close_target();
    close_folder();
    free(gathered_);
  }

 private:
  // Opens the file found at the name (st) for reading its old text: it must
  // still be that file, reached without a link, so that no text of another
  // file is ever copied into this one.
  bool open_old(const struct stat& st) {
    // A link put there since the links were followed is never taken over.
    if (S_ISLNK(st.st_mode)) {
      why = kNameTaken;
      return false;
    }
    // Nor is a folder, a FIFO or a device written, nor even opened.
    if (!S_ISREG(st.st_mode)) {
      why = output_file_error_text(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
      return false;
    }
    const int fd =
        config_file_open_at(folder_fd_, base_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      why = errno == ELOOP || errno == ENOENT ? kNameTaken : output_file_error_text(errno);
      return false;
    }
    struct stat now;
    if (fstat(fd, &now) != 0 || !same_file(now, st)) {
      close(fd);
      why = kNameTaken;
      return false;
    }
    old = text_reader(fd);
    replaced = id_of(st);
    return old != nullptr;
  }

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

// A table read from a file, before it becomes an object's.
struct TABLE {
  std::vector<CONFIG_ENTRY*> entries;
  std::vector<CONFIG_KEPT> kept;
  std::string tail;
  bool lost = false;
  TABLE() = default;
  TABLE(const TABLE&) = delete;
  TABLE& operator=(const TABLE&) = delete;
  ~TABLE() {
    for (CONFIG_ENTRY* e : entries) delete e;
  }
};

// Reads every entry of the file into the table, sorted by identifier; false
// (soft error 4100) when an entry cannot be allocated.
bool read_table(TEXT_FILE* file, TABLE* table) {
  ENTRY_READER reader(file, nullptr);
  while (!at_end(file)) {
    CONFIG_ENTRY* entry = new (std::nothrow) CONFIG_ENTRY;
    if (!entry) {
      SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
      return false;
    }
    std::string whole;
    const int got = reader.next(entry, &whole);
    if (got != ENTRY_READ && got != ENTRY_LONG) {
      delete entry;
      continue;
    }
    entry->index = static_cast<INT_U16>(table->entries.size());
    table->entries.push_back(entry);
    if (got == ENTRY_LONG) {
      table->kept.push_back(CONFIG_KEPT());
      table->kept.back().index = entry->index;
      table->kept.back().text.swap(whole);
    }
  }
  table->tail = reader.unread;
  table->lost = reader.lost;
  std::stable_sort(table->entries.begin(), table->entries.end(), by_id);
  return true;
}

// The lines an entry was read from, when they were longer than the
// reader's: kept in the order of their entries.
const CONFIG_KEPT* kept_lines(const std::vector<CONFIG_KEPT>& kept, INT_U16 index) {
  auto it = std::lower_bound(kept.begin(), kept.end(), index,
                             [](const CONFIG_KEPT& k, INT_U16 i) { return k.index < i; });
  return it != kept.end() && it->index == index ? &*it : nullptr;
}

// Writes the table in file order, then the unread tail: each entry read
// from lines longer than the reader's as those lines were, unless it is
// `changed` (an entry of the table), which is written with `value`; `added`
// when given, last.
bool write_table(TEXT_FILE* out, const std::vector<CONFIG_ENTRY*>& entries, const std::vector<CONFIG_KEPT>& kept,
                 const std::string& tail, const CONFIG_ENTRY* changed, const char* value, const CONFIG_ENTRY* added) {
  std::vector<const CONFIG_ENTRY*> order(entries.begin(), entries.end());
  std::stable_sort(order.begin(), order.end(), by_index);
  if (added) order.push_back(added);
  bool ok = true;
  for (const CONFIG_ENTRY* e : order) {
    const CONFIG_KEPT* lines = e == changed || e == added ? nullptr : kept_lines(kept, e->index);
    if (lines)
      ok = out->write_string(lines->text.c_str()) && ok;
    else
      ok = write_entry(out, e->id, e == changed ? value : e->value) && ok;
  }
  return out->write_string(tail.c_str()) && ok;
}

// An identifier the reader would cut, skip as a comment, strip of its
// leading blanks or split over two lines would never be found again; worse,
// a fresh read would take the line after it for another entry. The form it
// is written in, or empty when it cannot be.
std::string readable_identifier(const char* id) {
  if (!id || !*id || *id == '#' || is_blank(*id)) return std::string();
  bool whole = false;
  std::string form = readable_form(id, CONFIG_ID_SIZE - 1, &whole);
  const size_t length = strlen(id);
  if (!whole || length >= CONFIG_ID_SIZE || strcspn(id, "\r\n") != length) return std::string();
  return form;
}

}  // namespace

int (*config_file_open_at)(int folder_fd, const char* name, int flags) = open_at;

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
  kept.clear();
  kept_lost_ = false;
  source_ = CONFIG_FILE_ID();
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
  TEXT_FILE* file = restore_and_open(in, name);
  if (!file) {
    // Only a file that is not there is an empty table; one that cannot be
    // read must not be taken for empty and overwritten.
    if (!report_missing && file_missing(in, name)) return true;
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return false;
  }
  struct stat st;
  const CONFIG_FILE_ID read = fstat(fileno(file->stream), &st) == 0 ? id_of(st) : CONFIG_FILE_ID();
  TABLE table;
  const bool whole = read_table(file, &table);
  close_text_file(&file);
  if (!whole) return false;
  entries.swap(table.entries);
  kept.swap(table.kept);
  unread_tail.swap(table.tail);
  kept_lost_ = table.lost;
  source_ = read;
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
  TEXT_FILE* file = restore_and_open(in, name);
  if (!file) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return false;
  }
  CONFIG_ENTRY entry;
  ENTRY_READER reader(file, nullptr);
  std::string whole;
  while (!at_end(file)) {
    const int got = reader.next(&entry, &whole);
    if (got != ENTRY_READ && got != ENTRY_LONG) continue;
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
void CONFIG_FILE::write_failed(const char* why) {
  if (!why) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return;
  }
  std::string argument = std::string(name) + ": " + why;
  SOFT_ERROR(ERROR_CONFIG_OPEN, argument.c_str());
}

bool CONFIG_FILE::set_string(FOLDER* in, const char* id, const char* value) {
  const std::string form_id = readable_identifier(id);
  if (form_id.empty()) {
    SOFT_ERROR(ERROR_CONFIG_BAD_ID, nullptr);
    return false;
  }
  set_last_error(ERROR_NONE, nullptr);
  if (!in) in = &folder;
  const std::string form_value = readable_form(value ? value : "", CONFIG_VALUE_SIZE - 1);
  // The old text is read from the file replaced, once any cut rewrite of it
  // is back.
  if (!restore_cut_rewrite(in->native_path_text(name))) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return false;
  }
  REPLACEMENT replacement;
  if (!replacement.begin(in, name)) {
    write_failed(replacement.why);
    return false;
  }
  bool ok = true;
  if (cached) {
    // The table is the old text only while it was read from the file
    // replaced (or written to it); else that file's own text is.
    const bool reload = entries.empty() || !same_file(source_, replacement.replaced);
    TABLE fresh;
    if (reload && replacement.old && !read_table(replacement.old, &fresh)) return false;
    std::vector<CONFIG_ENTRY*>& table = reload ? fresh.entries : entries;
    if (reload ? fresh.lost : kept_lost_) {
      write_failed(kLineTooLong);
      return false;
    }
    // Found the way a lookup finds it, or added; the table itself changes
    // only once the file holds the change.
    CONFIG_ENTRY key;
    copy_cut(key.id, sizeof key.id, form_id.c_str());
    auto at = std::lower_bound(table.begin(), table.end(), &key, by_id);
    CONFIG_ENTRY* changed = at != table.end() && strcmp((*at)->id, key.id) == 0 ? *at : nullptr;
    CONFIG_ENTRY* added = nullptr;
    if (!changed) {
      added = new (std::nothrow) CONFIG_ENTRY;
      if (!added) {
        SOFT_ERROR(ERROR_CONFIG_NO_MEMORY, nullptr);
        return false;
      }
      copy_cut(added->id, sizeof added->id, form_id.c_str());
      copy_cut(added->value, sizeof added->value, form_value.c_str());
      added->index = static_cast<INT_U16>(table.size());
    }
    ok = write_table(replacement.text, table, reload ? fresh.kept : kept, reload ? fresh.tail : unread_tail, changed,
                     form_value.c_str(), added);
    if (!replacement.commit(ok)) {
      delete added;
      write_failed(replacement.why);
      return false;
    }
    if (reload) {
      entries.swap(fresh.entries);
      kept.swap(fresh.kept);
      unread_tail.swap(fresh.tail);
      kept_lost_ = false;
    }
    if (changed) {
      copy_cut(changed->value, sizeof changed->value, form_value.c_str());
      const CONFIG_KEPT* lines = kept_lines(kept, changed->index);
      if (lines) kept.erase(kept.begin() + (lines - kept.data()));
    }
    if (added) entries.push_back(added);
    sort_by_id();
    source_ = replacement.written;
    return true;
  }

  // Direct mode: the file copied with the one value changed, comment and
  // empty lines kept in place, and entries read from lines too long as those
  // lines were.
  bool matched = false;
  std::string tail;
  if (replacement.old) {
    ENTRY_READER reader(replacement.old, replacement.text);
    CONFIG_ENTRY entry;
    std::string whole;
    while (!at_end(replacement.old)) {
      const int got = reader.next(&entry, &whole);
      if (got != ENTRY_READ && got != ENTRY_LONG) continue;
      const bool same = form_id == entry.id;
      matched = matched || same;
      if (got == ENTRY_LONG && !same)
        ok = replacement.text->write_string(whole.c_str()) && ok;
      else
        ok = write_entry(replacement.text, entry.id, same ? form_value.c_str() : entry.value) && ok;
    }
    if (reader.lost) {
      write_failed(kLineTooLong);
      return false;
    }
    tail = reader.unread;
  }
  if (!matched) ok = write_entry(replacement.text, form_id.c_str(), form_value.c_str()) && ok;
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
  TEXT_FILE* file = restore_and_open(in, name);
  if (!file) {
    SOFT_ERROR(ERROR_CONFIG_OPEN, name);
    return;
  }
  CONFIG_ENTRY entry;
  ENTRY_READER reader(file, nullptr);
  std::string whole;
  while (!at_end(file)) {
    const int got = reader.next(&entry, &whole);
    if (got == ENTRY_READ || got == ENTRY_LONG) callback(entry.id, entry.value, arg);
  }
  close_text_file(&file);
}

bool CONFIG_FILE::write_all(FOLDER* in) {
  if (!in) in = &folder;
  REPLACEMENT replacement;
  if (!replacement.begin(in, name)) {
    write_failed(replacement.why);
    return false;
  }
  // What the table keeps of a file (its long entries, its tail) never goes
  // into another one.
  if (source_.known && !same_file(source_, replacement.replaced)) {
    write_failed(kNotTheFileRead);
    return false;
  }
  if (kept_lost_) {
    write_failed(kLineTooLong);
    return false;
  }
  const bool ok = write_table(replacement.text, entries, kept, unread_tail, nullptr, nullptr, nullptr);
  if (!replacement.commit(ok)) {
    write_failed(replacement.why);
    return false;
  }
  source_ = replacement.written;
  return true;
}
