// The write paths of a configuration file: the safe write, and the rewrite
// in place kept against a cut, whose old text waits aside until the new one
// is synced; a read puts back what a cut rewrite left.
#include "config_rewrite.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debug_stream.h"
#include "folder_internal.h"
#include "held_fd.h"
#include "output_file.h"
#include "text_file.h"

namespace {

const char kNameTaken[] = "another file took its name meanwhile; nothing is written";

// A text file reading the open descriptor, whose byte-order mark it takes
// as open_text_file does; it owns the descriptor.
TEXT_FILE* stream_reader(FILE* stream) {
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Writers of one file take turns on a kernel lock, which dies with its
// holder: flock on the file itself, taken before its old text is read and
// held until the new text has its name. A file renamed over it while a
// writer waited is another file: the writer takes turns on that one. A name
// still free needs no turn: the new file takes it only while it is free,
// and a writer that finds it taken writes again, in its turn on that file.
//
// A rewrite in place holds an open-file-description write lock on the file
// (the bytes' lock) from before it changes the file's bytes until the new
// text is on the disk or the old one back; a put-back judges the file and
// writes under one hold of it. A reader holds a read lock while it takes the
// text. A file replaced by rename needs none: a reader sees the old text or
// the new one whole.
//
// A rewrite in place holds its kept copy's flock (LOCK_EX) from before the
// copy has its name until the file holds a whole text again; anyone else
// takes it only under the bytes' write lock, and whoever leaves a cut text
// behind lets it go first. So while the bytes' lock is free, a copy whose
// lock is held lies beside a whole text, and a reader holding the read lock
// needs the copy only when no one holds it (LOCK_SH tells, and leaves other
// readers free to tell too).
//
// Any program that may read a file can take its lock, and a stopped one
// keeps it: a wait that runs out says that another program holds it.
const char kWriterBusy[] = "another program holds it; nothing is written";
const char kReadersBusy[] = "another program keeps reading it; nothing is written";
const char kRewriteUnderWay[] = "a rewrite of it in place has not ended within a second; nothing is read";
// The budget of one write's or one read's waits, short pauses first at each
// lock: a write takes milliseconds.
const unsigned kLockWaitMs = 1000;
const unsigned kLockPauseMaxMs = 32;
// Files renamed over the name, or made at a free one, while a writer was at
// it: each means that another writer had its turn, so only a live loop
// reaches this.
const int kLockFileTries = 100;
const char kNameKeptTaken[] = "other files kept taking its name; nothing is written";

void pause_ms(unsigned ms) {
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool LOCK_WAIT::pause() {
  if (waited_ >= kLockWaitMs) return false;
  const unsigned ms = std::min(step_, kLockWaitMs - waited_);
  config_lock_pause(ms);
  waited_ += ms;
  step_ = std::min(step_ * 2, kLockPauseMaxMs);
  return true;
}

namespace {

enum LOCKED {
  LOCKED_HELD,  // taken
  LOCKED_BUSY,  // another held it through the wait
  LOCKED_NONE,  // the file system offers no such lock: the caller goes on without
};

// Tries `take` (0, or -1 with errno) until it takes the lock or the wait is
// over.
template <typename TAKE>
LOCKED wait_for_lock(LOCK_WAIT* wait, TAKE take) {
  wait->next_lock();
  for (;;) {
    if (take() == 0) return LOCKED_HELD;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES) return LOCKED_NONE;
    if (!wait->pause()) return LOCKED_BUSY;
  }
}

// An open-file-description lock of the whole file: F_RDLCK or F_WRLCK.
int lock_whole(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock);
}

// Lets readers in again: the bytes are whole.
int unlock_whole(int fd) {
  struct flock lock = {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock);
}

// Reads a whole file from its start; false when it cannot be read to its
// end.
bool read_whole(int fd, std::string* out) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = config_rewrite_read(fd, buffer, sizeof buffer, static_cast<off_t>(out->size()));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
}

bool pwrite_whole(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = config_rewrite_write(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

// Writes the whole text over what fd holds.
bool overwrite(int fd, const char* data, size_t size) {
  return pwrite_whole(fd, data, size, 0) && config_rewrite_truncate(fd, static_cast<off_t>(size)) == 0;
}

// A file rewritten in place is empty or half written for a moment: its old
// text waits meanwhile in a folder of the user's own, synced, under the
// file's device and inode, with the new text after it, so that the next read
// can tell what a cut rewrite left from what was written since. It begins
// with a mark, the file's real path and a NUL (a later file that was given
// the same inode is never taken for it), then the old text's size in decimal
// and a line end.
//
// Copies of an earlier form ("<device>-<inode>": the path, a NUL and the old
// text alone) cannot tell a cut rewrite from a newer text: they are never
// read, never in the way of a rewrite, and stay where they are.
const char kKeptCopyFolder[] = ".zorv-rewrites";
const char kKeptCopySuffix[] = ".kept";
const char kKeptCopyMark[] = "zorv kept text 2\n";
const char kNoKeptCopy[] = "its old text could not be kept aside; nothing is written";
// In a writer's turn only a reader looking a cut rewrite's copy over holds
// it, for a moment, or a program stopped while it did.
const char kCopyHeld[] = "another program holds the copy kept of a rewrite of it cut short; nothing is written";
const char kOldCannotGoBack[] = "the old text of a rewrite of it cut short cannot go back into it yet; nothing is written";
const char kCutNotSettled[] = "a rewrite of it cut short could not be settled; nothing is written";
const char kOldTextWaits[] =
    ": the old text of a rewrite cut short cannot go back into it yet; it is read from its kept copy meanwhile";
// Tries at a kept copy's name that others keep taking.
const int kKeptCopyTries = 10;
// The old text goes back a piece at a time, from its end towards its start;
// each piece lies within one page, which a kill never leaves half copied.
const size_t kPutBackPiece = 4096;
// Digits of the old text's size: more would not fit in 64 bits.
const size_t kSizeDigitsMax = 19;

// The folder, made (mode 0700) when `make` is set; none when there is none
// that is the user's alone.
HELD_FD open_kept_copy_folder(bool make) {
  const char* home = folder_detail::home();
  if (!home) return HELD_FD();
  const HELD_FD home_fd(open(home, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!home_fd.valid()) return HELD_FD();
  if (make) mkdirat(home_fd.get(), kKeptCopyFolder, 0700);
  HELD_FD fd(openat(home_fd.get(), kKeptCopyFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (fd.valid() && (fstat(fd.get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0))
    return HELD_FD();
  return fd;
}

std::string kept_copy_name(const struct stat& file) {
  char name[64];
  snprintf(name, sizeof name, "%llx-%llx%s", static_cast<unsigned long long>(file.st_dev),
           static_cast<unsigned long long>(file.st_ino), kKeptCopySuffix);
  return name;
}

// Takes the lock of the kept copy open as fd, held until fd is closed; false
// when a live rewrite holds it. Where the file system has no flock, none is
// taken to.
bool take_and_hold_lock(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

// Takes the lock of the kept copy open as fd in this writer's turn, when
// no other rewrite of the file can be under way: whoever holds it looks the
// copy over, for a moment, and is waited for. False when it holds it
// through the wait.
bool wait_for_kept_copy(int fd, LOCK_WAIT* wait) {
  return wait_for_lock(wait, [fd] { return flock(fd, LOCK_EX | LOCK_NB); }) != LOCKED_BUSY;
}

// Whether a live rewrite (or a put-back) holds the copy open as fd. Its
// LOCK_SH, when free, is the caller's until fd is closed.
bool copy_held(int fd) { return flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// Lets the kept copy's lock go, by closing it.
void let_copy_go(HELD_FD& copy) {
  if (copy.valid()) config_rewrite_release_copy(copy.release());
}

// The real path of the file at `path`, when it is still the file open as
// fd; empty otherwise.
std::string real_path_of(const char* path, int fd) {
  char* real = realpath(path, nullptr);
  if (!real) return std::string();
  std::string out = real;
  free(real);
  struct stat held, named;
  if (fstat(fd, &held) != 0 || stat(out.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino)
    return std::string();
  return out;
}

// `name` in the folder is still the file open as fd.
bool still_named(int folder_fd, const std::string& name, int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the kept copy open as fd while its name is still that file; true
// once the name holds it no longer.
bool drop_kept_copy(int folder_fd, const std::string& name, int fd) {
  if (!still_named(folder_fd, name, fd)) return true;
  return unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

struct KEPT_COPY {
  std::string path;
  std::string old_text;
  std::string new_text;
};

// Reads the kept copy's parts from its bytes; false for anything of another
// form.
bool parse_kept_copy(const std::string& whole, KEPT_COPY* kept) {
  const size_t mark = sizeof kKeptCopyMark - 1;
  if (whole.compare(0, mark, kKeptCopyMark) != 0) return false;
  const size_t path_end = whole.find('\0', mark);
  if (path_end == std::string::npos || path_end == mark) return false;
  size_t at = path_end + 1;
  const size_t digits = at;
  unsigned long long old_size = 0;
  for (; at < whole.size() && whole[at] >= '0' && whole[at] <= '9'; ++at) {
    if (at - digits == kSizeDigitsMax) return false;
    old_size = old_size * 10 + static_cast<unsigned>(whole[at] - '0');
  }
  if (at == digits || (whole[digits] == '0' && at - digits > 1) || at == whole.size() || whole[at] != '\n')
    return false;
  ++at;
  if (old_size > whole.size() - at) return false;
  kept->path = whole.substr(mark, path_end - mark);
  kept->old_text = whole.substr(at, static_cast<size_t>(old_size));
  kept->new_text = whole.substr(at + static_cast<size_t>(old_size));
  return true;
}

// The kept copy open as fd, still under its name.
bool read_kept_copy(int folder_fd, const std::string& name, int fd, KEPT_COPY* kept) {
  struct stat held;
  std::string whole;
  return fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && still_named(folder_fd, name, fd) &&
         read_whole(fd, &whole) && parse_kept_copy(whole, kept);
}

// This user's kept copy of the file open as fd (at `path`), open, its name
// in *name and its parts in *copy; invalid when the file has none of its
// own (one whose path is not this file's belongs to a file that had this
// inode before).
HELD_FD own_copy(int folder_fd, const char* path, int fd, std::string* name, KEPT_COPY* copy) {
  struct stat file;
  if (fstat(fd, &file) != 0) return HELD_FD();
  *name = kept_copy_name(file);
  HELD_FD copy_fd(openat(folder_fd, name->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy_fd.valid() || !read_kept_copy(folder_fd, *name, copy_fd.get(), copy) ||
      real_path_of(path, fd) != copy->path)
    return HELD_FD();
  return copy_fd;
}

// `now` is what a cut overwrite of the old text by the new leaves, short of
// the whole new text: the new text's first k bytes over the old text, for k
// up to the new text's size (past the old text's end, the new text's start
// alone). A put-back cut short leaves such a text too.
bool left_by_a_cut(std::string_view now, const std::string& old_text, const std::string& new_text) {
  if (now == new_text) return false;
  const size_t size = now.size();
  if (size > old_text.size()) return size <= new_text.size() && new_text.compare(0, size, now) == 0;
  if (size < old_text.size()) return false;
  // The new text's start reaches `start`, the old text's end reaches back to
  // `end`: they must meet.
  const size_t common = std::min(size, new_text.size());
  size_t start = 0;
  while (start < common && now[start] == new_text[start]) ++start;
  size_t end = size;
  while (end > 0 && now[end - 1] == old_text[end - 1]) --end;
  return end <= start;
}

// Puts the old text back over a text left by a cut (of `now_size` bytes)
// so that every step leaves again such a text: cut to the old size first,
// then written from its end towards its start; synced.
bool put_back(int fd, const std::string& old_text, off_t now_size) {
  if (now_size > static_cast<off_t>(old_text.size()) &&
      config_rewrite_truncate(fd, static_cast<off_t>(old_text.size())) != 0)
    return false;
  for (size_t end = old_text.size(); end > 0;) {
    const size_t start = (end - 1) / kPutBackPiece * kPutBackPiece;
    if (!pwrite_whole(fd, old_text.data() + start, end - start, static_cast<off_t>(start))) return false;
    end = start;
  }
  return output_file_sync(fd, false) == 0;
}

enum SETTLED {
  SETTLED_DONE,       // the file holds a whole text; the copy is gone, or its live rewrite's
  SETTLED_OLD_WAITS,  // the file holds what a cut left; its old text could not go back
  SETTLED_HELD,       // a writer waited for the copy's lock through its wait
  SETTLED_NOT,        // the file could not be judged, or the copy could not go
};

// Settles a cut rewrite's kept copy (open as copy) for the file open as
// target_fd, whose bytes' lock the caller holds: the write lock where
// `writable`, else the read lock. The old text goes back while the file
// holds what the cut left; the whole new text, or anything written since,
// stays, and the copy goes. A writer in its turn, where no rewrite can be
// live, waits (`wait`) for whoever looks the copy over; anyone else finds
// the copy held by a live rewrite, whose file holds a whole text.
SETTLED settle(int folder_fd, const std::string& name, HELD_FD& copy, int target_fd, const KEPT_COPY& kept,
               bool writable, LOCK_WAIT* wait) {
  const bool locked = wait ? wait_for_kept_copy(copy.get(), wait) : take_and_hold_lock(copy.get());
  if (wait && !locked) return SETTLED_HELD;
  // Settled by another since it was opened.
  if (locked && !still_named(folder_fd, name, copy.get())) return SETTLED_DONE;
  struct stat st;
  if (fstat(target_fd, &st) != 0) return SETTLED_NOT;
  // A file longer than either text is none that the cut left: not read.
  const size_t longest = std::max(kept.old_text.size(), kept.new_text.size());
  if (static_cast<unsigned long long>(st.st_size) <= longest) {
    std::string now;
    if (!read_whole(target_fd, &now)) return SETTLED_NOT;
    if (left_by_a_cut(now, kept.old_text, kept.new_text)) {
      // The old text on its own needs only to reach the disk.
      bool back = false;
      if (locked && now == kept.old_text) {
        back = output_file_sync(target_fd, false) == 0;
      } else if (locked && writable) {
        back = put_back(target_fd, kept.old_text, static_cast<off_t>(now.size()));
      }
      if (!back) {
        let_copy_go(copy);  // the next reader finds it free, and the cut text with it
        return SETTLED_OLD_WAITS;
      }
    }
  }
  if (!locked) return SETTLED_DONE;
  return drop_kept_copy(folder_fd, name, copy.get()) ? SETTLED_DONE : SETTLED_NOT;
}

// Bytes in memory read through a stream of their own: no file holds them,
// so no limit on the size of files the process writes applies.
struct MEMORY_TEXT {
  char* data = nullptr;
  size_t size = 0, at = 0;
  ~MEMORY_TEXT() { free(data); }
};

ssize_t memory_text_read(void* cookie, char* buffer, size_t size) {
  MEMORY_TEXT* text = static_cast<MEMORY_TEXT*>(cookie);
  const size_t n = std::min(size, text->size - text->at);
  memcpy(buffer, text->data + text->at, n);
  text->at += n;
  return static_cast<ssize_t>(n);
}

int memory_text_seek(void* cookie, off64_t* offset, int whence) {
  MEMORY_TEXT* text = static_cast<MEMORY_TEXT*>(cookie);
  const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(text->at)
                                                                   : static_cast<off64_t>(text->size);
  if (*offset < -base || *offset > static_cast<off64_t>(text->size) - base) {
    errno = EINVAL;
    return -1;
  }
  text->at = static_cast<size_t>(base + *offset);
  *offset = static_cast<off64_t>(text->at);
  return 0;
}

int memory_text_close(void* cookie) {
  delete static_cast<MEMORY_TEXT*>(cookie);
  return 0;
}

// A text file reading the bytes that `text` holds, which it takes; NULL
// when none can be had.
TEXT_FILE* memory_text_reader(MEMORY_TEXT* text) {
  if (!text) return nullptr;
  cookie_io_functions_t io = {memory_text_read, nullptr, memory_text_seek, memory_text_close};
  FILE* stream = fopencookie(text, "rb", io);
  if (!stream) {
    delete text;
    return nullptr;
  }
  return stream_reader(stream);
}

// A text file reading a copy of `text`; NULL when none can be had.
TEXT_FILE* memory_reader(const std::string& text) {
  MEMORY_TEXT* copy = new (std::nothrow) MEMORY_TEXT;
  if (!copy) return nullptr;
  copy->data = static_cast<char*>(malloc(std::max<size_t>(text.size(), 1)));
  if (!copy->data) {
    delete copy;
    return nullptr;
  }
  memcpy(copy->data, text.data(), text.size());
  copy->size = text.size();
  return memory_text_reader(copy);
}

// Holds a new kept copy `name` for the file at `path` (really `real`, open
// as target_fd, in this writer's turn), keeping its text now and `data`,
// the text it is to hold; *old gets the text kept. An earlier cut rewrite's
// copy of the file is settled first. None when no copy is held.
HELD_FD take_kept_copy(int folder_fd, const std::string& name, const std::string& path, const std::string& real,
                       int target_fd, const char* data, size_t size, std::string* old, const char** why,
                       LOCK_WAIT* wait) {
  for (int tries = 0; tries < kKeptCopyTries; ++tries) {
    const HELD_FD fd(openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.valid()) {
      KEPT_COPY kept;
      struct stat target;
      if (read_kept_copy(folder_fd, name, fd.get(), &kept) && kept.path == real) {
        // A cut rewrite's.
        if (fstat(target_fd, &target) != 0 || !restore_cut_rewrite(path.c_str(), nullptr, &target, why, wait))
          return HELD_FD();
      } else if (!wait_for_kept_copy(fd.get(), wait)) {
        *why = kCopyHeld;
        return HELD_FD();
      } else if (!drop_kept_copy(folder_fd, name, fd.get())) {  // a file's that had this inode before
        *why = kNoKeptCopy;
        return HELD_FD();
      }
      continue;
    }
    if (errno != ENOENT) break;
    std::string before;
    if (!read_whole(target_fd, &before)) return HELD_FD();
    OUTPUT_FILE file;
    std::string whole = kKeptCopyMark + real + '\0' + std::to_string(before.size()) + '\n' + before;
    whole.append(data, size);
    // The user's alone, whatever the umask.
    if (!file.open_whole_at(folder_fd, name.c_str(), 0600) || fchmod(file.descriptor(), 0600) != 0 ||
        !write_whole(file.descriptor(), whole.data(), whole.size()))
      break;
    // Held before it takes its name, so that no reader finds it unheld.
    flock(file.descriptor(), LOCK_EX | LOCK_NB);
    int finished = -1;
    if (!config_rewrite_name_copy(&file, &finished)) {
      if (errno == EEXIST) continue;  // another rewrite's, made meanwhile
      break;
    }
    HELD_FD kept(finished);
    // Its name reaches the disk before the file is touched.
    if (config_rewrite_sync_folder(folder_fd) != 0) {
      unlinkat(folder_fd, name.c_str(), 0);
      break;
    }
    *old = std::move(before);
    return kept;
  }
  *why = kNoKeptCopy;
  return HELD_FD();
}

// A stream of the folder open as fd, which it owns.
DIR* folder_reader(HELD_FD fd) {
  DIR* dir = fd.valid() ? fdopendir(fd.get()) : nullptr;
  if (dir) fd.release();  // the stream's now
  return dir;
}

// A copy whose path names nothing, or another file (one renamed over it),
// can never go back: it goes when the folder is next visited. Copies of the
// earlier form, and those a live rewrite holds, stay. Only a stray copy's
// lock is taken: held, a file's own copy would tell its readers that a live
// rewrite keeps it. False when no copy of this form is left (or the folder
// cannot be read).
bool drop_stray_copies(int folder_fd) {
  DIR* dir = folder_reader(HELD_FD(openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!dir) return false;
  // Dropped once the read is over: a removal during a read may hide other
  // names from it.
  std::vector<std::string> names;
  const size_t suffix = sizeof kKeptCopySuffix - 1;
  for (const struct dirent* e = readdir(dir); e; e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kKeptCopySuffix) == 0)
      names.push_back(name);
  }
  closedir(dir);
  size_t left = names.size();
  for (const std::string& name : names) {
    const HELD_FD fd(openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) continue;
    KEPT_COPY copy;
    if (!read_kept_copy(folder_fd, name, fd.get(), &copy)) continue;
    struct stat file;
    const bool stray = stat(copy.path.c_str(), &file) == 0 ? kept_copy_name(file) != name
                                                            : errno == ENOENT || errno == ENOTDIR;
    if (stray && take_and_hold_lock(fd.get()) && drop_kept_copy(folder_fd, name, fd.get())) left--;
  }
  return left > 0;
}

}  // namespace

int (*config_rewrite_open)(const char* path, int flags) = [](const char* path, int flags) { return open(path, flags); };
void (*config_lock_pause)(unsigned ms) = pause_ms;
ssize_t (*config_rewrite_read)(int fd, void* data, size_t size, off_t at) = pread;
ssize_t (*config_rewrite_write)(int fd, const void* data, size_t size, off_t at) = pwrite;
int (*config_rewrite_truncate)(int fd, off_t size) = ftruncate;
int (*config_rewrite_sync_folder)(int fd) = fsync;
static int look(int folder, const char* name, struct stat* st) { return fstatat(folder, name, st, AT_SYMLINK_NOFOLLOW); }
int (*config_rewrite_look)(int folder_fd, const char* name, struct stat* st) = look;
static bool name_copy(OUTPUT_FILE* file, int* fd) { return file->finish(fd); }
bool (*config_rewrite_name_copy)(OUTPUT_FILE* file, int* fd) = name_copy;
int (*config_rewrite_release_copy)(int fd) = close;
int (*config_rewrite_unlock_bytes)(int fd) = unlock_whole;

// The old text is kept aside, with the new, and synced before the file is
// touched; the copy goes once the new text is synced, or once the old text
// is back after a failure.
bool rewrite_in_place(const std::string& path, int target_fd, const char* data, size_t size, const char** why,
                      LOCK_WAIT* wait) {
  LOCK_WAIT own;
  if (!wait) wait = &own;
  struct stat st;
  const std::string real = real_path_of(path.c_str(), target_fd);
  if (real.empty() || fstat(target_fd, &st) != 0) return false;
  const HELD_FD folder_fd = open_kept_copy_folder(true);
  if (!folder_fd.valid()) {
    *why = kNoKeptCopy;
    return false;
  }
  remove_fresh_leftovers_now(folder_fd.get());
  drop_stray_copies(folder_fd.get());
  const std::string name = kept_copy_name(st);
  std::string old;
  HELD_FD copy = take_kept_copy(folder_fd.get(), name, path, real, target_fd, data, size, &old, why, wait);
  if (!copy.valid()) return false;
  // Readers wait while the bytes change, until the new text is on the disk
  // or the old one back: none takes a text that its writer may yet take
  // back, and none is amid the old text when it changes.
  if (wait_for_lock(wait, [target_fd] { return lock_whole(target_fd, F_WRLCK); }) == LOCKED_BUSY) {
    drop_kept_copy(folder_fd.get(), name, copy.get());
    *why = kReadersBusy;
    errno = EWOULDBLOCK;
    return false;
  }
  const bool ok = overwrite(target_fd, data, size) && output_file_sync(target_fd, false) == 0;
  const int error = errno;
  struct stat now;
  if (ok || (fstat(target_fd, &now) == 0 && put_back(target_fd, old, now.st_size)))
    drop_kept_copy(folder_fd.get(), name, copy.get());
  // A copy left beside a cut text is free for the next reader to settle.
  let_copy_go(copy);
  config_rewrite_unlock_bytes(target_fd);
  if (!ok) errno = error;
  return ok;
}

bool restore_cut_rewrite(const char* path, TEXT_FILE** waiting, const struct stat* held, const char** why,
                         LOCK_WAIT* wait) {
  LOCK_WAIT own;
  if (!wait) wait = &own;
  struct stat named;
  // Nothing but a regular file is opened: a device or a FIFO never is.
  if (!*path || stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return true;
  const HELD_FD folder_fd = open_kept_copy_folder(false);
  // With no copy left the file is not even opened.
  if (!folder_fd.valid() || !drop_stray_copies(folder_fd.get())) return true;
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  HELD_FD target(config_rewrite_open(path, O_RDWR | flags));
  // A file this user may only read is judged all the same: only a put back
  // needs to write.
  const bool writable = target.valid();
  if (!writable && (errno == EACCES || errno == EROFS)) target.reset(config_rewrite_open(path, O_RDONLY | flags));
  struct stat file;
  // The file opened is the one judged, against its own copy: one renamed
  // onto the path since it was looked at is never judged by another's.
  if (!target.valid() || fstat(target.get(), &file) != 0 || !S_ISREG(file.st_mode)) return true;
  // A writer settles only the file whose turn it holds.
  if (held && !same_file(file, *held)) return true;
  std::string name;
  KEPT_COPY copy;
  HELD_FD copy_fd = own_copy(folder_fd.get(), path, target.get(), &name, &copy);
  if (!copy_fd.valid()) return true;
  // Judged and put back under one hold of the bytes' lock, so that no write
  // comes between; readers of the cut text are waited for.
  const int fd = target.get();
  const LOCKED bytes = wait_for_lock(wait, [fd, writable] { return lock_whole(fd, writable ? F_WRLCK : F_RDLCK); });
  const SETTLED settled = bytes == LOCKED_BUSY ? SETTLED_OLD_WAITS
                                               : settle(folder_fd.get(), name, copy_fd, fd, copy, writable,
                                                        held ? wait : nullptr);
  let_copy_go(copy_fd);
  if (bytes == LOCKED_HELD) config_rewrite_unlock_bytes(fd);
  if (settled == SETTLED_DONE) return true;
  // What the cut left is never read: the copy's old text stands in for it
  // until a reader who may write the file puts it back.
  if (settled == SETTLED_OLD_WAITS && waiting && (*waiting = memory_reader(copy.old_text)) != nullptr) {
    if (DEBUG_STREAM* stream = find_debug_stream("ZORV Platform"))
      stream->report("code/config_rewrite", __LINE__, (std::string(path) + kOldTextWaits).c_str());
    return true;
  }
  if (why) {
    *why = settled == SETTLED_HELD        ? kCopyHeld
           : settled == SETTLED_OLD_WAITS ? kOldCannotGoBack
                                          : kCutNotSettled;
  }
  return false;
}

namespace {

// The old text that the rewrite in place of the file open as fd (at
// `path`) keeps, where this user keeps it; NULL otherwise.
TEXT_FILE* old_text_kept(const std::string& path, int fd) {
  const HELD_FD folder_fd = open_kept_copy_folder(false);
  std::string name;
  KEPT_COPY copy;
  if (!folder_fd.valid() || !own_copy(folder_fd.get(), path.c_str(), fd, &name, &copy).valid()) return nullptr;
  return memory_reader(copy.old_text);
}

// Files cut anew each time a read has settled the last cut, or rewritten
// each time between a read's look and its put-back: only loops reach this.
const int kReadTries = 3;

// The text of the file open as fd, from its start, in memory of its own:
// read from there, it holds up no rewrite. NULL (errno set) when it cannot
// be had.
MEMORY_TEXT* text_taken(int fd) {
  MEMORY_TEXT* text = new (std::nothrow) MEMORY_TEXT;
  size_t room = 0;
  for (; text;) {
    if (text->size == room) {
      room = room ? room * 2 : 64 * 1024;
      char* more = static_cast<char*>(realloc(text->data, room));
      if (!more) break;
      text->data = more;
    }
    const ssize_t n =
        config_rewrite_read(fd, text->data + text->size, room - text->size, static_cast<off_t>(text->size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return text;
    text->size += static_cast<size_t>(n);
  }
  const int error = text ? errno : ENOMEM;
  delete text;
  errno = error;
  return nullptr;
}

// Whether the file open as fd (at `path`), whose read lock the caller
// holds, has a kept copy of this user's that no live rewrite holds: a
// rewrite's that was cut short, whose file may hold what the cut left.
// Stray copies go on the way.
bool copy_left_free(const std::string& path, int fd) {
  const HELD_FD folder_fd = open_kept_copy_folder(false);
  std::string name;
  KEPT_COPY copy;
  if (!folder_fd.valid() || !drop_stray_copies(folder_fd.get())) return false;
  const HELD_FD copy_fd = own_copy(folder_fd.get(), path.c_str(), fd, &name, &copy);
  return copy_fd.valid() && !copy_held(copy_fd.get());
}

}  // namespace

TEXT_FILE* open_for_reading(FOLDER* folder, const char* name, const char** why) {
  const std::string path = folder->native_path_text(name);
  LOCK_WAIT wait;
  for (int tries = 0; tries < kReadTries; ++tries) {
    FILE* stream = folder->open_file(name, "rb");
    if (!stream) return nullptr;
    const int fd = fileno(stream);
    if (wait_for_lock(&wait, [fd] { return lock_whole(fd, F_RDLCK); }) == LOCKED_BUSY) {
      // A rewrite in place under way for longer than the wait.
      TEXT_FILE* kept = old_text_kept(path, fd);
      fclose(stream);
      if (!kept) *why = kRewriteUnderWay;
      return kept;
    }
    MEMORY_TEXT* text = text_taken(fd);
    // Looked at before the bytes' lock goes.
    const bool cut = text && copy_left_free(path, fd);
    config_rewrite_unlock_bytes(fd);
    fclose(stream);
    if (!text) return nullptr;
    if (!cut) return memory_text_reader(text);
    delete text;
    // What a cut left is never read: it goes back first, or the old text
    // it kept is read in its place.
    TEXT_FILE* waiting = nullptr;
    if (!restore_cut_rewrite(path.c_str(), &waiting, nullptr, why, &wait)) return nullptr;
    if (waiting) return waiting;
  }
  *why = kRewriteUnderWay;
  return nullptr;
}

CONFIG_FILE_ID config_file_id(const struct stat& st) {
  CONFIG_FILE_ID id;
  id.known = true;
  id.device = static_cast<INT_U64>(st.st_dev);
  id.inode = static_cast<INT_U64>(st.st_ino);
  return id;
}

bool same_file(const CONFIG_FILE_ID& a, const CONFIG_FILE_ID& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

static int open_at(int folder, const char* name, int flags) { return openat(folder, name, flags); }
int (*config_file_open_at)(int folder_fd, const char* name, int flags) = open_at;

bool REPLACEMENT::begin(FOLDER* folder, const char* name, LOCK_WAIT* wait) {
  wait_ = wait ? wait : &own_wait_;
  path_ = folder->native_path_text(name);
  const size_t slash = path_.rfind('/');
  if (slash == std::string::npos) return false;
  char target[FOLDER_SEGMENT_MAX + 1];
  bool foreign = false;
  int reached = -1;
  {
    const HELD_FD named_fd(open(slash == 0 ? "/" : path_.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!named_fd.valid()) return false;
    const bool followed = follow_own_links(named_fd.get(), path_.c_str() + slash + 1, &reached, target, &foreign);
    folder_fd_.reset(reached);
    if (!followed) {
      if (foreign) why = output_file_foreign_link_text;
      return false;
    }
  }
  base_ = target;
  // What a write killed before its rename left here goes now.
  remove_fresh_leftovers_now(folder_fd_.get());
  // From here on a failure leaves the rest to the destructor.
  struct stat st;
  bool existed = false;
  for (int tries = 0;; ++tries) {
    if (tries == kLockFileTries) {
      why = kNameKeptTaken;
      return false;
    }
    // A name still free takes no turn: the new file takes it only while it
    // is (see commit).
    existed = config_rewrite_look(folder_fd_.get(), base_.c_str(), &st) == 0;
    if (!existed) break;
    const OLD got = open_old(st);
    if (got == OLD_FAILED) return false;
    if (got == OLD_OPEN) break;
  }
  HELD_FD fd;
  // Private until it has the old file's owner and mode.
  if (output_.open_whole_at(folder_fd_.get(), base_.c_str(), 0600)) {
    if (output_.replacing() && !existed) {
      // Taken since it was looked at: whose it is was never seen. A write
      // begun again judges it.
      why = kNameTaken;
      taken = true;
      return false;
    }
    if (!output_.replacing() || keep_owner(output_.descriptor(), st)) {
      if (output_.replacing()) fchmod(output_.descriptor(), st.st_mode & 07777);
      fd.reset(fcntl(output_.descriptor(), F_DUPFD_CLOEXEC, 0));
    }
    if (!fd.valid()) output_.abandon();
  } else if (errno == EISDIR || errno == EEXIST || errno == EINVAL) {
    // A folder, a FIFO or a device at the name is never written.
    if (errno != EINVAL) why = output_file_error_text(errno);
    return false;
  }
  // Only an existing file is rewritten in place: a new one is made whole
  // under a fresh name or not at all.
  in_place_ = !fd.valid();
  if (in_place_ && !existed) return false;
  FILE* stream;
  if (in_place_) {
    // Opened now, so that a file we may not write fails before anything
    // is gathered; rewritten only when the new text is complete.
    target_fd_.reset(config_file_open_at(folder_fd_.get(), base_.c_str(),
                                         O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now;
    if (target_fd_.valid() && (fstat(target_fd_.get(), &now) != 0 || !same_file(now, st))) {
      why = kNameTaken;
      return false;
    }
    if (!target_fd_.valid()) return false;
    written = replaced;
    stream = open_memstream(&gathered_, &gathered_size_);
  } else {
    struct stat fresh;
    if (fstat(fd.get(), &fresh) == 0) written = config_file_id(fresh);
    // The text file's stream closes its own descriptor; the output keeps
    // its own for the sync and the rename.
    stream = fdopen(fd.get(), "w");
    if (stream) fd.release();
  }
  if (stream) text = new (std::nothrow) TEXT_FILE;
  if (!text) {
    if (stream) fclose(stream);
    return false;
  }
  text->stream = stream;
  text->mode = 1;
  return true;
}

bool REPLACEMENT::commit(bool ok) {
  if (!text) return false;
  // The first failure's errno tells why, where nothing else does.
  int error = 0;
  if (!finish_text_file(&text)) {
    error = errno;
    ok = false;
  }
  if (in_place_) {
    if (ok && !rewrite_in_place(path_, target_fd_.get(), gathered_ ? gathered_ : "", gathered_size_, &why, wait_)) {
      error = errno;
      ok = false;
    }
  } else if (ok && !output_.finish()) {
    error = errno;
    ok = false;
    // The free name was taken meanwhile: that file is the one to write on.
    taken = error == EEXIST && !replaced.known;
  }
  output_.abandon();  // it needs the folder: gone first
  target_fd_.reset();
  folder_fd_.reset();
  if (!ok && !why && error) why = output_file_error_text(error);
  return ok;
}

// The output, declared after the folder it needs, goes before it.
REPLACEMENT::~REPLACEMENT() {
  if (text) commit(false);
  if (old) close_text_file(&old);
  free(gathered_);
}

// Opens the file found at the name (st) for reading its old text, in this
// writer's turn: it must still be that file, reached without a link, so that
// no text of another file is ever copied into this one. OLD_REPLACED: a
// file took the name meanwhile, whose turn is to be taken instead.
REPLACEMENT::OLD REPLACEMENT::open_old(const struct stat& st) {
  // A link put there since the links were followed is never taken over.
  if (S_ISLNK(st.st_mode)) {
    why = kNameTaken;
    return OLD_FAILED;
  }
  // Nor is a folder, a FIFO or a device written, nor even opened.
  if (!S_ISREG(st.st_mode)) {
    why = output_file_error_text(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
    return OLD_FAILED;
  }
  HELD_FD fd(config_file_open_at(folder_fd_.get(), base_.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    why = errno == ELOOP || errno == ENOENT ? kNameTaken : output_file_error_text(errno);
    return OLD_FAILED;
  }
  struct stat now;
  if (fstat(fd.get(), &now) != 0) return OLD_FAILED;
  // Another writer's text took the name since it was looked at: that file
  // is judged anew.
  if (!same_file(now, st)) return OLD_REPLACED;
  const int held = fd.get();
  if (wait_for_lock(wait_, [held] { return flock(held, LOCK_EX | LOCK_NB); }) == LOCKED_BUSY) {
    why = kWriterBusy;
    return OLD_FAILED;
  }
  // The writer before may have renamed its text over it.
  if (!still_named(folder_fd_.get(), base_, held)) return OLD_REPLACED;
  // A rewrite in place of it cut short goes back first: the old text is
  // what it kept.
  if (!restore_cut_rewrite(path_.c_str(), nullptr, &now, &why, wait_)) return OLD_FAILED;
  FILE* stream = fdopen(fd.get(), "rb");
  if (stream) fd.release();  // the stream's now
  old = stream ? stream_reader(stream) : nullptr;
  replaced = config_file_id(st);
  return old ? OLD_OPEN : OLD_FAILED;
}

// The new file gets the old one's owner and group where that is permitted;
// false when the file would change hands.
bool REPLACEMENT::keep_owner(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return true;
  if (old.st_uid != geteuid()) return false;
  return fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 || old.st_gid == getegid();
}
