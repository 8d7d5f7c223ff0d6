// Reinstallations headless, the real install page and run, the scripted
// clocks: what a run killed in the middle of a batch leaves is taken away by
// the next run into the folder, and two runs into one target at once keep
// each other's fresh files.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop.h"
#include "install_dialog_env.h"
#include "install_run_env.h"
#include "output_file.h"
#include "step_run.h"

using namespace inst;

namespace {

// More than one batch of replaced files (2,000) and some over.
const int kManyFiles = 3000;
const int kKilledAtStep = 2500;
const int kTwoRunsFiles = 1500;
const int kPausedAtStep = 1000;
// Fewer than a batch: none of them is renamed before the shortcut step.
const int kLeftFiles = 300;
const int kLeftAtStep = 200;
// The first batch of a reinstallation left at kKilledAtStep, all in place.
const int kFirstBatch = 2000;

int no_sync(int, bool) { return 0; }

using STEP_RUN = zt::StepRun;

class KilledRunTest : public InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    // The bytes' way to the disk is not what these cases are about.
    output_file_sync = no_sync;
    forget_swept_folders();
    store("e/new", "new");
  }

  // `count` files "f<n>" in $APP/many from one entry, each already there
  // from an earlier installation ("old").
  void earlier_installation(int count) {
    INSTALL_ITEM& it = installer_database.items[0];
    std::free(it.files);
    it.files = static_cast<INSTALL_FILE*>(std::calloc(count, sizeof(INSTALL_FILE)));
    it.file_count = static_cast<INT_S16>(count);
    for (int i = 0; i < count; ++i) {
      INSTALL_FILE& f = it.files[i];
      std::snprintf(f.name, DATABASE_TEXT_SIZE, "f%d", i);
      std::snprintf(f.folder, DATABASE_TEXT_SIZE, "$APP/many");
      std::snprintf(f.package_entry, DATABASE_TEXT_SIZE, "e/new");
      f.platform = PLATFORM_ANY;
    }
    ASSERT_EQ(zt::sh("mkdir -p '" + target + "/many' && cd '" + target + "/many' && i=0 && while [ $i -lt " +
                     std::to_string(count) + " ]; do printf old > f$i; i=$((i+1)); done"),
              0);
  }

  // Frames of a run begun by the page change, until step `step` is next
  // (or the run's end); false when a failure box stops it.
  bool run_until(int step) {
    for (long frames = 0; frames < 100L * kManyFiles; ++frames) {
      if (install_step_limit > 0 && (install_step_count >= step || install_step_count > install_step_limit + 1))
        return true;
      WM_SCREEN_OBJECT* top = find_popup(0);
      if (top && (top->kind & WM_KIND_CONFIRM)) return false;
      frame();
    }
    return false;
  }
  bool run_to_end() { return run_until(INT32_MAX); }

  // Fresh names below the target (in the target itself with `depth` 1),
  // one a line.
  std::string fresh_names(int depth = 0) {
    std::string out;
    zt::sh("find '" + target + "' " + (depth > 0 ? "-maxdepth " + std::to_string(depth) + " " : "") +
               "-name '.zorv-*' | sort",
           &out);
    return out;
  }
  static int lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }
  // How many of the files hold `bytes`.
  int files_holding(int count, const std::string& bytes) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += zt::read_text(target + "/many/f" + std::to_string(i)) == bytes;
    return n;
  }
  std::string installed(int i) { return "Installed \"" + target + "/many/f" + std::to_string(i) + "\"\n"; }
  // The lines of an earlier log after its header that name a file, but the
  // one of `except`.
  std::string file_lines(const std::string& log, const std::string& except) {
    std::string out;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) at = log.find('\n', at) + 1;
    for (size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = log.substr(at, end + 1 - at);
      if (line.rfind("Installed ", 0) == 0 && line != except) out += line;
    }
    return out;
  }
  std::string log_ending(const std::string& log) {
    const std::string text = zt::read_text(log);
    const size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return last == std::string::npos ? text : text.substr(last + 1);
  }

  zt::GlobalsRestore kept_seams{output_file_sync, output_file_rename, output_file_close};
};

