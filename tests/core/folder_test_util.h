// Shared by the folder tests: seams pointed into the test's sandbox, small
// file helpers, and copies of the path probe placed in temporary trees.
#ifndef FOLDER_TEST_UTIL_H
#define FOLDER_TEST_UTIL_H

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "folder.h"
#include "test_support.h"

namespace ft {

inline std::string home() { return std::getenv("HOME"); }

inline void mkdirs(const std::string& path) {
  std::string cur;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    cur = path.substr(0, end);
    if (!cur.empty()) mkdir(cur.c_str(), 0755);
    start = end + 1;
  }
}

inline bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline FOLDER at(const std::string& path) {
  FOLDER f(FOLDER::UNSET{});
  EXPECT_TRUE(f.set_if_directory(path.c_str())) << path;
  return f;
}

// Each test gets a tree of its own in the sandbox: a fresh HOME without
// "tmp" (tests choose for themselves whether <home>/tmp exists), and the seams
// of the default folders pointed into it, "/opt" -> <box>/opt and "/tmp" ->
// <box>/tmp. HOME and the seams are put back when the test ends, so nothing
// one test leaves in its folders reaches the next.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box = zt::make_temp_dir("case");
    opt = box + "/opt";
    shared = box + "/tmp";
    mkdirs(box + "/home");
    mkdirs(opt);
    mkdirs(shared);
    chmod(shared.c_str(), 0755);
    setenv("HOME", (box + "/home").c_str(), 1);
    default_folder_system_root = opt.c_str();
    shared_temp_root = shared.c_str();
  }
  // The private temporary folder and a stand-in made during the test lie in
  // its tree: the process forgets them, as it had none before.
  void TearDown() override { remove_private_temp_folder(); }
  std::string box, opt, shared;

 private:
  zt::EnvironmentRestore kept_home{"HOME"};
  zt::GlobalsRestore kept_globals{default_folder_system_root, shared_temp_root, mount_table_path,
                                  unique_name_clock};
};

// Puts back the base and icon paths with the application name: the resets
// clear the overrides but keep the folders last given, which a later
// override without a folder uses again.
class BasePathRestore {
 public:
  BasePathRestore() : base_(FOLDER::UNSET{}), icon_(FOLDER::UNSET{}) {
    get_base_path(&base_, name_, sizeof name_);
    get_icon_folder(&icon_);
  }
  BasePathRestore(const BasePathRestore&) = delete;
  BasePathRestore& operator=(const BasePathRestore&) = delete;
  ~BasePathRestore() {
    set_base_path(&base_, name_);
    reset_base_path();
    set_icon_path(&icon_);
    reset_icon_path();
  }

 private:
  FOLDER base_, icon_;
  char name_[256] = {};
};

// A copy of the path probe at dir/path_probe.
inline std::string place_probe(const std::string& dir) {
  mkdirs(dir);
  std::string target = dir + "/path_probe";
  std::string cmd = "cp '" ZORV_BUILD_DIR "/path_probe' '" + target + "'";
  EXPECT_EQ(0, system(cmd.c_str()));
  return target;
}

// Runs a probe copy with the arguments; its standard output, exit status in
// *status.
inline std::string run_probe(const std::string& exe, const std::vector<std::string>& args,
                             int* status = nullptr) {
  zt::ChildResult r = zt::run_in_child([&] {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  });
  if (status) *status = r.status;
  return r.out;
}

// The unprivileged user the tests become, where what must hold for an
// ordinary user is the point.
const uid_t kNobody = 65534;

// A home folder of the user 65534's own, made once per test program (a
// rewrite in place keeps the old text there).
inline const std::string& nobody_home() {
  static const std::string home = [] {
    chmod(zt::sandbox().c_str(), 0755);
    std::string path = zt::make_temp_dir("nobody-home");
    if (chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "cannot give " << path << " away";
    return path;
  }();
  return home;
}

// In a child: becomes the user 65534 with a home of its own; exits 3 when it
// cannot.
inline void become_nobody() {
  const std::string& home = nobody_home();
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
  setenv("HOME", home.c_str(), 1);
}

}  // namespace ft

#endif
