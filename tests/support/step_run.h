// A run in a child process, taken step by step: the child says a line and
// waits for the test's go, so runs interleave where the test says. Every wait
// for the child ends by the test's own failure once the time it was given
// has passed, long before ctest's timeout would end it.
#ifndef ZT_STEP_RUN_H
#define ZT_STEP_RUN_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "test_support.h"

namespace zt {

class StepRun {
 public:
  using Clock = std::chrono::steady_clock;

  // body(run) runs in the child; what it returns (if anything) is the
  // child's exit status. `due` ends every wait of the test for it.
  template <class Body>
  explicit StepRun(Body body, Clock::time_point due = Clock::now() + std::chrono::milliseconds(kHangLimitMs))
      : due_(due) {
    if (pipe(down_) != 0 || pipe(up_) != 0) return;
    fflush(nullptr);
    // Ended by the test when it gives up; the alarm only ends a child the
    // test left behind.
    const unsigned backstop_s = static_cast<unsigned>(left_ms() / 1000 + 60);
    pid_ = fork();
    if (pid_ == 0) {
      close(down_[1]);
      close(up_[0]);
      alarm(backstop_s);
      if constexpr (std::is_void_v<decltype(body(*this))>) {
        body(*this);
        _exit(0);
      } else {
        _exit(body(*this));
      }
    }
    close(down_[0]);
    close(up_[1]);
  }
  ~StepRun() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(down_[1]);
    close(up_[0]);
  }
  StepRun(const StepRun&) = delete;
  StepRun& operator=(const StepRun&) = delete;

  // In the child.
  void say(const std::string& line) {
    const std::string l = line + "\n";
    if (write(up_[1], l.data(), l.size()) < 0) _exit(3);
  }
  void wait_go() {
    char c;
    if (read(down_[0], &c, 1) != 1) _exit(4);
  }
  // In the test. A line cut short by the child's end is returned as it is.
  std::string hear() {
    std::string line;
    for (;;) {
      pollfd p = {up_[0], POLLIN, 0};
      const int ready = poll(&p, 1, left_ms());
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        ADD_FAILURE() << "gave up waiting for a line from the run (\"" << line << "\" so far) in the hang limit";
        return line;
      }
      char c;
      if (ready < 0 || read(up_[0], &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
  void go() { EXPECT_EQ(write(down_[1], "g", 1), 1); }
  // The child's exit status (128 + the signal that ended it), or -1 when it
  // did not end in time.
  int wait_exit() {
    int status = 0;
    pid_t ended = 0;
    if (!wait_for("the run's end", [&] { return (ended = waitpid(pid_, &status, WNOHANG)) != 0; }, left_ms()))
      return -1;
    if (ended != pid_) return -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  pid_t pid() const { return pid_; }

 private:
  int left_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  Clock::time_point due_;
  int down_[2] = {-1, -1}, up_[2] = {-1, -1};
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace zt

#endif