// A reinstallation killed (SIGKILL) with the second batch half copied: every
// name holds the old bytes or the new, and the fresh files of the waiting
// batch are left. The next reinstallation takes them away and ends without
// errors, every file new.
TEST_F(KilledRunTest, AReinstallKilledInTheMiddleOfItsBatchLeavesNothingAfterTheNext) {
  earlier_installation(kManyFiles);
  show_page(INSTALL_PAGE_TARGET);
  const zt::ChildResult killed = zt::run_in_child([&] {
    rebuild(INSTALL_PAGE_PROGRESS);
    if (!run_until(kKilledAtStep)) _exit(3);
    raise(SIGKILL);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  const std::string left = fresh_names();
  EXPECT_GT(lines(left), 0);
  EXPECT_EQ(left.find(".zorv-" + std::to_string(getpid()) + "-"), std::string::npos);
  EXPECT_EQ(files_holding(kManyFiles, "old") + files_holding(kManyFiles, "new"), kManyFiles);

  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(log_ending(target + "/install_log.txt"), "Installation completed without any errors.\n");
  EXPECT_EQ(fresh_names(), "");
  EXPECT_EQ(files_holding(kManyFiles, "new"), kManyFiles);
}

// Run A stops with a thousand fresh files waiting for their renames; run B
// reinstalls into the same target meanwhile (each run its own log). B takes
// away an ended run's leftover but none of A's files, and A then puts all of
// its files in place without an error.
TEST_F(KilledRunTest, TwoRunsIntoOneTargetAtOnceKeepEachOthersFreshFiles) {
  earlier_installation(kTwoRunsFiles);
  show_page(INSTALL_PAGE_TARGET);
  STEP_RUN a([&](STEP_RUN& self) {
    std::snprintf(installer_database.log_folder, DATABASE_TEXT_SIZE, "$APP/log-a");
    rebuild(INSTALL_PAGE_PROGRESS);
    if (!run_until(kPausedAtStep)) return 5;
    self.say("waiting");
    self.wait_go();
    return run_to_end() && install_error_count == 0 ? 0 : 6;
  });
  ASSERT_EQ(a.hear(), "waiting");
  const std::string of_a = fresh_names();
  ASSERT_EQ(lines(of_a), kPausedAtStep - 1);

  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string leftover = target + "/many/.zorv-" + std::to_string(dead) + "-0123456789abcdef.part";
  zt::write_text(leftover, "left");

  std::snprintf(installer_database.log_folder, DATABASE_TEXT_SIZE, "$APP/log-b");
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(log_ending(target + "/log-b/install_log.txt"), "Installation completed without any errors.\n");
  EXPECT_FALSE(zt::file_exists(leftover));
  EXPECT_EQ(fresh_names(), of_a);

  a.go();
  EXPECT_EQ(a.wait_exit(), 0);
  EXPECT_EQ(log_ending(target + "/log-a/install_log.txt"), "Installation completed without any errors.\n");
  EXPECT_EQ(fresh_names(), "");
  EXPECT_EQ(files_holding(kTwoRunsFiles, "new"), kTwoRunsFiles);
}

// The desktop and menu folders are swept as the run's own folders are when
// a shortcut or a menu entry is written there.
TEST_F(KilledRunTest, TheDesktopAndMenuFoldersLoseWhatEndedRunsLeftThere) {
  const std::string desktop = home + "/Desktop";
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  auto fresh = [](const std::string& folder, pid_t pid) {
    return folder + "/.zorv-" + std::to_string(pid) + "-0123456789abcdef.part";
  };
  for (const std::string& f : {fresh(desktop, dead), fresh(desktop, 1), fresh(menu, dead), fresh(menu, 1)})
    zt::write_text(f, "left");
  create_desktop_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "", "Site", nullptr, "", nullptr);
  create_os_menu_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "", "Site", "Utility", nullptr, "", nullptr);
  remove_waiting_fresh_files();
  EXPECT_TRUE(zt::file_exists(desktop + "/Site.desktop"));
  EXPECT_FALSE(zt::file_exists(fresh(desktop, dead)));
  EXPECT_FALSE(zt::file_exists(fresh(menu, dead)));
  EXPECT_TRUE(zt::file_exists(fresh(desktop, 1))) << "a run still going";
  EXPECT_TRUE(zt::file_exists(fresh(menu, 1))) << "a run still going";
}

// The log's fresh file reaches the disk just before its rename over the
// earlier log: the run is killed there.
int kill_at_the_logs_rename(int, bool file_system) {
  if (!file_system) raise(SIGKILL);
  return 0;
}

