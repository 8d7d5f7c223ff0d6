// The write paths of a configuration file. It goes to a fresh name, synced
// and put in place; where no new file can be made beside it, it is rewritten
// in place, and its old text is kept aside meanwhile with the new one, so
// that a read puts the old text back while the file holds what a rewrite cut
// short left there.
//
// The kept copy guards against a killed process, not against a power cut: a
// cut may leave the new text's pages in the file out of order, which the
// judgement rightly does not take for what a cut rewrite leaves, so such a
// file stays as it is.
#ifndef CONFIG_REWRITE_H
#define CONFIG_REWRITE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "config_file.h"
#include "held_fd.h"
#include "output_file.h"

class FOLDER;
class TEXT_FILE;

// The pauses of one write's waits for the locks it takes (its turn, a kept
// copy, a put-back, its rewrite), or of one read's: about a second in all,
// short pauses first at each lock, since a write takes milliseconds.
class LOCK_WAIT {
 public:
  // A wait for another lock begins: its pauses start short again.
  void next_lock() { step_ = 1; }
  // False once the budget is spent.
  bool pause();

 private:
  unsigned waited_ = 0, step_ = 1;
};

// The file a configuration is written to, through the library's safe write:
// in its writers' turn (see config_rewrite.cpp), held from before its old
// text is read until the new text has its name or the write fails;
// the text goes to a fresh name that is synced before it takes the name,
// replacing an earlier file (whose mode, owner and group it keeps) or, when
// the name was free, only while it still is: where another file took the
// name first, `taken` is set and the caller writes again, on that file. A
// link at the name is followed only when it is the user's or root's, and a
// file is made through a link to nothing only when the link is the user's. Where no new file can be made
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
  // begin or commit found a file at the name that was free: nothing is
  // written, and a write begun again builds on that file.
  bool taken = false;

  REPLACEMENT() = default;
  ~REPLACEMENT();
  REPLACEMENT(const REPLACEMENT&) = delete;
  REPLACEMENT& operator=(const REPLACEMENT&) = delete;

  // `wait` is the write's budget for its locks, shared by every try (a
  // fresh one when NULL).
  bool begin(FOLDER* folder, const char* name, LOCK_WAIT* wait = nullptr);
  // ok: every write succeeded. Closes and, when all is well, puts the new
  // text in place.
  bool commit(bool ok);

 private:
  enum OLD { OLD_OPEN, OLD_FAILED, OLD_REPLACED };
  OLD open_old(const struct stat& st);
  static bool keep_owner(int fd, const struct stat& old);

  std::string path_;  // as the caller named it
  std::string base_;  // the name reached through the links
  HELD_FD folder_fd_;
  LOCK_WAIT own_wait_;
  LOCK_WAIT* wait_ = &own_wait_;
  OUTPUT_FILE output_;  // in folder_fd_, which must outlive it
  bool in_place_ = false;
  HELD_FD target_fd_;
  char* gathered_ = nullptr;
  size_t gathered_size_ = 0;
};

// A file by its device and inode, and whether two are known to be one.
CONFIG_FILE_ID config_file_id(const struct stat& st);
bool same_file(const CONFIG_FILE_ID& a, const CONFIG_FILE_ID& b);

// Settles a rewrite in place of the file at `path` that was cut short: puts
// back its old text while the file holds what the cut left (the old text,
// the new text's start over it, or the whole new text with the old one's
// tail); the whole new text, or anything written since, stays. It judges
// and writes under one hold of the file's bytes' lock. The kept copy then
// goes, and so does every copy whose path names another file or nothing.
// False when the old text could not go back; *why (when given) says why.
//
// Where the old text cannot go back (this user may only read the file, its
// write fails, or readers of the cut text hold the file through the wait),
// the copy waits for a reader who can put it back. A reader that passes
// `waiting` then gets a text file reading the old text, which it reads in
// the file's place, and a line on the "ZORV Platform" stream says so; for
// any other caller (a write) that is a failure.
//
// A writer passes the file whose turn it holds as `held`: only that file is
// settled, and whoever looks the copy over meanwhile is waited for. `wait`
// is the caller's budget for its locks (a fresh one when NULL).
bool restore_cut_rewrite(const char* path, TEXT_FILE** waiting = nullptr, const struct stat* held = nullptr,
                         const char** why = nullptr, LOCK_WAIT* wait = nullptr);

// The file `name` in the folder open for a read: its text as it stands
// while no rewrite in place changes its bytes (until they are on the disk),
// which the read waits out for about a second, taken whole and read from
// memory, so that the read holds up no writer, the reader's own writes
// included. Where a rewrite of this user's was cut short, the file is
// settled first (restore_cut_rewrite) and read again. A rewrite that goes on
// longer than the wait is read from the old text it kept, where this user
// keeps it; otherwise NULL, with *why set. NULL with *why unset when the
// file cannot be opened or read.
TEXT_FILE* open_for_reading(FOLDER* folder, const char* name, const char** why);

// Writes `data` over the file open as target_fd (named `path` by the
// caller), its old text kept aside until the new one is synced. *why gets
// the reason of a failure that has more to tell than errno. `wait` is the
// write's budget for its locks (a fresh one when NULL).
bool rewrite_in_place(const std::string& path, int target_fd, const char* data, size_t size, const char** why,
                      LOCK_WAIT* wait = nullptr);

// Seams of the file a read judges (open), of the reads of a file and its
// kept copy, of the writes to a file rewritten in place (a rewrite's and a
// put-back's), of the sync of the kept copies' folder, and of a writer's
// look at its name; defaults are the real calls, only tests change them.
extern int (*config_rewrite_open)(const char* path, int flags);                          // open
extern ssize_t (*config_rewrite_read)(int fd, void* data, size_t size, off_t at);        // pread
extern ssize_t (*config_rewrite_write)(int fd, const void* data, size_t size, off_t at);  // pwrite
extern int (*config_rewrite_truncate)(int fd, off_t size);                               // ftruncate
extern int (*config_rewrite_sync_folder)(int fd);                                        // fsync
extern int (*config_rewrite_look)(int folder_fd, const char* name, struct stat* st);     // fstatat, no link followed
// Where a kept copy takes its name (OUTPUT_FILE::finish, kept open), where
// its lock goes (close), and where a file's bytes' lock goes (an F_UNLCK
// through F_OFD_SETLK): tests stop a program between two of them.
extern bool (*config_rewrite_name_copy)(OUTPUT_FILE* file, int* fd);
extern int (*config_rewrite_release_copy)(int fd);
extern int (*config_rewrite_unlock_bytes)(int fd);
// The pause between tries at a lock (nanosleep); a write's or a read's
// waits end after about a second of them in all.
extern void (*config_lock_pause)(unsigned ms);

#endif
