// The folders of "$TEMP" a process uses. Runs of one program share them, so
// each run holds a shared lock on every level it uses for as long as it runs,
// and a run removes a level only while it has the level's lock to itself
// (and rmdir, which never removes a folder that holds anything): one run's
// end never takes a folder from under another that is about to write there.
//
// Only levels that runs made may go, never one the user had before. A run
// marks each level it makes with an extended attribute (atomic enough: a run
// killed between mkdir and the mark leaves a level that merely stays), so
// whichever run leaves a level last, or the next run after one was killed,
// knows it may take it away. Anyone who can write a folder can set such an
// attribute, so the mark counts only on a folder nobody but the user can
// write, and the levels a run makes are made that way. Where the file system
// keeps no such attribute, only the run that made a level removes it, when it
// leaves it last.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "folder.h"
#include "folder_internal.h"

void (*temp_folder_hold_step)(const char* path) = nullptr;
int (*temp_folder_flock)(int fd, int operation) = flock;

namespace {

struct HELD_FOLDER {
  char path[FOLDER_PATH_SIZE];
  int fd;      // holds the shared lock; -1 while not held
  dev_t dev;   // the directory the lock is on: a folder of the same name
  ino_t ino;   // made later is another one
  bool nofollow;
  bool made;      // by this run
  bool marked;    // by a run, this user's: see kRunMark
  bool unlocked;  // on a file system without flock: used unheld, never removed
};

// The records live on the heap and grow outside the signal path: a record is
// reserved before termination signals are held, and the array is swapped
// only while they are held, so their clean-up always reads a whole one.
struct HELD_FOLDERS {
  HELD_FOLDER* items;
  int capacity;
  volatile sig_atomic_t count;
  pid_t owner;  // a forked child holds its own
};
HELD_FOLDERS held_folders;

// The attribute a run leaves on each level it makes.
const char kRunMark[] = "user.zorv-run-made";

// A run waits at most this long for a run that is removing a level.
const int kHoldAttempts = 2000;
const long kContendedWaitNs = 1000000;
const int kFirstCapacity = 16;
// Levels below a held one that the sweep looks into: more than any
// run can make, as each level adds at least two characters to a path.
const int kMaxSweepDepth = FOLDER_PATH_SIZE / 2;

bool level_stat(const char* path, bool nofollow, struct stat* st) {
  return (nofollow ? lstat(path, st) : stat(path, st)) == 0;
}

// A folder nobody but this user can write.
bool private_dir(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 022);
}

