// The process's private folder in "$TEMP".
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "console.h"
#include "folder.h"
#include "folder_internal.h"
#include "step_run.h"
#include "test_support.h"

namespace {

// More levels than any fixed table or depth would hold.
const int kManyLevels = 80;

// "$TEMP" of a run that names itself `name`: <home>/tmp/<name> in the tests.
std::string temp_of(const std::string& name) { return std::string(getenv("HOME")) + "/tmp/" + name; }

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void name_the_run(const char* name) {
  FOLDER base;
  set_base_path(&base, name);
}

// The runs a test waits for, one after another or side by side, share one
// hang limit from the test's start: a run that never comes fails the test by
// its own message, long before ctest's timeout would end it.
std::chrono::steady_clock::time_point runs_due;

int hang_limit_left_ms() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(runs_due - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Each test has a HOME of its own with a "tmp" in it, so that what one
// test's runs leave there never meets the next; HOME is put back afterwards,
// and the process forgets a private folder made in the test's tree.
class PrivateTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    runs_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(zt::kHangLimitMs);
    const std::string home = zt::make_temp_dir("case") + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/tmp").c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);
  }
  void TearDown() override { remove_private_temp_folder(); }

 private:
  zt::EnvironmentRestore kept_home{"HOME"};
};

// A whole run in a child (zt::run_in_child), ended when it outlasts what is
// left of the hang limit.
zt::ChildResult run_child(const std::function<void()>& fn) {
  const int left_s = (hang_limit_left_ms() + 999) / 1000;
  if (left_s == 0) {
    ADD_FAILURE() << "no time left in the hang limit for another run";
    return {};
  }
  zt::ChildResult r = zt::run_in_child(fn, left_s);
  if (r.status == 128 + SIGALRM) ADD_FAILURE() << "gave up waiting for the run to end: it outlasted the hang limit";
  return r;
}

// Step runs given what is left of the test's hang limit.
class StepRun : public zt::StepRun {
 public:
  template <class Body>
  explicit StepRun(Body body) : zt::StepRun(body, runs_due) {}
};

// A file written into a folder, and removed again.
bool write_and_remove(FOLDER* f, const char* name) {
  FILE* file = f->open_file(name, "wb");
  if (!file) return false;
  const bool ok = fputs("data\n", file) >= 0;
  close_file(file);
  return f->remove_file(name) && ok;
}

