// The installation run through the real install page and dialog, frames
// pumped as the program's main loop does, timed from the click on Install
// (its button's release, sent as the server sends a person's) until the frame
// that shows the completion line went out to the server: the page change,
// step 0 with the package's directory load, every file and the shortcut step,
// as the demo runs them. Beside it, the click on Install to the run's first
// frame as the server shows it: a process of its own, off the program's
// processors where it can be, reads the dialog's client area back from the
// server until the run's page is there, then the status line, at one pace for
// a fixed time, so that both sides of a pairing pay the same for it. Before
// each run the file systems are synced (untimed): no run writes back what
// an earlier one left.
// On $DISPLAY when it is set, else on a private Xvfb.
//
// 1. The demo package's big variant (2,000 files of 100,000 bytes besides the
//    demo's own), paired in alternating rounds against `unzip` of a stored
//    zip of the same files, `tar -xf` of a tar of them, `cp -r`, and a
//    self-extracting shell script with a tar payload (all made once, before
//    the rounds). Then, with a private Xvfb, the same against `unzip` with the
//    program and the server on one core, and on two (taskset).
// 2. Clicks: button release to the end of the frame that answers it, for
//    page turns between the item and the target page.
// 3. Growth: packages of 100, 1,000 and 10,000 files of 1,000 bytes, each run
//    paired against `tar -xf` of the same files, in memory and on a disk (the
//    two folders of part 4).
// 4. Reinstall: a package of 10,000 files of 1,000 bytes installed over an
//    earlier installation of it (every name replaced) paired against a first
//    installation into a new folder, in memory (a tmpfs folder, /dev/shm
//    unless --memory-folder names another), where no file system's freeing
//    of the old files' blocks weighs in, then on a disk (/var/tmp unless
//    --disk-folder names another), with the sync that the replaced files'
//    bytes get before their renames. Beside the times: frames presented a
//    second, the longest time without a present (less the syncs made in it)
//    and the longest sync. A folder named empty ("") is left out.
// 5. System calls: a first installation of 10,000 files of 1,000 bytes
//    (--syscall-count) under `strace -f -c`, attached from just before the
//    click on Install to the completion line (no start-up), against
//    `tar -xf` of the same files under `strace -f -c` (its start-up is a few
//    dozen calls); calls per file, in memory and on the disk. Without strace
//    the part is left out.
//
// With --cold every run finds its package out of the page cache (its pages
// are written back and dropped, for that file alone, before the run): the
// package's reads come from the disk.
//
// With --other PATH (another build's bench_install_run, built from this very
// file against that build's tree) this build is paired against that one
// instead of parts 1 to 5: each build serves its runs from a process of its
// own (--serve), on the same package and display, the one going first
// alternating; first installations and reinstallations of the package of
// part 4 in memory and on the disk, then of the big package on the disk
// (unless --no-big), --reinstall-rounds rounds each. Beside the times, the
// click on Install to the run's first frame on screen, and the processor
// time (user and system) the serving process took from the click to the end.
// With --disk-writer the disk's pairing is run a second time beside another
// writer on the same file system: a process of its own, off the program's
// processors where it can be, that writes a file of 4 MiB in the disk
// folder, syncs it and writes it again, in a loop, for both sides alike.
//
//   bench_install_run [--rounds N] [--core-rounds N] [--growth-rounds N]
//                     [--turns N] [--counts N,N,...] [--no-big]
//                     [--reinstall-rounds N] [--reinstall-count N]
//                     [--syscall-count N] [--memory-folder PATH]
//                     [--disk-folder PATH] [--other PATH] [--cold]
//                     [--disk-writer]
//
// Absolute times and ratios as min / median / max, with the load average.
// Each package is installed by a child process of its own (one installer
// start-up per package). Old targets are moved aside between rounds (a large
// delete slows the next file creations on some file systems) and removed
// after the rounds; so are the last round's shortcuts and menu entries,
// each round being a first installation. Everything lives in a temporary
// folder that is removed at the end. Never fails on a time.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>  // after Xlib, which it needs
#include <sys/ipc.h>
#include <sys/shm.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_installer.h"
#include "clock.h"
#include "database.h"
#include "desktop.h"
#include "fonts.h"
#include "install_dialog.h"
#include "install_run.h"
// Older trees, which a pairing of builds (--other) may build this program
// against, declare the output file's seams in folder.h.
#if __has_include("output_file.h")
#include "output_file.h"
#endif
#include "package.h"
#include "paired.h"
#include "utilities.h"
#include "window.h"
#include "wm_button.h"
#include "wm_manager.h"
#include "wm_script.h"
#include "wm_screen_object.h"
#include "../platform/code/linux/x11_platform.h"

namespace {

using CLOCK = std::chrono::steady_clock;

struct OPTIONS {
  int rounds = 5;
  int core_rounds = 3;
  int growth_rounds = 3;
  int turns = 20;
  std::vector<int> counts = {100, 1000, 10000};
  bool big = true;
  int reinstall_rounds = 5;
  int reinstall_count = 10000;
  int syscall_count = 10000;  // 0: no system call count
  std::string memory_folder = "/dev/shm";
  std::string disk_folder = "/var/tmp";
  std::string other;  // another build's bench program: part 4 pairs the two builds
  bool disk_writer = false;  // the disk's pairing again beside another writer
};

const int kGrowthFileSize = 1000;
const char kGrowthBlockSize[] = "4096";
const char kPackageName[] = "installer.pkg";
const INT_S32 kPackageBlockSize = 1024;  // as the installer opens its package
// A change of at least this many pixels of the dialog's client area is a new
// page on screen: a caret or a hover light changes fewer.
const long kShownPixels = 200;
// The screen is read back this often, for this long after the click,
// whatever it shows: the watch costs the server the same for every run, be
// its first file early or late. A first file later than that is not timed.
const long kWatchPollNs = 2000000;
const int kWatchMs = 1000;
// The watch's figures come within this after its time is up.
const int kWatchEndMs = 2000;
// A person holds a click about this long.
const double kHeldSeconds = 0.15;
// Long enough for a page's opening effects to end.
const double kSettleSeconds = 0.5;

pid_t own_xvfb = 0;

int shell(const std::string& command) { return system(command.c_str()); }

// Another program writing on the file system of `folder` while it lives: it
// rewrites one file of kBusyBytes and syncs it, again and again, so that the
// disk always has writes queued and the file system always has dirty pages of
// someone else's. It runs off the processors the bench was given, where there
// are others, so that it takes the disk and not the processors from either
// side. The folder is its own: it goes with the writer, once that has ended.
class DISK_WRITER {
 public:
  explicit DISK_WRITER(const std::string& folder) : folder_(folder), path_(folder + "/disk-writer.data") {
    const std::string& path = path_;
    pid_ = fork();
    if (pid_ != 0) return;
    cpu_set_t given, others;
    CPU_ZERO(&others);
    if (sched_getaffinity(0, sizeof given, &given) == 0) {
      const long online = sysconf(_SC_NPROCESSORS_ONLN);
      for (long c = 0; c < online && c < CPU_SETSIZE; ++c)
        if (!CPU_ISSET(c, &given)) CPU_SET(c, &others);
      if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
    }
    static char block[64 * 1024];
    for (unsigned long round = 0;; ++round) {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) _exit(1);
      std::memset(block, static_cast<int>(round & 0xFF), sizeof block);
      for (size_t written = 0; written < kBusyBytes; written += sizeof block)
        if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) _exit(1);
      fdatasync(fd);
      close(fd);
    }
  }
  ~DISK_WRITER() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  DISK_WRITER(const DISK_WRITER&) = delete;
  DISK_WRITER& operator=(const DISK_WRITER&) = delete;
  bool running() const { return pid_ > 0; }

 private:
  static const size_t kBusyBytes = 4 * 1024 * 1024;
  std::string folder_, path_;
  pid_t pid_ = -1;
};
std::string q(const std::string& s) { return shell_quote(s.c_str()); }

double seconds_since(CLOCK::time_point start) {
  return std::chrono::duration<double>(CLOCK::now() - start).count();
}

