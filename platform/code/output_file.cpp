// The safe write: a new name made exclusively, an existing one replaced by a
// fresh name that reaches the disk before it is renamed over it; batches of
// such files with one sync per file system; the sweep of the fresh files that
// killed writers left.
#include "output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "folder_internal.h"

using folder_detail::is_component;
using folder_detail::process_runs;

namespace {

// Names the fresh files: fixed length, unlikely to be taken. A name taken
// (by chance or by someone else) only costs another try.
const int kFreshNameTries = 100;
// Numbers drawn from the kernel at a time: one call serves this many names.
const int kFreshNumbersAhead = 32;

unsigned long long fresh_numbers[kFreshNumbersAhead];
int fresh_numbers_left = 0;
bool fork_handler_set = false;
// This process's pid (0: not yet read).
pid_t known_pid = 0;

// A child would repeat the parent's numbers and pid: it draws its own.
void forget_fresh_numbers() {
  fresh_numbers_left = 0;
  known_pid = 0;
}

void set_fork_handler() {
  if (!fork_handler_set) fork_handler_set = pthread_atfork(nullptr, nullptr, forget_fresh_numbers) == 0;
}

// This process's pid, read once: in a child the fork handler clears it.
// Without the handler it is read each time.
pid_t own_pid() {
  set_fork_handler();
  if (known_pid == 0 || !fork_handler_set) known_pid = getpid();
  return known_pid;
}

bool draw_random(void* out, size_t size) {
  char* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = getrandom(p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (size == 0) return true;
  // A kernel without getrandom still has its device.
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
  return size == 0;
}

// Each name is a number of its own from the kernel's random source: no name
// seen tells anything of the next.
unsigned long long next_fresh_number() {
  set_fork_handler();
  if (fresh_numbers_left == 0) {
    const int saved = errno;
    if (!draw_random(fresh_numbers, sizeof fresh_numbers)) {
      // Without any random source a name is still unlikely to be taken, and
      // a taken one costs only another try.
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      for (int i = 0; i < kFreshNumbersAhead; ++i)
        fresh_numbers[i] ^= (static_cast<unsigned long long>(own_pid()) << 32) ^
                            static_cast<unsigned long long>(now.tv_nsec) * (i + 1) ^
                            (static_cast<unsigned long long>(now.tv_sec) << 20);
    }
    errno = saved;
    fresh_numbers_left = kFreshNumbersAhead;
  }
  return fresh_numbers[--fresh_numbers_left];
}

// A fresh name is ".zorv-<pid>-<16 hex digits>.part": the pid tells a later
// run whether the writer still runs; the number keeps the names of one
// writer apart.
const char kFreshPrefix[] = ".zorv-";
const char kFreshSuffix[] = ".part";
const int kFreshDigits = 16;
const int kPidDigitsMax = 10;  // INT_MAX
static_assert(sizeof kFreshPrefix - 1 + kPidDigitsMax + 1 + kFreshDigits + sizeof kFreshSuffix <=
                  OUTPUT_FRESH_NAME_SIZE,
              "a fresh name fits its buffer");

void make_fresh_name(char (&out)[OUTPUT_FRESH_NAME_SIZE]) {
  const unsigned long long number = next_fresh_number();
  snprintf(out, sizeof out, "%s%d-%0*llx%s", kFreshPrefix, static_cast<int>(own_pid()), kFreshDigits, number,
           kFreshSuffix);
}

// The pid in a fresh name written as make_fresh_name writes it, or 0 when
// the name is not exactly of that form.
pid_t pid_in_fresh_name(const char* name) {
  if (strncmp(name, kFreshPrefix, sizeof kFreshPrefix - 1) != 0) return 0;
  const char* c = name + sizeof kFreshPrefix - 1;
  if (*c < '1' || *c > '9') return 0;
  long long pid = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    pid = pid * 10 + (*c - '0');
    if (pid > INT_MAX) return 0;
  }
  if (*c++ != '-') return 0;
  for (int i = 0; i < kFreshDigits; ++i, ++c)
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return 0;
  return strcmp(c, kFreshSuffix) == 0 ? static_cast<pid_t>(pid) : 0;
}


// Folders swept since the run began, by device and inode: a run opens a
// folder again each time its file list comes back to it.
std::set<std::pair<dev_t, ino_t>>& swept_folders() {
  static std::set<std::pair<dev_t, ino_t>> swept;
  return swept;
}

// Removes `name` only while it is still the file known by device and inode:
// a file someone put in its place stays.
void remove_if_same(int folder_fd, const char* name, bool known, dev_t device, ino_t inode) {
  struct stat now;
  if (known && fstatat(folder_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device &&
      now.st_ino == inode)
    unlinkat(folder_fd, name, 0);
}

// A folder held open for the removals queued in it; closed with the last.
struct REMOVAL_FOLDER {
  int fd;
  explicit REMOVAL_FOLDER(int descriptor) : fd(descriptor) {}
  ~REMOVAL_FOLDER() { close(fd); }
  REMOVAL_FOLDER(const REMOVAL_FOLDER&) = delete;
  REMOVAL_FOLDER& operator=(const REMOVAL_FOLDER&) = delete;
};

// A fresh file waiting for its removal: one a sweep found (its writer's pid
// is judged when it goes, as the sweep would have), or one this process made
// and let go (removed only while the name is still that file).
struct REMOVAL {
  std::shared_ptr<REMOVAL_FOLDER> folder;
  pid_t writer;  // a sweep's find; 0 for a file of this process
  dev_t device;
  ino_t inode;
  char name[OUTPUT_FRESH_NAME_SIZE];
};

struct REMOVALS {
  std::deque<REMOVAL> waiting;
  pid_t owner = 0;  // a forked child's copy of the queue is not its to work on
  bool exit_hook_set = false;
};

// Never destroyed: the exit hook still works on it after static
// destructors of other units may have run.
REMOVALS& removals() {
  static REMOVALS* r = new REMOVALS;
  return *r;
}

void remove_waiting_at_exit() { remove_waiting_fresh_files(); }

// The queue, emptied first when this process is a child that inherited it.
REMOVALS& own_removals() {
  REMOVALS& r = removals();
  const pid_t self = own_pid();
  if (r.owner != self) {
    r.waiting.clear();
    r.owner = self;
  }
  return r;
}

void queue_removal(std::shared_ptr<REMOVAL_FOLDER> folder, const char* name, pid_t writer, dev_t device,
                   ino_t inode) {
  REMOVALS& r = own_removals();
  if (!r.exit_hook_set) r.exit_hook_set = atexit(remove_waiting_at_exit) == 0;
  REMOVAL item;
  item.folder = std::move(folder);
  item.writer = writer;
  item.device = device;
  item.inode = inode;
  snprintf(item.name, sizeof item.name, "%s", name);
  r.waiting.push_back(std::move(item));
}

// Removes a fresh file found by a sweep (writer > 0) or made by this process
// (known by device and inode), while it is still what it was.
void remove_fresh(int folder_fd, const char* name, pid_t writer, dev_t device, ino_t inode) {
  struct stat st;
  if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (writer > 0) {
    // As the sweep found it: a run still going keeps its file, and only this
    // user's regular files go.
    if (writer == own_pid() || process_runs(writer)) return;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
  } else if (st.st_dev != device || st.st_ino != inode) {
    return;  // someone else's file now has the name
  }
  output_file_unlink(folder_fd, name, 0);
}

void remove_queued(const REMOVAL& item) {
  remove_fresh(item.folder->fd, item.name, item.writer, item.device, item.inode);
}

}  // namespace

int (*output_file_close)(int fd) = ::close;

static int sync_output(int fd, bool file_system) { return file_system ? syncfs(fd) : fdatasync(fd); }
int (*output_file_sync)(int fd, bool file_system) = sync_output;
int (*output_file_rename)(int from_folder, const char* from, int to_folder, const char* to) = renameat;
int (*output_file_unlink)(int folder, const char* name, int flags) = unlinkat;
static int rename_new(int folder, const char* from, const char* to) {
  return renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}
int (*output_file_rename_new)(int folder, const char* from, const char* to) = rename_new;
static int link_new(int folder, const char* from, const char* to) { return linkat(folder, from, folder, to, 0); }
int (*output_file_link)(int folder, const char* from, const char* to) = link_new;
static int make_empty(int folder, const char* name, mode_t mode) {
  return openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}
int (*output_file_make_empty)(int folder, const char* name, mode_t mode) = make_empty;

bool write_whole(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

OUTPUT_FILE::~OUTPUT_FILE() { abandon(); }

void OUTPUT_FILE::release_folder() {
  folder_fd_ = -1;
  name_[0] = 0;
  fresh_[0] = 0;
  new_name_ = false;
}

namespace {

// What holds a name that a file is to be written to.
enum NAME_HOLDER { NAME_FREE, NAME_REPLACEABLE, NAME_REFUSED };

// A file or a link is replaced, never opened; a folder, a device, a FIFO or
// a socket stays what it is (errno EISDIR for a folder, EEXIST for the
// others), as does a name that cannot be looked at (its errno).
NAME_HOLDER name_holder(int folder_fd, const char* name) {
  struct stat st;
  if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? NAME_FREE : NAME_REFUSED;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return NAME_REPLACEABLE;
  errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
  return NAME_REFUSED;
}

// Whether the last name open_at met was taken. A reinstallation meets one
// taken name after another, a first installation one free name after
// another: after a taken name the next is looked at first (a look and the
// fresh file's open, no failed create besides), after a free one it is
// created at once (one call). Either way the name is judged as it is when
// it is met.
bool last_name_taken = false;

}  // namespace

bool OUTPUT_FILE::open_at(int folder_fd, const char* name, mode_t fresh_mode) {
  abandon();
  if (!is_component(name) || folder_fd < 0) {
    errno = EINVAL;
    return false;
  }
  folder_fd_ = folder_fd;
  strcpy(name_, name);
  NAME_HOLDER holder = last_name_taken ? name_holder(folder_fd, name) : NAME_FREE;
  if (holder == NAME_FREE) {
    fd_ = openat(folder_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      last_name_taken = false;
      return true;
    }
    if (errno != EEXIST) {
      holder = NAME_REFUSED;
    } else if ((holder = name_holder(folder_fd, name)) == NAME_FREE) {
      holder = NAME_REFUSED;
      errno = ENOENT;  // gone again since the open found it
    }
  }
  if (holder == NAME_REPLACEABLE) {
    last_name_taken = true;
    if (open_fresh(fresh_mode)) return true;
  }
  const int error = errno;
  release_folder();
  errno = error;
  return false;
}

bool OUTPUT_FILE::open_fresh(mode_t mode) {
  for (int tries = 0; tries < kFreshNameTries; ++tries) {
    make_fresh_name(fresh_);
    fd_ = openat(folder_fd_, fresh_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OUTPUT_FILE::open_whole_at(int folder_fd, const char* name, mode_t fresh_mode) {
  abandon();
  if (!is_component(name) || folder_fd < 0) {
    errno = EINVAL;
    return false;
  }
  // A name that is free now may be taken before the file is whole, which
  // finish() then leaves alone.
  const NAME_HOLDER holder = name_holder(folder_fd, name);
  if (holder == NAME_REFUSED) return false;
  folder_fd_ = folder_fd;
  strcpy(name_, name);
  new_name_ = holder == NAME_FREE;
  if (open_fresh(new_name_ ? 0666 : fresh_mode)) return true;
  release_folder();  // keeps errno
  return false;
}

// A filter of system calls (a container's seccomp profile) may answer a
// call it does not know with any of these: the call is then as good as
// missing. A real refusal shows in the next way's own error.
static bool not_offered(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM || error == EACCES;
}

int place_new_file(int folder_fd, const char* from, const char* to) {
  if (output_file_rename_new(folder_fd, from, to) == 0) return 0;
  if (!not_offered(errno)) return -1;
  if (output_file_link(folder_fd, from, to) == 0) {
    // A fresh name left here by a failed removal is swept as any other.
    unlinkat(folder_fd, from, 0);
    return 0;
  }
  if (!not_offered(errno) && errno != EMLINK) return -1;
  // The empty file has the mode the whole one has: a kill before the
  // rename leaves it, and the next write keeps the mode it finds.
  struct stat whole;
  if (fstatat(folder_fd, from, &whole, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  const int held = output_file_make_empty(folder_fd, to, whole.st_mode & 0777);
  if (held < 0) return -1;
  // Writers take turns on a file by its flock: one that finds the empty
  // file waits until the whole one is in its place, then builds on that.
  // One that took the empty file's turn first builds on the empty file: the
  // name is its now.
  if (flock(held, LOCK_EX | LOCK_NB) != 0) {
    close(held);
    errno = EEXIST;
    return -1;
  }
  struct stat st;
  const bool known = fstat(held, &st) == 0;
  const int placed = output_file_rename(folder_fd, from, folder_fd, to);
  const int error = errno;
  if (placed != 0) remove_if_same(folder_fd, to, known, st.st_dev, st.st_ino);
  close(held);
  errno = error;
  return placed;
}

const char output_file_foreign_link_text[] = "a link owned by another user; nothing is written there";

bool follow_own_links(int folder_fd, const char* name, int* target_fd, char (&target_name)[FOLDER_SEGMENT_MAX + 1],
                      bool* foreign) {
  // As many links as the kernel itself follows in one path.
  const int kMaxLinks = 40;
  *target_fd = -1;
  if (foreign) *foreign = false;
  if (!is_component(name) || folder_fd < 0) {
    errno = EINVAL;
    return false;
  }
  int dir = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (dir < 0) return false;
  strcpy(target_name, name);
  bool all_own = true;
  int error = 0;
  for (int hops = 0;; ++hops) {
    // The link itself is held, so that its owner and its text are those of
    // one and the same link.
    const int link = openat(dir, target_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
      if (errno != ENOENT) {
        error = errno;
      } else if (!all_own) {
        error = EPERM;  // a file made through a link to nothing that is not the user's
      }
      break;
    }
    struct stat st;
    char text[FOLDER_PATH_SIZE];
    ssize_t n = -1;
    if (fstat(link, &st) != 0) {
      error = errno;
    } else if (!S_ISLNK(st.st_mode)) {
      close(link);
      break;
    } else if (hops == kMaxLinks) {
      error = ELOOP;
    } else if (st.st_uid != geteuid() && st.st_uid != 0) {
      error = EPERM;
    } else {
      all_own = all_own && st.st_uid == geteuid();
      n = readlinkat(link, "", text, sizeof text);
      error = n < 0 ? errno : n == 0 ? ENOENT : n >= static_cast<ssize_t>(sizeof text) ? ENAMETOOLONG : 0;
    }
    close(link);
    if (error) break;
    text[n] = 0;
    char* slash = strrchr(text, '/');
    const char* base = slash ? slash + 1 : text;
    if (!*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) {
      error = EISDIR;
      break;
    }
    if (strlen(base) > FOLDER_SEGMENT_MAX) {
      error = ENAMETOOLONG;
      break;
    }
    strcpy(target_name, base);
    if (slash) {
      // The folders of the link's text are the kernel's to follow, relative
      // to the link's own folder as a path would be.
      if (slash == text)
        slash[1] = 0;
      else
        *slash = 0;
      const int next = openat(dir, text, O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) {
        error = errno;
        break;
      }
      close(dir);
      dir = next;
    }
  }
  if (error) {
    close(dir);
    if (foreign) *foreign = error == EPERM;
    errno = error;
    return false;
  }
  *target_fd = dir;
  return true;
}

const char* output_file_error_text(int error) {
  if (error == EEXIST) return "the name is taken by something that is not a regular file";
  return strerror(error);
}

namespace {

void sweep_fresh_leftovers(int folder_fd, bool at_once) {
  struct stat folder;
  if (folder_fd < 0 || fstat(folder_fd, &folder) != 0) return;
  if (!swept_folders().insert({folder.st_dev, folder.st_ino}).second) return;
  const int saved = errno;
  // A descriptor of its own to read the folder: the caller's may be O_PATH.
  const int dir_fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = dir_fd >= 0 ? fdopendir(dir_fd) : nullptr;
  if (!dir) {
    if (dir_fd >= 0) close(dir_fd);
    errno = saved;
    return;
  }
  // Queued once the read is over: a removal during a read may hide other
  // names from it. Every entry is judged by what fstatat says when it goes,
  // not by the type the folder reports: links, folders and FIFOs stay by
  // that test.
  std::vector<std::pair<pid_t, std::string>> found;
  for (const struct dirent* e = readdir(dir); e; e = readdir(dir)) {
    const pid_t pid = pid_in_fresh_name(e->d_name);
    if (pid > 0) found.emplace_back(pid, e->d_name);
  }
  // The folder stays open until its removals are done; without a
  // descriptor to spare they are done now.
  const int held = found.empty() || at_once ? -1 : fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (held >= 0) {
    auto hold = std::make_shared<REMOVAL_FOLDER>(held);
    for (const auto& f : found) queue_removal(hold, f.second.c_str(), f.first, 0, 0);
  } else {
    for (const auto& f : found) remove_fresh(dir_fd, f.second.c_str(), f.first, 0, 0);
  }
  closedir(dir);
  errno = saved;
}

}  // namespace

void queue_fresh_leftovers(int folder_fd) { sweep_fresh_leftovers(folder_fd, false); }

void remove_fresh_leftovers_now(int folder_fd) { sweep_fresh_leftovers(folder_fd, true); }

size_t fresh_removals_waiting() { return own_removals().waiting.size(); }

bool remove_fresh_share(const std::function<bool()>& past_deadline) {
  REMOVALS& r = own_removals();
  if (r.waiting.empty()) return true;
  const int saved = errno;
  do {
    const REMOVAL item = std::move(r.waiting.front());
    r.waiting.pop_front();
    remove_queued(item);
  } while (!r.waiting.empty() && !past_deadline());
  errno = saved;
  return r.waiting.empty();
}

void remove_waiting_fresh_files() {
  REMOVALS& r = own_removals();
  const int saved = errno;
  while (!r.waiting.empty()) {
    const REMOVAL item = std::move(r.waiting.front());
    r.waiting.pop_front();
    remove_queued(item);
  }
  errno = saved;
}

void forget_swept_folders() { swept_folders().clear(); }

bool OUTPUT_FILE::finish(int* keep_open) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  int error = 0;
  // The new bytes reach the disk before they take an earlier file's name
  // (or a free one, for open_whole_at). A new name made at once replaces
  // nothing: a crash loses no earlier file there.
  if (fresh_[0] && output_file_sync(fd_, false) != 0) error = errno;
  struct stat held;
  bool known = false;
  if (!error && !keep_open) {
    // Known before the close: a failed close must remove only this file.
    known = fstat(fd_, &held) == 0;
    // close reports what a network file system could not write.
    if (output_file_close(fd_) != 0) error = errno;
    fd_ = -1;
  }
  if (!error && fresh_[0] &&
      (new_name_ ? place_new_file(folder_fd_, fresh_, name_) : renameat(folder_fd_, fresh_, folder_fd_, name_)) != 0)
    error = errno;
  if (error) {
    if (fd_ >= 0) {
      abandon();
    } else {
      // Closed already: what this object made goes by its name, while that
      // name is still its file.
      remove_if_same(folder_fd_, fresh_[0] ? fresh_ : name_, known, held.st_dev, held.st_ino);
      release_folder();
    }
    errno = error;
    return false;
  }
  if (keep_open) *keep_open = fd_;
  fd_ = -1;
  release_folder();
  return true;
}

void OUTPUT_FILE::abandon() {
  const int saved = errno;
  if (fd_ >= 0) {
    struct stat held;
    const bool known = !fresh_[0] && fstat(fd_, &held) == 0;
    close(fd_);
    fd_ = -1;
    if (fresh_[0]) {
      unlinkat(folder_fd_, fresh_, 0);
    } else {
      // Only the file this object made: one put in its place stays.
      remove_if_same(folder_fd_, name_, known, held.st_dev, held.st_ino);
    }
  }
  release_folder();
  errno = saved;
}

OUTPUT_BATCH::~OUTPUT_BATCH() { drop(false); }

bool OUTPUT_BATCH::add(OUTPUT_FILE* file) {
  if (!file || file->fd_ < 0 || !file->fresh_[0]) {
    errno = EINVAL;
    return false;
  }
  ITEM item;
  item.number = added_;
  item.folder_fd = file->folder_fd_;
  item.fd = file->fd_;
  item.error = 0;
  item.new_name = file->new_name_;
  strcpy(item.name, file->name_);
  strcpy(item.fresh, file->fresh_);
  struct stat st;
  if (fstat(item.fd, &st) != 0) {
    const int error = errno;
    file->abandon();
    errno = error;
    return false;
  }
  item.device = st.st_dev;
  item.inode = st.st_ino;
  file->fd_ = -1;
  file->release_folder();
  // One open file per file system is enough for the next sync; the others
  // close now (close reports what a network file system could not write),
  // and so does a new name, which no sync waits for.
  if (!item.new_name &&
      std::find(open_devices_.begin(), open_devices_.end(), item.device) == open_devices_.end()) {
    open_devices_.push_back(item.device);
  } else {
    const int fd = item.fd;
    item.fd = -1;
    if (output_file_close(fd) != 0) {
      const int error = errno;
      remove_if_same(item.folder_fd, item.fresh, true, item.device, item.inode);
      errno = error;
      return false;
    }
  }
  items_.push_back(item);
  ++added_;
  return true;
}

void OUTPUT_BATCH::hold(int descriptor) {
  if (descriptor < 0) return;
  if (items_.empty()) {
    close(descriptor);
    return;
  }
  held_.push_back({descriptor, added_});
}

size_t OUTPUT_BATCH::held() const {
  const INT_U64 first_unsynced = added_ - unsynced();
  size_t n = 0;
  for (const HELD& h : held_)
    if (h.until > first_unsynced) ++n;
  return n;
}

void OUTPUT_BATCH::sync() {
  // One sync per file system written to since the last, then the open files
  // close.
  for (size_t i = synced_; i < items_.size(); ++i) {
    ITEM& item = items_[i];
    if (item.fd < 0) continue;
    int error = 0;
    if (output_file_sync(item.fd, true) != 0) error = errno;
    if (output_file_close(item.fd) != 0 && !error) error = errno;
    item.fd = -1;
    // A file system that could not be synced: none of its files replaces
    // an earlier one.
    if (error)
      for (size_t j = synced_; j < items_.size(); ++j)
        if (items_[j].device == item.device && !items_[j].new_name) items_[j].error = error;
  }
  synced_ = items_.size();
  open_devices_.clear();
}

bool OUTPUT_BATCH::place_next(int* error) {
  if (items_.empty() || (synced_ == 0 && !items_.front().new_name)) return false;
  ITEM& item = items_.front();
  int failure = item.error;
  if (!failure && (item.new_name ? place_new_file(item.folder_fd, item.fresh, item.name)
                                 : output_file_rename(item.folder_fd, item.fresh, item.folder_fd, item.name)) != 0)
    failure = errno;
  if (failure) remove_if_same(item.folder_fd, item.fresh, true, item.device, item.inode);
  if (error) *error = failure;
  const INT_U64 gone_below = item.number + 1;
  items_.pop_front();
  if (synced_ > 0) --synced_;
  release_held(gone_below);
  return true;
}

bool OUTPUT_BATCH::place(std::vector<int>* errors) {
  if (errors) errors->clear();
  sync();
  bool all = true;
  int error = 0;
  while (place_next(&error)) {
    if (error) all = false;
    if (errors) errors->push_back(error);
  }
  return all;
}

void OUTPUT_BATCH::abandon() { drop(true); }

void OUTPUT_BATCH::drop(bool queued) {
  const int saved = errno;
  // Each folder gets a descriptor of its own for the removals: the held ones
  // close now, and a caller's may close once this returns.
  std::map<int, std::shared_ptr<REMOVAL_FOLDER>> folders;
  for (ITEM& item : items_) {
    if (item.fd >= 0) close(item.fd);
    item.fd = -1;
    std::shared_ptr<REMOVAL_FOLDER>* hold = nullptr;
    if (queued) {
      auto found = folders.find(item.folder_fd);
      if (found == folders.end()) {
        const int fd = fcntl(item.folder_fd, F_DUPFD_CLOEXEC, 0);
        found = folders.emplace(item.folder_fd, fd >= 0 ? std::make_shared<REMOVAL_FOLDER>(fd) : nullptr).first;
      }
      if (found->second) hold = &found->second;
    }
    if (hold)
      queue_removal(*hold, item.fresh, 0, item.device, item.inode);
    else
      remove_if_same(item.folder_fd, item.fresh, true, item.device, item.inode);
  }
  items_.clear();
  synced_ = 0;
  open_devices_.clear();
  release_held(added_);
  errno = saved;
}

void OUTPUT_BATCH::release_held(INT_U64 gone_below) {
  while (!held_.empty() && held_.front().until <= gone_below) {
    close(held_.front().fd);
    held_.pop_front();
  }
}
