// CI's script (.ci/run) stopped from outside, as a runner's time limit or
// cancel stops it, at each moment of its run: over stand-ins of its passes
// that wait to be let go, so that each moment is reached on purpose. Each
// stop and each ending is a case of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Every pass of the run stands in as a role: it starts a server of its own,
// as a test starts an X server, which a hangup or an interrupt does not end
// (an X server resets on a hangup), nor TERM where the role is the one
// CI_STAND_IN_DEAF names; writes its process id, its server's and the
// signals a command it runs ignores (SigIgn; bash itself ignores Ctrl-\, a
// command it runs need not) to a file of the role's name; then waits for one
// byte on its FIFO, the status it ends with. A signal ends it without a word
// to its server.
const char kStandIn[] = R"(#!/usr/bin/env bash
if [ "$1" = "${CI_STAND_IN_DEAF:-}" ]; then
  (trap '' HUP INT TERM; exec sleep 3600) &
else
  (trap '' HUP INT; exec sleep 3600) &
fi
server=$!
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)
echo $$ $server $ignored >"$CI_STAND_IN/$1.part" && mv "$CI_STAND_IN/$1.part" "$CI_STAND_IN/$1"
status=$(head -c1 "$CI_STAND_IN/go-$1")
kill $server
exit "$status"
)";
// The script's nice, found first on its PATH: writes what it was asked to
// nice-<its process id> and runs the command at the script's priority.
// Behind a busy machine's load a process at the lowest priority gets next to
// no processor time, and only root may raise it back: each wait of the test
// on a build beside would be on that load. The real nice has a case of its
// own.
const char kNiceStandIn[] = R"(#!/bin/sh
echo "$*" >"$CI_STAND_IN/nice-$$"
[ "$1" = -n ] && shift 2
exec "$@"
)";
const char kTestScript[] = R"(#!/usr/bin/env bash
if [ "${ZORV_BUILD_ONLY:-0}" = 1 ]; then role=asan-build
elif [ "${ZORV_SANITIZE:-0}" = 1 ]; then role=asan-tests
else role=plain-tests; fi
exec "${BASH_SOURCE%/*}/stand_in" "$role"
)";
const char kFuzzScript[] = R"(#!/usr/bin/env bash
role=fuzz
[ "${ZORV_FUZZ_BUILD_ONLY:-0}" = 1 ] && role=fuzz-build
exec "${BASH_SOURCE%/*}/stand_in" "$role"
)";
const char* const kRoles[] = {"plain-tests", "asan-build", "asan-tests", "fuzz-build", "fuzz"};

// A copy of the script, with the stand-ins where it finds the passes and,
// unless `real_nice`, the stand-in nice first on its PATH (in "path").
std::string make_tree(bool real_nice = false) {
  const std::string tree = zt::make_temp_dir("tree");
  EXPECT_EQ(zt::sh("mkdir " + tree + "/.ci " + tree + "/tools " + tree + "/path && cp " ZORV_SOURCE_DIR "/.ci/run " +
                   tree + "/.ci/"),
            0);
  zt::write_text(tree + "/tools/deps.sh", "#!/bin/sh\n");
  zt::write_text(tree + "/tools/stand_in", kStandIn);
  zt::write_text(tree + "/tools/test.sh", kTestScript);
  zt::write_text(tree + "/tools/fuzz.sh", kFuzzScript);
  EXPECT_EQ(zt::sh("chmod +x " + tree + "/tools/*"), 0);
  if (!real_nice) {
    zt::write_text(tree + "/path/nice", kNiceStandIn);
    EXPECT_EQ(chmod((tree + "/path/nice").c_str(), 0755), 0);
  }
  return tree;
}

// A file of /proc, read without starting a process; empty when its process
// is gone, before it is opened or while it is read (ESRCH).
std::string read_proc(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n < 0 ? "" : text;
}

