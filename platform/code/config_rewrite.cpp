// Rewrites in place kept against a cut: the old text waits aside until the
// new one is synced, and a read puts back what a cut rewrite left.
#include "config_rewrite.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

// Writes the whole text over what fd holds and syncs it.
bool overwrite(int fd, const char* data, size_t size) {
  return lseek(fd, 0, SEEK_SET) == 0 && write_whole(fd, data, size) &&
         ftruncate(fd, static_cast<off_t>(size)) == 0 && output_file_sync(fd, false) == 0;
}

// A file rewritten in place is empty or half written for a moment: its old
// text waits meanwhile in a folder of the user's own, synced, under the
// file's device and inode, and the next read puts it back when the rewrite
// was cut short. It begins with the file's real path and a NUL, so that a
// later file that was given the same inode is never taken for it.
const char kJournalFolder[] = ".zorv-rewrites";
const char kNoJournal[] = "its old text could not be kept aside; nothing is written";
const char kRewriteBusy[] = "another rewrite of it is under way; nothing is written";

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
  char name[48];
  snprintf(name, sizeof name, "%llx-%llx", static_cast<unsigned long long>(file.st_dev),
           static_cast<unsigned long long>(file.st_ino));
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

// The journal open as fd, still under its name: its file's path and old text.
bool read_journal(int folder_fd, const std::string& name, int fd, std::string* path, std::string* text) {
  struct stat held, named;
  std::string whole;
  if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
      fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino || lseek(fd, 0, SEEK_SET) != 0 || !read_whole(fd, &whole))
    return false;
  const size_t end = whole.find('\0');
  if (end == std::string::npos) return false;
  *path = whole.substr(0, end);
  *text = whole.substr(end + 1);
  return true;
}

// Holds the journal `name` for the file at `real`, made from `before` when
// there is none; *old gets the text it keeps. The descriptor, or -1.
int take_journal(int folder_fd, const std::string& name, const std::string& real, const std::string& before,
                 std::string* old, const char** why) {
  int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    std::string kept_path;
    if (!journal_unheld(fd)) {
      *why = kRewriteBusy;
    } else if (read_journal(folder_fd, name, fd, &kept_path, old) && kept_path == real) {
      return fd;  // a cut rewrite's, not yet read back
    } else if (unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT) {
      close(fd);  // a file's that had this inode before
      return take_journal(folder_fd, name, real, before, old, why);
    }
    close(fd);
    if (!*why) *why = kNoJournal;
    return -1;
  }
  if (errno != ENOENT) {
    *why = kNoJournal;
    return -1;
  }
  OUTPUT_FILE file;
  const std::string whole = real + '\0' + before;
  int kept = -1;
  if (!file.open_whole_at(folder_fd, name.c_str(), 0600) ||
      !write_whole(file.descriptor(), whole.data(), whole.size())) {
    *why = kNoJournal;
    return -1;
  }
  // Held before it takes its name, so that no reader finds it unheld.
  flock(file.descriptor(), LOCK_EX | LOCK_NB);
  if (!file.finish(&kept)) {
    *why = errno == EEXIST ? kRewriteBusy : kNoJournal;
    return -1;
  }
  // Its name reaches the disk before the file is touched.
  if (fsync(folder_fd) != 0) {
    unlinkat(folder_fd, name.c_str(), 0);
    close(kept);
    *why = kNoJournal;
    return -1;
  }
  *old = before;
  return kept;
}

}  // namespace

// The old text is kept aside (or an earlier cut rewrite's, which is the
// last whole one) and synced before the file is touched; it goes once the
// new text is synced, or once the text it keeps is back after a failure.
bool rewrite_in_place(const std::string& path, int target_fd, const char* data, size_t size, const char** why) {
  struct stat st;
  std::string before;
  const std::string real = real_path_of(path.c_str(), target_fd);
  if (real.empty() || fstat(target_fd, &st) != 0 || lseek(target_fd, 0, SEEK_SET) != 0 ||
      !read_whole(target_fd, &before))
    return false;
  const int folder_fd = open_journal_folder(true);
  if (folder_fd < 0) {
    *why = kNoJournal;
    return false;
  }
  remove_fresh_leftovers_now(folder_fd);
  const std::string name = journal_name(st);
  std::string old;
  const int journal = take_journal(folder_fd, name, real, before, &old, why);
  bool ok = false;
  if (journal >= 0) {
    ok = overwrite(target_fd, data, size);
    if (ok || overwrite(target_fd, old.data(), old.size())) unlinkat(folder_fd, name.c_str(), 0);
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
  std::string kept_path, old;
  // A journal another reader has put back since it was opened is gone from
  // its name, and one still held belongs to a rewrite under way.
  if (fd >= 0 && journal_unheld(fd) && read_journal(folder_fd, name, fd, &kept_path, &old)) {
    char* real = realpath(path, nullptr);
    // Another file's that had this inode before is no text of this one.
    if (real && kept_path == real) {
      const int target = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      ok = target >= 0 && real_path_of(path, target) == kept_path && overwrite(target, old.data(), old.size());
      if (ok) unlinkat(folder_fd, name.c_str(), 0);
      if (target >= 0) close(target);
    }
    free(real);
  }
  if (fd >= 0) close(fd);
  close(folder_fd);
  return ok;
}
