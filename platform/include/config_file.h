// Configuration files: an identifier on one line, its value on the next.
// Cached mode reads the whole file into a table sorted by identifier and
// rewrites the file from it on every change; direct mode scans the file for
// every lookup and copies it with the one value changed. A file that no new
// file can be made beside is rewritten in place, its old text kept aside; a
// read first puts that text back when such a rewrite was cut short and the
// file still holds what the cut left (a newer text stays). Where it cannot
// go back (a file this user may only read), reads take it from where it was
// kept and writes fail, until a reader who may write puts it back.
//
// Writers of one file, in any process, take turns: each holds the file's
// lock from before it reads the old text until the new text has its name,
// and one that cannot have it within about a second fails, changing
// nothing. A read waits out a rewrite in place in the same way, or reads
// the old text it keeps aside.
#ifndef CONFIG_FILE_H
#define CONFIG_FILE_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "folder.h"
#include "zorv_types.h"

enum { CONFIG_ID_SIZE = 80, CONFIG_VALUE_SIZE = 256 };
// A line of this many bytes or more (a 16-bit file's in UTF-8) is read past
// but not held whole: a file with one is read, never rewritten.
const size_t CONFIG_LINE_LIMIT = 4u << 20;

struct CONFIG_ENTRY {
  // Position in file order; 64 bits, so that no count of entries wraps into
  // another entry's.
  INT_U64 index;
  char id[CONFIG_ID_SIZE];
  char value[CONFIG_VALUE_SIZE];
};

// The lines of an entry whose written form would not give back what it was
// read from (a field passed, a character it cannot write back), which the
// entry holds as read: a write that leaves the entry as it is puts these
// lines back as they were, byte for byte.
struct CONFIG_KEPT_LINES {
  INT_U64 index = 0;  // the entry's
  // Why no write may take the entry by its identifier (a longer one cut to
  // it, or characters the written form would change); NULL when one may.
  const char* refused = nullptr;
  std::string text;  // its lines' bytes, each with its own line end
};

// A file by its device and inode.
struct CONFIG_FILE_ID {
  bool known = false;
  INT_U64 device = 0;
  INT_U64 inode = 0;
};

// A file's bytes, told apart from other bytes: by it a table knows whether
// the file still holds what it was read from, however it was saved since.
struct CONFIG_PRINT {
  bool known = false;
  INT_U64 size = 0;
  INT_U64 hash = 0;
  bool operator==(const CONFIG_PRINT& other) const {
    return known && other.known && size == other.size && hash == other.hash;
  }
};

class REPLACEMENT;

typedef void (*CONFIG_VISITOR)(const char* id, const char* value, INT_WORD arg);

class CONFIG_FILE {
 public:
  FOLDER folder;  // "$USERPREFS" unless the owner changes it
  char name[256];
  std::vector<CONFIG_ENTRY*> entries;  // the cached table, owned
  INT_U8 cached;
  // The end of the file that gave no entry (an identifier without a value
  // line), as it was: written back after the entries.
  std::string unread_tail;
  // The lines of entries kept as they were read, in file order.
  std::vector<CONFIG_KEPT_LINES> kept_lines;

  explicit CONFIG_FILE(const char* name = nullptr, INT_U8 cached = 1);
  ~CONFIG_FILE();
  CONFIG_FILE(const CONFIG_FILE&) = delete;
  CONFIG_FILE& operator=(const CONFIG_FILE&) = delete;

  void init(const char* name, INT_U8 cached);
  bool exists(FOLDER* folder);
  bool load_all(FOLDER* folder, INT_U8 report_missing);
  bool get_string(FOLDER* folder, const char* id, char value[CONFIG_VALUE_SIZE]);
  // Numbers are 32-bit: in hex -1 is "FFFFFFFF" and reads back as -1. Text
  // that is no number leaves *out as it was and still succeeds.
  bool get_long(FOLDER* folder, const char* id, INT_S32* out, INT_U8 hex);
  bool set_string(FOLDER* folder, const char* id, const char* value);
  bool set_long(FOLDER* folder, const char* id, INT_S32 value, INT_U8 hex);
  void for_each_entry(FOLDER* folder, CONFIG_VISITOR callback, INT_WORD arg);
  bool write_all(FOLDER* folder);

 private:
  void clear_table();
  void sort_by_id();
  CONFIG_ENTRY* find(const char* id);
  void write_failed(const char* why);
  bool set_cached(REPLACEMENT* replacement, const std::string& id, const std::string& value);
  bool set_direct(REPLACEMENT* replacement, const std::string& id, const std::string& value);
  // Begins a write of the file and lets `write` fill it, again on the file
  // that took the free name meanwhile, if one did.
  bool write_in_turn(FOLDER* folder, const std::function<bool(REPLACEMENT*)>& write);
  // write_all's text, over the file begun.
  bool table_written(REPLACEMENT* replacement);
  // The bytes the table was read from or last written as, when it came from
  // a file: a write over any other bytes reads them first.
  CONFIG_PRINT print_;
  // Why no write may give back what the file holds (a line too long to
  // hold, or one that escaped text cannot carry); NULL while one may.
  const char* unwritable_ = nullptr;
};

// Seam: opens the file a write replaces (openat), in the folder its links
// were judged in. Only tests change it.
extern int (*config_file_open_at)(int folder_fd, const char* name, int flags);

#endif