// The fields of /proc/<pid>/stat after the command's name (state, parent,
// process group, session ...); empty once the process has ended.
std::vector<std::string> stat_fields(pid_t pid) {
  const std::string text = read_proc("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream words(text.substr(name_end + 1));
  std::vector<std::string> fields;
  for (std::string w; words >> w;) fields.push_back(w);
  if (!fields.empty() && fields[0] == "Z") return {};
  return fields;
}
constexpr size_t kParent = 1, kGroup = 2, kSession = 3, kNice = 16;

struct CiRunProcess {
  pid_t script = -1;
  int nice = 0;  // the script's
  std::string dir, output;
  std::vector<int> fifos;  // held open, so that a byte written waits for its reader

  // The words the stand-in of `role` wrote.
  std::string word_of(const std::string& role, int index) const {
    std::istringstream words(zt::read_text(dir + "/" + role));
    std::string word;
    for (int i = 0; i <= index; ++i) words >> word;
    return word;
  }
  pid_t pid_of(const std::string& role) const { return std::atoi(word_of(role, 0).c_str()); }
  pid_t server_of(const std::string& role) const { return std::atoi(word_of(role, 1).c_str()); }
  unsigned long long ignored_by(const std::string& role) const {
    return std::strtoull(word_of(role, 2).c_str(), nullptr, 16);
  }
  // The arguments the stand-in nice had in process `pid`, without the
  // command; "" when that process never ran it.
  std::string nice_asked_by(pid_t pid) const {
    const std::string file = dir + "/nice-" + std::to_string(pid);
    if (!zt::file_exists(file)) return "";
    std::istringstream words(zt::read_text(file));
    std::string option, value;
    words >> option >> value;
    return option + " " + value;
  }
};

// Starts the script as a runner does, in a process group of its own; the
// roles in `statuses` are let go with that status whenever they come. The
// server of role `deaf` ignores TERM.
CiRunProcess start(const std::string& tree, const std::map<std::string, char>& statuses, const char* deaf = nullptr) {
  CiRunProcess run;
  run.dir = zt::make_temp_dir("stand-in");
  run.output = run.dir + "/output";
  const std::vector<std::string> own = stat_fields(getpid());
  EXPECT_GT(own.size(), kNice);
  if (own.size() > kNice) run.nice = std::atoi(own[kNice].c_str());
  for (const char* role : kRoles) {
    const std::string fifo = run.dir + "/go-" + role;
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = open(fifo.c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    run.fifos.push_back(fd);
    const auto status = statuses.find(role);
    if (status != statuses.end()) {
      EXPECT_EQ(write(fd, &status->second, 1), 1);
    }
  }
  run.script = fork();
  if (run.script == 0) {
    setpgid(0, 0);
    const int out = open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    for (const int fd : run.fifos) close(fd);
    setenv("CI_STAND_IN", run.dir.c_str(), 1);
    if (deaf) setenv("CI_STAND_IN_DEAF", deaf, 1);
    const char* path = std::getenv("PATH");
    setenv("PATH", (tree + "/path:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    // The tools' settings, as in CI's sanitizer pass, change none of the
    // run's passes.
    setenv("ZORV_SANITIZE", "1", 1);
    setenv("ZORV_BUILD_ONLY", "1", 1);
    setenv("ZORV_FUZZ_BUILD_ONLY", "1", 1);
    execl("/bin/bash", "bash", (tree + "/.ci/run").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_GT(run.script, 0);
  if (run.script > 0) setpgid(run.script, run.script);
  return run;
}

struct Ending {
  int status = -1;              // the script's wait status
  std::map<pid_t, int> reaped;  // every other process of the run that came to this one, with its wait status
};

// Waits for the script's end and then for every process it started (each
// comes to this process once its parent is gone).
Ending finish(CiRunProcess& run) {
  Ending end;
  const bool ended =
      zt::wait_for("the script's end", [&] { return waitpid(run.script, &end.status, WNOHANG) == run.script; });
  if (!ended) kill(-run.script, SIGKILL);
  const bool all_gone = zt::wait_for("every process of the run reaped", [&] {
    pid_t reaped;
    int status;
    while ((reaped = waitpid(-1, &status, WNOHANG)) > 0) end.reaped[reaped] = status;
    return reaped < 0 && errno == ECHILD;
  });
  EXPECT_TRUE(all_gone) << "processes of the run left";
  for (const int fd : run.fifos) close(fd);
  return end;
}

class CiRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// A moment of the run: the roles let go before it, with their statuses, and
// what runs then.
struct Moment {
  const char* name;
  std::map<std::string, char> statuses;
  const char* pass;    // running in the foreground, or nullptr
  const char* beside;  // running beside, or nullptr
};
const Moment kMoments[] = {
    {"PlainTests", {}, "plain-tests", "asan-build"},
    {"WaitingForTheBuildBeside", {{"plain-tests", '0'}}, nullptr, "asan-build"},
    {"SanitizerTests", {{"plain-tests", '0'}, {"asan-build", '0'}}, "asan-tests", "fuzz-build"},
    {"Fuzzing", {{"plain-tests", '0'}, {"asan-build", '0'}, {"asan-tests", '0'}, {"fuzz-build", '0'}}, "fuzz", nullptr},
};

struct Stop {
  const Moment* moment;
  int signal;
  bool to_group;               // or to the script alone
  const char* deaf = nullptr;  // the role whose server ignores TERM, or nullptr
};

std::vector<Stop> stops() {
  std::vector<Stop> all;
  for (const Moment& m : kMoments) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      for (const bool to_group : {true, false}) all.push_back({&m, signal, to_group});
    }
  }
  all.push_back({&kMoments[0], SIGTERM, true, "plain-tests"});
  return all;
}

std::string name_of(const Stop& s) {
  const char* signal = s.signal == SIGTERM ? "TERM" : s.signal == SIGINT ? "INT" : "HUP";
  return std::string(s.moment->name) + "_" + signal + (s.to_group ? "_ToTheGroup" : "_ToTheScript") +
         (s.deaf ? "_AServerIgnoresTerm" : "");
}
void PrintTo(const Stop& s, std::ostream* out) { *out << name_of(s); }

class CiRunStop : public CiRun, public ::testing::WithParamInterface<Stop> {};

}  // namespace

// Stopped by TERM, INT or HUP while a pass runs (with a build beside or
// without) or while it waits for the build beside, the run ends by that
// signal, with every process it started; it writes nothing (no line of
// bash's about a job that ended). The signal is sent to its process group,
// as a runner's time limit does, or to the script alone, the leader of its
// group. The passes run in its process group, at its priority, with Ctrl-C
// and Ctrl-\ not ignored; a build beside runs in a group of its own, in the
// script's session, through nice asked for the lowest priority (the case
// after these sees the real nice give it). A process of the run that ignores
// TERM (the last case) is killed.
TEST_P(CiRunStop, AStoppedRunEndsByTheSignalAndLeavesNothingRunning) {
  const Stop& s = GetParam();
  const Moment& m = *s.moment;
  CiRunProcess run = start(make_tree(), m.statuses, s.deaf);
  for (const char* role : {m.pass, m.beside}) {
    if (role) {
      ASSERT_TRUE(
          zt::wait_for(std::string("the stand-in of ") + role, [&] { return zt::file_exists(run.dir + "/" + role); }));
    }
  }
  const std::vector<std::string> script = stat_fields(run.script);
  ASSERT_GT(script.size(), kNice);
  if (m.pass) {
    const pid_t pass = run.pid_of(m.pass);
    const std::vector<std::string> fields = stat_fields(pass);
    ASSERT_GT(fields.size(), kNice);
    EXPECT_EQ(fields[kGroup], std::to_string(run.script));
    EXPECT_EQ(fields[kNice], script[kNice]);
    EXPECT_EQ(run.nice_asked_by(pass), "") << "the pass run through nice";
    const unsigned long long interrupts = (1ull << (SIGINT - 1)) | (1ull << (SIGQUIT - 1));
    ASSERT_NE(run.word_of(m.pass, 2), "");
    EXPECT_EQ(run.ignored_by(m.pass) & interrupts, 0u) << "Ctrl-C or Ctrl-\\ ignored in the pass";
  } else {
    // The pass before has ended: the script waits for the build beside.
    const pid_t before = run.pid_of("plain-tests");
    EXPECT_TRUE(zt::wait_for("the end of the pass before", [&] { return stat_fields(before).empty(); }));
  }
  if (m.beside) {
    const pid_t beside = run.pid_of(m.beside);
    const std::vector<std::string> fields = stat_fields(beside);
    ASSERT_GT(fields.size(), kNice);
    EXPECT_EQ(fields[kParent], std::to_string(run.script));
    EXPECT_EQ(fields[kGroup], std::to_string(beside));
    EXPECT_EQ(fields[kSession], script[kSession]);
    EXPECT_EQ(run.nice_asked_by(beside), "-n 19");
  }
  ASSERT_EQ(kill(s.to_group ? -run.script : run.script, s.signal), 0);
  const Ending end = finish(run);
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == s.signal) << end.status;
  EXPECT_EQ(zt::read_text(run.output), "");
  if (s.deaf) {
    const auto server = end.reaped.find(run.server_of(s.deaf));
    ASSERT_NE(server, end.reaped.end()) << "the server that ignores TERM, not reaped here";
    EXPECT_TRUE(WIFSIGNALED(server->second) && WTERMSIG(server->second) == SIGKILL) << server->second;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, CiRunStop, ::testing::ValuesIn(stops()),
                         [](const ::testing::TestParamInfo<Stop>& info) { return name_of(info.param); });

// The real nice lowers the build beside: the script's child in a group of
// its own, in the script's session. It is seen as nice has lowered it,
// before it has used any of the processor time it then gets, and stopped
// there: behind a busy machine's load, for a user who may not raise its
// priority back, it would hardly run. Nothing is left running.
TEST_F(CiRun, TheBuildBesideRunsAtTheLowestPriority) {
  CiRunProcess run = start(make_tree(true), {});
  const int low = std::min(run.nice + 19, 19);
  ASSERT_TRUE(zt::wait_for("the stand-in of plain-tests", [&] { return zt::file_exists(run.dir + "/plain-tests"); }));
  // A child of the script in a group of its own at the lowest priority, or
  // the build beside's stand-in should it come first: nice lowers a process
  // before it starts the build.
  pid_t beside = 0;
  ASSERT_TRUE(zt::wait_for("the build beside", [&] {
    const std::string id = std::to_string(run.script);
    std::istringstream children(read_proc("/proc/" + id + "/task/" + id + "/children"));
    for (pid_t child; !beside && children >> child;) {
      const std::vector<std::string> fields = stat_fields(child);
      if (fields.size() > kNice && fields[kGroup] == std::to_string(child) && std::atoi(fields[kNice].c_str()) == low) {
        beside = child;
      }
    }
    if (!beside && zt::file_exists(run.dir + "/asan-build")) beside = run.pid_of("asan-build");
    return beside != 0;
  }));
  const std::vector<std::string> script = stat_fields(run.script);
  const std::vector<std::string> fields = stat_fields(beside);
  ASSERT_GT(script.size(), kNice);
  ASSERT_GT(fields.size(), kNice);
  EXPECT_EQ(fields[kParent], std::to_string(run.script));
  EXPECT_EQ(fields[kGroup], std::to_string(beside));
  EXPECT_EQ(fields[kSession], script[kSession]);
  EXPECT_EQ(fields[kNice], std::to_string(low));
  ASSERT_EQ(kill(-run.script, SIGTERM), 0);
  const Ending end = finish(run);
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM) << end.status;
  EXPECT_EQ(zt::read_text(run.output), "");
}

namespace {

struct RunEnd {
  const char* name;
  std::map<std::string, char> statuses;
  int status;
  const char* output;
};
const RunEnd kRunEnds[] = {
    {"ToItsEnd",
     {{"plain-tests", '0'}, {"asan-build", '0'}, {"asan-tests", '0'}, {"fuzz-build", '0'}, {"fuzz", '0'}},
     0,
     ""},
    {"APassFailedWithABuildBeside", {{"plain-tests", '1'}}, 1, ""},
    {"TheBuildBesideFailed", {{"plain-tests", '0'}, {"asan-build", '1'}}, 1, "asan-build failed\n"},
    {"TheLastPassFailed",
     {{"plain-tests", '0'}, {"asan-build", '0'}, {"asan-tests", '0'}, {"fuzz-build", '0'}, {"fuzz", '1'}},
     1,
     ""},
};

void PrintTo(const RunEnd& e, std::ostream* out) { *out << e.name; }

class CiRunEnd : public CiRun, public ::testing::WithParamInterface<RunEnd> {};

}  // namespace

// A run that goes to its end, or that a pass or a build beside fails, ends
// with its status and leaves nothing running; a failed build beside shows
// its output.
TEST_P(CiRunEnd, ARunThatEndsLeavesNothingRunning) {
  const RunEnd& e = GetParam();
  CiRunProcess run = start(make_tree(), e.statuses);
  const Ending end = finish(run);
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == e.status) << end.status;
  EXPECT_EQ(zt::read_text(run.output), e.output);
}

INSTANTIATE_TEST_SUITE_P(Endings, CiRunEnd, ::testing::ValuesIn(kRunEnds),
                         [](const ::testing::TestParamInfo<RunEnd>& info) { return std::string(info.param.name); });
