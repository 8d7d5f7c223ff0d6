// The test sandbox itself: every test must be unable to block on a message box
// or write outside its temporary folder.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "debug_stream.h"
#include "test_support.h"
#include "x_helpers.h"

TEST(Harness, HomeAndWorkingFolderAreInsideTheSandbox) {
  std::string box = zt::sandbox();
  ASSERT_NE(std::getenv("HOME"), nullptr);
  EXPECT_EQ(std::string(std::getenv("HOME")), box + "/home");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), box + "/work");
}

TEST(Harness, StandInMessageBoxRecordsArgumentsAndStatus) {
  zt::clear_message_box_calls();
  setenv("XMESSAGE_STATUS", "3", 1);
  EXPECT_EQ(zt::sh("xmessage -center 'a b' c"), 3);
  unsetenv("XMESSAGE_STATUS");
  auto calls = zt::message_box_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-center", "a b", "c"}));
}

TEST(Harness, ChildRunCapturesOutputAndStatus) {
  auto r = zt::run_in_child([] {
    printf("out");
    fprintf(stderr, "err");
    fflush(nullptr);
    _exit(255);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(Harness, StandardInputIsEmpty) {
  char c;
  EXPECT_EQ(read(0, &c, 1), 0);
}

// Whether the server on $DISPLAY repeats a held key (-1: no connection).
static int key_repeat_on() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return -1;
  XKeyboardState state;
  XGetKeyboardControl(d, &state);
  XCloseDisplay(d);
  return state.global_auto_repeat == AutoRepeatModeOn;
}

// The tests' servers start with key repeat off (a release late on a loaded
// machine would type the key again), unless a test turns it on.
TEST(Harness, PrivateXServerStartsAndStops) {
  pid_t pid;
  {
    auto server = zt::XServer::start_xvfb(320, 200, 24);
    ASSERT_NE(server, nullptr);
    pid = server->pid();
    std::string out;
    EXPECT_EQ(zt::sh("xdpyinfo | grep dimensions", &out), 0);
    EXPECT_NE(out.find("320x200"), std::string::npos) << out;
    EXPECT_EQ(key_repeat_on(), 0);
  }
  EXPECT_NE(kill(pid, 0), 0);  // gone once the object is
  auto repeating = zt::XServer::start_xvfb(320, 200, 24, {"r"});
  ASSERT_NE(repeating, nullptr);
  EXPECT_EQ(key_repeat_on(), 1);
  repeating.reset();
  if (auto xorg = zt::start_xorg_dummy()) {
    EXPECT_EQ(key_repeat_on(), 0) << "the Xorg dummy server";
  }
}

// A test program's X server goes with the program, even one killed outright.
TEST(Harness, AnXServerGoesWithTheTestProgramThatStartedIt) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t program = fork();
  if (program == 0) {
    close(report[0]);
    auto server = zt::XServer::start_xvfb(320, 200, 24);
    const pid_t pid = server ? server->pid() : -1;
    if (write(report[1], &pid, sizeof pid) != sizeof pid) _exit(2);
    for (;;) pause();
  }
  close(report[1]);
  pid_t server = -1;
  ASSERT_EQ(read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
  close(report[0]);
  ASSERT_GT(server, 0) << "the server did not start";
  ASSERT_EQ(kill(program, SIGKILL), 0);
  ASSERT_EQ(waitpid(program, nullptr, 0), program);
  // Gone, or only waiting for whoever adopted it to reap it.
  auto gone = [server] {
    std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(zt::kHangLimitMs);
  while (!gone() && std::chrono::steady_clock::now() < limit) usleep(10000);
  EXPECT_TRUE(gone()) << "the X server " << server << " outlived its test program";
  if (!gone()) kill(server, SIGKILL);
}

// A program run as another user takes the stand-in message programs from a
// copy that user can reach; where that user could not, the helper says so at
// once, before the system's own message program could open a box nobody
// closes.
TEST(Harness, AnotherUserRunsTheStandInMessageProgramsOrTheTestSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  char pattern[] = "/tmp/zorv-harness.XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string open = pattern;
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  EXPECT_EQ(zt::stand_ins_for_user(65534, open).rfind(open + "/stand-ins:", 0), 0u);
  zt::sh("rm -rf '" + open + "'");
  // Inside a folder only its owner may enter, as a private checkout is.
  const std::string closed = zt::make_temp_dir("closed");
  ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
  std::string path = "unset";
  EXPECT_NONFATAL_FAILURE(path = zt::stand_ins_for_user(65534, closed + "/inner"),
                          "would not run the stand-in message program");
  EXPECT_EQ(path, "");
}

// Writes into HOME as the installer tests do; run by hand below, where its
// files must land in a sandbox of the program's own. A home that a run
// before left its folder in makes it fail. It also brings in the library's
// debug streams, which read their option files from HOME before main.
TEST(Harness, WritesIntoHome) {
  ASSERT_NE(platform_debug_stream(), nullptr);
  const std::string home = std::getenv("HOME");
  ASSERT_EQ(mkdir((home + "/Desktop").c_str(), 0755), 0);
  zt::write_text(home + "/Desktop/probe.desktop", "[Desktop Entry]\n");
  ASSERT_EQ(mkdir((home + "/target").c_str(), 0755), 0);
}

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The verdict lines of a GoogleTest run, without timings.
std::string verdicts(const std::string& output) {
  std::istringstream in(output);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind("[  PASSED  ]", 0) == 0 || line.rfind("[  FAILED  ]", 0) == 0) kept += line + "\n";
  return kept;
}

// Every path under `dir`, one a line, sorted.
std::string listing(const std::string& dir) {
  std::string out;
  zt::sh("cd " + quoted(dir) + " && find . | LC_ALL=C sort", &out);
  return out;
}

}  // namespace

// A test program started by hand, with the user's HOME and no sandbox, runs
// in one of its own: it gives what it gives under run_test.sh, and the
// user's home folder and the temporary root are as they were.
TEST(Harness, AProgramRunByHandMakesItsOwnSandbox) {
  char exe[PATH_MAX];
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(len, 0);
  exe[len] = 0;
  const std::string home = zt::make_temp_dir("user-home");
  const std::string roots = zt::make_temp_dir("tmp-root");
  // The debug streams' option file, made a FIFO: whoever opens it waits for
  // a writer that never comes, so a program that reads HOME before it has
  // left it (at static initialisation, say) does not finish.
  const std::string options = home + "/.test_tools_harness/config/debug";
  ASSERT_EQ(zt::sh("mkdir -p " + quoted(options)), 0);
  ASSERT_EQ(mkfifo((options + "/ZORV Platform_release.cfg").c_str(), 0644), 0);
  const std::string before = listing(home);

  const std::string cases =
      " --gtest_filter=Harness.HomeAndWorkingFolderAreInsideTheSandbox:Harness.WritesIntoHome 2>&1";
  std::string by_hand, launched;
  const int by_hand_status =
      zt::sh("cd " + quoted(home) + " && env -u ZORV_TEST_TMP HOME=" + quoted(home) + " ZORV_TEST_TMPROOT=" +
                 quoted(roots) + " timeout " + std::to_string(zt::kHangLimitMs / 1000) + " " + quoted(exe) + cases,
             &by_hand);
  const int launched_status = zt::sh("ZORV_TEST_TMPROOT=" + quoted(roots) + " timeout " + std::to_string(zt::kHangLimitMs / 1000) + " " +
                                         quoted(ZORV_SOURCE_DIR "/tests/support/run_test.sh") + " " +
                                         quoted(exe) + cases,
                                     &launched);
  EXPECT_EQ(by_hand_status, 0) << by_hand;
  EXPECT_EQ(launched_status, 0) << launched;
  EXPECT_EQ(verdicts(by_hand), "[  PASSED  ] 2 tests.\n") << by_hand;
  EXPECT_EQ(verdicts(by_hand), verdicts(launched));
  EXPECT_EQ(listing(home), before);
  EXPECT_EQ(listing(roots), ".\n");  // each sandbox removed after its run
}

namespace {

// A file for BASH_ENV that leaves the launcher without bash's loadable
// builtins, as on a machine without them: it then starts mktemp, mkdir, rm
// and sleep as programs.
std::string without_builtins() {
  const std::string file = zt::make_temp_dir("bash-env") + "/no-builtins";
  zt::write_text(file, "enable() { return 1; }\n");
  return file;
}

}  // namespace

// With bash's loadable builtins or without them, the launcher makes the same
// sandbox (a private root holding home/tmp, work and tmp), adds nothing to
// the program's output, passes its exit status on and removes the sandbox.
TEST(Harness, TheSandboxIsTheSameWithOrWithoutBashsLoadableBuiltins) {
  const std::string bash_env = without_builtins();
  for (const bool builtins : {true, false}) {
    SCOPED_TRACE(builtins ? "builtins" : "programs");
    const std::string roots = zt::make_temp_dir(builtins ? "roots-builtins" : "roots-programs");
    std::string out;
    const int status = zt::sh(
        std::string(builtins ? "" : "BASH_ENV=" + quoted(bash_env) + " ") + "ZORV_TEST_TMPROOT=" + quoted(roots) +
            " " + quoted(ZORV_SOURCE_DIR "/tests/support/run_test.sh") +
            " /bin/sh -c 'r=$ZORV_TEST_TMP; echo \"$r\"; echo \"${PWD#$r}|${HOME#$r}|${TMPDIR#$r}\";"
            " stat -c %a \"$r\"; cd \"$r\" && find . | LC_ALL=C sort; exit 7' 2>&1",
        &out);
    EXPECT_EQ(status, 7) << out;
    const std::string root = out.substr(0, out.find('\n'));
    EXPECT_EQ(root.rfind(roots + "/zorv-test.", 0), 0u) << out;
    EXPECT_EQ(out, root + "\n/work|/home|/tmp\n700\n.\n./home\n./home/tmp\n./tmp\n./work\n");
    EXPECT_EQ(listing(roots), ".\n");
  }
}

namespace {

// Names the file in which the case below reports and then waits.
const char kHoldReport[] = "ZORV_TEST_HOLD_REPORT";

}  // namespace

// A program under run_test.sh is its child, with Ctrl-C and Ctrl-\ at their
// default (a shell starts a child in the background with them ignored), and
// the kernel ends it when the launcher dies. Started by the case below with a
// report file named, it writes its process id and sandbox there and waits to
// be ended.
TEST(Harness, RunsAsTheLaunchersChild) {
  struct sigaction action;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
  ASSERT_EQ(sigaction(SIGQUIT, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
  int death_signal = 0;
  ASSERT_EQ(prctl(PR_GET_PDEATHSIG, &death_signal), 0);
  EXPECT_EQ(death_signal, SIGKILL);
  // Meant for this program alone, not for those it starts.
  EXPECT_EQ(std::getenv("ZORV_TEST_LAUNCHER_PID"), nullptr);
  const char* report = std::getenv(kHoldReport);
  if (!report) return;
  const std::string part = std::string(report) + ".part";
  zt::write_text(part, std::to_string(getpid()) + " " + zt::sandbox() + " " +
                           (::testing::Test::HasFailure() ? "failed" : "ok") + "\n");
  ASSERT_EQ(rename(part.c_str(), report), 0);
  for (;;) pause();
}

// A test program started by hand and then ended from outside, as a user
// ends it (kill, Ctrl-C, a closed terminal, kill -9), ends with its launcher,
// and nothing of it stays: no process and no sandbox, also under a relative
// temporary root.
TEST(Harness, AProgramStartedByHandEndsWithItsLauncherAndLeavesNothing) {
  // The program and the launcher's watcher come to this process when the
  // launcher is gone, so that waiting for them all is waiting for nothing
  // to be left.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  char exe[PATH_MAX];
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(len, 0);
  exe[len] = 0;
  const std::string home = zt::make_temp_dir("user-home");
  const std::string caller = zt::make_temp_dir("caller");
  const struct {
    const char* name;
    int signal;  // 0: the program runs to its end
    bool relative_root;
    int status;  // the launcher's exit status; -1: killed by the signal
    bool builtins = true;  // false: without bash's loadable builtins
  } endings[] = {
      {"term", SIGTERM, false, 128 + SIGTERM}, {"int", SIGINT, false, 128 + SIGINT},
      {"hup", SIGHUP, false, 128 + SIGHUP},    {"kill", SIGKILL, false, -1},
      {"kill-relative", SIGKILL, true, -1},    {"end-relative", 0, true, 0},
      {"kill-without-builtins", SIGKILL, false, -1, false},
  };
  const std::string bash_env = without_builtins();
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    const std::string roots = std::string("roots-") + e.name;
    const std::string report = caller + "/report-" + e.name;
    const std::string output = caller + "/output-" + e.name;
    ASSERT_EQ(mkdir((caller + "/" + roots).c_str(), 0755), 0);
    const pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(caller.c_str()) != 0) _exit(127);
      unsetenv("ZORV_TEST_TMP");
      setenv("HOME", home.c_str(), 1);
      setenv("ZORV_TEST_TMPROOT", (e.relative_root ? roots : caller + "/" + roots).c_str(), 1);
      if (e.signal) setenv(kHoldReport, report.c_str(), 1);
      if (!e.builtins) setenv("BASH_ENV", bash_env.c_str(), 1);
      execl(exe, exe, "--gtest_filter=Harness.RunsAsTheLaunchersChild", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    bool launcher_ended = false;
    pid_t program = 0;
    if (e.signal) {
      // The launcher ending first is a failure to start the program.
      ASSERT_TRUE(zt::wait_for(
          "the program's report or the launcher's end",
          [&] {
            launcher_ended = waitpid(launcher, &status, WNOHANG) == launcher;
            return launcher_ended || zt::file_exists(report);
          },
          zt::kHangLimitMs, 10))
          << "no report";
      EXPECT_FALSE(launcher_ended) << zt::read_text(output);
      std::istringstream words(zt::read_text(report));
      std::string sandbox, verdict;
      words >> program >> sandbox >> verdict;
      EXPECT_GT(program, 0);
      EXPECT_EQ(sandbox.rfind(caller + "/" + roots + "/zorv-test.", 0), 0u) << sandbox;
      EXPECT_EQ(verdict, "ok") << zt::read_text(output);
      if (!launcher_ended) {
        ASSERT_EQ(kill(launcher, e.signal), 0);
      }
    }
    if (!launcher_ended)
      launcher_ended = zt::wait_for(
          "the launcher's end", [&] { return waitpid(launcher, &status, WNOHANG) == launcher; }, zt::kHangLimitMs, 10);
    EXPECT_TRUE(launcher_ended) << "the launcher did not end";
    if (launcher_ended && e.status >= 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == e.status) << status << "\n" << zt::read_text(output);
    } else if (launcher_ended) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.signal) << status;
    }
    // Everything this case started, reparented here or not, has ended.
    const bool all_reaped = zt::wait_for(
        "every process of the run reaped",
        [] {
          pid_t reaped;
          while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
          }
          return reaped < 0 && errno == ECHILD;
        });
    EXPECT_TRUE(all_reaped) << "processes left";
    if (!all_reaped) {
      if (!launcher_ended) kill(launcher, SIGKILL);
      if (program > 0) kill(program, SIGKILL);
      while (waitpid(-1, nullptr, 0) > 0) {
      }
    }
    EXPECT_EQ(listing(caller + "/" + roots), ".\n");
  }
}