bool same_folder(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

// Plain system calls, so the clean-up of a signal may make them. Only the
// user could have set the mark on a private folder: on one the group or
// others can write, any of them could.
bool carries_run_mark(int fd, const struct stat& st) {
  return private_dir(st) && fgetxattr(fd, kRunMark, nullptr, 0) >= 0;
}

// Only "would block" means another run holds the lock; any other failure
// means this file system has no flock at all.
bool contended() { return errno == EWOULDBLOCK || errno == EINTR; }

// The table of this process; one inherited through fork is let go (the
// parent keeps its locks through its own descriptors).
HELD_FOLDERS& table() {
  HELD_FOLDERS& h = held_folders;
  if (h.owner != getpid()) {
    for (int i = 0; i < h.count; i++)
      if (h.items[i].fd >= 0) close(h.items[i].fd);
    h.count = 0;
    h.owner = getpid();
  }
  return h;
}

HELD_FOLDER* find(const char* path) {
  HELD_FOLDERS& h = table();
  for (int i = 0; i < h.count; i++)
    if (strcmp(h.items[i].path, path) == 0) return &h.items[i];
  return nullptr;
}

// Room for one more record; false when memory is out. Never called while
// termination signals are held, nor from their clean-up.
bool reserve_record() {
  HELD_FOLDERS& h = table();
  if (h.count < h.capacity) return true;
  const int capacity = h.capacity ? h.capacity * 2 : kFirstCapacity;
  HELD_FOLDER* bigger = static_cast<HELD_FOLDER*>(malloc(sizeof(HELD_FOLDER) * capacity));
  if (!bigger) return false;
  HELD_FOLDER* old;
  {
    folder_detail::TERMINATION_SIGNALS_HELD held;
    if (h.count) memcpy(bigger, h.items, sizeof(HELD_FOLDER) * h.count);
    old = h.items;
    h.items = bigger;
    h.capacity = capacity;
  }
  free(old);
  return true;
}

// A new record, cleared; only while termination signals are held, after
// reserve_record.
HELD_FOLDER* new_record(const char* path) {
  HELD_FOLDERS& h = table();
  if (h.count >= h.capacity) return nullptr;
  HELD_FOLDER* r = &h.items[h.count];
  memset(r, 0, sizeof *r);
  strcpy(r->path, path);
  r->fd = -1;
  h.count = h.count + 1;
  return r;
}

void register_exit_clean_up() {
  static bool registered = false;
  if (!registered) registered = atexit(folder_detail::remove_empty_temp_folders) == 0;
}

enum MAKE_RESULT { kMade, kExists, kFailed };

// Makes a level, marks it as one a run made and notes it: it goes at exit
// when empty.
MAKE_RESULT make_level(const char* path, mode_t mode) {
  const bool room = reserve_record();
  folder_detail::TERMINATION_SIGNALS_HELD held;
  // Without group or other write from its first moment, whatever the umask
  // (which only takes bits away) or a default ACL (masked by this mode): no
  // one else can mark it or put a folder in it. A setgid bit that the parent
  // passes on stays, as it does on the user's own folders there.
  if (mkdir(path, mode & ~022) != 0) return errno == EEXIST ? kExists : kFailed;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return kMade;
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) {
    // Not kept everywhere: then only `made` tells. A level others can write
    // after all (a file system that keeps no modes) gets no mark, which
    // would not count there.
    if (private_dir(st)) fsetxattr(fd, kRunMark, "", 0, 0);
    HELD_FOLDER* r = find(path);
    if (!r && room) r = new_record(path);
    if (r) {
      if (r->fd >= 0) close(r->fd);
      r->fd = -1;
      r->dev = st.st_dev;
      r->ino = st.st_ino;
      r->made = true;
      r->marked = false;
      r->unlocked = false;
      register_exit_clean_up();
    }
  }
  close(fd);
  return kMade;
}

void wait_briefly() {
  struct timespec t = {0, kContendedWaitNs};
  nanosleep(&t, nullptr);
}

// Removes the marked folders of this user below the folder open on dir_fd,
// deepest first, each once it is empty and no run holds it: what a killed run
// left there. Links are never followed.
void sweep_marked_below(int dir_fd, int depth) {
  if (depth >= kMaxSweepDepth) return;
  folder_detail::remove_entries_until_settled(dir_fd, [dir_fd, depth](const char* name, unsigned char type) {
    if (type != DT_DIR && type != DT_UNKNOWN) return false;
    const int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && carries_run_mark(fd, held) && temp_folder_flock(fd, LOCK_EX | LOCK_NB) == 0) {
      sweep_marked_below(fd, depth + 1);
      removed = fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                same_folder(named, held.st_dev, held.st_ino) && unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
    }
    close(fd);  // also ends the exclusive hold, after the removal
    return removed;
  });
}

// Lets go of the level of r. What killed runs left below it goes, whoever
// made the level, and the level itself when a run made it, it is empty and
// no other run holds it.
void end_hold(HELD_FOLDER& r) {
  const bool removable = (r.made || r.marked) && !r.unlocked;
  int fd = r.fd;
  if (fd < 0 && removable) fd = open(r.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (r.nofollow ? O_NOFOLLOW : 0));
  r.fd = -1;
  if (fd < 0) return;
  // The mark is read again: the user may have opened the folder to others
  // since, and then anyone of them may have set it.
  struct stat held, named;
  const bool removing = removable && temp_folder_flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
                        same_folder(held, r.dev, r.ino) && (r.made || carries_run_mark(fd, held)) &&
                        level_stat(r.path, r.nofollow, &named) && same_folder(named, r.dev, r.ino);
  sweep_marked_below(fd, 0);  // each folder below is judged and held on its own
  if (removing) rmdir(r.path);
  close(fd);  // also ends the exclusive hold, after the removal
}

}  // namespace