// With no log folder named the log goes into the target itself: a
// reinstallation killed at the log's rename (once its first file is in
// place) leaves its fresh file there, and the next run takes it away with an
// ended run's leftover planted there, while a live run's stays.
TEST_F(KilledRunTest, TheTargetLosesWhatEndedRunsLeftThere) {
  earlier_installation(3);
  ASSERT_EQ(installer_database.log_folder[0], 0);
  zt::write_text(target + "/install_log.txt", "an earlier log\n");
  show_page(INSTALL_PAGE_TARGET);
  const zt::ChildResult killed = zt::run_in_child([&] {
    output_file_sync = kill_at_the_logs_rename;
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 100; ++i) frame();
    _exit(3);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  const std::string left = fresh_names(1);
  EXPECT_EQ(lines(left), 1);
  EXPECT_EQ(left.rfind(target + "/.zorv-", 0), 0u) << left;
  EXPECT_EQ(zt::read_text(target + "/install_log.txt"), "an earlier log\n");
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string planted = target + "/.zorv-" + std::to_string(dead) + "-0123456789abcdef.part";
  const std::string live = target + "/.zorv-1-0123456789abcdef.part";
  zt::write_text(planted, "left");
  zt::write_text(live, "a run still going");

  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run_to_end());
  EXPECT_EQ(install_error_count, 0);
  EXPECT_EQ(log_ending(target + "/install_log.txt"), "Installation completed without any errors.\n");
  EXPECT_EQ(fresh_names(), live + "\n");
  EXPECT_EQ(files_holding(3, "new"), 3);
}

// A reinstallation over an earlier complete installation, left with its
// fresh files written and none of them renamed yet: the earlier log stays
// byte for byte, beside the earlier files whole, whether the run is left by
// going back or by quitting (the shutdown lets go of the run so). Once a
// file of its own is in place (one the earlier installation lacked, put
// there at its step while the replacements before it wait), the folder's
// log is the run's: its header, the earlier log's lines of every file still
// in place, and that file's line; left then, it stays so.
TEST_F(KilledRunTest, AReinstallLeftKeepsTheEarlierLogUntilAFileOfItsOwnIsInPlace) {
  earlier_installation(kLeftFiles);
  show_page(INSTALL_PAGE_TARGET);
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run_to_end());
  const std::string log = target + "/install_log.txt";
  const std::string earlier = zt::read_text(log);
  ASSERT_EQ(log_ending(log), "Installation completed without any errors.\n");
  const std::string header = "Installed Files\n---------------\n\nLanguage: T0\n";
  const struct {
    const char* what;
    bool quit;
    int missing;  // a file the earlier installation lacks, or -1
    int fresh;    // files under fresh names when the run is left
  } cases[] = {
      // The files copied so far and the log.
      {"going back", false, -1, kLeftAtStep},
      {"quitting", true, -1, kLeftAtStep},
      // The new file, and the log that followed it, are under their names.
      {"going back with a later file new", false, 5, kLeftAtStep - 2},
      {"going back with the first file new", false, 0, kLeftAtStep - 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = zt::read_text(log);
    const std::string left_log =
        c.missing < 0 ? before : header + file_lines(before, installed(c.missing)) + installed(c.missing);
    if (c.missing >= 0) {
      ASSERT_EQ(std::remove((target + "/many/f" + std::to_string(c.missing)).c_str()), 0);
    }
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_TRUE(run_until(kLeftAtStep));
    EXPECT_EQ(lines(fresh_names()), c.fresh);
    EXPECT_EQ(zt::read_text(log), left_log);
    if (c.quit) {
      leave_install_run();
    } else {
      rebuild(INSTALL_PAGE_TARGET);
      frame();
    }
    remove_waiting_fresh_files();
    if (c.missing >= 0) {
      EXPECT_EQ(lines(left_log), 4 + kLeftFiles);
    }
    EXPECT_EQ(zt::read_text(log), left_log);
    EXPECT_EQ(fresh_names(), "");
    EXPECT_EQ(files_holding(kLeftFiles, "new"), kLeftFiles);
  }
}