// Seconds a shell command takes; negative when it fails.
double timed_shell(const std::string& command) {
  const CLOCK::time_point start = CLOCK::now();
  if (shell(command) != 0) return -1;
  return seconds_since(start);
}

// The folder of this program's build tree (bench programs sit in <build>/bench).
std::string build_folder() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  exe[n] = 0;
  std::string path = exe;
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/'));
}

// Xvfb on a display it chooses; its process id, 0 on failure.
pid_t start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: each package's child disconnects; the server must outlive it.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes the number and the newline apart: closing the pipe
  // before the newline came would end it.
  char number[32] = {0};
  size_t n = 0;
  while (n < sizeof number - 1 && !std::strchr(number, '\n')) {
    const ssize_t got = read(fds[0], number + n, sizeof number - 1 - n);
    if (got <= 0) break;
    n += static_cast<size_t>(got);
  }
  close(fds[0]);
  if (!std::strchr(number, '\n')) return 0;
  number[std::strcspn(number, "\n")] = 0;
  setenv("DISPLAY", (":" + std::string(number)).c_str(), 1);
  return pid;
}

// ---------------------------------------------------------------- the screen

struct RECT {
  int x = 0, y = 0, width = 0, height = 0;
};

// An image's pixels, one 24-bit colour each.
std::vector<INT_U32> pixels_of(XImage* image) {
  const int width = image->width, height = image->height;
  std::vector<INT_U32> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    INT_U32* row = &out[static_cast<size_t>(y) * static_cast<size_t>(width)];
    if (image->bits_per_pixel == 32) {
      std::memcpy(row, image->data + static_cast<long>(y) * image->bytes_per_line, static_cast<size_t>(width) * 4);
      for (int x = 0; x < width; ++x) row[x] &= 0xFFFFFFu;
    } else {
      for (int x = 0; x < width; ++x) row[x] = static_cast<INT_U32>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    }
  }
  return out;
}

// A rectangle of the window as the server shows it; empty when it cannot be
// read.
std::vector<INT_U32> read_back(Display* d, Window window, const RECT& r) {
  XImage* image = XGetImage(d, window, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                            AllPlanes, ZPixmap);
  if (!image) return std::vector<INT_U32>();
  std::vector<INT_U32> out = pixels_of(image);
  XDestroyImage(image);
  return out;
}

