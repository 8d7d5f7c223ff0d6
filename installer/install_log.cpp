// The installation log and the checks of the record texts the run uses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "clock.h"
#include "database.h"
#include "folder.h"
#include "output_file.h"
#include "install_run.h"
#include "text_file.h"

const char INSTALL_LOG_NAME[] = "install_log.txt";
INT_U8 install_log_present = 0;
int (*install_path_stat)(const char* path, struct stat* out) = ::stat;

namespace {

const char kLogHeader[] = "Installed Files\n---------------\n\nLanguage: ";
const INT_S32 kWriteMode = 1;

// The log the run created, held open (appending) for the whole run: while it
// is held its inode cannot be handed to another file, so the path naming
// this inode means the path still names the run's own log. Lines go only
// through it, never into whatever file the path names now.
int log_fd = -1;
// The held log's identity, read once: while it is held open no other file
// can have it, so a path that names it names the run's own log.
dev_t log_device = 0;
ino_t log_inode = 0;
// The log's path, made once when it is created: the log folder is set at
// step 0 and stays for the run.
std::string held_log_path;
// A reinstallation's log, written under a fresh name beside the earlier log
// until a file of the run is in place (place_install_log): the earlier log
// tells the truth until then, and a run left before stays without a trace.
// Its folder is held open for the rename.
OUTPUT_FILE unplaced_log;
int unplaced_folder_fd = -1;
bool log_unplaced = false;
// Lines not yet written: one write a frame interval at most, or sooner when
// this many bytes wait.
std::string waiting_lines;
INT_U32 last_write_ms = 0;
const INT_U32 kWriteEveryMs = 16;
const size_t kMostWaitingBytes = 64 * 1024;
// A reinstallation's earlier log, held open from the start of the run (it
// stays readable once the run's log has taken its name), and the paths this
// run's file lines named (kept only while it is held): a run that ends
// before every file of it is in place names the files it did not reach as
// the earlier log did. Read only then, and matched in memory, so that
// neither the run's first step nor a file step costs the disk anything more.
int earlier_fd = -1;
std::unordered_set<std::string> named_paths;

void let_go_of_earlier_log() {
  if (earlier_fd >= 0) ::close(earlier_fd);
  earlier_fd = -1;
  named_paths.clear();
}
const char kInstalledStart[] = "Installed \"";
const char kFailedMark[] = "\" failed to unpack (";

std::string log_path() { return install_log_folder.native_path_text(INSTALL_LOG_NAME); }

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool starts_with(const std::string& text, const char* start) { return text.compare(0, std::strlen(start), start) == 0; }
bool ends_with(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// The paths a file line may name: one for an "Installed" line; for a
// "failed to unpack" line one for each place its path may end, since a path
// may hold the words that follow it. None for any other line.
std::vector<std::string> paths_named(const std::string& line) {
  std::vector<std::string> paths;
  const size_t start = sizeof kInstalledStart - 1;
  if (starts_with(line, kInstalledStart) && line.size() >= start + 2 && ends_with(line, "\"\n")) {
    paths.push_back(line.substr(start, line.size() - start - 2));
  } else if (starts_with(line, "\"") && ends_with(line, ")\n")) {
    for (size_t at = line.find(kFailedMark, 1); at != std::string::npos; at = line.find(kFailedMark, at + 1))
      paths.push_back(line.substr(1, at - 1));
  }
  return paths;
}

// A line as this log writes a file's: whole, every control character but
// its end escaped.
bool is_file_line(const std::string& line) {
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (is_control(static_cast<unsigned char>(line[i]))) return false;
  return !paths_named(line).empty();
}

// The earlier log in the folder, held: only a regular file at the name
// itself (a link is not followed); -1 for anything else.
int open_earlier_log(int folder_fd) {
  const int fd = openat(folder_fd, INSTALL_LOG_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The file lines of the earlier log held as fd, when it begins with this
// log's header and its end is within INSTALL_EARLIER_LOG_LIMIT. Anything
// else gives no lines.
std::vector<std::string> read_earlier_file_lines(int fd) {
  std::vector<std::string> lines;
  std::string text;
  // Its size may change while it is read: one byte past the limit refuses
  // it.
  char buffer[64 * 1024];
  bool whole = true;
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
    at += got;
    if (text.size() > INSTALL_EARLIER_LOG_LIMIT) {
      whole = false;
      break;
    }
  }
  if (!whole || !starts_with(text, kLogHeader)) return lines;
  // Each whole line from the language line on (which is no file line); a
  // last line without its end was cut off, and is not one.
  for (size_t at = static_cast<size_t>(std::strrchr(kLogHeader, '\n') - kLogHeader), end;
       (end = text.find('\n', at + 1)) != std::string::npos; at = end) {
    std::string line = text.substr(at + 1, end - at);
    if (is_file_line(line)) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

const size_t INSTALL_EARLIER_LOG_LIMIT = 16 * 1024 * 1024;

bool (*install_log_write)(int fd, const void* data, size_t size) = write_whole;

std::string install_log_text(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      out += "\\n";
    } else if (is_control(*p)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", *p);
      out += hex;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

bool create_install_log(int folder_fd, const char* language_name, std::string* reason) {
  int earlier = -1;
  auto failed = [reason, &earlier](int error) {
    if (reason) *reason = std::strerror(error ? error : EIO);
    if (earlier >= 0) ::close(earlier);
    earlier = -1;
    unplaced_log.abandon();
    if (unplaced_folder_fd >= 0) ::close(unplaced_folder_fd);
    unplaced_folder_fd = -1;
    return false;
  };
  // Made as every output of the run is: a name that is there (an earlier
  // log, or a link to someone's file) is replaced once the header is whole,
  // never written through. The folder is held for as long as the log may
  // wait for its rename.
  unplaced_folder_fd = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (unplaced_folder_fd < 0) return failed(errno);
  // Opened before the name is judged, never blocking on what holds it: kept
  // only when the log replaces a file there.
  earlier = open_earlier_log(unplaced_folder_fd);
  if (!unplaced_log.open_at(unplaced_folder_fd, INSTALL_LOG_NAME)) {
    const int error = errno;
    failed(error);
    if (reason) *reason = output_file_error_text(error);
    return false;
  }
  // The header keeps the text file's own encoding, written through a text
  // file on a second handle; the lines after it go byte for byte.
  const int second = fcntl(unplaced_log.descriptor(), F_DUPFD_CLOEXEC, 0);
  FILE* stream = second >= 0 ? fdopen(second, "w") : nullptr;
  TEXT_FILE* log = stream ? new (std::nothrow) TEXT_FILE : nullptr;
  if (!log) {
    const int error = errno;
    if (stream)
      fclose(stream);
    else if (second >= 0)
      ::close(second);
    return failed(error);
  }
  log->stream = stream;
  log->mode = kWriteMode;
  errno = 0;
  const std::string header = kLogHeader + install_log_text(language_name) + "\n";
  const bool written = log->write_string(header.c_str());
  int write_error = errno;
  const bool finished = finish_text_file(&log);
  if (!write_error) write_error = errno;
  if (!written || !finished) return failed(write_error);
  int held = unplaced_log.descriptor();
  log_unplaced = unplaced_log.replacing();
  if (!log_unplaced) {
    // A new name is the run's own at once.
    if (!unplaced_log.finish(&held)) return failed(errno);
    ::close(unplaced_folder_fd);
    unplaced_folder_fd = -1;
  }
  struct stat st;
  if (fcntl(held, F_SETFL, O_APPEND) != 0 || fstat(held, &st) != 0) {
    const int error = errno;
    if (!log_unplaced) ::close(held);
    log_unplaced = false;
    return failed(error);
  }
  log_device = st.st_dev;
  log_inode = st.st_ino;
  held_log_path = log_path();
  log_fd = held;
  let_go_of_earlier_log();
  if (log_unplaced) std::swap(earlier_fd, earlier);
  if (earlier >= 0) ::close(earlier);
  waiting_lines.clear();
  last_write_ms = get_time_ms();
  return true;
}

bool place_install_log() {
  if (!log_unplaced) return true;
  log_unplaced = false;
  write_waiting_install_log();
  int kept = -1;
  const bool placed = unplaced_log.finish(&kept);
  ::close(unplaced_folder_fd);
  unplaced_folder_fd = -1;
  // Not placed, the fresh file is gone (finish removed it) and so is the
  // descriptor: the log no longer counts as intact.
  log_fd = placed ? kept : -1;
  return placed;
}

void write_waiting_install_log() {
  // Lines go only to the log the run holds, whatever its path names now.
  if (log_fd >= 0 && !waiting_lines.empty()) install_log_write(log_fd, waiting_lines.data(), waiting_lines.size());
  waiting_lines.clear();
  last_write_ms = get_time_ms();
}

void close_install_log() {
  if (log_unplaced) {
    // No file of the run took its place: the earlier log stays as it was.
    waiting_lines.clear();
    unplaced_log.abandon();
    ::close(unplaced_folder_fd);
    unplaced_folder_fd = -1;
    log_unplaced = false;
  } else {
    write_waiting_install_log();
    if (log_fd >= 0) ::close(log_fd);
  }
  log_fd = -1;
  install_log_present = 0;
  let_go_of_earlier_log();
}

void append_install_log(const std::string& line) {
  if (!install_log_present || log_fd < 0) return;
  waiting_lines += line;
  if (get_time_ms() - last_write_ms >= kWriteEveryMs || waiting_lines.size() >= kMostWaitingBytes)
    write_waiting_install_log();
}

void append_install_file_line(const std::string& path, const char* failed_entry) {
  const std::string logged = install_log_text(path.c_str());
  if (earlier_fd >= 0) named_paths.insert(logged);
  if (failed_entry)
    append_install_log("\"" + logged + kFailedMark + install_log_text(failed_entry) + ")\n");
  else
    append_install_log(kInstalledStart + logged + "\"\n");
}

void append_earlier_install_lines() {
  // Only a log the run holds has them.
  if (earlier_fd < 0) return;
  for (const std::string& line : read_earlier_file_lines(earlier_fd)) {
    const std::vector<std::string> paths = paths_named(line);
    if (std::none_of(paths.begin(), paths.end(), [](const std::string& p) { return named_paths.count(p) > 0; }))
      waiting_lines += line;
  }
  let_go_of_earlier_log();
}

bool install_log_intact() {
  if (log_fd < 0) return false;
  struct stat st;
  // Under its fresh name the log is the run's alone: it is intact while a
  // name still links it.
  if (log_unplaced) return fstat(log_fd, &st) == 0 && st.st_nlink > 0;
  // One look-up by path: a name that leads to the held inode is a link to it,
  // so the log cannot have lost its last name.
  return install_path_stat(held_log_path.c_str(), &st) == 0 && st.st_dev == log_device && st.st_ino == log_inode;
}

bool is_install_folder_text(const char* text) {
  if (!text) return false;
  const char* rest = text;
  if (text[0] == '$') {
    if (!is_usable_path_text(text)) return false;
    rest = text + std::strcspn(text, "/");
  } else if (!(text[0] == '.' && text[1] == '.')) {
    return false;  // a plain or empty text names no folder
  }
  long depth = 0;
  while (*rest) {
    while (*rest == '/') ++rest;
    const size_t n = std::strcspn(rest, "/");
    if (n == 2 && rest[0] == '.' && rest[1] == '.') {
      if (--depth < 0) return false;
    } else if (n > 0 && !(n == 1 && rest[0] == '.')) {
      ++depth;
    }
    rest += n;
  }
  return true;
}

bool is_install_file_name(const char* name) {
  if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    if (*p == '/' || is_control(*p)) return false;
  return true;
}
