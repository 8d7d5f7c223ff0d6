#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zt {

std::string sandbox() {
  // The static is set up once per process, so every call returns the same folder. A non-empty
  // ZORV_TEST_TMP is used as it is; otherwise a fresh folder is made under /tmp.
  static std::string dir = [] {
    const char* env = std::getenv("ZORV_TEST_TMP");
    if (env && *env) return std::string(env);
    char tmpl[] = "/tmp/zorv-test.XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) throw std::runtime_error("mkdtemp failed");
    return std::string(made);
  }();
  return dir;
}

std::string make_temp_dir(const std::string& hint) {
  // mkdtemp replaces the six trailing X's in place, so the template is copied into a writable,
  // NUL-terminated buffer. For example, hint "xorg" gives <sandbox>/xorg.XXXXXX with the X's
  // filled in.
  std::string tmpl = sandbox() + "/" + hint + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed in " + sandbox());
  return std::string(buf.data());
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened yields an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string s = read_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

void write_text(const std::string& path, const std::string& text) {
  // Creates or truncates the file; a failure to open or write is silent.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  // Anything stat can reach counts, folders included. Because stat follows links, a dangling
  // symlink counts as absent.
  return stat(path.c_str(), &st) == 0;
}


pid_t ended_pid() {
  // The child exits at once and is reaped before the return, so the pid names no running process.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

ChildResult run_in_child(const std::function<void()>& fn, int timeout_seconds) {
  ChildResult r;
  int out_pipe[2], err_pipe[2];
  // If a pipe cannot be made, the result keeps status -1 and empty output.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
  // Flushing before the fork keeps buffered test output from being written twice, once by each
  // process.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    // The child's stdout and stderr become the pipes' write ends, and every other pipe end is
    // closed in the child.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]); close(out_pipe[1]);
    close(err_pipe[0]); close(err_pipe[1]);
    // A child still running after timeout_seconds is ended by SIGALRM and reported as 128 plus
    // that signal's number.
    alarm(static_cast<unsigned>(timeout_seconds));
    fn();
    // _exit skips atexit handlers and stream cleanup, so stdio buffers are flushed by hand first.
    fflush(stdout);
    fflush(stderr);
    _exit(0);
  }
  // The parent must close its write ends; otherwise read would never return 0 and the loop below
  // would never end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Read both pipes together so a chatty child never blocks on a full pipe.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    // A poll timeout just loops again; a poll error other than EINTR abandons reading.
    if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          // A pipe is dropped at end of file or on a read error other than EINTR; the loop ends
          // when both are dropped.
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_fds;
        }
      }
    }
  }
  int status = 0;
  // The child is reaped only after both pipes close. status stays -1 if the child neither exited
  // nor was signalled.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) r.status = 128 + WTERMSIG(status);
  return r;
}

static std::string message_log_path() {
  const char* p = std::getenv("XMESSAGE_LOG");
  if (p && *p) return p;
  std::string path = sandbox() + "/xmessage.log";
  setenv("XMESSAGE_LOG", path.c_str(), 1);
  return path;
}

std::vector<std::vector<std::string>> message_box_calls() {
  std::vector<std::vector<std::string>> calls;
  std::istringstream in(read_text(message_log_path()));
  std::string line;
  std::vector<std::string> cur;
  // Each line is one argument and a "--" line ends a call. Lines after the last "--" are dropped,
  // so "a\nb\n--\nc\n" gives the single call {a, b}.
  while (std::getline(in, line)) {
    if (line == "--") { calls.push_back(cur); cur.clear(); }
    else cur.push_back(line);
  }
  return calls;
}

// A missing log is fine; unlink's failure is ignored.
void clear_message_box_calls() { unlink(message_log_path().c_str()); }

std::string stand_ins_for_user(uid_t uid, const std::string& dir) {
  // Wraps the text in single quotes and turns each ' into '\'' so the shell reads it literally.
  // For example, it's becomes 'it'\''s'.
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  const std::string bin = dir + "/stand-ins", id = std::to_string(uid);
  // Copies every file in ZORV_TEST_BIN_DIR. Then it makes the folder and the copies mode 0755 so
  // the other user can list and run them.
  if (sh("mkdir -p " + quoted(bin) + " && cp " + quoted(ZORV_TEST_BIN_DIR) + "/* " + quoted(bin) + " && chmod 0755 " +
         quoted(bin) + " " + quoted(bin) + "/*") != 0) {
    ADD_FAILURE() << "cannot copy the stand-in message programs into " << bin;
    return "";
  }
  const char* now = std::getenv("PATH");
  const std::string path = bin + ":" + (now ? now : "/usr/bin:/bin");
  // Looked up as the shell the message box is started through looks it up,
  // and run, as that user (without a display, should it be another).
  std::string found;
  // Runs as uid and gid `uid` with no supplementary groups. It prints where command -v finds
  // xmessage and, only if that is the copy (passed as $0), runs it and prints "ran".
  // XMESSAGE_LOG=/dev/null keeps this trial out of the record, and stderr is merged into the
  // captured text.
  sh("/usr/bin/setpriv --reuid=" + id + " --regid=" + id + " --clear-groups /usr/bin/env -u DISPLAY PATH=" +
         quoted(path) + " XMESSAGE_LOG=/dev/null /bin/sh -c 'p=$(command -v xmessage); echo \"$p\"; "
         "[ \"$p\" = \"$0\" ] && \"$p\" && echo ran' " + quoted(bin + "/xmessage") + " 2>&1",
     &found);
  // Both lines must match exactly: first the copy's path, then "ran".
  if (found != bin + "/xmessage\nran\n") {
    ADD_FAILURE() << "uid " << uid << " would not run the stand-in message program " << bin
                  << "/xmessage (it finds: \"" << found << "\"); is " << dir << " reachable by that user?";
    return "";
  }
  return path;
}