namespace folder_detail {

bool hold_temp_folder(const char* path, mode_t mode, bool private_level, bool make) {
  for (int attempt = 0; attempt < kHoldAttempts; attempt++) {
    struct stat st;
    if (!level_stat(path, private_level, &st)) {
      if (errno != ENOENT || !make) return false;
      if (make_level(path, mode) == kFailed) return false;
      continue;
    }
    if (private_level ? !private_dir(st) : !S_ISDIR(st.st_mode)) return false;
    HELD_FOLDER* r = find(path);
    if (r && (r->fd >= 0 || r->unlocked) && same_folder(st, r->dev, r->ino)) return true;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (private_level ? O_NOFOLLOW : 0));
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (temp_folder_hold_step) temp_folder_hold_step(path);
    const bool locked = temp_folder_flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (!locked && contended()) {
      close(fd);  // a run is removing it: it is made again or found again
      wait_briefly();
      continue;
    }
    // The lock is worth something only on the folder the name still gives:
    // a run may have removed this one before the lock was taken.
    struct stat held, named;
    if (fstat(fd, &held) != 0 || held.st_nlink == 0 || !level_stat(path, private_level, &named) ||
        !same_folder(named, held.st_dev, held.st_ino)) {
      close(fd);
      continue;
    }
    const bool marked = carries_run_mark(fd, held);
    if (!reserve_record()) {
      close(fd);  // no room to note it: used without a hold, never removed
      return true;
    }
    TERMINATION_SIGNALS_HELD signals_held;
    r = find(path);
    const bool made = r && r->made && same_folder(held, r->dev, r->ino);
    if (!r) r = new_record(path);
    if (!r) {
      close(fd);
      return true;
    }
    if (r->fd >= 0) close(r->fd);
    r->dev = held.st_dev;
    r->ino = held.st_ino;
    r->nofollow = private_level;
    r->made = made;
    r->marked = marked;
    // Without flock the level is used as it is, once: nothing tells whether
    // another run uses it, so it is never removed.
    r->unlocked = !locked;
    r->fd = locked ? fd : -1;
    if (!locked) close(fd);
    register_exit_clean_up();  // even for a level that stays: the end sweeps below it
    return true;
  }
  struct stat st;
  return level_stat(path, private_level, &st) && S_ISDIR(st.st_mode);
}

bool hold_temp_folder_below(const char* parent, const char* path) {
  const HELD_FOLDER* r = find(parent);
  if (!r || (r->fd < 0 && !r->unlocked)) return false;
  hold_temp_folder(path, 0777, false, true);
  return true;
}

void remove_empty_temp_folders() {
  HELD_FOLDERS& h = held_folders;
  if (h.owner == getpid()) {
    const int saved_errno = errno;
    // Deepest first, whatever order the levels were held in: a deeper level
    // has the longer path.
    for (;;) {
      HELD_FOLDER* deepest = nullptr;
      size_t deepest_length = 0;
      for (int i = 0; i < h.count; i++) {
        HELD_FOLDER& r = h.items[i];
        const bool removable = (r.made || r.marked) && !r.unlocked;
        if (r.fd < 0 && !removable) continue;
        const size_t n = strlen(r.path);
        if (!deepest || n > deepest_length) {
          deepest = &r;
          deepest_length = n;
        }
      }
      if (!deepest) break;
      end_hold(*deepest);
      deepest->made = deepest->marked = false;
    }
    errno = saved_errno;
  }
  h.count = 0;
}

}  // namespace folder_detail
