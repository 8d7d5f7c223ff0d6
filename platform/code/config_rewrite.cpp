// Rewrites in place kept against a cut: the old text waits aside until the
// new one is synced, and a read puts back what a cut rewrite left.
#include "config_rewrite.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "folder_internal.h"
#include "output_file.h"

namespace {

// Reads a whole file; false when it cannot be read to its end.
bool read_whole(int fd, std::string* out) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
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

// Writes the whole text over what fd holds and syncs it.
bool overwrite(int fd, const char* data, size_t size) {
  return pwrite_whole(fd, data, size, 0) && config_rewrite_truncate(fd, static_cast<off_t>(size)) == 0 &&
         output_file_sync(fd, false) == 0;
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
const char kJournalFolder[] = ".zorv-rewrites";
const char kJournalSuffix[] = ".kept";
const char kJournalMark[] = "zorv kept text 2\n";
const char kNoJournal[] = "its old text could not be kept aside; nothing is written";
const char kRewriteBusy[] = "another rewrite of it is under way; nothing is written";
// Tries at a journal's name that others keep taking.
const int kJournalTries = 10;
// The old text goes back a piece at a time, from its end towards its start;
// each piece lies within one page, which a kill never leaves half copied.
const size_t kPutBackPiece = 4096;
// Digits of the old text's size: more would not fit in 64 bits.
const size_t kSizeDigitsMax = 19;

// The folder, made (mode 0700) when `make` is set; -1 when there is none
// that is the user's alone.
int open_journal_folder(bool make) {
  const char* home = folder_detail::home();
  if (!home) return -1;
  const int home_fd = open(home, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0) return -1;
  if (make) mkdirat(home_fd, kJournalFolder, 0700);
  const int fd = openat(home_fd, kJournalFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  close(home_fd);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string journal_name(const struct stat& file) {
  char name[64];
  snprintf(name, sizeof name, "%llx-%llx%s", static_cast<unsigned long long>(file.st_dev),
           static_cast<unsigned long long>(file.st_ino), kJournalSuffix);
  return name;
}

// No rewrite holds the journal open on fd: a live one holds its lock. Where
// the file system has no flock, none is taken to.
bool journal_unheld(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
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

// Removes the journal open as fd while its name is still that file; true
// once the name holds it no longer.
bool drop_journal(int folder_fd, const std::string& name, int fd) {
  if (!still_named(folder_fd, name, fd)) return true;
  return unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

struct KEPT {
  std::string path;
  std::string old_text;
  std::string new_text;
};

std::string journal_bytes(const std::string& real, const std::string& old_text, const char* data, size_t size) {
  std::string whole = kJournalMark + real + '\0' + std::to_string(old_text.size()) + '\n' + old_text;
  whole.append(data, size);
  return whole;
}

// Reads the journal's parts from its bytes; false for anything of another
// form.
bool parse_journal(const std::string& whole, KEPT* kept) {
  const size_t mark = sizeof kJournalMark - 1;
  if (whole.compare(0, mark, kJournalMark) != 0) return false;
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

// The journal open as fd, still under its name.
bool read_journal(int folder_fd, const std::string& name, int fd, KEPT* kept) {
  struct stat held;
  std::string whole;
  return fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && still_named(folder_fd, name, fd) &&
         lseek(fd, 0, SEEK_SET) == 0 && read_whole(fd, &whole) && parse_journal(whole, kept);
}

// `now` is what a cut overwrite of the old text by the new leaves, short of
// the whole new text: the new text's first k bytes over the old text, for k
// up to the new text's size (past the old text's end, the new text's start
// alone). A put-back cut short leaves such a text too.
bool left_by_a_cut(const std::string& now, const std::string& old_text, const std::string& new_text) {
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

// Settles a cut rewrite's journal (open and held as journal_fd) for the file
// open as target_fd: the old text goes back while the file holds what the
// cut left; the whole new text, or anything written since, stays. The
// journal goes then. False when the old text could not go back (the journal
// stays for the next read).
bool settle(int folder_fd, const std::string& name, int journal_fd, int target_fd, const KEPT& kept) {
  struct stat st;
  if (fstat(target_fd, &st) != 0) return false;
  // A file longer than either text is none that the cut left: not read.
  const size_t longest = std::max(kept.old_text.size(), kept.new_text.size());
  if (static_cast<unsigned long long>(st.st_size) <= longest) {
    std::string now;
    if (lseek(target_fd, 0, SEEK_SET) != 0 || !read_whole(target_fd, &now)) return false;
    if (left_by_a_cut(now, kept.old_text, kept.new_text)) {
      // The old text on its own needs only to reach the disk.
      const bool back = now == kept.old_text ? output_file_sync(target_fd, false) == 0
                                              : put_back(target_fd, kept.old_text, static_cast<off_t>(now.size()));
      if (!back) return false;
    }
  }
  return drop_journal(folder_fd, name, journal_fd);
}

// Holds a new journal `name` for the file at `real` (open as target_fd),
// keeping its text now and `data`, the text it is to hold; *old gets the
// text kept. An earlier cut rewrite's journal of the file is settled first.
// The descriptor, or -1.
int take_journal(int folder_fd, const std::string& name, const std::string& real, int target_fd, const char* data,
                 size_t size, std::string* old, const char** why) {
  for (int tries = 0; tries < kJournalTries; ++tries) {
    const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      KEPT kept;
      bool settled = false;
      if (!journal_unheld(fd)) {
        *why = kRewriteBusy;
      } else if (read_journal(folder_fd, name, fd, &kept) && kept.path == real) {
        settled = settle(folder_fd, name, fd, target_fd, kept);  // a cut rewrite's, not yet read back
      } else {
        settled = drop_journal(folder_fd, name, fd);  // a file's that had this inode before
      }
      close(fd);
      if (!settled) {
        if (!*why) *why = kNoJournal;
        return -1;
      }
      continue;
    }
    if (errno != ENOENT) break;
    std::string before;
    if (lseek(target_fd, 0, SEEK_SET) != 0 || !read_whole(target_fd, &before)) return -1;
    OUTPUT_FILE file;
    const std::string whole = journal_bytes(real, before, data, size);
    int kept = -1;
    // The user's alone, whatever the umask.
    if (!file.open_whole_at(folder_fd, name.c_str(), 0600) || fchmod(file.descriptor(), 0600) != 0 ||
        !write_whole(file.descriptor(), whole.data(), whole.size()))
      break;
    // Held before it takes its name, so that no reader finds it unheld.
    flock(file.descriptor(), LOCK_EX | LOCK_NB);
    if (!file.finish(&kept)) {
      if (errno == EEXIST) continue;  // another rewrite's, made meanwhile
      break;
    }
    // Its name reaches the disk before the file is touched.
    if (fsync(folder_fd) != 0) {
      unlinkat(folder_fd, name.c_str(), 0);
      close(kept);
      break;
    }
    *old = std::move(before);
    return kept;
  }
  *why = kNoJournal;
  return -1;
}

}  // namespace

ssize_t (*config_rewrite_write)(int fd, const void* data, size_t size, off_t at) = pwrite;
int (*config_rewrite_truncate)(int fd, off_t size) = ftruncate;

// The old text is kept aside, with the new, and synced before the file is
// touched; the copy goes once the new text is synced, or once the old text
// is back after a failure.
bool rewrite_in_place(const std::string& path, int target_fd, const char* data, size_t size, const char** why) {
  struct stat st;
  const std::string real = real_path_of(path.c_str(), target_fd);
  if (real.empty() || fstat(target_fd, &st) != 0) return false;
  const int folder_fd = open_journal_folder(true);
  if (folder_fd < 0) {
    *why = kNoJournal;
    return false;
  }
  remove_fresh_leftovers_now(folder_fd);
  const std::string name = journal_name(st);
  std::string old;
  const int journal = take_journal(folder_fd, name, real, target_fd, data, size, &old, why);
  bool ok = false;
  if (journal >= 0) {
    ok = overwrite(target_fd, data, size);
    struct stat now;
    if (ok || (fstat(target_fd, &now) == 0 && put_back(target_fd, old, now.st_size)))
      drop_journal(folder_fd, name, journal);
    close(journal);
  }
  close(folder_fd);
  return ok;
}

bool restore_cut_rewrite(const char* path) {
  struct stat file;
  if (!*path || stat(path, &file) != 0 || !S_ISREG(file.st_mode)) return true;
  const int folder_fd = open_journal_folder(false);
  if (folder_fd < 0) return true;
  const std::string name = journal_name(file);
  const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  bool ok = true;
  KEPT kept;
  // A journal another reader has settled since it was opened is gone from
  // its name, and one still held belongs to a rewrite under way.
  if (fd >= 0 && journal_unheld(fd) && read_journal(folder_fd, name, fd, &kept)) {
    char* real = realpath(path, nullptr);
    // Another file's that had this inode before is no text of this one.
    if (real && kept.path == real) {
      const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
      int target = open(path, O_RDWR | flags);
      // A file this user may only read is judged all the same: only a put
      // back needs to write.
      if (target < 0 && (errno == EACCES || errno == EROFS)) target = open(path, O_RDONLY | flags);
      ok = target >= 0 && real_path_of(path, target) == kept.path && settle(folder_fd, name, fd, target, kept);
      if (target >= 0) close(target);
    }
    free(real);
  }
  if (fd >= 0) close(fd);
  close(folder_fd);
  return ok;
}
