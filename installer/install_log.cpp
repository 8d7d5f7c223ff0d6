// The installation log and the checks of the record texts the run uses.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "clock.h"
#include "database.h"
#include "folder.h"
#include "held_fd.h"
#include "install_log.h"
#include "install_run.h"
#include "output_file.h"
#include "text_file.h"

const char INSTALL_LOG_NAME[] = "install_log.txt";
int (*install_path_stat)(const char* path, struct stat* out) = ::stat;
const size_t INSTALL_EARLIER_LOG_LIMIT = 16 * 1024 * 1024;
bool (*install_log_write)(int fd, const void* data, size_t size) = write_whole;
off_t (*install_log_seek)(int fd, off_t offset, int whence) = lseek;
int (*install_log_truncate)(int fd, off_t length) = ftruncate;
namespace {
long openat2_call(int folder_fd, const char* path, struct open_how* how, size_t size) {
#ifdef SYS_openat2
  return syscall(SYS_openat2, folder_fd, path, how, size);
#else
  (void)folder_fd, (void)path, (void)how, (void)size;
  errno = ENOSYS;
  return -1;
#endif
}
}  // namespace
long (*install_path_openat2)(int folder_fd, const char* path, struct open_how* how, size_t size) = openat2_call;

namespace {

const char kLogHeader[] = "Installed Files\n---------------\n\nLanguage: ";
const char kInstalledStart[] = "Installed \"";
const char kFailedMark[] = "\" failed to unpack (";
const char kDesktopStart[] = "create_desktop_shortcut( ";
const char kMenuStart[] = "create_os_menu_shortcut( ";
const char kShortcutEnd[] = " );\n";
const INT_S32 kWriteMode = 1;
// Lines not yet written: one write a frame interval at most, or sooner when
// this many bytes wait.
const INT_U32 kWriteEveryMs = 16;
const size_t kMostWaitingBytes = 64 * 1024;
// A frame reads the earlier log for this long at most, and no more than
// this many bytes on a clock that stands still.
const INT_U32 kReadingShareMs = 4;
const size_t kReadChunk = 64 * 1024;
const size_t kMostReadAFrame = 1024 * 1024;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Every control character as "\n" or "\xHH", a backslash as "\x5C" (so that
// every backslash written begins an escape), everything else byte for byte.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b == '\n') {
      out += "\\n";
    } else if (is_control(b) || b == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Closes a text file however its writer ends.
struct TEXT_FILE_CLOSER {
  void operator()(TEXT_FILE* file) const { close_text_file(&file); }
};

// A path text as this log writes one for a file below the target: one name
// after another, none empty, "." or "..".
bool is_path_below(std::string_view path) {
  for (size_t at = 0;;) {
    const size_t end = std::min(path.find('/', at), path.size());
    const std::string_view name = path.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return false;
    if (end == path.size()) return true;
    at = end + 1;
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A path text of the log back as the path: "\n" and "\xHH" as the bytes
// install_log_text wrote them for. Any other backslash is itself: logs of
// earlier versions wrote a backslash as it was.
std::string unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
               hex_digit(text[i + 3]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// openat2 below the folder open as folder_fd, through no link.
long open_beneath(int folder_fd, const char* path) {
  open_how how{};
  how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  return install_path_openat2(folder_fd, path, &how, sizeof how);
}

// Whether openat2 can be used on the folder: it opens the folder itself.
// Whatever else it answers means the call is not to be had here, not that a
// path is refused: ENOSYS from a kernel without it, EPERM (or any errno)
// from a system-call filter older than it, EINVAL or E2BIG for flags or a
// size the kernel does not know.
bool openat2_usable(int folder_fd) {
  const long opened = open_beneath(folder_fd, ".");
  if (opened < 0) return false;
  close(static_cast<int>(opened));
  return true;
}

// The regular file at `path` (decoded, names below the folder, none empty,
// "." or "..") below the folder open as folder_fd, reached without following
// a link in any of its names: what a link leads to, inside the folder or
// out of it, was never written by a run. Through openat2 where it can be
// used (a path it refuses by its own rules stays refused), else by a walk.
bool is_regular_file_below(int folder_fd, const std::string& path, bool walk) {
  struct stat st;
  if (!walk) {
    const long opened = open_beneath(folder_fd, path.c_str());
    if (opened < 0) return false;
    const HELD_FD file(static_cast<int>(opened));
    return fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode);
  }
  // Without openat2: one name at a time, none of them a link.
  HELD_FD at(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  for (size_t start = 0; at.valid();) {
    const size_t end = std::min(path.find('/', start), path.size());
    at.reset(openat(at.get(), path.substr(start, end - start).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!at.valid() || fstat(at.get(), &st) != 0) return false;
    // A name after one that is no folder is not found.
    if (end == path.size()) return S_ISREG(st.st_mode);
    start = end + 1;
  }
  return false;
}

// An earlier installation's log at the run's log's name, read a share a
// frame: each whole line is judged once, as its end arrives, and carried
// when it names what that installation still has in place (see
// install_log.h). The lines carried are kept, so that the run does not log
// them a second time.
class EARLIER_LOG {
 public:
  enum READ { READ_MORE, READ_WHOLE, REFUSED };

  // Holds the earlier log in the folder when it is one to carry: a regular
  // file at the name itself (a link is not followed), of this user or
  // root, within the size limit. The target is held for the look at each
  // file.
  void open(int folder_fd, int target_fd, const std::string& target_path) {
    fd_.reset(openat(folder_fd, INSTALL_LOG_NAME, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd_.valid() || fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != geteuid() && st.st_uid != 0) || static_cast<INT_U64>(st.st_size) > INSTALL_EARLIER_LOG_LIMIT) {
      fd_.reset();
      return;
    }
    target_.reset(fcntl(target_fd, F_DUPFD_CLOEXEC, 0));
    walk_ = !openat2_usable(target_.get());
    below_target_ = target_path;
    if (below_target_.empty() || below_target_.back() != '/') below_target_ += '/';
  }
  bool reading() const { return fd_.valid(); }
  // Reads until the log is read or the frame's share (from start_ms) is
  // spent, appending the lines it carries to *out.
  READ read_share(std::string* out, INT_U32 start_ms) {
    char buffer[kReadChunk];
    for (size_t read_now = 0; fd_.valid();) {
      const ssize_t got = pread(fd_.get(), buffer, sizeof buffer, at_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return refuse();
      if (got == 0) {
        // A last line without its end counts as one: a log cut after its
        // last name still names that file.
        const bool whole = header_seen_;
        if (whole && !unjudged_.empty()) judge(unjudged_ + "\n", out);
        let_go();
        return whole ? READ_WHOLE : REFUSED;
      }
      // Its size may change while it is read: one byte past the limit
      // refuses it.
      at_ += got;
      if (static_cast<INT_U64>(at_) > INSTALL_EARLIER_LOG_LIMIT) return refuse();
      unjudged_.append(buffer, static_cast<size_t>(got));
      if (!judge_lines(out)) return refuse();
      read_now += static_cast<size_t>(got);
      if (read_now >= kMostReadAFrame || get_time_ms() - start_ms >= kReadingShareMs) return READ_MORE;
    }
    return READ_WHOLE;
  }
  // Lets go of the log and of the lines it gave.
  void forget() {
    let_go();
    carried_.clear();
  }
  // A line of the run that the earlier log gave already: true once for it,
  // so that a line the run writes twice is there twice, as in a first
  // installation's log.
  bool take(const std::string& line) {
    if (carried_.empty()) return false;
    const auto it = carried_.find(line);
    if (it == carried_.end()) return false;
    carried_.erase(it);
    return true;
  }

 private:
  READ refuse() {
    forget();
    return REFUSED;
  }
  void let_go() {
    fd_.reset();
    target_.reset();
    unjudged_.clear();
    unjudged_.shrink_to_fit();
  }
  // Judges every line whose end has arrived, once, in a time linear in its
  // length. False for a log that does not begin with this log's header.
  bool judge_lines(std::string* out) {
    if (!header_seen_) {
      const size_t n = sizeof kLogHeader - 1;
      if (unjudged_.size() < n) return true;
      if (unjudged_.compare(0, n, kLogHeader) != 0) return false;
      // The language line follows, judged as any other: it is none to carry.
      unjudged_.erase(0, n);
      scanned_ = 0;
      header_seen_ = true;
    }
    size_t start = 0;
    for (size_t end; (end = unjudged_.find('\n', scanned_)) != std::string::npos; start = scanned_ = end + 1)
      judge(std::string_view(unjudged_).substr(start, end + 1 - start), out);
    unjudged_.erase(0, start);
    scanned_ = unjudged_.size();
    return true;
  }
  void judge(std::string_view line, std::string* out) {
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (is_control(static_cast<unsigned char>(line[i]))) return;
    if (starts_with(line, kInstalledStart) && ends_with(line, "\"\n")) {
      // Judged as the path it names, and carried in the form this run
      // writes for it, so that the run's own line for the file is taken.
      const size_t n = sizeof kInstalledStart - 1;
      const std::string path = unescaped(line.substr(n, line.size() - n - 2));
      if (!starts_with(path, below_target_) || path.find('\0') != std::string::npos) return;
      const std::string inside = path.substr(below_target_.size());
      if (!is_path_below(inside) || !is_regular_file_below(target_.get(), inside, walk_)) return;
      const std::string written = kInstalledStart + install_log_text(path.c_str()) + "\"\n";
      if (carried_.insert(written).second) out->append(written);
      return;
    }
    if (!((starts_with(line, kDesktopStart) || starts_with(line, kMenuStart)) && ends_with(line, kShortcutEnd))) return;
    // Read back and written in this log's form: an older log's raw
    // backslash becomes "\x5C", as in the run's own line for the shortcut.
    const std::string written = escaped(unescaped(line.substr(0, line.size() - 1))) + "\n";
    if (carried_.insert(written).second) out->append(written);
  }

  HELD_FD fd_, target_;
  bool walk_ = false;         // paths are walked: openat2 cannot be used
  std::string below_target_;  // the target's path with its '/'
  off_t at_ = 0;
  bool header_seen_ = false;
  std::string unjudged_;  // read, from the first line whose end has not come
  size_t scanned_ = 0;    // unjudged_ holds no line end before this
  std::unordered_set<std::string> carried_;
};

// The run's log: its file, held open (appending) for the whole run, under a
// fresh name beside an earlier log until place() puts it at the name; its
// folder; the earlier log; the lines waiting. While the log is held its
// inode cannot be handed to another file, so a path naming this inode names
// the run's own log: lines go only through the held file, never into
// whatever file the path names now.
class INSTALL_LOG {
 public:
  bool create(int folder_fd, const std::string& folder_path, int target_fd, const std::string& target_path,
              const char* language_name, std::string* reason) {
    path_ = install_log_path_in(folder_path);
    // Made as every output of the run is: a name that is there (an earlier
    // log, or a link to someone's file) is replaced once the header is
    // whole, never written through. The folder is held for as long as the
    // log may wait for its rename.
    folder_.reset(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    if (!folder_.valid()) return failed(reason, errno);
    // Opened before the name is judged, never blocking on what holds it:
    // read only when the log replaces a file there.
    earlier_.open(folder_.get(), target_fd, target_path);
    if (!fresh_.open_at(folder_.get(), INSTALL_LOG_NAME)) {
      const int error = errno;
      if (reason) *reason = output_file_error_text(error);
      return false;
    }
    const std::string header = kLogHeader + install_log_text(language_name) + "\n";
    if (!write_header(header)) return failed(reason, errno);
    unplaced_ = fresh_.replacing();
    int held = fresh_.descriptor();
    if (!unplaced_) {
      // A new name is the run's own at once.
      if (!fresh_.finish(&held)) return failed(reason, errno);
      placed_.reset(held);
      folder_.reset();
      earlier_.forget();
    }
    struct stat st;
    if (fcntl(held, F_SETFL, O_APPEND) != 0 || fstat(held, &st) != 0) return failed(reason, errno);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    header_size_ = st.st_size;
    last_write_ms_ = get_time_ms();
    return true;
  }

  bool read_earlier_share() {
    if (!earlier_.reading()) return true;
    switch (earlier_.read_share(&waiting_, get_time_ms())) {
      case EARLIER_LOG::READ_MORE:
        write_when_due();
        return false;
      case EARLIER_LOG::REFUSED:
        // Not a log to carry after all: what it gave goes.
        waiting_.clear();
        failed_ = false;
        if (install_log_truncate(fd(), header_size_) != 0) lose(errno);
        let_run_lines_follow();
        return true;
      case EARLIER_LOG::READ_WHOLE:
        let_run_lines_follow();
        // The lines carried start on their way to the disk now: the log's
        // sync before it takes its name then waits for little.
        write_waiting();
        sync_file_range(fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    }
    return true;
  }

  // A log whose lines could not be written yet takes its name only once
  // they are: it never stands at the earlier log's name without them.
  bool place() {
    if (!unplaced_ || lost_) return !lost_;
    placing_ = true;
    if (!write_waiting()) return !lost_;
    return take_name();
  }

  // The lines that wait go before the log is let go, with one more try at
  // once for a failed write (no frame follows); a log that failed for good
  // is not tried again. A log still waiting for its name goes with its
  // fresh file (the object's end abandons it), and the earlier log stays as
  // it was, unless a file of the run took its name with a line that waits:
  // the log takes the name then, once its lines are written.
  INSTALL_LOG_LOSS finish_lines() {
    INSTALL_LOG_LOSS loss;
    if (!error_) {
      if (lost_ || (unplaced_ && !placing_)) return loss;
      // Two failures in a row are for good, here as at a frame's try.
      if ((write_now() || (!error_ && write_now())) && (!unplaced_ || take_name())) return loss;
    }
    loss.error = error_;
    loss.path = path_;
    loss.files = files_ - files_named_;
    loss.shortcuts = shortcuts_ - shortcuts_named_;
    return loss;
  }

  // A new frame: a write that failed in the last one is tried again.
  void next_frame() {
    failed_this_frame_ = false;
    write_when_due();
  }

  bool held() const { return !lost_; }
  int error() const { return error_; }
  bool failing() const { return failed_ || error_ != 0; }
  const std::string& path() const { return path_; }

  void append(const std::string& line) {
    if (lost_) return;
    // While the earlier log is read, the run's lines wait behind it: they
    // follow every line it carries, and one it carries is not written twice.
    if (earlier_.reading()) {
      behind_.push_back(line);
      return;
    }
    if (earlier_.take(line)) return;
    waiting_ += line;
    // The run's own files and shortcuts, counted for what a log that fails
    // for good leaves unnamed.
    count_named(line, &files_, &shortcuts_);
    write_when_due();
  }

  // True when no line waits. A failed write keeps its lines, and they are
  // tried again at the next frame, not before.
  bool write_waiting() { return !failed_this_frame_ && write_now(); }

  void write_when_due() {
    if (!waiting_.empty() && (failed_ || get_time_ms() - last_write_ms_ >= kWriteEveryMs ||
                              waiting_.size() >= kMostWaitingBytes))
      write_waiting();
    // A log that waited for its lines to take its name takes it now.
    if (placing_ && unplaced_ && !lost_ && waiting_.empty()) take_name();
  }

  bool intact() const {
    if (lost_) return false;
    struct stat st;
    // Under its fresh name the log is the run's alone: it is intact while a
    // name still links it.
    if (unplaced_) return fstat(fd(), &st) == 0 && st.st_nlink > 0;
    // One look-up by path: a name that leads to the held inode is a link to
    // it, so the log cannot have lost its last name.
    return install_path_stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  }

 private:
  int error_or(int fallback) const { return errno ? errno : fallback; }
  // Lines go only to the log the run holds, whatever its path names now. A
  // part written goes again: the log is cut back to its last whole line. A
  // second failure in a row means the log cannot be written (error_), and
  // the run shows it as for a log taken away.
  bool write_now() {
    last_write_ms_ = get_time_ms();
    if (waiting_.empty()) return true;
    if (lost_) return false;
    const off_t before = install_log_seek(fd(), 0, SEEK_END);
    if (before < 0) {
      lose(errno);
      return false;
    }
    errno = 0;
    if (install_log_write(fd(), waiting_.data(), waiting_.size())) {
      waiting_.clear();
      failed_ = false;
      if (!unplaced_) lines_named();
      return true;
    }
    const int error = error_or(EIO);
    if (install_log_truncate(fd(), before) != 0) {
      // The whole lines before the cut one stay at the log's name: what
      // they name is named.
      if (!unplaced_) lines_left_named(before);
      lose(error);
      return false;
    }
    if (failed_) error_ = error;
    failed_ = failed_this_frame_ = true;
    errno = error;
    return false;
  }
  // Not placed (its sync or its rename refused), the fresh file is gone
  // (finish removed it) and the earlier log stays as it was: the log cannot
  // be written, with finish's error, and no line goes anywhere.
  bool take_name() {
    unplaced_ = placing_ = false;
    int kept = -1;
    const bool placed = fresh_.finish(&kept);
    const int error = error_or(EIO);
    folder_.reset();
    if (placed) {
      placed_.reset(kept);
      lines_named();
    } else {
      lose(error);
    }
    return placed;
  }
  // Every line of the run so far is in the log at its name.
  void lines_named() {
    files_named_ = files_;
    shortcuts_named_ = shortcuts_;
  }
  // A write that failed and could not be cut back left the log's size past
  // `before`: its whole lines there are at the log's name.
  void lines_left_named(off_t before) {
    struct stat st;
    if (fstat(fd(), &st) != 0 || st.st_size <= before) return;
    const size_t left = std::min(static_cast<size_t>(st.st_size - before), waiting_.size());
    const size_t whole = waiting_.rfind('\n', left - 1);
    if (whole == std::string::npos) return;
    for (size_t at = 0; at <= whole;) {
      const size_t end = waiting_.find('\n', at);
      count_named(std::string_view(waiting_).substr(at, end + 1 - at), &files_named_, &shortcuts_named_);
      at = end + 1;
    }
  }
  static void count_named(std::string_view line, long* files, long* shortcuts) {
    if (starts_with(line, kInstalledStart)) ++*files;
    if (starts_with(line, kDesktopStart) || starts_with(line, kMenuStart)) ++*shortcuts;
  }
  // The log cannot be written (it holds a line cut short, or could not take
  // its name): nothing more goes into it.
  void lose(int error) {
    lost_ = true;
    error_ = error;
    waiting_.clear();
  }
  bool failed(std::string* reason, int error) {
    lost_ = true;
    if (reason) *reason = std::strerror(error ? error : EIO);
    return false;
  }
  int fd() const { return unplaced_ ? fresh_.descriptor() : placed_.get(); }
  // The earlier log is read (or refused): the run's lines that waited
  // behind it follow.
  void let_run_lines_follow() {
    std::vector<std::string> lines;
    lines.swap(behind_);
    for (const std::string& line : lines) append(line);
  }
  // The header keeps the text file's own encoding, written through a text
  // file on a second handle; the lines after it go byte for byte.
  bool write_header(const std::string& header) {
    HELD_FD second(fcntl(fresh_.descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!second.valid()) return false;
    std::unique_ptr<TEXT_FILE, TEXT_FILE_CLOSER> text(new (std::nothrow) TEXT_FILE);
    if (!text) {
      errno = ENOMEM;
      return false;
    }
    text->stream = fdopen(second.get(), "w");
    if (!text->stream) return false;
    second.release();  // the stream's now
    text->mode = kWriteMode;
    errno = 0;
    const bool written = text->write_string(header.c_str());
    int error = errno;
    TEXT_FILE* closing = text.release();
    const bool finished = finish_text_file(&closing);
    if (!error) error = errno;
    errno = error;
    return written && finished;
  }

  std::string path_;
  // Declared before the fresh file, which needs it until it goes.
  HELD_FD folder_;
  OUTPUT_FILE fresh_;  // the log until it takes its name
  bool unplaced_ = false;
  HELD_FD placed_;  // the log at its name
  bool lost_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t header_size_ = 0;
  bool failed_ = false;             // the last write failed: its lines wait
  bool failed_this_frame_ = false;  // and are not tried again before the next frame
  bool placing_ = false;            // it takes its name once its lines are written
  int error_ = 0;                   // the log cannot be written
  // The run's own "Installed" and shortcut lines, and how many of them the
  // log at its name holds.
  long files_ = 0, files_named_ = 0;
  long shortcuts_ = 0, shortcuts_named_ = 0;
  EARLIER_LOG earlier_;
  std::vector<std::string> behind_;  // the run's lines while the earlier log is read
  std::string waiting_;
  INT_U32 last_write_ms_ = 0;
};

// The log of the run going, if any.
std::unique_ptr<INSTALL_LOG> run_log;

}  // namespace

std::string install_log_text(const char* text) { return text ? escaped(text) : std::string(); }

bool create_install_log(int folder_fd, const std::string& folder_path, int target_fd, const std::string& target_path,
                        const char* language_name, std::string* reason) {
  close_install_log();
  run_log.reset(new (std::nothrow) INSTALL_LOG);
  if (run_log && run_log->create(folder_fd, folder_path, target_fd, target_path, language_name, reason)) return true;
  if (!run_log && reason) *reason = std::strerror(ENOMEM);
  run_log.reset();
  return false;
}

bool read_earlier_install_log_share() { return !run_log || run_log->read_earlier_share(); }

bool place_install_log() { return !run_log || run_log->place(); }

bool write_waiting_install_log() { return !run_log || run_log->write_waiting(); }

void write_install_log_when_due() {
  if (run_log) run_log->next_frame();
}

INSTALL_LOG_LOSS close_install_log() {
  INSTALL_LOG_LOSS loss;
  if (run_log) loss = run_log->finish_lines();
  run_log.reset();
  return loss;
}

std::string install_log_loss_text(const INSTALL_LOG_LOSS& loss) {
  std::string text = "the log could not be written";
  if (loss.files == 0 && loss.shortcuts == 0) return text;
  auto counted = [](long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string what;
  if (loss.files) what = counted(loss.files, "file", "files");
  if (loss.files && loss.shortcuts) what += " and ";
  if (loss.shortcuts) what += counted(loss.shortcuts, "shortcut", "shortcuts");
  const bool one = loss.files + loss.shortcuts == 1;
  return text + ": the " + what + " installed since its last good write " + (one ? "is" : "are") + " named nowhere";
}

int install_log_error() { return run_log ? run_log->error() : 0; }

bool install_log_failing() { return run_log && run_log->failing(); }

bool install_log_held() { return run_log && run_log->held(); }

std::string install_log_path() { return run_log ? run_log->path() : std::string(); }

std::string install_log_path_in(const std::string& folder_path) {
  return folder_path.empty() || folder_path.back() != '/' ? folder_path + "/" + INSTALL_LOG_NAME
                                                          : folder_path + INSTALL_LOG_NAME;
}

void append_install_log(const std::string& line) {
  if (run_log) run_log->append(line);
}

void append_install_file_line(const std::string& path, const char* failed_entry) {
  const std::string logged = install_log_text(path.c_str());
  if (failed_entry)
    append_install_log("\"" + logged + kFailedMark + install_log_text(failed_entry) + ")\n");
  else
    append_install_log(kInstalledStart + logged + "\"\n");
}

bool install_log_intact() { return run_log && run_log->intact(); }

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
