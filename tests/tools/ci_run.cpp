// CI's script (.ci/run) stopped from outside, as a runner's time limit or
// cancel stops it, at each moment of its run: over stand-ins of its passes
// that wait to be let go, so that each moment is reached on purpose.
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
// (an X server resets on a hangup); writes its process id to a file of that
// name; then waits for one byte on its FIFO, the status it ends with. A
// signal ends it without a word to its server.
const char kStandIn[] = R"(#!/usr/bin/env bash
(trap '' HUP INT; exec sleep 3600) &
server=$!
echo $$ >"$CI_STAND_IN/$1.part" && mv "$CI_STAND_IN/$1.part" "$CI_STAND_IN/$1"
status=$(head -c1 "$CI_STAND_IN/go-$1")
kill $server
exit "$status"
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

// A copy of the script, with the stand-ins where it finds the passes.
std::string make_tree() {
  const std::string tree = zt::make_temp_dir("tree");
  EXPECT_EQ(zt::sh("mkdir " + tree + "/.ci " + tree + "/tools && cp " ZORV_SOURCE_DIR "/.ci/run " + tree + "/.ci/"), 0);
  zt::write_text(tree + "/tools/deps.sh", "#!/bin/sh\n");
  zt::write_text(tree + "/tools/stand_in", kStandIn);
  zt::write_text(tree + "/tools/test.sh", kTestScript);
  zt::write_text(tree + "/tools/fuzz.sh", kFuzzScript);
  EXPECT_EQ(zt::sh("chmod +x " + tree + "/tools/*"), 0);
  return tree;
}

// The fields of /proc/<pid>/stat after the command's name (state, parent,
// process group, session ...); empty once the process has ended.
std::vector<std::string> stat_fields(pid_t pid) {
  std::string text;
  if (zt::sh("cat /proc/" + std::to_string(pid) + "/stat 2>/dev/null", &text) != 0) return {};
  std::istringstream words(text.substr(text.rfind(')') + 1));
  std::vector<std::string> fields;
  for (std::string w; words >> w;) fields.push_back(w);
  if (!fields.empty() && fields[0] == "Z") return {};
  return fields;
}
constexpr size_t kGroup = 2, kSession = 3, kNice = 16;

struct CiRunProcess {
  pid_t script = -1;
  std::string dir, output;
  std::vector<int> fifos;  // held open, so that a byte written waits for its reader

  pid_t pid_of(const std::string& role) const { return std::atoi(zt::read_text(dir + "/" + role).c_str()); }
};

// Starts the script as a runner does, in a process group of its own; the
// roles in `statuses` are let go with that status whenever they come.
CiRunProcess start(const std::string& tree, const std::map<std::string, char>& statuses) {
  CiRunProcess run;
  run.dir = zt::make_temp_dir("stand-in");
  run.output = run.dir + "/output";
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

// Waits for the script's end and then for every process it started (each
// comes to this process once its parent is gone); returns the script's
// wait status.
int finish(CiRunProcess& run) {
  int status = -1;
  const bool ended =
      zt::wait_for("the script's end", [&] { return waitpid(run.script, &status, WNOHANG) == run.script; });
  if (!ended) kill(-run.script, SIGKILL);
  const bool all_gone = zt::wait_for("every process of the run reaped", [] {
    pid_t reaped;
    while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    return reaped < 0 && errno == ECHILD;
  });
  EXPECT_TRUE(all_gone) << "processes of the run left";
  for (const int fd : run.fifos) close(fd);
  return status;
}

class CiRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
  void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

}  // namespace

