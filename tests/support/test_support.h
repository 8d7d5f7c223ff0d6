// Helpers shared by the test programs: the per-test sandbox, captured child
// runs (for fatal exits), the stand-in message box's record, and private X
// servers.
#ifndef ZORV_TEST_SUPPORT_H
#define ZORV_TEST_SUPPORT_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace zt {

// The limit of every wait in the tests for an event (a line, a pixel, an
// exit): only a hang reaches it, however loaded the machine, and it still
// ends the wait before ctest ends the test, so the failure names its event.
constexpr int kHangLimitMs = 120000;

// Waits, polling every `poll_ms`, until pred() holds; on giving up at
// `limit_ms` records a failure that names `what` and returns false.
bool wait_for(const std::string& what, const std::function<bool()>& pred, int limit_ms = kHangLimitMs,
              int poll_ms = 20);

// The sandbox folder made by run_test.sh (HOME is its "home", the working
// folder its "work"). Every test program runs in one (test_main.cpp); a
// program without that main gets a fresh folder on demand.
std::string sandbox();
// A new empty folder inside the sandbox.
std::string make_temp_dir(const std::string& hint = "t");

std::string read_text(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_text(const std::string& path, const std::string& text);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

struct ChildResult {
  int status = -1;       // exit status, or 128 + signal number
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};
// Runs fn in a forked child with stdout and stderr captured; the child exits 0
// when fn returns. Use it for code that ends the process (fatal errors).
ChildResult run_in_child(const std::function<void()>& fn, int timeout_seconds = kHangLimitMs / 1000);

// The pid of a process that has ended (for names that must look left by a
// run no longer running).
pid_t ended_pid();

// The calls recorded by the stand-in xmessage/gmessage: one vector of
// arguments per call. XMESSAGE_STATUS in the environment sets its exit code.
std::vector<std::vector<std::string>> message_box_calls();
void clear_message_box_calls();

// A program run as another user (uid and gid `uid`, no other groups) cannot
// reach what lies in a checkout only its owner may enter: copies the stand-in
// message programs into <dir>/stand-ins (dir must be reachable by that user)
// and returns the PATH that puts them first for that user. Without them the
// system's own message program would open a box nobody closes: when that user
// would not run the copy, it records a failure that says so and returns "".
std::string stand_ins_for_user(uid_t uid, const std::string& dir);

// A private X server on a display it chooses itself, with key repeat off
// unless its arguments turn it on ("r"); stopped by its process id when the
// object goes. `use()` points DISPLAY at it; a DISPLAY still
// pointing at it when it goes is put back as it was before it started.
class XServer {
 public:
  // Xvfb -nolisten tcp with one screen of the given size and depth, without
  // GLX unless `extra` holds "+extension", "GLX".
  static std::unique_ptr<XServer> start_xvfb(int width = 1024, int height = 768, int depth = 24,
                                             const std::vector<std::string>& extra = {});
  // Any server program that understands -displayfd (Xorg with a config, say).
  static std::unique_ptr<XServer> start(const std::vector<std::string>& argv);
  ~XServer();
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }
  void use() const;

 private:
  XServer() = default;
  std::string display_;
  pid_t pid_ = -1;
  bool had_display_ = false;
  std::string previous_display_;
};

// Runs a shell command with DISPLAY set for the server; returns its exit
// status and fills `out` with its standard output when given.
int sh(const std::string& command, std::string* out = nullptr);

// Puts a seam back however the test ends.
template <class T>
struct SeamRestore {
  T& seam;
  T saved;
  explicit SeamRestore(T& s) : seam(s), saved(s) {}
  ~SeamRestore() { seam = saved; }
};

// Puts back several globals however the test ends, the last one kept first.
// A member of a fixture, it takes their values when the fixture is made and
// gives them back after TearDown, so a test program passes run whole as well
// as one case at a time.
class GlobalsRestore {
 public:
  GlobalsRestore() = default;
  template <class... T>
  explicit GlobalsRestore(T&... globals) {
    (keep(globals), ...);
  }
  GlobalsRestore(const GlobalsRestore&) = delete;
  GlobalsRestore& operator=(const GlobalsRestore&) = delete;
  ~GlobalsRestore() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
  }
  // An array is kept whole, element by element (arrays of arrays too).
  template <class T>
  void keep(T& global) {
    if constexpr (std::is_array_v<T>) {
      struct SAVED {
        T value;
      } saved;
      assign(saved.value, global);
      undo_.emplace_back([&global, saved] { assign(global, saved.value); });
    } else {
      undo_.emplace_back([&global, saved = global] { global = saved; });
    }
  }

 private:
  template <class T>
  static void assign(T& to, const T& from) {
    if constexpr (std::is_array_v<T>) {
      for (size_t i = 0; i < std::extent_v<T>; ++i) assign(to[i], from[i]);
    } else {
      to = from;
    }
  }
  std::vector<std::function<void()>> undo_;
};

// Puts an environment variable back as it was (set to its value, or unset)
// however the test ends.
class EnvironmentRestore {
 public:
  explicit EnvironmentRestore(const char* name);
  EnvironmentRestore(const EnvironmentRestore&) = delete;
  EnvironmentRestore& operator=(const EnvironmentRestore&) = delete;
  ~EnvironmentRestore();

 private:
  std::string name_;
  bool was_set_ = false;
  std::string value_;
};

// Puts back the handlers of the signals given however the test ends.
class SignalsRestore {
 public:
  explicit SignalsRestore(std::vector<int> signals) : signals_(std::move(signals)), saved_(signals_.size()) {
    for (size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], nullptr, &saved_[i]);
  }
  SignalsRestore(const SignalsRestore&) = delete;
  SignalsRestore& operator=(const SignalsRestore&) = delete;
  ~SignalsRestore() {
    for (size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], &saved_[i], nullptr);
  }

 private:
  std::vector<int> signals_;
  std::vector<struct sigaction> saved_;
};

// Puts the process's umask back however the test ends.
class UmaskRestore {
 public:
  UmaskRestore() : saved_(umask(077)) { umask(saved_); }
  UmaskRestore(const UmaskRestore&) = delete;
  UmaskRestore& operator=(const UmaskRestore&) = delete;
  ~UmaskRestore() { umask(saved_); }

 private:
  mode_t saved_;
};

}  // namespace zt

#endif
