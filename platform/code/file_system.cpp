// File-system operations of a folder: path texts, moving through the tree,
// opening, renaming and removing files and folders, scans and listings.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "folder.h"
#include "folder_internal.h"
#include "utilities.h"

using namespace folder_detail;

namespace folder_detail {

bool process_runs(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

bool join(char* out, const char* path, const char* name, bool always_slash) {
  size_t p = strlen(path), n = strlen(name);
  bool slash = always_slash || p == 0 || path[p - 1] != '/';
  if (p + (slash ? 1 : 0) + n >= FOLDER_PATH_SIZE) return false;
  memcpy(out, path, p);
  if (slash) out[p++] = '/';
  memcpy(out + p, name, n + 1);
  return true;
}

bool copy_path(char* out, const char* text) {
  size_t n = strlen(text);
  if (n >= FOLDER_PATH_SIZE) return false;
  memcpy(out, text, n + 1);
  return true;
}

const char* home() {
  const char* h = getenv("HOME");
  if (!h || !*h || strlen(h) >= FOLDER_PATH_SIZE) return nullptr;
  return h;
}

bool is_home(const char* path) {
  const char* h = getenv("HOME");
  if (!h || !*h) return false;
  size_t n = strlen(h);
  if (strcmp(path, h) == 0) return true;
  // HOME given with a trailing '/' still stops the climb at the home folder.
  return n > 1 && h[n - 1] == '/' && strlen(path) == n - 1 && strncmp(path, h, n - 1) == 0;
}

void temp_folder(FOLDER* out) { out->set("$TEMP"); }

bool executable_path(char* out) {
  ssize_t n = readlink("/proc/self/exe", out, FOLDER_PATH_SIZE);
  // A link that fills the buffer may have been cut: treat it as unreadable.
  if (n <= 0 || n >= FOLDER_PATH_SIZE) return false;
  out[n] = 0;
  return true;
}

}  // namespace folder_detail

bool is_directory(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

const char* FOLDER::native_path_text(const char* name) const {
  static char text[FOLDER_PATH_SIZE];
  char base[FOLDER_PATH_SIZE];
  strcpy(base, path);
  size_t n = strlen(base);
  if (n && base[n - 1] == '/') base[--n] = 0;
  if (!name) {
    strcpy(text, n ? base : "/");
    return text;
  }
  // A joined text that does not fit names no file: give an empty text rather
  // than a cut (different) path.
  if (!join(text, base, name, true)) text[0] = 0;
  return text;
}

bool FOLDER::equals(const FOLDER* other) const { return other && strcmp(path, other->path) == 0; }

bool FOLDER::go_up() {
  FOLDER temp(UNSET{});
  temp_folder(&temp);
  char copy[FOLDER_PATH_SIZE];
  strcpy(copy, path);
  size_t n = strlen(copy);
  if (n && copy[n - 1] == '/') copy[--n] = 0;
  if (n == 0 || is_home(copy) || strcmp(copy, temp.path) == 0) return false;
  char* slash = strrchr(copy, '/');
  // A path without any '/' has no parent to go to.
  if (!slash) return false;
  if (slash == copy)
    copy[1] = 0;
  else
    *slash = 0;
  if (!is_directory(copy)) return false;
  strcpy(path, copy);
  return true;
}

bool FOLDER::enter(const char* name, INT_U8 create) {
  if (!name || !*name) return false;
  char joined[FOLDER_PATH_SIZE];
  if (!join(joined, path, name)) return false;
  if (create && !is_directory(joined)) {
    // Inside a "$TEMP" folder of the run a new level is held like the others,
    // so it goes at exit when left empty.
    if (!folder_detail::hold_temp_folder_below(path, joined)) mkdir(joined, 0777);
  }
  if (!is_directory(joined)) return false;
  strcpy(path, joined);
  return true;
}

bool FOLDER::set_if_directory(const char* path_text) {
  if (!path_text || strlen(path_text) >= FOLDER_PATH_SIZE || !is_directory(path_text)) return false;
  strcpy(path, path_text);
  return true;
}

bool FOLDER::get_file_info(const char* name, FILE_INFO* out) const {
  char joined[FOLDER_PATH_SIZE];
  struct stat st;
  if (!name || !out || !join(joined, path, name, true) || stat(joined, &st) != 0) return false;
  out->is_folder = S_ISDIR(st.st_mode) ? 1 : 0;
  out->hidden = name[0] == '.' ? 1 : 0;
  out->permissions = static_cast<INT_U16>(st.st_mode & 0700);
  out->size = static_cast<INT_U32>(st.st_size);
  out->modified = static_cast<INT_U32>(st.st_mtime);
  return true;
}

// A name with a ".." component leads out of the folder.
static bool leaves_folder(const char* name) {
  for (const char* p = name; *p;) {
    size_t n = strcspn(p, "/");
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    p += n;
    while (*p == '/') p++;
  }
  return false;
}

FILE* FOLDER::open_file(const char* name, const char* mode) const {
  // Names come from packages and option files too: they never reach
  // outside the folder.
  if (!name || !*name || !mode || !*mode || leaves_folder(name)) return nullptr;
  char joined[FOLDER_PATH_SIZE];
  if (!join(joined, path, name)) return nullptr;
  // Close-on-exec: the programs the library starts (the desktop's tools,
  // message boxes) never inherit an open file.
  char cloexec_mode[16];
  if (snprintf(cloexec_mode, sizeof cloexec_mode, "%s%s", mode, strchr(mode, 'e') ? "" : "e") >=
      static_cast<int>(sizeof cloexec_mode))
    return nullptr;
  FILE* f = fopen(joined, cloexec_mode);
  if (f) {
    // A folder opens for reading but every read then fails without an end of
    // file, which would keep line readers turning for ever.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
      fclose(f);
      errno = EISDIR;
      return nullptr;
    }
    return f;
  }
  // An update mode creates a file that does not exist yet. Only a missing
  // file is created: an existing one that cannot be opened is left alone.
  // The new stream can read back what it writes.
  bool binary = strcmp(mode, "r+b") == 0;
  if (errno != ENOENT || !(binary || strcmp(mode, "r+") == 0)) return nullptr;
  int fd = ::open(joined, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  f = fdopen(fd, binary ? "r+b" : "r+");
  if (!f) close(fd);
  return f;
}

FILE* FOLDER::open_regular_file(const char* name, const char* mode) const {
  if (!name || !*name || !mode || leaves_folder(name)) {
    errno = EINVAL;
    return nullptr;
  }
  int flags;
  if (strcmp(mode, "rb") == 0)
    flags = O_RDONLY;
  else if (strcmp(mode, "r+b") == 0)
    flags = O_RDWR;
  else if (strcmp(mode, "wb") == 0)
    flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  else {
    errno = EINVAL;
    return nullptr;
  }
  char joined[FOLDER_PATH_SIZE];
  if (!join(joined, path, name)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // Without blocking, so that a FIFO put in place of the file never holds
  // the open; the descriptor itself is then checked, not the name.
  int fd = ::open(joined, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  FILE* f = error ? nullptr : fdopen(fd, mode);
  if (!f) {
    if (!error) error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

void close_file(FILE* stream) {
  if (stream) fclose(stream);
}

// ---------------------------------------------------------------- outputs

namespace {

// Names the fresh files: fixed length, unlikely to be taken. A name taken
// (by chance or by someone else) only costs another try.
const int kFreshNameTries = 100;
// Numbers drawn from the kernel at a time: one call serves this many names.
const int kFreshNumbersAhead = 32;

unsigned long long fresh_numbers[kFreshNumbersAhead];
int fresh_numbers_left = 0;
bool fork_handler_set = false;
// This process's pid as its fresh names carry it (0: not yet read).
pid_t fresh_pid = 0;

// A child would repeat the parent's numbers and pid: it draws its own.
void forget_fresh_numbers() {
  fresh_numbers_left = 0;
  fresh_pid = 0;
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
  if (!fork_handler_set) {
    fork_handler_set = pthread_atfork(nullptr, nullptr, forget_fresh_numbers) == 0;
  }
  if (fresh_numbers_left == 0) {
    const int saved = errno;
    if (!draw_random(fresh_numbers, sizeof fresh_numbers)) {
      // Without any random source a name is still unlikely to be taken, and
      // a taken one costs only another try.
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      for (int i = 0; i < kFreshNumbersAhead; ++i)
        fresh_numbers[i] ^= (static_cast<unsigned long long>(getpid()) << 32) ^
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
  // Read once per process: in a child the fork handler clears it.
  if (fresh_pid == 0 || !fork_handler_set) fresh_pid = getpid();
  snprintf(out, sizeof out, "%s%d-%0*llx%s", kFreshPrefix, static_cast<int>(fresh_pid), kFreshDigits, number,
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

bool is_component(const char* name) {
  return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
         strlen(name) <= FOLDER_SEGMENT_MAX;
}

// Removes `name` only while it is still the file known by device and inode:
// a file someone put in its place stays.
void remove_if_same(int folder_fd, const char* name, bool known, dev_t device, ino_t inode) {
  struct stat now;
  if (known && fstatat(folder_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device &&
      now.st_ino == inode)
    unlinkat(folder_fd, name, 0);
}

}  // namespace

int (*output_file_close)(int fd) = ::close;

static int sync_output(int fd, bool file_system) { return file_system ? syncfs(fd) : fdatasync(fd); }
int (*output_file_sync)(int fd, bool file_system) = sync_output;
int (*output_file_rename)(int from_folder, const char* from, int to_folder, const char* to) = renameat;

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
}

bool OUTPUT_FILE::open_at(int folder_fd, const char* name) {
  abandon();
  if (!is_component(name) || folder_fd < 0) {
    errno = EINVAL;
    return false;
  }
  folder_fd_ = folder_fd;
  strcpy(name_, name);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // A new name costs this one open.
  fd_ = openat(folder_fd, name, flags, 0666);
  if (fd_ >= 0) return true;
  int error = errno;
  if (error == EEXIST) {
    // The name is there: a file or a link is replaced, never opened. A
    // folder, a device, a FIFO or a socket stays what it is.
    struct stat st;
    if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      error = EEXIST;
    } else {
      for (int tries = 0; tries < kFreshNameTries; ++tries) {
        make_fresh_name(fresh_);
        fd_ = openat(folder_fd, fresh_, flags, 0666);
        if (fd_ >= 0) return true;
        error = errno;
        if (error != EEXIST) break;
      }
    }
  }
  release_folder();
  errno = error;
  return false;
}

void remove_fresh_leftovers(int folder_fd) {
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
  // Removed once the read is over: a removal during a read may hide other
  // names from it.
  std::vector<std::pair<pid_t, std::string>> found;
  for (const struct dirent* e = readdir(dir); e; e = readdir(dir)) {
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    const pid_t pid = pid_in_fresh_name(e->d_name);
    if (pid > 0) found.emplace_back(pid, e->d_name);
  }
  const pid_t own = getpid();
  const uid_t user = geteuid();
  for (const auto& f : found) {
    if (f.first == own || process_runs(f.first)) continue;
    struct stat st;
    if (fstatat(dir_fd, f.second.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == user)
      unlinkat(dir_fd, f.second.c_str(), 0);
  }
  closedir(dir);
  errno = saved;
}

void forget_swept_folders() { swept_folders().clear(); }

bool OUTPUT_FILE::finish(int* keep_open) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  int error = 0;
  // The new bytes reach the disk before they take an earlier file's name.
  // A new name replaces nothing: a crash loses no earlier file there.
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
  if (!error && fresh_[0] && renameat(folder_fd_, fresh_, folder_fd_, name_) != 0) error = errno;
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

OUTPUT_BATCH::~OUTPUT_BATCH() { abandon(); }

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
  // close now (close reports what a network file system could not write).
  bool device_open = false;
  for (size_t i = synced_; i < items_.size(); ++i)
    if (items_[i].fd >= 0 && items_[i].device == item.device) device_open = true;
  if (device_open) {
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
        if (items_[j].device == item.device) items_[j].error = error;
  }
  synced_ = items_.size();
}

bool OUTPUT_BATCH::place_next(int* error) {
  if (synced_ == 0) return false;
  ITEM& item = items_.front();
  int failure = item.error;
  if (!failure && output_file_rename(item.folder_fd, item.fresh, item.folder_fd, item.name) != 0) failure = errno;
  if (failure) remove_if_same(item.folder_fd, item.fresh, true, item.device, item.inode);
  if (error) *error = failure;
  const INT_U64 gone_below = item.number + 1;
  items_.pop_front();
  --synced_;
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

void OUTPUT_BATCH::abandon() {
  const int saved = errno;
  for (ITEM& item : items_) {
    if (item.fd >= 0) close(item.fd);
    item.fd = -1;
    remove_if_same(item.folder_fd, item.fresh, true, item.device, item.inode);
  }
  items_.clear();
  synced_ = 0;
  release_held(added_);
  errno = saved;
}

void OUTPUT_BATCH::release_held(INT_U64 gone_below) {
  while (!held_.empty() && held_.front().until <= gone_below) {
    close(held_.front().fd);
    held_.pop_front();
  }
}

int open_sub_folder_at(int folder_fd, const char* name, INT_U8 create, bool* foreign_link) {
  if (foreign_link) *foreign_link = false;
  if (!is_component(name) || folder_fd < 0) {
    errno = EINVAL;
    return -1;
  }
  const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(folder_fd, name, flags);
  if (fd >= 0) return fd;
  if (errno == ENOENT && create) {
    if (mkdirat(folder_fd, name, 0777) != 0 && errno != EEXIST) return -1;
    fd = openat(folder_fd, name, flags);
    if (fd >= 0) return fd;
  }
  if (errno != ENOTDIR && errno != ELOOP) return -1;
  // Perhaps a link: the link itself is held, so that its owner and its
  // text are those of one and the same link.
  const int link = openat(folder_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return -1;
  struct stat st;
  char text[FOLDER_PATH_SIZE];
  ssize_t n = -1;
  int error = ENOTDIR;
  if (fstat(link, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      if (foreign_link) *foreign_link = true;
      error = EPERM;
    } else {
      n = readlinkat(link, "", text, sizeof text);
      error = errno;
    }
  }
  close(link);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof text)) {
    errno = n >= static_cast<ssize_t>(sizeof text) ? ENAMETOOLONG : error;
    return -1;
  }
  text[n] = 0;
  // The user's (or root's) own link leads where it leads, as a path would.
  return openat(folder_fd, text, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool FOLDER::rename_file(const char* name, const FOLDER* to, const char* new_name) const {
  if (!name || !to) return false;
  char from_path[FOLDER_PATH_SIZE], to_path[FOLDER_PATH_SIZE];
  if (!join(from_path, path, name) || !join(to_path, to->path, new_name ? new_name : name))
    return false;
  return rename(from_path, to_path) == 0;
}

bool FOLDER::remove_file(const char* name) const {
  char joined[FOLDER_PATH_SIZE];
  if (!name || !join(joined, path, name)) return false;
  return remove(joined) == 0;
}

bool FOLDER::remove_folder(const char* name, INT_U8 recursive) const {
  char joined[FOLDER_PATH_SIZE];
  if (!name || !join(joined, path, name)) return false;
  if (recursive) {
    // A link is removed itself; what it points to is never touched.
    struct stat st;
    if (lstat(joined, &st) == 0 && S_ISLNK(st.st_mode)) return unlink(joined) == 0;
    if (!empty_sub_folder(name)) return false;
  }
  return rmdir(joined) == 0;
}

bool FOLDER::empty_sub_folder(const char* name) const {
  FOLDER scratch(*this);
  char joined[FOLDER_PATH_SIZE];
  struct stat st;
  if (!name || !join(joined, path, name) || lstat(joined, &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (!scratch.enter(name, 0)) return false;
  struct dirent** entries = nullptr;
  int n = scandir(scratch.path[0] ? scratch.path : "/", &entries, nullptr, alphasort);
  if (n < 0) return true;
  // Sub-folders first, then everything else; lstat so that a link to a folder
  // counts as a file and is unlinked, never entered.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < n; i++) {
      const char* entry = entries[i]->d_name;
      if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0) continue;
      char child[FOLDER_PATH_SIZE];
      if (!join(child, scratch.path, entry) || lstat(child, &st) != 0) continue;
      bool folder = S_ISDIR(st.st_mode);
      if (pass == 0 && folder) scratch.remove_folder(entry, 1);
      if (pass == 1 && !folder) scratch.remove_file(entry);
    }
  }
  for (int i = 0; i < n; i++) free(entries[i]);
  free(entries);
  return true;
}

// "." and ".." are never listed, so a folder without entries gives no scan.
static int real_entry(const struct dirent* entry) {
  return strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
}

DIR_SCAN* FOLDER::open_scan(const char* pattern, INT_U8 show_hidden, INT_U32 match_mode,
                            INT_U8 filter_folders) {
  if (pattern && strlen(pattern) > DIR_SCAN_PATTERN_MAX) return nullptr;
  struct dirent** entries = nullptr;
  int n = scandir(path[0] ? path : "/", &entries, real_entry, alphasort);
  if (n <= 0) {
    if (n == 0) free(entries);
    return nullptr;
  }
  DIR_SCAN* scan = new (std::nothrow) DIR_SCAN;
  if (!scan) {
    for (int i = 0; i < n; i++) free(entries[i]);
    free(entries);
    return nullptr;
  }
  scan->entries = entries;
  scan->count = n;
  scan->next = 0;
  scan->show_hidden = show_hidden;
  strcpy(scan->pattern, pattern ? pattern : "");
  scan->match_mode = match_mode;
  scan->folder = this;
  scan->filter_folders = filter_folders;
  return scan;
}

static bool matches(const char* name, const char* pattern, INT_U32 mode) {
  size_t n = strlen(name), p = strlen(pattern);
  switch (mode) {
    case MATCH_ENDS_NOCASE:
      return n >= p && strcasecmp(name + n - p, pattern) == 0;
    case MATCH_BEGINS:
      return strncmp(name, pattern, p) == 0;
    case MATCH_BEGINS_NOCASE:
      return strncasecmp(name, pattern, p) == 0;
    case MATCH_CONTAINS:
      return strstr(name, pattern) != nullptr;
    case MATCH_CONTAINS_NOCASE:
      return strcasestr(name, pattern) != nullptr;
    case MATCH_EQUALS:
      return strcmp(name, pattern) == 0;
    case MATCH_EQUALS_NOCASE:
      return strcasecmp(name, pattern) == 0;
    default:
      return n >= p && strcmp(name + n - p, pattern) == 0;
  }
}

bool read_dir_scan(DIR_SCAN* scan, DIR_SCAN_ITEM* out) {
  if (!scan || !out) return false;
  while (scan->next < scan->count) {
    const char* name = scan->entries[scan->next++]->d_name;
    char joined[FOLDER_PATH_SIZE];
    struct stat st;
    if (!join(joined, scan->folder->path, name, true) || stat(joined, &st) != 0) continue;
    if (!scan->show_hidden && name[0] == '.') continue;
    bool folder = S_ISDIR(st.st_mode);
    if (scan->pattern[0] && (!folder || scan->filter_folders) &&
        !matches(name, scan->pattern, scan->match_mode))
      continue;
    if (folder && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)) continue;
    out->folder = scan->folder;
    out->name = name;
    out->is_folder = folder ? 1 : 0;
    out->hidden = name[0] == '.' ? 1 : 0;
    out->permissions = static_cast<INT_U16>(st.st_mode & 0700);
    out->size = static_cast<INT_U32>(st.st_size);
    out->modified = static_cast<INT_U32>(st.st_mtime);
    return true;
  }
  return false;
}

void close_dir_scan(DIR_SCAN* scan) {
  if (!scan) return;
  for (int i = 0; i < scan->count; i++) free(scan->entries[i]);
  free(scan->entries);
  delete scan;
}

void FOLDER::list(INT_U8 folders, INT_U8 show_hidden, INT_U8 append, DIR_ENTRY** array,
                  INT_S32* count, const char* pattern, INT_U32 match_mode, INT_S32 first_capacity,
                  INT_S32 growth) {
  if (!array || !count) return;
  if (first_capacity < 1) first_capacity = 1;
  if (growth < 1) growth = 1;
  if (!append) {
    *count = 0;
    *array = nullptr;
  }
  INT_S32 capacity = *count;
  DIR_SCAN* scan = open_scan(pattern, show_hidden, match_mode, 0);
  if (!scan) return;
  DIR_SCAN_ITEM item;
  while (read_dir_scan(scan, &item)) {
    if (item.is_folder != (folders ? 1 : 0)) continue;
    if (*count >= capacity) {
      INT_S32 wanted = *count == 0 ? first_capacity : *count + growth;
      void* grown = realloc(static_cast<void*>(*array), static_cast<size_t>(wanted) * sizeof(DIR_ENTRY));
      if (!grown) break;
      *array = static_cast<DIR_ENTRY*>(grown);
      capacity = wanted;
    }
    // The record's folder is a copy of this one: nothing is resolved, and the
    // caller's free() is all the release the record needs.
    DIR_ENTRY* entry = new (&(*array)[*count]) DIR_ENTRY(*this);
    strncpy(entry->name, item.name, FOLDER_SEGMENT_MAX);
    entry->name[FOLDER_SEGMENT_MAX] = 0;
    entry->is_folder = folders ? 1 : 0;
    entry->hidden = item.hidden;
    entry->read_only = (item.permissions & 0200) ? 0 : 1;
    entry->size = item.size;
    entry->modified = item.modified;
    (*count)++;
  }
  close_dir_scan(scan);
}

bool FOLDER::set_file_mode(const char* name, INT_U16 mode) const {
  char joined[FOLDER_PATH_SIZE];
  if (!name || !join(joined, path, name, true)) return false;
  return chmod(joined, mode) == 0;
}

INT_S32 FOLDER::execute(const char* name) const {
  char joined[FOLDER_PATH_SIZE];
  struct stat st;
  if (!name || !join(joined, path, name) || stat(joined, &st) != 0) return -1;
  chmod(joined, (st.st_mode & 07777) | 0111);
  char* const empty[] = {nullptr};
  // Before the program entry kept its vectors: no arguments, this environment.
  char* const* argv = program_argv ? program_argv : empty;
  char* const* envp = program_envp ? program_envp : environ;
  execve(joined, argv, envp);
  return -1;
}

bool copy_file(const FOLDER* from, const char* name, const FOLDER* to, const char* new_name) {
  if (!from || !to || !name) return false;
  char source[FOLDER_PATH_SIZE], target[FOLDER_PATH_SIZE];
  if (!join(source, from->path, name) || !join(target, to->path, new_name ? new_name : name))
    return false;
  std::string command =
      "cp -f " + shell_quote(source) + " " + shell_quote(target) + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

void get_executable_location(FOLDER* out, char* name_out) {
  char exe[FOLDER_PATH_SIZE];
  if (!executable_path(exe)) {
    const char* h = home();
    if (out) strcpy(out->path, h ? h : "");
    if (name_out) strcpy(name_out, "ZORV Application");
    return;
  }
  char* slash = strrchr(exe, '/');
  if (name_out) strcpy(name_out, slash ? slash + 1 : "");
  if (out) {
    if (!slash || slash == exe)
      out->path[0] = 0;
    else {
      *slash = 0;
      strcpy(out->path, exe);
    }
  }
}

void free_and_clear(void** pointer) {
  if (!pointer) return;
  free(*pointer);
  *pointer = nullptr;
}