TEST_F(PrivateTempFolder, MadePrivateOncePerProcessAndRemovedWithItsContent) {
  FOLDER first, second, temp;
  ASSERT_TRUE(get_private_temp_folder(&first));
  ASSERT_TRUE(get_private_temp_folder(&second));
  EXPECT_STREQ(first.path, second.path);
  temp.set("$TEMP");
  const std::string path = first.path;
  EXPECT_EQ(path.rfind(std::string(temp.path), 0), 0u) << path;
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // Content, including a link that must be removed, not followed.
  const std::string outside = zt::make_temp_dir("outside");
  zt::write_text(outside + "/keep.txt", "keep");
  zt::write_text(path + "/font.ttf", "x");
  ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
  zt::write_text(path + "/sub/doc.txt", "y");
  std::string deep = path;
  for (int i = 0; i < kManyLevels; i++) {
    deep += "/d";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  ASSERT_EQ(symlink(outside.c_str(), (path + "/link").c_str()), 0);
  remove_private_temp_folder();
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(zt::file_exists(outside + "/keep.txt"));

  // A later use makes a new one.
  FOLDER again;
  ASSERT_TRUE(get_private_temp_folder(&again));
  EXPECT_STRNE(again.path, path.c_str());
  remove_private_temp_folder();
}

TEST_F(PrivateTempFolder, AChildHasItsOwnAndAFatalExitRemovesIt) {
  FOLDER parent;
  ASSERT_TRUE(get_private_temp_folder(&parent));
  zt::ChildResult r = run_child([] {
    FOLDER mine;
    if (!get_private_temp_folder(&mine)) return;
    zt::write_text(std::string(mine.path) + "/font.ttf", "x");
    printf("%s\n", mine.path);
    fflush(stdout);
    fatal_exit("stop");
  });
  EXPECT_EQ(r.status, 255);
  const std::string child = r.out.substr(0, r.out.find('\n'));
  ASSERT_FALSE(child.empty());
  EXPECT_NE(child, std::string(parent.path));
  struct stat st;
  EXPECT_NE(lstat(child.c_str(), &st), 0) << child;
  // The parent's folder is the parent's: the child's exit left it alone.
  EXPECT_EQ(lstat(parent.path, &st), 0);
  remove_private_temp_folder();
}

TEST_F(PrivateTempFolder, ANormalExitRemovesIt) {
  zt::ChildResult r = run_child([] {
    FOLDER mine;
    if (!get_private_temp_folder(&mine)) return;
    printf("%s\n", mine.path);
    fflush(stdout);
    exit(0);
  });
  EXPECT_EQ(r.status, 0);
  const std::string child = r.out.substr(0, r.out.find('\n'));
  ASSERT_FALSE(child.empty());
  struct stat st;
  EXPECT_NE(lstat(child.c_str(), &st), 0) << child;
}

// "$TEMP" folders a run made go at its end when they are empty, the root of
// its private folder too; one that holds something stays.
TEST_F(PrivateTempFolder, AtTheEndOnlyTheEmptyTemporaryFoldersOfTheRunGo) {
  const std::string temp_root = std::string(getenv("HOME")) + "/tmp";
  zt::ChildResult r = run_child([] {
    FOLDER base;
    set_base_path(&base, "Run Name");
    FOLDER mine;
    if (!get_private_temp_folder(&mine)) return;
    zt::write_text(std::string(mine.path) + "/font.ttf", "x");
    set_base_path(&base, "Other Name");
    FOLDER written(FOLDER::UNSET{}), empty(FOLDER::UNSET{});
    if (!written.set("$TEMP/a", 1) || !empty.set("$TEMP/b/c", 1)) return;
    zt::write_text(std::string(written.path) + "/file.txt", "y");
    exit(0);
  });
  EXPECT_EQ(r.status, 0) << r.err;
  std::string left;
  zt::sh("cd '" + temp_root + "' && find . -mindepth 1 -path './test_core_*' -prune -o -print | sort", &left);
  EXPECT_EQ(left, "./Other Name\n./Other Name/a\n./Other Name/a/file.txt\n");
}

// Named, "$TEMP" exists: a folder set there can be entered and written to
// at once, with nothing made before.
TEST_F(PrivateTempFolder, NamingTheTemporaryFolderMakesIt) {
  zt::ChildResult r = run_child([] {
    name_the_run("Fresh Run");
    FOLDER t;
    t.set("$TEMP");
    printf("%s\n", t.path);
    FOLDER big(t);
    FILE* file = t.open_file("x", "wb");
    printf("%d %d\n", big.enter("big", 1) ? 1 : 0, file ? 1 : 0);
    if (file) close_file(file);
    fflush(stdout);
  });
  EXPECT_EQ(r.out, temp_of("Fresh Run") + "\n1 1\n") << r.err;
  EXPECT_TRUE(exists(temp_of("Fresh Run") + "/x"));
  EXPECT_TRUE(exists(temp_of("Fresh Run") + "/big"));
}

// Whatever way a run ends, the folders it made for "$TEMP" and left empty go
// with its private folder: the temporary root holds nothing of it.
TEST_F(PrivateTempFolder, NoEndOfARunLeavesAnEmptyFolder) {
  struct Case {
    const char* how;
    int status;
    void (*end)();
  } cases[] = {
      {"normal exit", 0, [] { exit(0); }},
      {"fatal error", 255, [] { fatal_exit("stop"); }},
      {"termination signal", 1,
       [] {
         install_signal_handlers();
         end_on_quit_signal_without_window();
         raise(SIGTERM);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string name = std::string("Ended By ") + c.how;
    zt::ChildResult r = run_child([&] {
      name_the_run(name.c_str());
      FOLDER t, mine, deep;
      t.set("$TEMP");
      if (!get_private_temp_folder(&mine) || !deep.set("$TEMP/a/b", 1)) return;
      for (int i = 0; i < kManyLevels; i++) {
        FOLDER level;
        if (!level.set(("$TEMP/a/" + std::to_string(i)).c_str(), 1)) return;
      }
      zt::write_text(std::string(mine.path) + "/font.ttf", "x");
      printf("%d\n", exists(deep.path) ? 1 : 0);
      fflush(stdout);
      c.end();
    });
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.substr(0, 2), "1\n") << "made below it";
    EXPECT_FALSE(exists(temp_of(name))) << temp_of(name);
  }
}

// Two runs share "$TEMP": the one that made it ends while the other holds it
// and is about to write there. The write succeeds, and the folder goes only
// with the last run, once empty.
TEST_F(PrivateTempFolder, ARunEndingNeverTakesTheFolderFromAnotherThatUsesIt) {
  const std::string temp = temp_of("Shared Run");
  StepRun a([](zt::StepRun& self) {
    name_the_run("Shared Run");
    FOLDER t;
    if (!t.set("$TEMP/made", 1)) _exit(5);
    self.say("made");
    self.wait_go();
    exit(0);
  });
  ASSERT_EQ(a.hear(), "made");
  StepRun b([](zt::StepRun& self) {
    name_the_run("Shared Run");
    FOLDER t;
    t.set("$TEMP");
    self.say("named");
    self.wait_go();
    self.say(write_and_remove(&t, "file.txt") ? "wrote" : "write failed");
    self.wait_go();
    exit(0);
  });
  ASSERT_EQ(b.hear(), "named");
  a.go();
  EXPECT_EQ(a.wait_exit(), 0);
  EXPECT_TRUE(exists(temp)) << "still used";
  EXPECT_FALSE(exists(temp + "/made")) << "the first run's own empty folder goes";
  b.go();
  EXPECT_EQ(b.hear(), "wrote");
  b.go();
  EXPECT_EQ(b.wait_exit(), 0);
  EXPECT_FALSE(exists(temp)) << "the last run takes it away";
}

// The other order: a run finds "$TEMP", and before it holds it the run that
// made it ends and removes it. The late run makes it again and writes.
const char* race_path = nullptr;
zt::StepRun* race_run = nullptr;

void end_the_other_run_at_the_lock(const char* path) {
  if (!race_path || strcmp(path, race_path) != 0) return;
  race_path = nullptr;
  race_run->say("at the lock");
  race_run->wait_go();
  race_run->say(exists(path) ? "still there" : "removed");
}

TEST_F(PrivateTempFolder, ARunWhoseFolderIsRemovedBeforeItsLockMakesItAgain) {
  static const std::string temp = temp_of("Racing Run");
  StepRun a([](zt::StepRun& self) {
    name_the_run("Racing Run");
    FOLDER t;
    t.set("$TEMP");
    self.say("made");
    self.wait_go();
    exit(0);
  });
  ASSERT_EQ(a.hear(), "made");
  StepRun b([](zt::StepRun& self) {
    race_path = temp.c_str();
    race_run = &self;
    temp_folder_hold_step = end_the_other_run_at_the_lock;
    name_the_run("Racing Run");
    FOLDER t;
    t.set("$TEMP");
    self.say(std::string(t.path) == temp && write_and_remove(&t, "file.txt") ? "wrote" : "write failed");
    exit(0);
  });
  ASSERT_EQ(b.hear(), "at the lock");
  a.go();
  EXPECT_EQ(a.wait_exit(), 0);
  b.go();
  EXPECT_EQ(b.hear(), "removed");
  EXPECT_EQ(b.hear(), "wrote");
  EXPECT_EQ(b.wait_exit(), 0);
  EXPECT_FALSE(exists(temp));
}

// A run ended by SIGKILL leaves its private folder; the next run removes it.
// Only this user's folders of the private form whose run has ended go: not
// those of live runs (a live run's lock keeps its folder even when the pid
// in the name has ended), not another user's, and no link is followed.
TEST_F(PrivateTempFolder, ANewRunRemovesThePrivateFoldersOfEndedRunsOnly) {
  const std::string temp = temp_of("Stale Run");
  zt::ChildResult killed = run_child([] {
    name_the_run("Stale Run");
    FOLDER mine;
    if (!get_private_temp_folder(&mine)) return;
    zt::write_text(std::string(mine.path) + "/font.ttf", "x");
    printf("%s\n", mine.path);
    fflush(stdout);
    raise(SIGKILL);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL);
  const std::string left = killed.out.substr(0, killed.out.find('\n'));
  ASSERT_TRUE(exists(left + "/font.ttf")) << left;

  auto live_run = [](zt::StepRun& self) {
    name_the_run("Stale Run");
    FOLDER mine;
    if (!get_private_temp_folder(&mine)) _exit(5);
    self.say(mine.path);
    self.wait_go();
    exit(0);
  };
  StepRun live(live_run), renamed(live_run);
  const std::string live_folder = live.hear(), renamed_from = renamed.hear();
  const std::string dead = std::to_string(zt::ended_pid());
  const std::string renamed_folder = temp + "/zorv-" + dead + "-rename";
  ASSERT_EQ(rename(renamed_from.c_str(), renamed_folder.c_str()), 0);

  const std::string outside = zt::make_temp_dir("outside");
  zt::write_text(outside + "/keep.txt", "keep");
  const std::string linked = temp + "/zorv-" + dead + "-linked", inner = temp + "/zorv-" + dead + "-innerl";
  ASSERT_EQ(symlink(outside.c_str(), linked.c_str()), 0);
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  ASSERT_EQ(symlink(outside.c_str(), (inner + "/link").c_str()), 0);
  const std::string others = temp + "/zorv-" + dead + "-others";
  ASSERT_EQ(mkdir(others.c_str(), 0700), 0);
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  }
  const std::string odd[] = {temp + "/zorv-" + dead + "-toolong", temp + "/zorv--abcdef", temp + "/zorv-" + dead,
                             temp + "/other-" + dead + "-abcdef"};
  for (const std::string& o : odd) ASSERT_EQ(mkdir(o.c_str(), 0700), 0) << o;

  zt::ChildResult next = run_child([] {
    name_the_run("Stale Run");
    FOLDER mine;
    if (!get_private_temp_folder(&mine)) return;
    printf("%s\n", mine.path);
    fflush(stdout);
    exit(0);
  });
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_FALSE(exists(left)) << "the killed run's";
  EXPECT_FALSE(exists(inner)) << "removed, its link not followed";
  EXPECT_TRUE(zt::file_exists(outside + "/keep.txt"));
  EXPECT_TRUE(exists(live_folder)) << "a live run's";
  EXPECT_TRUE(exists(renamed_folder)) << "a live run's under an ended pid";
  EXPECT_TRUE(exists(linked)) << "a link";
  if (as_root) {
    EXPECT_TRUE(exists(others)) << "another user's";
  }
  for (const std::string& o : odd) EXPECT_TRUE(exists(o)) << o;
  EXPECT_FALSE(exists(next.out.substr(0, next.out.find('\n')))) << "the new run's own went at its end";
  live.go();
  renamed.go();
  EXPECT_EQ(live.wait_exit(), 0);
  EXPECT_EQ(renamed.wait_exit(), 0);
}

// A run that only names "$TEMP" and then waits for the test's go.
void name_and_wait(zt::StepRun& self, const char* name, const char* below) {
  name_the_run(name);
  FOLDER t;
  if (!t.set(below, 1)) _exit(5);
  self.say("named");
  self.wait_go();
  exit(0);
}

// The user's own empty folder where "$TEMP" lies is not the runs' to take,
// however the runs overlap; a level one run made goes with the last run that
// uses it, whichever made it.
TEST_F(PrivateTempFolder, OnlyLevelsThatRunsMadeGoWhenRunsOverlap) {
  const std::string temp = temp_of("Users Own");
  ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);
  StepRun first([](zt::StepRun& self) { name_and_wait(self, "Users Own", "$TEMP/made"); });
  ASSERT_EQ(first.hear(), "named");
  StepRun second([](zt::StepRun& self) { name_and_wait(self, "Users Own", "$TEMP/made"); });
  ASSERT_EQ(second.hear(), "named");
  first.go();
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_TRUE(exists(temp + "/made")) << "still used";
  second.go();
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_FALSE(exists(temp + "/made")) << "made by a run";
  EXPECT_TRUE(exists(temp)) << "the user's own";
}

// A run killed with SIGKILL takes nothing away. The levels it made are swept
// at the end of the next run that holds them or a level above them (the
// user's own too), once empty and held by no run; a folder of the user's
// stays, and so does what holds one.
TEST_F(PrivateTempFolder, TheLevelsOfAKilledRunGoWithTheNextRun) {
  const std::string shared = zt::make_temp_dir("shared"), no_tmp_home = zt::make_temp_dir("home");
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* what;
    const char* name;
    bool in_home;             // else below the shared root, as one of our own
    std::string level;        // the run's "$TEMP"
    std::string users;        // a folder of the user's (not made by a run), or ""
    std::vector<std::string> gone, kept;
    int more = 0;             // levels the killed run made below a/b
    bool users_first = false;  // the user's folder is there before the killed run
  } cases[] = {
      {"levels below the temporary folder", "Killed Deep", true, temp_of("Killed Deep"), "",
       {temp_of("Killed Deep")}, {}},
      {"more levels than any fixed depth", "Killed Deeper", true, temp_of("Killed Deeper"), "",
       {temp_of("Killed Deeper")}, {}, kManyLevels},
      {"our own beside another's", "Killed Own", false, shared + "/Killed Own-" + uid, shared + "/Killed Own",
       {shared + "/Killed Own-" + uid}, {shared + "/Killed Own"}},
      {"a folder of the user's below", "Killed Kept", true, temp_of("Killed Kept"), temp_of("Killed Kept") + "/a/mine",
       {temp_of("Killed Kept") + "/a/b"}, {temp_of("Killed Kept") + "/a/mine"}},
      {"levels below the user's own temporary folder", "Killed Below Own", true, temp_of("Killed Below Own"),
       temp_of("Killed Below Own"), {temp_of("Killed Below Own") + "/a"}, {temp_of("Killed Below Own")}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto as_run = [&] {
      if (!c.in_home) {
        setenv("HOME", no_tmp_home.c_str(), 1);
        shared_temp_root = shared.c_str();
      }
      name_the_run(c.name);
    };
    if (!c.in_home) {
      // Open to others: not ours, so the run takes "<name>-<uid>" beside it.
      ASSERT_EQ(mkdir(c.users.c_str(), 0777), 0);
      ASSERT_EQ(chmod(c.users.c_str(), 0777), 0);
    } else if (c.users_first) {
      ASSERT_EQ(mkdir(c.users.c_str(), 0755), 0);
    }
    zt::ChildResult killed = run_child([&] {
      as_run();
      FOLDER t;
      std::string below = "$TEMP/a/b";
      for (int i = 0; i < c.more; i++) below += "/d";
      if (!t.set(below.c_str(), 1)) return;
      if (c.in_home && !c.users_first && !c.users.empty() && mkdir(c.users.c_str(), 0700) != 0) return;
      printf("%s\n", t.path);
      fflush(stdout);
      raise(SIGKILL);
    });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(exists(c.level + "/a/b")) << "left by the killed run";
    zt::ChildResult next = run_child([&] {
      as_run();
      FOLDER t, mine;
      t.set("$TEMP");
      printf("%s %d\n", t.path, get_private_temp_folder(&mine) ? 1 : 0);
      fflush(stdout);
      exit(0);
    });
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, c.level + " 1\n");
    for (const std::string& g : c.gone) EXPECT_FALSE(exists(g)) << g;
    for (const std::string& k : c.kept) EXPECT_TRUE(exists(k)) << k;
  }
}