std::unique_ptr<XServer> XServer::start_xvfb(int width, int height, int depth,
                                             const std::vector<std::string>& extra) {
  // -noreset: without it the server regenerates whenever its last client
  // leaves, and refuses connections for a moment while it does.
  // GLX is off unless the caller turns it on again ("+extension GLX" among
  // `extra`): setting it up loads the software OpenGL driver, which is more
  // than half of the server's start, and only the OpenGL path's tests use it.
  std::vector<std::string> argv = {"Xvfb", "-nolisten", "tcp", "-noreset", "-extension", "GLX", "-screen", "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x" +
                                       std::to_string(depth)};
  // `extra` goes after the defaults, so its options come later on the command line.
  argv.insert(argv.end(), extra.begin(), extra.end());
  return start(argv);
}

std::unique_ptr<XServer> XServer::start(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  std::vector<std::string> argv = args;
  // Key repeat off: on a loaded machine the release of a typed key can reach
  // the server after the repeat delay, and the key would be typed again.
  if (!argv.empty() && std::find(argv.begin() + 1, argv.end(), "r") == argv.end())
    argv.insert(argv.begin() + 1, "-r");
  // The server writes its chosen display number and a newline to this descriptor. Only its number
  // is passed, because the child inherits the open pipe across exec.
  argv.push_back("-displayfd");
  argv.push_back(std::to_string(fds[1]));
  // Taken before the fork so the child can check it. If the test had already ended before prctl
  // took effect, the child's parent differs and the child quits with 127.
  const pid_t test = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The server goes with the test program however it ends (killed at its
    // time limit, say): a server outlives a hangup, which only resets it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(127);
    close(fds[0]);
    // stdin and stdout go to /dev/null, and stderr too unless ZORV_X_VERBOSE is set. If execvp
    // cannot start the program, the child exits 127.
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (!std::getenv("ZORV_X_VERBOSE")) dup2(devnull, 2);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    execvp(cargv[0], cargv.data());
    _exit(127);
  }
  // Closing the write end here lets a server that dies before writing give end of file at once
  // instead of running out the deadline.
  close(fds[1]);
  std::string number;
  pollfd pfd = {fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangLimitMs);
  // Reads one byte at a time until newline, end of file or kHangLimitMs. For example, "3\n" gives
  // display ":3".
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&pfd, 1, 200) > 0) {
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n <= 0) break;
      if (c == '\n') break;
      number += c;
    }
  }
  close(fds[0]);
  if (number.empty()) {
    // With no number there is no usable server, so it is killed and reaped.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  std::unique_ptr<XServer> s(new XServer());
  s->pid_ = pid;
  s->display_ = ":" + number;
  // The DISPLAY in force before is kept so the destructor can put it back.
  if (const char* before = std::getenv("DISPLAY")) {
    s->had_display_ = true;
    s->previous_display_ = before;
  }
  // Wait until the server accepts connections; a loaded machine can be slow.
  for (deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangLimitMs);
       std::chrono::steady_clock::now() < deadline;) {
    // A successful XOpenDisplay shows the server accepts clients; only then does use() set
    // DISPLAY.
    Display* d = XOpenDisplay(s->display_.c_str());
    if (d) {
      XCloseDisplay(d);
      s->use();
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Returning here destroys `s`, and its destructor stops the server.
  return nullptr;
}

XServer::~XServer() {
  const char* now = std::getenv("DISPLAY");
  // DISPLAY is restored only while it still names this server, so a DISPLAY since pointed
  // elsewhere is left alone.
  if (now && display_ == now) {
    if (had_display_)
      setenv("DISPLAY", previous_display_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  if (pid_ > 0) {
    // Sends SIGTERM, then checks up to 50 times 20 ms apart (about 1 s) before SIGKILL; either way
    // the server is reaped.
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void XServer::use() const { setenv("DISPLAY", display_.c_str(), 1); }

EnvironmentRestore::EnvironmentRestore(const char* name) : name_(name) {
  // Records whether the variable was set and its value, for the destructor to set back or unset.
  if (const char* value = std::getenv(name)) {
    was_set_ = true;
    value_ = value;
  }
}

EnvironmentRestore::~EnvironmentRestore() {
  if (was_set_)
    setenv(name_.c_str(), value_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

int sh(const std::string& command, std::string* out) {
  // popen runs the command through /bin/sh. The output is read to the end before pclose, so the
  // command never blocks on a full pipe.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  // Returns -1 when popen failed or the command did not exit normally (ended by a signal, say).
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool wait_for(const std::string& what, const std::function<bool()>& pred, int limit_ms, int poll_ms) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(limit_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) {
      // pred is checked once more at the deadline, so a condition that came true during the last
      // sleep is not a failure.
      if (pred()) return true;
      // The message rounds down to whole seconds, so a 500 ms limit reads "after 0 s".
      ADD_FAILURE() << "gave up waiting for " << what << " after " << limit_ms / 1000 << " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return true;
}

}  // namespace zt
