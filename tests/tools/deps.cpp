// The README's commands start with tools/deps.sh, which installs the Debian
// packages that are missing. Run here with a PATH of its own: the tools it
// needs, and stand-ins of the package tools that record what they were asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::string sh_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// dpkg-query -W -f='${Status}' <package>: answers that the package is
// installed unless DEPS_MISSING names it.
const char kDpkgQuery[] = R"(#!/bin/sh
echo "$3" >>"$DEPS_DIR/queried"
case " $DEPS_MISSING " in
  *" $3 "*) echo "unknown ok not-installed" ;;
  *) echo "install ok installed" ;;
esac
)";
// Records its call; ends with $APT_STATUS.
const char kAptGet[] = R"(#!/bin/sh
echo "apt-get $*" >>"$DEPS_DIR/calls"
exit "${APT_STATUS:-0}"
)";
const char kSudo[] = R"(#!/bin/sh
echo "sudo $*" >>"$DEPS_DIR/calls"
exec "$@"
)";

struct Result {
  int status = -1;
  std::string err;
  std::vector<std::string> queried;  // the packages dpkg-query was asked about
  std::vector<std::string> calls;    // apt-get's and sudo's, with their arguments
};

class Deps : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zt::make_temp_dir("deps");
    // The tools the script needs besides the package tools.
    ASSERT_EQ(zt::sh("mkdir " + sh_quoted(dir_ + "/bin") + " && cp " + sh_quoted(ZORV_SOURCE_DIR "/tools/deps.sh") +
                     " " + sh_quoted(dir_) + " && for t in bash grep id; do ln -s \"$(command -v $t)\" " +
                     sh_quoted(dir_ + "/bin") + "/; done"),
              0);
  }

  // Puts a stand-in of a package tool on the script's PATH.
  void stand_in(const std::string& name, const char* text) {
    zt::write_text(dir_ + "/bin/" + name, text);
    ASSERT_EQ(zt::sh("chmod 755 " + sh_quoted(dir_ + "/bin/" + name)), 0);
  }

  // Runs the script with only the folder of tools on its PATH, as root or as
  // uid 65534; `settings` are further NAME=value words for its environment.
  Result run(const std::string& settings = "", bool as_nobody = false) {
    for (const char* file : {"/queried", "/calls", "/err"}) zt::write_text(dir_ + file, "");
    std::string user;
    if (as_nobody) {
      // The folder, inside a sandbox only its owner may enter, made reachable
      // by that user.
      EXPECT_EQ(zt::sh("chmod 755 " + sh_quoted(zt::sandbox()) + " && chmod -R a+rX " + sh_quoted(dir_) +
                       " && chmod 666 " + sh_quoted(dir_) + "/queried " + sh_quoted(dir_) + "/calls"),
                0);
      for (std::string up = dir_; up.size() > 1; up = up.substr(0, up.rfind('/'))) zt::sh("chmod a+x " + sh_quoted(up));
      user = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    Result r;
    r.status =
        zt::sh("/usr/bin/env PATH=" + sh_quoted(dir_ + "/bin") + " DEPS_DIR=" + sh_quoted(dir_) + " " + settings + " " +
               user + sh_quoted(dir_ + "/deps.sh") + " >/dev/null 2>" + sh_quoted(dir_ + "/err"));
    r.err = zt::read_text(dir_ + "/err");
    r.queried = lines_of(zt::read_text(dir_ + "/queried"));
    r.calls = lines_of(zt::read_text(dir_ + "/calls"));
    return r;
  }

  std::string dir_;
};

}  // namespace

// Where every package is installed, nothing is installed and nothing said.
TEST_F(Deps, EveryPackageInstalledRunsNoAptGet) {
  stand_in("dpkg-query", kDpkgQuery);
  stand_in("apt-get", kAptGet);
  const Result r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_GT(r.queried.size(), 10u);
  EXPECT_NE(std::find(r.queried.begin(), r.queried.end(), "cmake"), r.queried.end());
  EXPECT_EQ(r.calls, std::vector<std::string>{});
}

// Without dpkg-query (another distribution, a small container) the script
// names every package it could not check and goes on, installing nothing:
// a tool that is really missing then stops the build with its own message.
TEST_F(Deps, WithoutDpkgQueryItNamesThePackagesNotCheckedAndGoesOn) {
  stand_in("dpkg-query", kDpkgQuery);
  const std::vector<std::string> packages = run().queried;
  ASSERT_GT(packages.size(), 10u);
  ASSERT_EQ(unlink((dir_ + "/bin/dpkg-query").c_str()), 0);
  stand_in("apt-get", kAptGet);
  const Result r = run();
  EXPECT_EQ(r.status, 0);
  std::string named;
  for (const std::string& p : packages) named += (named.empty() ? "" : " ") + p;
  EXPECT_EQ(r.err, "deps.sh: no dpkg-query, so these packages were not checked: " + named + "\n");
  EXPECT_EQ(r.calls, std::vector<std::string>{});
}

namespace {

const char kInstall[] = "apt-get install -y -qq --no-install-recommends cmake xvfb";

// cmake and xvfb found missing, and what becomes of them.
struct Missing {
  const char* name;
  bool apt_get, sudo, as_nobody;  // apt-get and sudo on the PATH; run as uid 65534 or as root
  int apt_status, status;
  std::string err;
  std::vector<std::string> calls;
};
const Missing kMissing[] = {
    {"AsRoot", true, false, false, 0, 0, "installing: cmake xvfb\n", {"apt-get update -qq", kInstall}},
    {"AsRootAptGetFailing", true, false, false, 100, 100, "installing: cmake xvfb\n", {"apt-get update -qq"}},
    {"AsRootWithoutAptGet",
     false,
     false,
     false,
     0,
     0,
     "deps.sh: no apt-get, so these missing packages were not installed: cmake xvfb\n",
     {}},
    {"ThroughSudo",
     true,
     true,
     true,
     0,
     0,
     "installing: cmake xvfb\n",
     {"sudo apt-get update -qq", "apt-get update -qq", std::string("sudo ") + kInstall, kInstall}},
    {"NotRootWithoutSudo",
     true,
     false,
     true,
     0,
     0,
     "deps.sh: not root and no sudo, so these missing packages were not installed: cmake xvfb\n",
     {}},
};
void PrintTo(const Missing& m, std::ostream* out) { *out << m.name; }

class DepsMissing : public Deps, public ::testing::WithParamInterface<Missing> {};

}  // namespace

// Packages found missing are installed with apt-get, as root or through
// sudo; where neither can be run they are named and the script goes on. A
// failed installation fails the script with apt-get's status.
TEST_P(DepsMissing, MissingPackagesAreInstalledOrNamed) {
  const Missing& m = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as root and as another user";
  stand_in("dpkg-query", kDpkgQuery);
  if (m.apt_get) stand_in("apt-get", kAptGet);
  if (m.sudo) stand_in("sudo", kSudo);
  const Result r = run("DEPS_MISSING='cmake xvfb' APT_STATUS=" + std::to_string(m.apt_status), m.as_nobody);
  EXPECT_EQ(r.status, m.status);
  EXPECT_EQ(r.err, m.err);
  EXPECT_EQ(r.calls, m.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, DepsMissing, ::testing::ValuesIn(kMissing),
                         [](const ::testing::TestParamInfo<Missing>& info) { return std::string(info.param.name); });