// Drops this child process to an unprivileged user whose only group is
// `group`, as setpriv does.
bool become(uid_t uid, gid_t group) {
  return setgroups(1, &group) == 0 && setresgid(group, group, group) == 0 && setresuid(uid, uid, uid) == 0;
}

// Two users share a group, and the user's folders in "$HOME/tmp" are open to
// it (2775). The other member can set the runs' mark on them, so the mark
// counts only on a folder nobody but the user can write: the user's folders
// stay through the user's runs, marked or not. The levels a run makes there
// are closed to the group whatever the umask, keep the setgid bit they
// inherit, and carry a mark that counts, so a killed run's go with the next.
TEST_F(PrivateTempFolder, AMarkAnotherGroupMemberSetsTakesNoFolderOfTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const uid_t user = 65534, other = 65533;
  const gid_t group = 65530;
  const std::string home = zt::make_temp_dir("group home");
  for (std::string up = home; up.size() > 1; up = up.substr(0, up.rfind('/'))) {
    struct stat st;
    ASSERT_EQ(stat(up.c_str(), &st), 0) << up;
    ASSERT_EQ(chmod(up.c_str(), (st.st_mode & 07777) | 0111), 0) << up;
  }
  const std::string tmp = home + "/tmp", demo = tmp + "/zorv-demo", mine = demo + "/mine",
                    installer = tmp + "/installer", made = demo + "/made";
  ASSERT_EQ(chown(home.c_str(), user, group), 0);
  for (const std::string& f : {tmp, demo, mine, installer}) {
    ASSERT_EQ(mkdir(f.c_str(), 0700), 0) << f;
    ASSERT_EQ(chown(f.c_str(), user, group), 0) << f;
    ASSERT_EQ(chmod(f.c_str(), 02775), 0) << f;
  }

  zt::ChildResult marking = run_child([&] {
    if (!become(other, group)) return;
    for (const std::string& f : {demo, mine, installer})
      printf("%d ", setxattr(f.c_str(), "user.zorv-run-made", "", 0, 0) == 0 ? 0 : errno);
    fflush(stdout);
  });
  ASSERT_EQ(marking.out, "0 0 0 ") << "the other member marks the user's folders; " << marking.err;

  auto as_user = [&](const char* name) {
    if (!become(user, group)) _exit(5);
    umask(0);
    setenv("HOME", home.c_str(), 1);
    name_the_run(name);
  };
  zt::ChildResult killed = run_child([&] {
    as_user("zorv-demo");
    FOLDER deep;
    if (!deep.set("$TEMP/made/deep", 1)) return;
    struct stat st;
    if (stat(made.c_str(), &st) != 0) return;
    printf("%o %d\n", st.st_mode & 07777, getxattr(made.c_str(), "user.zorv-run-made", nullptr, 0) >= 0 ? 1 : 0);
    fflush(stdout);
    raise(SIGKILL);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  EXPECT_EQ(killed.out, "2755 1\n") << "a made level: closed to the group, setgid kept, marked";

  zt::ChildResult next = run_child([&] {
    as_user("zorv-demo");
    FOLDER demo_temp, installer_temp;
    demo_temp.set("$TEMP");
    name_the_run("installer");
    installer_temp.set("$TEMP");
    printf("%s\n%s\n", demo_temp.path, installer_temp.path);
    fflush(stdout);
    exit(0);
  });
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out, demo + "\n" + installer + "\n");
  EXPECT_TRUE(exists(demo)) << "held by the run, marked by the other member";
  EXPECT_TRUE(exists(mine)) << "below a level the run held, marked by the other member";
  EXPECT_TRUE(exists(installer)) << "held by the run, marked by the other member";
  EXPECT_FALSE(exists(made)) << "the killed run's own level";
}

// A file system whose flock fails for want of support (some network and FUSE
// mounts): each level is tried once and then used unheld, the private folder
// is made all the same, and the sweep judges other runs' folders by their
// pid alone.
int lock_calls = 0;
int lock_error = 0;
int failing_flock(int, int) {
  lock_calls++;
  errno = lock_error;
  return -1;
}

TEST_F(PrivateTempFolder, WithoutFlockEachLevelIsTriedOnceAndThePrivateFolderIsMade) {
  const std::string temp = temp_of("No Locks");
  ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);
  for (int error : {EINVAL, ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(strerror(error));
    const std::string dead = temp + "/zorv-" + std::to_string(zt::ended_pid()) + "-abcdef";
    const std::string live = temp + "/zorv-" + std::to_string(getpid()) + "-abcdef";
    ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(live.c_str(), 0700), 0);
    zt::ChildResult r = run_child([&] {
      lock_error = error;
      temp_folder_flock = failing_flock;
      name_the_run("No Locks");
      FOLDER first, again, deep, mine;
      first.set("$TEMP");
      const int first_calls = lock_calls;
      again.set("$TEMP");
      const int again_calls = lock_calls;
      const bool deep_ok = deep.set("$TEMP/a/b", 1) && write_and_remove(&deep, "file.txt");
      const bool made = get_private_temp_folder(&mine);
      printf("%d %d %d %d\n%s\n", first_calls, again_calls - first_calls, deep_ok ? 1 : 0, made ? 1 : 0, mine.path);
      fflush(stdout);
      exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "1 0 1 1") << "lock calls on first use, on the next; made";
    const std::string mine = r.out.substr(r.out.find('\n') + 1, r.out.size() - r.out.find('\n') - 2);
    EXPECT_EQ(mine.rfind(temp + "/zorv-", 0), 0u) << mine;
    EXPECT_FALSE(exists(mine)) << "the run's own went at its end";
    EXPECT_FALSE(exists(dead)) << "an ended run's";
    EXPECT_TRUE(exists(live)) << "a live run's";
    EXPECT_TRUE(exists(temp)) << "the user's own";
    rmdir(live.c_str());
  }
}

}  // namespace