// Reads one rectangle of a window back again and again, through shared
// memory where the server offers it (no copy through the connection, which
// would keep the server from the program's own frames), else by GetImage.
class READER {
 public:
  READER(Display* d, Window window, const RECT& r) : d_(d), window_(window), r_(r) {
    if (!XShmQueryExtension(d)) return;
    int screen = DefaultScreen(d);
    image_ = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                             nullptr, &shm_, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    if (!image_) return;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * static_cast<size_t>(r.height),
                        IPC_CREAT | 0600);
    if (shm_.shmid < 0) {
      drop();
      return;
    }
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    shm_.readOnly = False;
    if (shm_.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(d, &shm_)) {
      drop();
      return;
    }
    XSync(d, False);
    attached_ = true;
  }
  ~READER() { drop(); }
  READER(const READER&) = delete;
  READER& operator=(const READER&) = delete;

  std::vector<INT_U32> read() {
    if (!attached_ || !XShmGetImage(d_, window_, image_, r_.x, r_.y, AllPlanes)) return read_back(d_, window_, r_);
    return pixels_of(image_);
  }

 private:
  void drop() {
    if (attached_) XShmDetach(d_, &shm_);
    attached_ = false;
    if (image_ && shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    image_ = nullptr;
  }
  Display* d_;
  Window window_;
  RECT r_;
  XShmSegmentInfo shm_ = {};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

// Pixels that differ between two readings of one rectangle.
long differing(const std::vector<INT_U32>& a, const std::vector<INT_U32>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The run's status line as the server shows it before any file step: as
// the page change leaves it, and with step 0's line. An untimed run learns
// both (see timed_run); a file step's line is whatever differs from them.
struct STATUS_LOOKS {
  bool known = false;
  RECT line;
  std::vector<std::vector<INT_U32>> looks;
};
STATUS_LOOKS status_looks;

struct SEEN {
  double page = -1;  // seconds from the click to the run's page on screen
  double file = -1;  // to the first file step's line on screen
};

std::string own_program();

// What a person sees after the click: a process of its own, with a
// connection of its own, takes the dialog's client area as the server shows
// it, then reads it back until the run's page is there (enough of it
// differs) and, where the status line's looks are known, until that line
// shows a file step. The program's own counters play no part. The process
// is this program started anew (--watch), not a fork of the run's: a fork
// would share the run's memory, and every page the run wrote while it
// watched would be copied at the run's cost.
class SCREEN_WATCH {
 public:
  // From the client area as it is now; false when it could not be read.
  bool start(const RECT& area) {
    int to[2];
    if (pipe2(to, O_CLOEXEC) != 0) return false;
    if (pipe2(result_, O_CLOEXEC) != 0) {
      close(to[0]);
      close(to[1]);
      return false;
    }
    const std::string program = own_program();
    std::vector<std::string> args = {program, "--watch", std::to_string(x11.window), std::to_string(area.x),
                                     std::to_string(area.y), std::to_string(area.width),
                                     std::to_string(area.height)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to[0], 0);
    posix_spawn_file_actions_adddup2(&actions, result_[1], 1);
    fflush(stdout);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to[0]);
    close(result_[1]);
    result_[1] = -1;
    // The status line's looks go to it whole before it starts.
    const bool sent = pid_ > 0 && send_looks(to[1]);
    close(to[1]);
    // It says when it holds the area as it was.
    char ready = 0;
    return sent && read(result_[0], &ready, 1) == 1 && ready == 'r';
  }
  // The watching process (--watch WINDOW X Y WIDTH HEIGHT): the looks from
  // its input, the figures to its output.
  static int watch_from(char** argv) {
    const Window window = static_cast<Window>(std::strtoul(argv[2], nullptr, 10));
    const RECT area = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
    if (!receive_looks(0)) return 1;
    return watch(window, area, 1);
  }
  // Asked once the run has ended, whose last frame is on screen by then.
  SEEN seen_since(CLOCK::time_point since) {
    long long ns[2] = {-1, -1};
    pollfd p = {result_[0], POLLIN, 0};
    if (pid_ <= 0 || poll(&p, 1, kWatchMs + kWatchEndMs) != 1 ||
        read(result_[0], ns, sizeof ns) != static_cast<ssize_t>(sizeof ns))
      ns[0] = ns[1] = -1;
    finish();
    auto seconds = [since](long long at) {
      return at < 0 ? -1 : std::chrono::duration<double>(CLOCK::time_point(std::chrono::nanoseconds(at)) - since)
                               .count();
    };
    SEEN seen;
    seen.page = seconds(ns[0]);
    seen.file = seconds(ns[1]);
    return seen;
  }
  ~SCREEN_WATCH() { finish(); }
  SCREEN_WATCH() = default;
  SCREEN_WATCH(const SCREEN_WATCH&) = delete;
  SCREEN_WATCH& operator=(const SCREEN_WATCH&) = delete;

 private:
  // Off the processors the program may use, where there are others: the
  // watch's own work then takes nothing from either side. Ahead of other
  // work there (where it may be), so that it reads on time.
  static void keep_off_program_cores() {
    setpriority(PRIO_PROCESS, 0, -10);
    cpu_set_t program, others;
    if (sched_getaffinity(0, sizeof program, &program) != 0) return;
    CPU_ZERO(&others);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long c = 0; c < online && c < CPU_SETSIZE; ++c)
      if (!CPU_ISSET(c, &program)) CPU_SET(c, &others);
    if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
  }
  // Reads the client area until the run's page is there, then only the
  // status line (a few thousand pixels) until its time is up, at one fixed
  // pace throughout: what it costs the server does not depend on when the
  // first file shows, and the page comes at the same moment on either side.
  static int watch(Window window, const RECT& area, int out) {
    keep_off_program_cores();
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const STATUS_LOOKS& status = status_looks;
    READER whole(d, window, area);
    const std::vector<INT_U32> area_before = whole.read();
    std::unique_ptr<READER> line;
    std::vector<INT_U32> line_before;
    if (status.known) {
      line.reset(new READER(d, window, status.line));
      line_before = line->read();
    }
    if (area_before.empty() || (line && line_before.empty()) || write(out, "r", 1) != 1) return 1;
    long long seen[2] = {-1, -1};
    auto now_ns = [] {
      return static_cast<long long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(CLOCK::now().time_since_epoch()).count());
    };
    timespec tick;
    clock_gettime(CLOCK_MONOTONIC, &tick);
    for (long reads = 0; reads < kWatchMs * 1000000L / kWatchPollNs; ++reads) {
      if (seen[0] < 0) {
        const std::vector<INT_U32> now = whole.read();
        if (differing(now, area_before) >= kShownPixels) seen[0] = now_ns();
      } else if (line) {
        // A file step's line looks like none of the lines before it.
        const std::vector<INT_U32> now = line->read();
        const long long at = now_ns();
        bool file = seen[1] < 0 && differing(now, line_before) > 0;
        for (size_t i = 0; file && i < status.looks.size(); ++i) file = differing(now, status.looks[i]) > 0;
        if (file) seen[1] = at;
      }
      tick.tv_nsec += kWatchPollNs;
      if (tick.tv_nsec >= 1000000000L) {
        tick.tv_nsec -= 1000000000L;
        ++tick.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr) == EINTR) {
      }
    }
    XCloseDisplay(d);
    return write(out, seen, sizeof seen) == static_cast<ssize_t>(sizeof seen) ? 0 : 1;
  }
  static bool read_all(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = read(fd, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // status_looks as bytes: known, the line's rectangle, the looks' count,
  // then each look's pixel count and pixels.
  static bool send_looks(int fd) {
    const STATUS_LOOKS& s = status_looks;
    const INT_S32 head[6] = {s.known, s.line.x, s.line.y, s.line.width, s.line.height,
                             static_cast<INT_S32>(s.looks.size())};
    if (!write_whole(fd, head, sizeof head)) return false;
    for (const std::vector<INT_U32>& look : s.looks) {
      const INT_U64 n = look.size();
      if (!write_whole(fd, &n, sizeof n) || !write_whole(fd, look.data(), look.size() * sizeof look[0])) return false;
    }
    return true;
  }
  static bool receive_looks(int fd) {
    STATUS_LOOKS& s = status_looks;
    INT_S32 head[6];
    if (!read_all(fd, head, sizeof head) || head[5] < 0) return false;
    s.known = head[0] != 0;
    s.line = {head[1], head[2], head[3], head[4]};
    s.looks.resize(static_cast<size_t>(head[5]));
    for (std::vector<INT_U32>& look : s.looks) {
      INT_U64 n = 0;
      if (!read_all(fd, &n, sizeof n) || n > (1u << 26)) return false;
      look.resize(static_cast<size_t>(n));
      if (!read_all(fd, look.data(), look.size() * sizeof look[0])) return false;
    }
    return true;
  }
  void finish() {
    if (result_[0] >= 0) close(result_[0]);
    result_[0] = -1;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  int result_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// ---------------------------------------------------------------- clicks

// A second client that sends the program's window the button events a
// person's click makes.
class CLICKER {
 public:
  CLICKER() : display_(XOpenDisplay(nullptr)) {
    // The real pointer rests off the window, so that no hover or hint plays.
    if (display_) {
      XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, 0, 0);
      XSync(display_, False);
    }
  }
  ~CLICKER() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  // The program's window above any other on the display (another build's,
  // in a pairing), so that what the server shows of it is its own.
  void raise() {
    XRaiseWindow(display_, x11.window);
    XSync(display_, False);
  }
  void press(int x, int y) { send(ButtonPress, x, y); }
  void release(int x, int y) { send(ButtonRelease, x, y); }

 private:
  void send(int type, int x, int y) {
    XEvent e = {};
    XButtonEvent& b = e.xbutton;
    b.type = type;
    b.display = display_;
    b.window = x11.window;
    b.root = DefaultRootWindow(display_);
    b.time = CurrentTime;
    b.x = x;
    b.y = y;
    b.state = type == ButtonRelease ? Button1Mask : 0;
    b.button = Button1;
    b.same_screen = True;
    XSendEvent(display_, x11.window, False, 0, &e);
    XSync(display_, False);
  }
  Display* display_;
};

CLICKER* clicker = nullptr;

// One turn of the program's main loop.
void frame() {
  update_platform();
  installer_step();
}

void frames_for(double seconds) {
  const CLOCK::time_point start = CLOCK::now();
  while (seconds_since(start) < seconds) frame();
}

// An object that asks the page manager once to build the page again.
class KICK : public WM_SCREEN_OBJECT {
 public:
  KICK() : WM_SCREEN_OBJECT(0, nullptr, 0, 0) { width = height = 1; }
  INT_S32 update(INT_U8 popups) override {
    if (done) return WM_SCREEN_OBJECT::update(popups);
    done = true;
    return PAGE_ACTION_REBUILD_CLOSE_POPUPS;
  }

 private:
  bool done = false;
};

// Builds `page` and lets its opening effects end.
void show_page(INT_S32 page) {
  installer_database.current_page = page;
  // The rebuild takes the kick with the page's other objects.
  page_manager.current_manager->add_child(new KICK(), 0);
  frame();
  frames_for(kSettleSeconds);
}

// Presses the button and holds it as a person does, then releases it
// (`before_release` runs just before); returns when the release was sent.
template <class BeforeRelease>
CLOCK::time_point click(const WM_BUTTON* button, BeforeRelease before_release) {
  const int x = button->x + button->width / 2, y = button->y + button->height / 2;
  clicker->press(x, y);
  frames_for(kHeldSeconds);
  before_release();
  const CLOCK::time_point released = CLOCK::now();
  clicker->release(x, y);
  return released;
}
CLOCK::time_point click(const WM_BUTTON* button) {
  return click(button, [] {});
}

// ---------------------------------------------------------------- installer

// The folders the run's shortcuts and menu entries go to.
std::vector<std::string> shortcut_folders;

// Empties the shortcut and menu folders, so that the next run makes its
// shortcuts anew as a first installation does, rather than replacing the
// last run's (a replaced file is synced before its rename).
void clear_shortcut_outputs() {
  for (const std::string& folder : shortcut_folders)
    shell("find " + q(folder) + " -mindepth 1 -delete 2>/dev/null");
}

// The installer started on the package in `folder`, its install page built.
void start_installer(const std::string& folder, const std::string& root) {
  // Shortcuts and menu entries are made as the demo makes them, into
  // folders of this run: the desktop under a home of its own, the menu
  // entry in a menu folder of its own, no menu programs.
  const std::string home = root + "/home";
  shortcut_folders = {home + "/Desktop", home + "/.menu", root + "/menu"};
  shell("mkdir -p " + q(home + "/Desktop") + " " + q(root + "/menu"));
  setenv("HOME", home.c_str(), 1);
  static std::string menu;
  menu = root + "/menu";
  desktop_programs.xdg_desktop_menu = "/nonexistent/xdg-desktop-menu";
  desktop_programs.update_menus = "true";
  desktop_programs.system_menu_folder = menu.c_str();
  init_fonts();
  std::string config = "$ROOT2" + folder + "/installer.xml";
  char program[] = "installer";
  char option[] = "-x";
  char* argv[] = {program, option, &config[0], nullptr};
  installer_start_up(3, argv);
  // Without a window nothing would be presented: no figure at all then.
  if (!is_window_open(0)) {
    fprintf(stderr, "no window on %s\n", getenv("DISPLAY"));
    _exit(1);
  }
  clicker = new CLICKER();
  if (!clicker->ok()) {
    fprintf(stderr, "no second connection to %s\n", getenv("DISPLAY"));
    _exit(1);
  }
  DATABASE& d = installer_database;
  d.desktop_shortcuts = 1;
  d.menu_entries = 1;
  show_page(INSTALL_PAGE_ITEM);
}

void stop_installer() {
  delete clicker;
  clicker = nullptr;
  installer_shut_down();
  close_window(65535);
  shutdown_fonts();
  close_display();
}

struct RUN {
  double first_frame = -1;  // release to the run's first frame on screen: its page
  double first_file = -1;   // release to the first file step's line on screen
  double total = -1;        // release to the frame that shows the completion line
  int presents = 0;         // frames that went out to the server in that time
  // The longest time without a frame going out, less the syncs of the file
  // system made in it, and the longest sync.
  double longest_gap = 0;
  double longest_sync = 0;
  double syncs = 0;  // all the syncs' time
  double cpu = -1;   // processor time of this process (user and system) in that time
};

// Processor time this process has taken, user and system, in seconds.
double cpu_seconds() {
  rusage u;
  if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The syncs of a run, timed: a gap that holds one is told from one the frame
// loop leaves.
int (*real_output_sync)(int, bool) = nullptr;
double syncs_in_gap = 0, longest_sync = 0, all_syncs = 0;
int timed_output_sync(int fd, bool file_system) {
  const CLOCK::time_point start = CLOCK::now();
  const int result = real_output_sync(fd, file_system);
  const double took = seconds_since(start);
  syncs_in_gap += took;
  all_syncs += took;
  longest_sync = std::max(longest_sync, took);
  return result;
}

// ---------------------------------------------------------------- system calls

// Where strace writes its count of the next timed run; empty: no count.
std::string trace_output;

// strace attached to this process (and what it starts) with its count going
// to `output`; its process id once it has attached, 0 when it could not.
pid_t start_trace(const std::string& output) {
  const std::string self = std::to_string(getpid());
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("strace", "strace", "-f", "-c", "-U", "name,calls", "-S", "calls", "-o", output.c_str(), "-p",
           self.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return 0;
  // Counted from its attachment on: the calls before it are not the run's.
  for (int i = 0; i < 10000; ++i) {
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long tracer = 0;
    while (status && fgets(line, sizeof line, status))
      if (std::strncmp(line, "TracerPid:", 10) == 0) tracer = std::strtol(line + 10, nullptr, 10);
    if (status) fclose(status);
    if (tracer != 0) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return 0;
    usleep(1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 0;
}

// Detaches strace; it writes its count as it goes.
void stop_trace(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGINT);
  waitpid(pid, nullptr, 0);
}

// A count written by strace -U name,calls: the calls by name, and their sum.
struct SYSCALLS {
  std::vector<std::pair<std::string, long>> by_name;
  long total = 0;
};

SYSCALLS read_syscalls(const std::string& file) {
  SYSCALLS out;
  FILE* f = fopen(file.c_str(), "r");
  if (!f) return out;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    char name[128];
    long calls = 0;
    if (std::sscanf(line, "%127s %ld", name, &calls) != 2) continue;
    if (std::strcmp(name, "total") == 0) {
      out.total = calls;
    } else {
      out.by_name.emplace_back(name, calls);
    }
  }
  fclose(f);
  return out;
}

// Calls per file, the most frequent first.
void print_syscalls(const char* what, const SYSCALLS& calls, double files) {
  printf("  %-16s %6.2f calls per file (%ld calls):", what, calls.total / files, calls.total);
  int shown = 0;
  for (const auto& c : calls.by_name) {
    if (shown++ == 8) break;
    printf(" %s %.2f", c.first.c_str(), c.second / files);
  }
  printf("\n");
}

// The status line as the server shows it now, once every frame drawn has
// gone out.
std::vector<INT_U32> status_line_on_screen() {
  while (x11.present_pending) update_platform();
  XSync(x11.display, False);
  return read_back(clicker->display(), x11.window, status_looks.line);
}

// Right after the click on Install: takes the frames up to step 0 one at a
// time and reads the status line back after the page change and after step
// 0, with everything drawn on screen.
void learn_status_looks() {
  DATABASE& d = installer_database;
  for (int i = 0; i < 1000 && (d.current_page != INSTALL_PAGE_PROGRESS || !install_dialog ||
                               !install_dialog->status_label);
       ++i)
    frame();
  if (!install_dialog || !install_dialog->status_label) return;
  const WM_SCRIPT* line = install_dialog->status_label;
  status_looks.line = {line->x, line->y, line->width, line->height};
  if (line->width <= 0 || line->height <= 0) return;
  if (install_step_count == 0) status_looks.looks.push_back(status_line_on_screen());
  while (install_step_count == 0) frame();
  status_looks.looks.push_back(status_line_on_screen());
  status_looks.known = true;
  for (const std::vector<INT_U32>& look : status_looks.looks)
    if (look.empty()) status_looks.known = false;
}

// Set (by --cold, for the serving processes too): each run reads its package
// from the disk, not from the page cache.
const char kColdVariable[] = "ZORV_BENCH_COLD_PACKAGE";

// The package's pages out of the page cache, for this file alone: written
// back first, then dropped. Untimed.
void evict_package() {
  const int fd = open(installer_database.config_folder.native_path_text(kPackageName), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// One run into `target` (a plain path), from the click on Install; negative
// times when the run stopped on a failure box.
RUN timed_run(const std::string& target) {
  DATABASE& d = installer_database;
  std::snprintf(d.target_folder, sizeof d.target_folder, "$ROOT2%s", target.c_str());
  // The package as the program's start-up leaves it: open, its directory
  // not read yet (step 0 reads it).
  delete d.package;
  if (getenv(kColdVariable)) evict_package();
  d.package = new PACKAGE(&d.config_folder, kPackageName, 1, kPackageBlockSize, 0);
  if (!d.package->file) {
    fprintf(stderr, "cannot open the package again\n");
    _exit(1);
  }
  clicker->raise();
  show_page(INSTALL_PAGE_TARGET);
  RUN run;
  if (!install_dialog || !install_dialog->next_button) return run;
  if (!real_output_sync) real_output_sync = output_file_sync;
  output_file_sync = timed_output_sync;
  const pid_t tracer = trace_output.empty() ? 0 : start_trace(trace_output);
  // The run shows itself in the dialog's client area, where the target page
  // was: the buttons below it change with the click itself.
  const WM_MANAGER* client = install_dialog->client_area;
  RECT area;
  if (client) area = {client->x, client->y, client->width, client->height};
  // What earlier runs (this side's or the other's) left unwritten is
  // written now, outside the timing, not by this run's syncs.
  sync();
  SCREEN_WATCH watch;
  bool watching = false;
  double cpu_at_release = 0;
  // The first run of a process learns the status line's looks before any
  // file step, untimed.
  const bool learning = !status_looks.known;
  const CLOCK::time_point released = click(install_dialog->next_button, [&] {
    // Not under strace: the watch's calls are no part of the run's.
    watching = client && !learning && trace_output.empty() && watch.start(area);
    cpu_at_release = cpu_seconds();
  });
  if (learning) learn_status_looks();
  CLOCK::time_point last_out = released;
  INT_U64 last_present = x11.last_present_us;
  syncs_in_gap = longest_sync = all_syncs = 0;
  // Counts the frame that just went out, if one did.
  auto note_present = [&] {
    if (x11.last_present_us == last_present) return;
    last_present = x11.last_present_us;
    ++run.presents;
    run.longest_gap = std::max(run.longest_gap, seconds_since(last_out) - syncs_in_gap);
    last_out = CLOCK::now();
    syncs_in_gap = 0;
  };
  for (;;) {
    frame();
    note_present();
    if (install_step_count > install_step_limit + 1) break;
    WM_SCREEN_OBJECT* top = find_popup(0);
    if (top && (top->kind & WM_KIND_CONFIRM)) {
      output_file_sync = real_output_sync;
      stop_trace(tracer);
      return RUN();
    }
  }
  // The user waits until the completion line is on the server: a frame
  // that waits for the display's turn goes out with a later pump.
  while (x11.present_pending) {
    frame();
    note_present();
  }
  run.total = seconds_since(released);
  run.cpu = cpu_seconds() - cpu_at_release;
  stop_trace(tracer);
  if (watching) {
    const SEEN seen = watch.seen_since(released);
    run.first_frame = seen.page;
    run.first_file = seen.file;
  }
  run.longest_sync = longest_sync;
  run.syncs = all_syncs;
  output_file_sync = real_output_sync;
  return run;
}

// Page turns between the item and the target page: release to the end of
// the frame that shows the other page; seconds per turn.
std::vector<double> page_turns(int turns) {
  std::vector<double> out;
  DATABASE& d = installer_database;
  show_page(INSTALL_PAGE_ITEM);
  for (int i = 0; i < turns && install_dialog; ++i) {
    const INT_S32 from = d.current_page;
    const WM_BUTTON* button = from == INSTALL_PAGE_ITEM ? install_dialog->next_button : install_dialog->back_button;
    if (!button) break;
    const CLOCK::time_point released = click(button);
    double took = -1;
    for (int n = 0; n < 100000 && took < 0; ++n) {
      frame();
      if (d.current_page != from) took = seconds_since(released);
    }
    if (took < 0) break;
    out.push_back(took);
    frames_for(kSettleSeconds);
  }
  return out;
}

// Runs `work` in a child process; what it writes to its pipe comes back.
template <class Work>
std::string in_child(Work work) {
  fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string result = work();
    fflush(stdout);
    if (write(fds[1], result.data(), result.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return result;
}

bool make_package(const std::string& tools, const std::string& folder, const std::string& options) {
  return shell("mkdir -p " + q(folder) + " && " + q(tools + "/make_demo_package") + " " + q(folder) + " " + options +
               " >/dev/null") == 0;
}

// Files and bytes under a folder, for the heading.
std::string tree_size(const std::string& folder) {
  std::string out;
  if (FILE* p = popen(("find " + q(folder) + " -type f -printf '%s\\n' | awk '{n++; s+=$1} END "
                       "{printf \"%d files, %.1f MB\", n, s/1e6}'").c_str(), "r")) {
    char line[128];
    if (fgets(line, sizeof line, p)) out = line;
    pclose(p);
  }
  return out;
}

// ---------------------------------------------------------------- baselines

// A baseline: a name and the command that makes `destination` from the
// sources `prepare_baselines` made under `root`.
struct BASELINE {
  const char* name;
  std::string (*command)(const std::string& root, const std::string& destination);
};

std::string copy_command(const std::string& root, const std::string& destination) {
  return "cp -r " + q(root + "/source") + " " + q(destination);
}
std::string tar_command(const std::string& root, const std::string& destination) {
  return "mkdir " + q(destination) + " && tar -xf " + q(root + "/source.tar") + " -C " + q(destination);
}
std::string unzip_command(const std::string& root, const std::string& destination) {
  return "unzip -q " + q(root + "/source.zip") + " -d " + q(destination);
}
std::string script_command(const std::string& root, const std::string& destination) {
  return "sh " + q(root + "/source.sh") + " " + q(destination);
}

const BASELINE kUnzip = {"unzip", unzip_command};
const BASELINE kTar = {"tar -xf", tar_command};
const BASELINE kCopy = {"cp -r", copy_command};
const BASELINE kScript = {"self-extracting script", script_command};

// The tar, the stored zip and the self-extracting script of root/source.
void prepare_baselines(const std::string& root) {
  const std::string source = root + "/source";
  shell("rm -f " + q(source + "/install_log.txt"));
  shell("tar -cf " + q(root + "/source.tar") + " -C " + q(source) + " .");
  shell("cd " + q(source) + " && zip -q -0 -r " + q(root + "/source.zip") + " .");
  // Three lines of shell, then the tar: unpacks itself into the folder named.
  const std::string script = root + "/source.sh";
  shell("{ printf '#!/bin/sh\\nmkdir -p \"$1\" && tail -n +4 \"$0\" | tar -xf - -C \"$1\"\\nexit $?\\n'; cat " +
        q(root + "/source.tar") + "; } > " + q(script));
}

// Starts the installer on the package and installs it once into
// root/source: the files the baselines unpack. False, said, when that run
// stopped on a failure box.
bool install_source(const std::string& package, const std::string& root) {
  start_installer(package, root);
  if (timed_run(root + "/source").total < 0) {
    fprintf(stderr, "the first run stopped on a failure box\n");
    return false;
  }
  prepare_baselines(root);
  return true;
}

struct MEASURED {
  std::vector<RUN> install;
  std::vector<std::vector<double>> baselines;  // per baseline, per round
  std::vector<double> totals() const {
    std::vector<double> v;
    for (const RUN& r : install) v.push_back(r.total);
    return v;
  }
  std::vector<double> first_frames() const {
    std::vector<double> v;
    for (const RUN& r : install) v.push_back(r.first_frame);
    return v;
  }
  std::vector<double> first_files() const {
    std::vector<double> v;
    for (const RUN& r : install) v.push_back(r.first_file);
    return v;
  }
};

int aside_count = 0;

// Moves a round's output out of the way; removed after the rounds.
void move_aside(const std::string& root, const std::string& path) {
  shell("mkdir -p " + q(root + "/aside") + " && mv " + q(path) + " " +
        q(root + "/aside/" + std::to_string(aside_count++)) + " 2>/dev/null");
}

// Paired rounds of the installation against each baseline, the installation
// first in even rounds and last in odd ones.
MEASURED paired_install_rounds(const std::string& root, const std::vector<BASELINE>& baselines, int rounds,
                               bool print_rounds) {
  MEASURED m;
  m.baselines.resize(baselines.size());
  for (int round = 0; round < rounds; ++round) {
    const std::string installed = root + "/installed";
    RUN install;
    std::vector<double> base(baselines.size());
    // Every round is a first installation, its shortcuts included.
    clear_shortcut_outputs();
    if (round % 2 == 0) install = timed_run(installed);
    for (size_t b = 0; b < baselines.size(); ++b) {
      const std::string out = root + "/out" + std::to_string(b);
      base[b] = timed_shell(baselines[b].command(root, out));
      move_aside(root, out);
    }
    if (round % 2 == 1) install = timed_run(installed);
    move_aside(root, installed);
    if (install.total < 0) fprintf(stderr, "round %d: the run stopped on a failure box\n", round);
    m.install.push_back(install);
    for (size_t b = 0; b < baselines.size(); ++b) m.baselines[b].push_back(base[b]);
    if (print_rounds) {
      printf("  round %d: install %.3f s", round, install.total);
      for (size_t b = 0; b < baselines.size(); ++b) printf(", %s %.3f s", baselines[b].name, base[b]);
      printf("\n");
    }
  }
  shell("rm -rf " + q(root + "/aside"));
  return m;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

// ---------------------------------------------------------------- cores

// The first two processors this program may use; -1 where there is none.
void two_cpus(int* a, int* b) {
  *a = *b = -1;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) {
      if (*a < 0) *a = c;
      else if (*b < 0) *b = c;
    }
}

std::string allowed_cpus() {
  std::string list;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "0";
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) list += (list.empty() ? "" : ",") + std::to_string(c);
  return list;
}

void pin_self(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

bool pin_server(const std::string& cpus) {
  return shell("taskset -a -p -c " + cpus + " " + std::to_string(own_xvfb) + " >/dev/null") == 0;
}

// The big package against unzip with the program (and the baselines it
// runs) on one processor and the server on the same one or the next.
void bench_cores(const std::string& root, int rounds) {
  if (rounds < 1) return;
  int a = -1, b = -1;
  two_cpus(&a, &b);
  if (!own_xvfb || a < 0 || b < 0) {
    printf("  (one and two cores: needs a private Xvfb and two processors)\n");
    return;
  }
  cpu_set_t saved;
  sched_getaffinity(0, sizeof saved, &saved);
  const std::string all = allowed_cpus();
  for (int server : {a, b}) {
    pin_self(a);
    if (!pin_server(std::to_string(server))) {
      printf("  (taskset failed)\n");
      break;
    }
    const MEASURED m = paired_install_rounds(root, {kUnzip}, rounds, false);
    print_load();
    printf("big package, program and server on %s (cpu %d and %d), %d paired rounds:\n",
           server == a ? "one core" : "two cores", a, server, rounds);
    print_spread("install run", m.totals(), 1, "s");
    print_spread("unzip", m.baselines[0], 1, "s");
    print_spread("install run / unzip", ratios(m.totals(), m.baselines[0]));
  }
  sched_setaffinity(0, sizeof saved, &saved);
  pin_server(all);
}

// ---------------------------------------------------------------- the parts

// The big package against the archive tools, then on one and two cores.
void bench_big(const std::string& tools, const std::string& root, int rounds, int core_rounds) {
  const std::string package = root + "/package";
  if (!make_package(tools, package, "--variant big")) {
    fprintf(stderr, "cannot make the big package\n");
    return;
  }
  in_child([&] {
    if (!install_source(package, root)) return std::string();
    printf("big package: %s installed\n", tree_size(root + "/source").c_str());
    const std::vector<BASELINE> baselines = {kUnzip, kTar, kCopy, kScript};
    const MEASURED m = paired_install_rounds(root, baselines, rounds, true);
    print_load();
    printf("big package, from the click on Install, %d paired rounds (min / median / max):\n", rounds);
    print_spread("install run", m.totals(), 1, "s");
    for (const BASELINE& b : baselines) print_spread(b.name, m.baselines[&b - &baselines[0]], 1, "s");
    for (const BASELINE& b : baselines)
      print_spread((std::string("install run / ") + b.name).c_str(), ratios(m.totals(), m.baselines[&b - &baselines[0]]));
    print_spread("click on Install to the run's page on screen", m.first_frames(), 1e3, "ms");
    print_spread("click on Install to the first file on screen", m.first_files(), 1e3, "ms");
    bench_cores(root, core_rounds);
    stop_installer();
    return std::string();
  });
  shell("rm -rf " + q(root));
}

// Page turns of the demo package.
void bench_clicks(const std::string& tools, const std::string& root, int turns) {
  const std::string package = root + "/package";
  if (!make_package(tools, package, "")) {
    fprintf(stderr, "cannot make the demo package\n");
    return;
  }
  in_child([&] {
    start_installer(package, root);
    const std::vector<double> t = page_turns(turns);
    print_load();
    printf("clicks: button release to the end of the frame that answers it, %zu page turns:\n", t.size());
    print_spread("page turn", t, 1e3, "ms");
    stop_installer();
    return std::string();
  });
  shell("rm -rf " + q(root));
}

std::string growth_options(int count) {
  return "--variant big --count " + std::to_string(count) + " --size " + std::to_string(kGrowthFileSize) +
         " --block-size " + kGrowthBlockSize;
}

// A package of `count` growth files; says so when it cannot be made.
bool make_growth_package(const std::string& tools, const std::string& package, int count) {
  if (make_package(tools, package, growth_options(count))) return true;
  fprintf(stderr, "cannot make the package of %d files\n", count);
  return false;
}

// One growth package: the median seconds of its installation.
double bench_growth(const std::string& tools, const std::string& root, int count, int rounds) {
  const std::string package = root + "/package";
  if (!make_growth_package(tools, package, count)) return -1;
  const std::string result = in_child([&] {
    std::string out;
    if (install_source(package, root)) {
      const MEASURED m = paired_install_rounds(root, {kTar}, rounds, false);
      const double files = static_cast<double>(installer_database.items[0].file_count);
      const SPREAD install = spread_of(m.totals()), tar = spread_of(m.baselines[0]);
      const SPREAD ratio = spread_of(ratios(m.totals(), m.baselines[0]));
      printf("  %6d files: install %8.3f s (%6.1f us per file), tar -xf %7.3f s (%6.1f us per file), "
             "install / tar -xf %.2f / %.2f / %.2f\n",
             count, install.median, install.median / files * 1e6, tar.median, tar.median / files * 1e6,
             ratio.min, ratio.median, ratio.max);
      out = std::to_string(install.median);
    }
    stop_installer();
    return out;
  });
  shell("rm -rf " + q(root));
  return result.empty() ? -1 : std::strtod(result.c_str(), nullptr);
}

// Reinstallation over every file of an earlier one against a first
// installation, in alternating paired rounds.
void bench_reinstall(const std::string& tools, const std::string& root, int count, int rounds) {
  const std::string package = root + "/package";
  if (!make_growth_package(tools, package, count)) return;
  in_child([&] {
    start_installer(package, root);
    const std::string again = root + "/again", first = root + "/first";
    // The earlier installation the rounds install over.
    if (timed_run(again).total < 0) {
      fprintf(stderr, "the first run stopped on a failure box\n");
      return std::string();
    }
    std::vector<RUN> firsts, agains;
    for (int round = 0; round < rounds; ++round) {
      RUN f, a;
      if (round % 2 == 0) a = timed_run(again);
      f = timed_run(first);
      move_aside(root, first);
      if (round % 2 == 1) a = timed_run(again);
      if (f.total < 0 || a.total < 0) fprintf(stderr, "round %d: a run stopped on a failure box\n", round);
      firsts.push_back(f);
      agains.push_back(a);
    }
    auto field = [](const std::vector<RUN>& runs, double (*get)(const RUN&)) {
      std::vector<double> out;
      for (const RUN& r : runs) out.push_back(get(r));
      return out;
    };
    auto total = [](const RUN& r) { return r.total; };
    auto per_second = [](const RUN& r) { return r.total > 0 ? r.presents / r.total : 0; };
    // A frame that waits on a sync shows nothing new until it returns.
    auto per_second_outside_syncs = [](const RUN& r) {
      return r.total > r.syncs ? r.presents / (r.total - r.syncs) : 0;
    };
    auto gap = [](const RUN& r) { return r.longest_gap; };
    auto sync = [](const RUN& r) { return r.longest_sync; };
    print_load();
    printf("reinstall, %d files of %d bytes in %s, from the click on Install, %d paired rounds (min / median / max):\n",
           count, kGrowthFileSize, root.c_str(), rounds);
    print_spread("first installation", field(firsts, total), 1, "s");
    print_spread("reinstallation", field(agains, total), 1, "s");
    print_spread("reinstallation / first installation", ratios(field(agains, total), field(firsts, total)));
    print_spread("presents a second, first", field(firsts, per_second));
    print_spread("presents a second, reinstall", field(agains, per_second));
    print_spread("the same outside the syncs", field(agains, per_second_outside_syncs));
    print_spread("longest gap less its syncs, first", field(firsts, gap), 1, "s");
    print_spread("longest gap less its syncs, reinstall", field(agains, gap), 1, "s");
    print_spread("longest sync, reinstall", field(agains, sync), 1, "s");
    stop_installer();
    return std::string();
  });
  shell("rm -rf " + q(root));
}

// ---------------------------------------------------------------- two builds

// This program's own path, for a process of its own that serves runs.
std::string own_program() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  return exe;
}

// Driven by another bench program (--serve PACKAGE ROOT): the installer
// started on the package, then one timed run for each line of the input,
// its figures on a line of the output that begins with "RUN": "run TARGET"
// installs into TARGET as it finds it (over an earlier installation, whose
// shortcuts it replaces), "fresh TARGET" empties the shortcut folders first,
// as a first installation finds them. Any other line, or the end of the
// input, ends it.
int serve(const std::string& package, const std::string& root) {
  start_installer(package, root);
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    line[std::strcspn(line, "\n")] = 0;
    const bool fresh = std::strncmp(line, "fresh ", 6) == 0;
    if (!fresh && std::strncmp(line, "run ", 4) != 0) break;
    if (fresh) clear_shortcut_outputs();
    const RUN r = timed_run(line + (fresh ? 6 : 4));
    printf("RUN %.9f %.9f %.9f %d %.9f %.9f %.9f %.9f\n", r.total, r.first_frame, r.first_file, r.presents,
           r.longest_gap, r.longest_sync, r.syncs, r.cpu);
    fflush(stdout);
  }
  stop_installer();
  return 0;
}

// A build's bench program serving runs on a package.
class SERVER {
 public:
  SERVER(const std::string& program, const std::string& package, const std::string& root) {
    int to[2], from[2];
    if (pipe(to) != 0) return;
    if (pipe(from) != 0) {
      close(to[0]);
      close(to[1]);
      return;
    }
    fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      for (int fd : {to[0], to[1], from[0], from[1]}) close(fd);
      execl(program.c_str(), program.c_str(), "--serve", package.c_str(), root.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to[0]);
    close(from[1]);
    commands_ = fdopen(to[1], "w");
    results_ = fdopen(from[0], "r");
  }
  ~SERVER() {
    // The end of its input ends it.
    if (commands_) fclose(commands_);
    if (results_) {
      char line[512];
      while (fgets(line, sizeof line, results_)) fputs(line, stdout);
      fclose(results_);
    }
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  SERVER(const SERVER&) = delete;
  SERVER& operator=(const SERVER&) = delete;

  // One run into `target` (a first installation's when `fresh`); false when
  // it stopped on a failure box or the server is gone. What else the server
  // writes is passed on.
  bool run(const std::string& target, bool fresh, RUN* r) {
    *r = RUN();
    if (!commands_ || !results_) return false;
    fprintf(commands_, "%s %s\n", fresh ? "fresh" : "run", target.c_str());
    fflush(commands_);
    char line[512];
    while (fgets(line, sizeof line, results_)) {
      if (std::sscanf(line, "RUN %lf %lf %lf %d %lf %lf %lf %lf", &r->total, &r->first_frame, &r->first_file,
                      &r->presents, &r->longest_gap, &r->longest_sync, &r->syncs, &r->cpu) == 8)
        return r->total >= 0;
      fputs(line, stdout);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  FILE* commands_ = nullptr;
  FILE* results_ = nullptr;
};

// This build's installation against another build's, in alternating paired
// rounds, each build served by a process of its own on the same package and
// display: a reinstallation over each build's own earlier installation, or a
// first installation into a new folder (moved aside after its round).
void bench_builds(const std::string& package, const std::string& root, const std::string& what, bool reinstall,
                  int rounds, const std::string& other) {
  SERVER ours(own_program(), package, root + "/ours"), theirs(other, package, root + "/other");
  const std::string ours_target = root + (reinstall ? "/ours/again" : "/ours/first");
  const std::string theirs_target = root + (reinstall ? "/other/again" : "/other/first");
  auto round_of = [&](SERVER& server, const std::string& target, RUN* r) {
    const bool ok = server.run(target, !reinstall, r);
    if (!reinstall) move_aside(root, target);
    return ok;
  };
  // Two untimed runs each: for a reinstallation the earlier installation
  // and one reinstallation, so that no round's first sync writes what a
  // first installation left unwritten.
  RUN r;
  for (int i = 0; i < 2; ++i)
    if (!round_of(ours, ours_target, &r) || !round_of(theirs, theirs_target, &r)) {
      fprintf(stderr, "a first run stopped (a failure box, or a build that cannot serve runs)\n");
      return;
    }
  std::vector<RUN> a, b;
  for (int round = 0; round < rounds; ++round) {
    RUN x, y;
    bool ok;
    if (round % 2 == 0)
      ok = round_of(ours, ours_target, &x) && round_of(theirs, theirs_target, &y);
    else
      ok = round_of(theirs, theirs_target, &y) && round_of(ours, ours_target, &x);
    if (!ok) {
      fprintf(stderr, "round %d: a run stopped\n", round);
      return;
    }
    printf("  round %d: this build %.3f s (cpu %.3f s, syncs %.3f s, page %.1f ms, first file %.1f ms), other build "
           "%.3f s (cpu %.3f s, syncs %.3f s, page %.1f ms, first file %.1f ms)\n",
           round, x.total, x.cpu, x.syncs, x.first_frame * 1e3, x.first_file * 1e3, y.total, y.cpu, y.syncs,
           y.first_frame * 1e3, y.first_file * 1e3);
    a.push_back(x);
    b.push_back(y);
  }
  auto field = [](const std::vector<RUN>& runs, double RUN::*member) {
    std::vector<double> out;
    for (const RUN& run : runs) out.push_back(run.*member);
    return out;
  };
  const double kLongGap = 0.1;
  auto long_gaps = [&](const std::vector<RUN>& runs) {
    int n = 0;
    for (const RUN& run : runs) n += run.longest_gap > kLongGap;
    return n;
  };
  print_load();
  printf("%s, this build against %s, in %s, %d paired rounds (min / median / max):\n", what.c_str(), other.c_str(),
         root.c_str(), rounds);
  print_spread("this build", field(a, &RUN::total), 1, "s");
  print_spread("other build", field(b, &RUN::total), 1, "s");
  print_spread("this build / other build", ratios(field(a, &RUN::total), field(b, &RUN::total)));
  // A sync of the file system also writes what others left unwritten on
  // it: on a shared disk most of the spread is there.
  auto outside_syncs = [](const std::vector<RUN>& runs) {
    std::vector<double> out;
    for (const RUN& run : runs) out.push_back(run.total - run.syncs);
    return out;
  };
  print_spread("the same less the syncs", ratios(outside_syncs(a), outside_syncs(b)));
  print_spread("processor time, this build", field(a, &RUN::cpu), 1, "s");
  print_spread("processor time, other build", field(b, &RUN::cpu), 1, "s");
  print_spread("processor time, this build / other build", ratios(field(a, &RUN::cpu), field(b, &RUN::cpu)));
  auto minus = [&](double RUN::*member) {
    std::vector<double> out;
    for (size_t i = 0; i < a.size(); ++i) out.push_back(a[i].*member - b[i].*member);
    return out;
  };
  print_spread("click to the run's page on screen, this build", field(a, &RUN::first_frame), 1e3, "ms");
  print_spread("click to the run's page on screen, other build", field(b, &RUN::first_frame), 1e3, "ms");
  print_spread("the run's page: this build - other build", minus(&RUN::first_frame), 1e3, "ms");
  print_spread("click to the first file on screen, this build", field(a, &RUN::first_file), 1e3, "ms");
  print_spread("click to the first file on screen, other build", field(b, &RUN::first_file), 1e3, "ms");
  print_spread("the first file: this build - other build", minus(&RUN::first_file), 1e3, "ms");
  print_spread("longest gap less its syncs, this build", field(a, &RUN::longest_gap), 1, "s");
  print_spread("longest gap less its syncs, other build", field(b, &RUN::longest_gap), 1, "s");
  print_spread("longest sync, this build", field(a, &RUN::longest_sync), 1, "s");
  print_spread("longest sync, other build", field(b, &RUN::longest_sync), 1, "s");
  printf("  runs with a gap above %.1f s outside a sync: this build %d of %d, other build %d of %d\n", kLongGap,
         long_gaps(a), rounds, long_gaps(b), rounds);
}

// The paired builds on a package in `root`: its first installation, then its
// reinstallation. The folder goes at the end.
void bench_builds_on(const std::string& tools, const std::string& root, const std::string& what,
                     const std::string& package_options, int rounds, const std::string& other) {
  const std::string package = root + "/package";
  if (make_package(tools, package, package_options)) {
    bench_builds(package, root + "/first", "first installation, " + what, false, rounds, other);
    bench_builds(package, root + "/again", "reinstallation, " + what, true, rounds, other);
  } else {
    fprintf(stderr, "cannot make the package (%s)\n", package_options.c_str());
  }
  shell("rm -rf " + q(root));
}

// System calls of a first installation of `count` files against tar -xf of
// the same files, each counted by strace from outside.
void bench_syscalls(const std::string& tools, const std::string& root, int count) {
  const std::string package = root + "/package";
  if (!make_growth_package(tools, package, count)) return;
  in_child([&] {
    if (!install_source(package, root)) return std::string();
    trace_output = root + "/install.trace";
    const RUN run = timed_run(root + "/installed");
    trace_output.clear();
    const std::string tar_trace = root + "/tar.trace";
    shell("mkdir " + q(root + "/out") + " && strace -f -c -U name,calls -S calls -o " + q(tar_trace) +
          " tar -xf " + q(root + "/source.tar") + " -C " + q(root + "/out"));
    const SYSCALLS ours = read_syscalls(root + "/install.trace"), tar = read_syscalls(tar_trace);
    const double files = static_cast<double>(installer_database.items[0].file_count);
    print_load();
    printf("system calls, first installation of %d files of %d bytes in %s (strace -f -c):\n", count,
           kGrowthFileSize, root.c_str());
    if (run.total < 0 || ours.total == 0 || tar.total == 0) {
      printf("  (no count: strace missing or the run stopped)\n");
    } else {
      print_syscalls("install run", ours, files);
      print_syscalls("tar -xf", tar, files);
    }
    stop_installer();
    return std::string();
  });
  shell("rm -rf " + q(root));
}

bool parse(int argc, char** argv, OPTIONS* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--no-big") {
      o->big = false;
    } else if (a == "--rounds" && has_value) {
      o->rounds = std::atoi(argv[++i]);
    } else if (a == "--core-rounds" && has_value) {
      o->core_rounds = std::atoi(argv[++i]);
    } else if (a == "--growth-rounds" && has_value) {
      o->growth_rounds = std::atoi(argv[++i]);
    } else if (a == "--reinstall-rounds" && has_value) {
      o->reinstall_rounds = std::atoi(argv[++i]);
    } else if (a == "--reinstall-count" && has_value) {
      o->reinstall_count = std::atoi(argv[++i]);
    } else if (a == "--syscall-count" && has_value) {
      o->syscall_count = std::atoi(argv[++i]);
    } else if (a == "--memory-folder" && has_value) {
      o->memory_folder = argv[++i];
    } else if (a == "--disk-folder" && has_value) {
      o->disk_folder = argv[++i];
    } else if (a == "--disk-writer") {
      o->disk_writer = true;
    } else if (a == "--cold") {
      setenv(kColdVariable, "1", 1);
    } else if (a == "--other" && has_value) {
      o->other = argv[++i];
    } else if (a == "--turns" && has_value) {
      o->turns = std::atoi(argv[++i]);
    } else if (a == "--counts" && has_value) {
      o->counts.clear();
      const std::string list = argv[++i];
      for (size_t at = 0; at < list.size();) {
        const size_t comma = list.find(',', at);
        const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!item.empty()) o->counts.push_back(std::atoi(item.c_str()));
        at = comma == std::string::npos ? list.size() : comma + 1;
      }
    } else {
      return false;
    }
  }
  if (o->rounds < 1 || o->core_rounds < 0 || o->growth_rounds < 1 || o->turns < 0 || o->reinstall_rounds < 0 ||
      o->reinstall_count < 1 || o->syscall_count < 0)
    return false;
  for (int c : o->counts)
    if (c < 1) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--serve") == 0) return serve(argv[2], argv[3]);
  if (argc == 7 && std::strcmp(argv[1], "--watch") == 0) return SCREEN_WATCH::watch_from(argv);
  OPTIONS options;
  if (!parse(argc, argv, &options)) {
    fprintf(stderr,
            "usage: bench_install_run [--rounds N] [--core-rounds N] [--growth-rounds N] [--turns N] "
            "[--counts N,N,...] [--no-big] [--reinstall-rounds N] [--reinstall-count N] [--syscall-count N]\n"
            "                         [--memory-folder PATH] [--disk-folder PATH] [--other PATH] [--cold]\n"
            "                         [--disk-writer]\n");
    return 1;
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-install.XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    perror("mkdtemp");
    return 1;
  }
  const std::string root = pattern;
  const std::string tools = build_folder();

  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    own_xvfb = start_xvfb();
    if (!own_xvfb) {
      fprintf(stderr, "cannot start Xvfb\n");
      return 1;
    }
  }
  printf("display %s%s\n", getenv("DISPLAY"), own_xvfb ? " (own Xvfb)" : "");
  print_load();
  auto finish = [&] {
    if (own_xvfb) {
      kill(own_xvfb, SIGTERM);
      waitpid(own_xvfb, nullptr, 0);
    }
    shell("rm -rf " + q(root));
  };

  // The growth, the reinstall and the system calls, in memory and on the
  // disk; a folder named empty is left out.
  std::vector<std::string> folders;
  for (const std::string& f : {options.memory_folder, options.disk_folder})
    if (!f.empty()) folders.push_back(f);
  // A folder of its own in `folder` for one part; empty when it cannot be made.
  auto part_folder = [](const std::string& folder, const char* part) {
    if (folder.empty()) return std::string();
    std::string where = folder + "/bench-" + part + ".XXXXXX";
    if (mkdtemp(&where[0])) return where;
    perror(folder.c_str());
    return std::string();
  };

  if (!options.other.empty()) {
    // This build against the other: the small files in memory and on the
    // disk, then the big package on the disk.
    for (const std::string& folder : folders) {
      const std::string where = part_folder(folder, "builds");
      if (!where.empty())
        bench_builds_on(tools, where, std::to_string(options.reinstall_count) + " files of " +
                        std::to_string(kGrowthFileSize) + " bytes", growth_options(options.reinstall_count),
                        options.reinstall_rounds, options.other);
    }
    // The disk's pairing again, beside another writer on its file system.
    const std::string busy = options.disk_writer ? part_folder(options.disk_folder, "builds") : "";
    const std::string writer_folder = busy.empty() ? "" : part_folder(options.disk_folder, "writer");
    if (!writer_folder.empty()) {
      DISK_WRITER writer(writer_folder);
      if (writer.running())
        bench_builds_on(tools, busy, std::to_string(options.reinstall_count) + " files of " +
                        std::to_string(kGrowthFileSize) + " bytes, beside another writer on the disk",
                        growth_options(options.reinstall_count), options.reinstall_rounds, options.other);
    }
    if (!busy.empty()) rmdir(busy.c_str());  // left empty when no writer could start
    const std::string where = options.big ? part_folder(options.disk_folder, "builds") : "";
    if (!where.empty()) bench_builds_on(tools, where, "the big package", "--variant big", options.reinstall_rounds,
                                        options.other);
    finish();
    return 0;
  }
  if (options.big) {
    // The one- and two-core rounds pin the server: only a server of our own.
    bench_big(tools, root + "/big", options.rounds, own_xvfb ? options.core_rounds : 0);
  }
  if (options.turns > 0) bench_clicks(tools, root + "/clicks", options.turns);

  for (const std::string& folder : options.counts.empty() ? std::vector<std::string>() : folders) {
    printf("growth in %s, files of %d bytes, from the click on Install, medians of %d paired rounds:\n",
           folder.c_str(), kGrowthFileSize, options.growth_rounds);
    std::vector<double> medians;
    for (int count : options.counts) {
      const std::string where = part_folder(folder, "growth");
      medians.push_back(where.empty() ? -1 : bench_growth(tools, where, count, options.growth_rounds));
    }
    for (size_t i = 1; i < medians.size(); ++i)
      if (medians[i] > 0 && medians[i - 1] > 0)
        printf("  %d files / %d files: %.1f x the time (linear: %.1f x)\n", options.counts[i],
               options.counts[i - 1], medians[i] / medians[i - 1],
               double(options.counts[i]) / options.counts[i - 1]);
    print_load();
  }

  if (options.reinstall_rounds > 0) {
    for (const std::string& folder : folders) {
      const std::string where = part_folder(folder, "reinstall");
      if (!where.empty()) bench_reinstall(tools, where, options.reinstall_count, options.reinstall_rounds);
    }
  }

  if (options.syscall_count > 0) {
    for (const std::string& folder : folders) {
      const std::string where = part_folder(folder, "syscalls");
      if (!where.empty()) bench_syscalls(tools, where, options.syscall_count);
    }
  }

  finish();
  return 0;
}