// A reinstallation of 3,000 files over an earlier one, left at its file
// 2,500 with its first batch in place: the log names every file in place,
// each once, as the earlier log did, and the shortcut the earlier log made.
// So does one cut off there by its target moved away, whose log went with
// the target. The earlier log's header, failed and completion lines do not
// come along.
TEST_F(KilledRunTest, AReinstallLeftInItsMiddleNamesEveryFileInPlace) {
  const std::string moved = target + ".moved";
  std::string earlier = "Installed Files\n---------------\n\nLanguage: Old\n";
  for (int i = 0; i < kManyFiles; ++i)
    earlier += i == kManyFiles - 1 ? "\"" + target + "/many/f" + std::to_string(i) + "\" failed to unpack (e/old)\n"
                                   : installed(i);
  earlier += "create_desktop_shortcut( 1, \"f0\", \"\", \"F\", \"null\", \"\", \"null\" );\n"
             "Installation completed with 1 errors.\n";
  std::string left_log = "Installed Files\n---------------\n\nLanguage: T0\n";
  for (int i = 0; i < kManyFiles - 1; ++i) left_log += installed(i);
  left_log += "create_desktop_shortcut( 1, \"f0\", \"\", \"F\", \"null\", \"\", \"null\" );\n";
  show_page(INSTALL_PAGE_TARGET);
  for (bool cut_off : {false, true}) {
    SCOPED_TRACE(cut_off ? "cut off" : "going back");
    ASSERT_EQ(zt::sh("rm -rf '" + target + "' '" + moved + "'"), 0);
    earlier_installation(kManyFiles);
    zt::write_text(target + "/install_log.txt", earlier);
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    rebuild(INSTALL_PAGE_PROGRESS);
    ASSERT_TRUE(run_until(kKilledAtStep));
    std::string folder = target;
    if (cut_off) {
      ASSERT_EQ(zt::sh("mv '" + target + "' '" + moved + "' && mkdir '" + target + "'"), 0);
      ASSERT_FALSE(run_to_end());
      folder = moved;
    }
    rebuild(INSTALL_PAGE_TARGET);
    frame();
    remove_waiting_fresh_files();
    target.swap(folder);
    const int placed = files_holding(kManyFiles, "new");
    EXPECT_EQ(files_holding(kManyFiles, "old"), kManyFiles - placed);
    target.swap(folder);
    EXPECT_EQ(placed, kFirstBatch);
    EXPECT_EQ(lines(left_log), 4 + kManyFiles);  // the failed file unnamed, the shortcut named
    EXPECT_EQ(zt::read_text(folder + "/install_log.txt"), left_log);
  }
}

// Kills the run at the first rename of a file after the log's fresh file
// reached the disk: in the frame in which the log took its name.
bool log_synced = false;
int note_the_logs_sync(int, bool file_system) {
  if (!file_system) log_synced = true;
  return 0;
}
int kill_after_the_logs_rename(int from_folder, const char* from, int to_folder, const char* to) {
  if (log_synced) raise(SIGKILL);
  return renameat(from_folder, from, to_folder, to);
}

// A reinstallation killed in the frame in which its log took the earlier
// log's name (the first replaced file renamed, then the log, then the next
// file): the log names the file whose rename put it in place.
TEST_F(KilledRunTest, AReinstallKilledInTheFrameItsLogTakesItsNameLeavesTheLogNamingThePlacedFile) {
  earlier_installation(3);
  zt::write_text(target + "/install_log.txt", "an earlier log\n");
  show_page(INSTALL_PAGE_TARGET);
  const zt::ChildResult killed = zt::run_in_child([&] {
    output_file_sync = note_the_logs_sync;
    output_file_rename = kill_after_the_logs_rename;
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 100; ++i) frame();
    _exit(3);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  EXPECT_EQ(zt::read_text(target + "/many/f0") + zt::read_text(target + "/many/f1"), "newold");
  EXPECT_EQ(zt::read_text(target + "/install_log.txt"),
            "Installed Files\n---------------\n\nLanguage: T0\n" + installed(0));
}

// Kills the run as the desktop shortcut it makes is closed, whole, under its
// name: before its line can be written.
std::string killing_shortcut;
int kill_at_the_shortcuts_close(int fd) {
  const int r = ::close(fd);
  if (zt::read_text(killing_shortcut).find("Name=Site") != std::string::npos) raise(SIGKILL);
  return r;
}

// A reinstallation of 15 files killed as its desktop shortcut is made: every
// file in place is named once, all of them placed in the frames before.
TEST_F(KilledRunTest, AReinstallKilledAsItsShortcutIsMadeNamesEveryFilePlacedBefore) {
  const int kFiles = 15;
  earlier_installation(kFiles);
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
  killing_shortcut = home + "/Desktop/Site.desktop";
  show_page(INSTALL_PAGE_TARGET);
  const zt::ChildResult killed = zt::run_in_child([&] {
    output_file_close = kill_at_the_shortcuts_close;
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 10 * kFiles; ++i) frame();
    _exit(3);
  });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  ASSERT_TRUE(zt::file_exists(killing_shortcut));
  std::string named = "Installed Files\n---------------\n\nLanguage: T0\n";
  for (int i = 0; i < kFiles; ++i) named += installed(i);
  EXPECT_EQ(files_holding(kFiles, "new"), kFiles);
  EXPECT_EQ(zt::read_text(target + "/install_log.txt"), named);
}

}  // namespace