// Stopped by TERM, INT or HUP while a pass runs (with a build beside or
// without) or while it waits for the build beside, the run ends by that
// signal, with every process it started; it writes nothing (no line of
// bash's about a job that ended). The signal is sent to its process group,
// as a runner's time limit does, or to the script alone, the leader of its
// group. The passes run in its process group; a build beside runs in a
// group of its own, in the script's session at the lowest priority.
TEST_F(CiRun, AStoppedRunEndsByTheSignalAndLeavesNothingRunning) {
  const std::string tree = make_tree();
  const struct {
    const char* name;
    std::map<std::string, char> statuses;
    const char* pass;    // running in the foreground, or nullptr
    const char* beside;  // running beside, or nullptr
  } moments[] = {
      {"plain tests", {}, "plain-tests", "asan-build"},
      {"waiting for the build beside", {{"plain-tests", '0'}}, nullptr, "asan-build"},
      {"sanitizer tests", {{"plain-tests", '0'}, {"asan-build", '0'}}, "asan-tests", "fuzz-build"},
      {"fuzzing",
       {{"plain-tests", '0'}, {"asan-build", '0'}, {"asan-tests", '0'}, {"fuzz-build", '0'}},
       "fuzz",
       nullptr},
  };
  for (const auto& m : moments) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      for (const bool to_group : {true, false}) {
        SCOPED_TRACE(std::string(m.name) + ", signal " + std::to_string(signal) +
                     (to_group ? ", to the group" : ", to the script alone"));
        CiRunProcess run = start(tree, m.statuses);
        for (const char* role : {m.pass, m.beside}) {
          if (role) {
            ASSERT_TRUE(zt::wait_for(std::string("the stand-in of ") + role,
                                     [&] { return zt::file_exists(run.dir + "/" + role); }));
          }
        }
        const std::vector<std::string> script = stat_fields(run.script);
        ASSERT_GT(script.size(), kNice);
        if (m.pass) {
          const std::vector<std::string> pass = stat_fields(run.pid_of(m.pass));
          ASSERT_GT(pass.size(), kNice);
          EXPECT_EQ(pass[kGroup], std::to_string(run.script));
          EXPECT_EQ(pass[kNice], script[kNice]);
        } else {
          // The pass before has ended: the script waits for the build beside.
          const pid_t before = run.pid_of("plain-tests");
          EXPECT_TRUE(zt::wait_for("the end of the pass before", [&] { return stat_fields(before).empty(); }));
        }
        if (m.beside) {
          const pid_t beside = run.pid_of(m.beside);
          const std::vector<std::string> fields = stat_fields(beside);
          ASSERT_GT(fields.size(), kNice);
          EXPECT_EQ(fields[kGroup], std::to_string(beside));
          EXPECT_EQ(fields[kSession], script[kSession]);
          EXPECT_EQ(fields[kNice], std::to_string(std::min(std::atoi(script[kNice].c_str()) + 19, 19)));
        }
        ASSERT_EQ(kill(to_group ? -run.script : run.script, signal), 0);
        const int status = finish(run);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(zt::read_text(run.output), "");
      }
    }
  }
}

// A run that goes to its end, or that a pass or a build beside fails, ends
// with its status and leaves nothing running; a failed build beside shows
// its output.
TEST_F(CiRun, ARunThatEndsLeavesNothingRunning) {
  const std::string tree = make_tree();
  const struct {
    const char* name;
    std::map<std::string, char> statuses;
    int status;
    const char* output;
  } endings[] = {
      {"to its end",
       {{"plain-tests", '0'}, {"asan-build", '0'}, {"asan-tests", '0'}, {"fuzz-build", '0'}, {"fuzz", '0'}},
       0,
       ""},
      {"a pass failed with a build beside", {{"plain-tests", '1'}}, 1, ""},
      {"the build beside failed", {{"plain-tests", '0'}, {"asan-build", '1'}}, 1, "asan-build failed\n"},
      {"the last pass failed",
       {{"plain-tests", '0'}, {"asan-build", '0'}, {"asan-tests", '0'}, {"fuzz-build", '0'}, {"fuzz", '1'}},
       1,
       ""},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    CiRunProcess run = start(tree, e.statuses);
    const int status = finish(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == e.status) << status;
    EXPECT_EQ(zt::read_text(run.output), e.output);
  }
}
