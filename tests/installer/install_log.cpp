// The installation log of a reinstallation: what it carries from the earlier
// log, when it takes that log's name, and what it says at every moment of a
// run, however the run ends. Every log is compared with bytes written out
// here.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "debug_stream.h"

#include "install_run_env.h"
#include "output_file.h"

using namespace inst;

namespace {

int no_sync(int, bool) { return 0; }

// A rename that fails for one name.
std::string failing_rename;
int rename_failing_one(int from_folder, const char* from, int to_folder, const char* to) {
  if (failing_rename == to) {
    errno = EIO;
    return -1;
  }
  return renameat(from_folder, from, to_folder, to);
}

// What the run has in place, noted at a write that fails (see write_failing).
std::function<std::set<std::string>()> what_is_placed;
std::set<std::string> placed_at_failure;

class EarlierLogTest : public InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    output_file_sync = no_sync;
    store("e/a", "a");
  }
  void TearDown() override {
    failing_rename.clear();
    what_is_placed = nullptr;
    InstallRunTest::TearDown();
  }
  std::string installed(const std::string& name) { return "Installed \"" + target + "/" + name + "\"\n"; }
  std::string failed(const std::string& name, const std::string& entry) {
    return "\"" + target + "/" + name + "\" failed to unpack (" + entry + ")\n";
  }
  static std::string old_header() { return "Installed Files\n---------------\n\nLanguage: Old\n"; }
  static std::string web_link_line(const char* title) {
    return "create_desktop_shortcut( " + std::to_string(SHORTCUT_WEB_LINK) + ", \"https://example.org/\", \"\", \"" +
           title + "\", \"null\", \"\", \"null\" );\n";
  }
  // A fresh target holding `files` ("old") and the earlier log.
  void earlier(const std::vector<std::string>& files, const std::string& earlier_log) {
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    for (const std::string& f : files) {
      std::filesystem::create_directories(std::filesystem::path(target + "/" + f).parent_path());
      zt::write_text(target + "/" + f, "old");
    }
    zt::write_text(target + "/install_log.txt", earlier_log);
  }
  // A run of four files, "n" new to the target and "a", "b", "c", and two
  // web links, "Site" and "Site2"; what_is_placed gives which of them are in
  // place (a file with the run's bytes "a", a shortcut on the desktop). The
  // files' names.
  std::vector<std::string> four_files_and_two_sites() {
    const std::vector<std::string> names = {"n", "a", "b", "c"};
    std::vector<FILE_ROW> files;
    for (const std::string& n : names) files.push_back({n.c_str(), "$APP", "e/a", PLATFORM_ANY, nullptr});
    set_files(files);
    add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
    add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site2");
    what_is_placed = [this, names] {
      std::set<std::string> placed;
      for (const std::string& n : names)
        if (zt::read_text(target + "/" + n) == "a") placed.insert(n);
      for (const char* title : {"Site", "Site2"})
        if (zt::file_exists(home + "/Desktop/" + title + ".desktop")) placed.insert(title);
      return placed;
    };
    return names;
  }
  // The run's frames, answered "go on" at each box until it has finished:
  // the boxes' texts.
  std::string boxes_until_finished() {
    std::string boxes;
    for (int i = 0; i < 10; ++i) {
      const bool finished = run();
      if (!failure_box()) {
        EXPECT_TRUE(finished);
        break;
      }
      boxes += box_text(failure_box());
      go_on();
    }
    return boxes;
  }
  // The run's log created in the target, over the earlier log there, which
  // it has read whole.
  void create_log_over_earlier() {
    const int target_fd = open(target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(target_fd, 0);
    std::string reason;
    const bool created = create_install_log(target_fd, target, target_fd, target, "T0", &reason);
    close(target_fd);
    ASSERT_TRUE(created) << reason;
    for (int i = 0; i < 100 && !read_earlier_install_log_share(); ++i) {
    }
  }
  // Frames of a run begun anew until step `step` is next; false when a box
  // stops it first.
  bool run_to_step(INT_S32 step) {
    go_back();
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 100 && !failure_box(); ++i) {
      if (install_step_limit > 0 && install_step_count >= step) return true;
      frame();
    }
    return false;
  }
  void go_back() {
    rebuild(INSTALL_PAGE_TARGET);
    frame();
  }

 private:
  zt::GlobalsRestore kept_seams{output_file_sync,     output_file_rename,   output_file_rename_new,
                                install_log_write,    output_file_close,    install_path_openat2,
                                time_ms_source,       install_log_seek,     install_log_truncate};
};

// A reinstallation's log waits under a fresh name beside the earlier log
// until a file of the run is in place; it takes that name with the line of
// the file that put it there. On a frozen clock no other write of the log
// comes between: what the frame leaves on the disk is what a run killed then
// leaves.
TEST_F(EarlierLogTest, TheLogTakesItsNameWithTheLineOfTheFileThatPutItThere) {
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  const std::string earlier_log = "an earlier log\n";
  show_page(INSTALL_PAGE_TARGET);
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "a file replaced" : "a new name");
    earlier(replacing ? std::vector<std::string>{"a"} : std::vector<std::string>{}, earlier_log);
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 10 && log() == earlier_log && !failure_box(); ++i) frame(0);
    EXPECT_EQ(zt::read_text(target + "/a"), "a");
    EXPECT_EQ(log(), header() + installed("a"));
    ASSERT_TRUE(run());
    EXPECT_EQ(log(), header() + installed("a") + "Installation completed without any errors.\n");
    go_back();
  }
}

// A run that puts no file of its own in place (it has none, or its only one
// failed) takes the earlier log's name at its shortcut step, with the lines
// of the earlier files still in place.
TEST_F(EarlierLogTest, ARunThatPlacesNoFileTakesTheLogsNameAtItsShortcutStep) {
  const struct {
    const char* what;
    std::vector<FILE_ROW> files;
    std::string lines;
  } cases[] = {
      {"no file", {}, "Installation completed without any errors.\n"},
      {"its file failed", {{"a", "$APP", "e/missing", PLATFORM_ANY, nullptr}},
       failed("a", "e/missing") + "Installation completed with 1 errors.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_files(c.files);
    earlier({"a"}, old_header() + installed("a"));
    show_page(INSTALL_PAGE_TARGET);
    run_going_on();
    EXPECT_EQ(log(), header() + installed("a") + c.lines);
    EXPECT_EQ(zt::read_text(target + "/a"), "old");
  }
}

// A new file takes its name at its step while replaced files before it wait
// for their renames: its line comes then, and puts the log in place. A
// replacement that cannot take its name leaves the earlier file, still
// named, and its failure line; the earlier log's file that this run has none
// of keeps its line.
TEST_F(EarlierLogTest, ANewFileIsNamedAtItsStepWhileReplacedFilesBeforeItWait) {
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"n", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"m", "$APP", "e/missing", PLATFORM_ANY, nullptr}});
  earlier({"a", "kept"}, old_header() + installed("a") + installed("kept") +
                             "Installation completed without any errors.\n");
  output_file_rename = rename_failing_one;
  failing_rename = "a";
  show_page(INSTALL_PAGE_TARGET);
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_FALSE(run());
  EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/a: " + std::strerror(EIO) + "|");
  const std::string carried = installed("a") + installed("kept");
  EXPECT_EQ(log(), header() + carried + installed("n") + failed("a", "e/a"));
  go_on();
  ASSERT_FALSE(run());
  EXPECT_EQ(box_text(failure_box()), "T8|" + target + "/m: Error: File e/missing not found in package.|");
  const std::string lines = carried + installed("n") + failed("a", "e/a") + failed("m", "e/missing");
  EXPECT_EQ(log(), header() + lines);
  click_button(failure_box()->second_button);
  frame();
  EXPECT_EQ(log(), header() + lines);
  EXPECT_EQ(zt::read_text(target + "/a") + zt::read_text(target + "/n"), "olda");
}

// A container's filter of system calls may refuse the rename that replaces
// nothing (EPERM, EACCES; ENOSYS where it says the call is missing), and
// the link as well: the files of a reinstallation copied while the earlier
// log is read, each waiting under a fresh name for its free name, still
// reach their names whole by the next way, and the run completes without a
// box.
int filter_answer = 0;
int rename_new_tries = 0;
int rename_new_refused(int, const char*, const char*) {
  ++rename_new_tries;
  errno = filter_answer;
  return -1;
}
int link_refused(int, const char*, const char*) {
  errno = filter_answer;
  return -1;
}

TEST_F(EarlierLogTest, NewFilesReachTheirNamesWhereAFilterRefusesTheRename) {
  zt::SeamRestore<int (*)(int, const char*, const char*)> keep_link(output_file_link);
  const std::string b("b\0\nb", 4), c(70000, 'c');
  store("e/b", b);
  store("e/c", c);
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"b", "$APP/sub", "e/b", PLATFORM_ANY, nullptr},
             {"c", "$APP", "e/c", PLATFORM_ANY, nullptr}});
  // An earlier log read a frame's share at a time over more frames than the
  // run has file steps: every file is copied while it is read.
  std::string earlier_log = old_header();
  while (earlier_log.size() < 6 * 1024 * 1024) earlier_log += std::string(4000, 'x') + "\n";
  show_page(INSTALL_PAGE_TARGET);
  for (int answer : {EPERM, EACCES, ENOSYS}) {
    for (bool link_too : {false, true}) {
      SCOPED_TRACE(std::string(strerrorname_np(answer)) + (link_too ? ", the link too" : ""));
      earlier({}, earlier_log);
      filter_answer = answer;
      rename_new_tries = 0;
      output_file_rename_new = rename_new_refused;
      output_file_link = link_too ? link_refused : keep_link.saved;
      rebuild(INSTALL_PAGE_PROGRESS);
      EXPECT_TRUE(run(1000)) << box_text(failure_box());
      EXPECT_EQ(rename_new_tries, 3);
      EXPECT_EQ(zt::read_text(target + "/a"), "a");
      EXPECT_EQ(zt::read_text(target + "/sub/b"), b);
      EXPECT_TRUE(zt::read_text(target + "/c") == c);
      EXPECT_EQ(log(), header() + installed("a") + installed("sub/b") + installed("c") +
                           "Installation completed without any errors.\n");
      std::vector<std::string> fresh;
      for (const auto& e : std::filesystem::recursive_directory_iterator(target))
        if (e.path().filename().string().rfind(".zorv-", 0) == 0) fresh.push_back(e.path().string());
      EXPECT_EQ(fresh, std::vector<std::string>{});
      go_back();
    }
  }
}

// A complete reinstallation of the same item writes the log its first
// installation wrote, byte for byte, shortcut line and all; over another
// item's installation, that item's files keep their lines before the run's.
// Cut off before its completion line, it leaves the same lines without it.
TEST_F(EarlierLogTest, ACompleteReinstallWritesTheLogAFirstInstallationWrites) {
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}, {"b", "$APP/sub", "e/a", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
  const std::string lines = installed("a") + installed("sub/b") + web_link_line("Site");
  const std::string done = "Installation completed without any errors.\n";
  const std::string other = old_header() + installed("other/o") + web_link_line("Other") +
                            "Installation completed with 1 errors.\n";
  const std::string moved = target + ".moved";
  show_page(INSTALL_PAGE_TARGET);
  std::filesystem::remove_all(target);
  go_back();
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run());
  const std::string first = log();
  EXPECT_EQ(first, header() + lines + done);
  const struct {
    const char* what;
    std::string earlier_log;  // empty: the first installation's
    std::vector<std::string> files;
    bool cut_off;
    std::string left;
  } cases[] = {
      {"the same item", "", {"a", "sub/b"}, false, header() + lines + done},
      {"the same item, cut off", "", {"a", "sub/b"}, true, header() + lines},
      {"another item", other, {"other/o"}, false,
       header() + installed("other/o") + web_link_line("Other") + lines + done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(moved);
    earlier(c.files, c.earlier_log.empty() ? first : c.earlier_log);
    // Its completion step is next.
    ASSERT_TRUE(run_to_step(4));
    std::string folder = target;
    if (c.cut_off) {
      std::filesystem::rename(target, moved);
      std::filesystem::create_directory(target);
      folder = moved;
    }
    EXPECT_EQ(run(), !c.cut_off);
    EXPECT_EQ(zt::read_text(folder + "/install_log.txt"), c.left);
  }
}

// The earlier log gives only what the earlier installation could have
// written of what is still in place: from a regular file of this log's form
// at the name, the user's or root's, within the size limit, its "Installed"
// lines of files still below the target and its shortcut lines, each once.
// Anything else gives none, and the run goes on as with no earlier log.
// Here the run is left after its first file, whose name holds the words of a
// failed line.
TEST_F(EarlierLogTest, OnlyWhatTheEarlierInstallationCouldHaveWrittenIsCarried) {
  const char* odd = "a\" failed to unpack (x";
  // Files after c, so that the steps outlast the reading of the longest
  // earlier log: the run is left with the first file in place.
  std::vector<std::string> later;
  for (int i = 0; i < 30; ++i) later.push_back("later" + std::to_string(i));
  std::vector<FILE_ROW> rows = {{odd, "$APP", "e/a", PLATFORM_ANY, nullptr},
                                {"b", "$APP", "e/a", PLATFORM_ANY, nullptr},
                                {"c", "$APP", "e/a", PLATFORM_ANY, nullptr}};
  for (const std::string& name : later) rows.push_back({name.c_str(), "$APP", "e/a", PLATFORM_ANY, nullptr});
  set_files(rows);
  const std::string elsewhere = home + "/elsewhere.txt";
  const std::string b = installed("b"), site = web_link_line("Site");
  const std::string good = old_header() + failed(odd, "e/a") + b + failed("c", "e/c") + b + site +
                           "Shortcut \"S\" not created (x)\nInstallation completed with 2 errors.\n";
  auto of_size = [&](size_t size) {
    const std::string start = old_header() + b;
    return start + std::string(size - start.size() - 1, 'x') + "\n";
  };
  const std::string control_name = "c\x01" "d";
  const struct {
    const char* what;
    std::string earlier_log;
    std::vector<std::string> files;
    enum { OWN, LINK, STRANGERS } kind;
    std::string carried;
  } cases[] = {
      {"a log of this form", good, {"b", "c"}, cases[0].OWN, b + site},
      {"a file no longer there", good, {"c"}, cases[0].OWN, site},
      {"a link to one", good, {"b"}, cases[0].LINK, ""},
      {"another user's", good, {"b"}, cases[0].STRANGERS, ""},
      {"paths not below the target",
       old_header() + "Installed \"/etc/passwd\"\nInstalled \"" + target + "x/b\"\n" + installed("sub/../b") +
           installed("./b") + installed("sub//b") + installed("") + "Installed \"" + target + "\"\n" + b,
       {"b", "sub/b"}, cases[0].OWN, b},
      {"a name with a control byte", old_header() + installed(install_log_text(control_name.c_str())),
       {control_name}, cases[0].OWN, installed(install_log_text(control_name.c_str()))},
      {"odd bytes",
       old_header() + "Installed \"" + target + "/b" + std::string(1, '\0') + "\"\n" + "Installed \"" + target +
           "/c\x1b\"\n" + installed("\xC3\xA9") + "Installed \"\n\"" + target + "/b\" failed to unpack\n" +
           "create_desktop_shortcut( 1 \n" + "Installed \"" + target + "/c\"",
       // The last line counts without its line end.
       {"b", "c", "\xC3\xA9"}, cases[0].OWN, installed("\xC3\xA9") + installed("c")},
      {"another header", "Installed files\n---------------\n\nLanguage: Old\n" + b, {"b"}, cases[0].OWN, ""},
      {"as large as may be", of_size(INSTALL_EARLIER_LOG_LIMIT), {"b"}, cases[0].OWN, b},
      {"a byte larger", of_size(INSTALL_EARLIER_LOG_LIMIT + 1), {"b"}, cases[0].OWN, ""},
  };
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    earlier(c.files, c.earlier_log);
    const std::string at_name = target + "/install_log.txt";
    if (c.kind == c.LINK) {
      zt::write_text(elsewhere, c.earlier_log);
      ASSERT_EQ(std::remove(at_name.c_str()), 0);
      ASSERT_EQ(symlink(elsewhere.c_str(), at_name.c_str()), 0);
    } else if (c.kind == c.STRANGERS) {
      ASSERT_EQ(chown(at_name.c_str(), 65534, 65534), 0);
    }
    ASSERT_TRUE(run_to_step(2));
    // A long earlier log is read over frames: the file waits for it.
    for (int i = 0; i < 100 && !zt::file_exists(target + "/" + odd); ++i) frame();
    // A new name stepped in the frame the log was read takes its name at
    // once, while b waits for its sync; its line follows within a frame
    // interval.
    const std::string placed = header() + c.carried + installed(odd);
    EXPECT_EQ(log().substr(0, placed.size()), placed);
    std::string run_lines = installed(odd);
    for (const std::string& name : later)
      if (zt::file_exists(target + "/" + name)) run_lines += installed(name);
    go_back();
    EXPECT_EQ(install_error_count, 0);
    EXPECT_EQ(log(), header() + c.carried + run_lines);
    if (c.kind == c.LINK) {
      EXPECT_EQ(zt::read_text(elsewhere), c.earlier_log);
    }
  }
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Each line of the earlier log is judged once, at a cost that grows with its
// length: one line of 2 MiB, a failed line's words repeated (a group member
// may plant such a log in a group-writable target), costs a small share of
// the CPU a second of spinning takes; a cost that grew with the square of
// its length would take hours.
TEST_F(EarlierLogTest, OneLongOddLineCostsTimeInItsLengthOnly) {
  set_files({{"b", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  std::string odd = old_header() + "\"";
  const std::string words = "x\" failed to unpack (";
  while (odd.size() + words.size() + 2 < 2 * 1024 * 1024) odd += words;
  odd += ")\n";
  earlier({"b"}, odd + installed("b"));
  show_page(INSTALL_PAGE_TARGET);
  const double before = cpu_seconds();
  go_back();
  rebuild(INSTALL_PAGE_PROGRESS);
  ASSERT_TRUE(run());
  EXPECT_LT(cpu_seconds() - before, 1.0);
  EXPECT_EQ(log(), header() + installed("b") + "Installation completed without any errors.\n");
}

// No frame reads more than a share of the earlier log: a log of 4 MiB is
// read over several frames. The file steps do not wait for it: each copies
// its file, a frame each, under a fresh name. But no file of the run takes
// its name before the log is read whole (a new name neither, which the
// earlier log at the name does not name), nor does the log at the shortcut
// step (it could not name the earlier files then); then they take their
// names in file order. Left while it is read, the run leaves the earlier
// log and the files as they were, at once; grown past the limit while it is
// read, it gives no line.
TEST_F(EarlierLogTest, AnEarlierLogIsReadAShareAFrameBeforeTheFirstFile) {
  const std::string b = installed("b"), c = installed("c"), filler = std::string(4000, 'x') + "\n";
  auto of_size = [&](size_t size) {
    std::string text = old_header() + b;
    while (text.size() + filler.size() + c.size() < size) text += filler;
    return text + c;
  };
  const size_t kSize = 4 * 1024 * 1024;
  const std::string earlier_log = of_size(kSize), near_limit = of_size(INSTALL_EARLIER_LOG_LIMIT);
  const std::string done = "Installation completed without any errors.\n";
  enum { READ, LEFT, GROWN };
  const struct {
    const char* what;
    bool files;
    int how;
    std::string left;
  } cases[] = {
      {"read whole", true, READ, header() + b + c + installed("n") + done},
      {"read whole, no file", false, READ, header() + b + c + done},
      {"left while it is read", true, LEFT, earlier_log},
      // Within the limit by less than what is added while it is read.
      {"grown past the limit while it is read", true, GROWN, header() + b + installed("n") + done},
  };
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    if (cs.files)
      set_files({{"b", "$APP", "e/a", PLATFORM_ANY, nullptr}, {"n", "$APP", "e/a", PLATFORM_ANY, nullptr}});
    else
      set_files({});
    earlier({"b", "c"}, cs.how == GROWN ? near_limit : earlier_log);
    const std::string at_name = target + "/install_log.txt";
    struct stat earlier_st;
    ASSERT_EQ(stat(at_name.c_str(), &earlier_st), 0);
    auto earlier_there = [&] {
      struct stat st;
      return stat(at_name.c_str(), &st) == 0 && st.st_ino == earlier_st.st_ino;
    };
    // The files copied whole under fresh names, not yet at their names.
    auto copies = [&] {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator(target))
        n += e.path().filename().string().rfind(".zorv-", 0) == 0 && zt::read_text(e.path().string()) == "a";
      return n;
    };
    rebuild(INSTALL_PAGE_PROGRESS);
    int frames = 0, most_copies = 0, first_copy_frame = -1;
    // A frozen clock: the share is counted in bytes.
    for (; earlier_there() && frames < 1000 && !failure_box(); ++frames) {
      EXPECT_FALSE(zt::file_exists(target + "/n"));
      EXPECT_EQ(zt::read_text(target + "/b"), "old");
      most_copies = std::max(most_copies, copies());
      if (first_copy_frame < 0 && most_copies > 0) first_copy_frame = frames;
      if (frames == 3 && cs.how == LEFT) {
        leave_install_run();
        break;
      }
      if (frames == 3 && cs.how == GROWN) {
        FILE* f = std::fopen((target + "/install_log.txt").c_str(), "a");
        ASSERT_TRUE(f);
        std::fputs((filler + filler + c).c_str(), f);
        std::fclose(f);
      }
      // The clock moves for the log grown: what it gave is written by then.
      frame(cs.how == GROWN ? 16 : 0);
    }
    if (cs.how == READ) {
      EXPECT_GE(frames, static_cast<int>(kSize / (1024 * 1024)) - 1);
    }
    // Both files are copied, one a frame from the first, while the log is
    // read.
    EXPECT_EQ(most_copies, cs.files ? 2 : 0);
    // From the frame after the run's start (step 0).
    EXPECT_EQ(first_copy_frame, cs.files ? 2 : -1);
    if (cs.how == LEFT) {
      remove_waiting_fresh_files();
      EXPECT_EQ(copies(), 0);
      EXPECT_FALSE(zt::file_exists(target + "/n"));
      EXPECT_EQ(zt::read_text(target + "/b"), "old");
    }
    if (cs.how != LEFT) {
      EXPECT_TRUE(run());
    }
    EXPECT_EQ(log(), cs.left);
    go_back();
  }
}

// While the earlier log is read, no more files wait for it than a batch
// keeps folders open: on a clock that moves a reading share at each look,
// the log is read a chunk a frame, and the copies of a hundred files, each
// in a folder of its own, stop at the batch's folders until it is read.
INT_U32 hurried_clock() { return clock_now() += 4; }

TEST_F(EarlierLogTest, NoMoreFilesWaitForTheEarlierLogThanABatchKeepsFoldersOpen) {
  zt::GlobalsRestore kept_clock{time_ms_source};
  const int kFolders = 100;
  std::vector<std::string> folders;
  for (int i = 0; i < kFolders; ++i) folders.push_back("$APP/d" + std::to_string(i));
  std::vector<FILE_ROW> rows;
  for (const std::string& folder : folders) rows.push_back({"f", folder.c_str(), "e/a", PLATFORM_ANY, nullptr});
  set_files(rows);
  std::string earlier_log = old_header();
  while (earlier_log.size() < 8 * 1024 * 1024) earlier_log += std::string(4000, 'x') + "\n";
  earlier({}, earlier_log);
  struct stat earlier_st;
  ASSERT_EQ(stat((target + "/install_log.txt").c_str(), &earlier_st), 0);
  auto earlier_there = [&] {
    struct stat st;
    return stat((target + "/install_log.txt").c_str(), &st) == 0 && st.st_ino == earlier_st.st_ino;
  };
  show_page(INSTALL_PAGE_TARGET);
  time_ms_source = hurried_clock;
  rebuild(INSTALL_PAGE_PROGRESS);
  auto copies = [&] {
    int n = 0;
    for (int i = 0; i < kFolders; ++i) {
      const std::string folder = target + "/d" + std::to_string(i);
      if (!std::filesystem::is_directory(folder)) continue;
      for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().rfind(".zorv-", 0) == 0;
    }
    return n;
  };
  int most = 0, frames = 0;
  for (; earlier_there() && frames < 1000 && !failure_box(); ++frames) {
    most = std::max(most, copies());
    frame();
  }
  EXPECT_GT(frames, kFolders);
  EXPECT_EQ(most, 65);  // the batch's folders, and the one the step holds
  ASSERT_TRUE(run(1000));
  // Each file once, in the order they took their names: new names at once
  // once the log was read, the waiting ones after their sync.
  std::vector<std::string> lines, expected;
  const std::string text = log(), done = "Installation completed without any errors.\n";
  ASSERT_EQ(text.substr(0, header().size()), header());
  ASSERT_GE(text.size(), header().size() + done.size());
  ASSERT_EQ(text.substr(text.size() - done.size()), done);
  for (size_t at = header().size(), end; (end = text.find('\n', at)) < text.size() - done.size(); at = end + 1)
    lines.push_back(text.substr(at, end + 1 - at));
  for (int i = 0; i < kFolders; ++i) expected.push_back(installed("d" + std::to_string(i) + "/f"));
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

// The run's lines wait behind the earlier log's while it is read: a file
// that fails while a long log is read shows its box at once, and its line
// follows every carried line.
TEST_F(EarlierLogTest, AFailureWhileTheEarlierLogIsReadIsLoggedAfterItsLines) {
  const std::string b = installed("b"), c = installed("c"), filler = std::string(4000, 'x') + "\n";
  std::string earlier_log = old_header() + b;
  while (earlier_log.size() < 3 * 1024 * 1024) earlier_log += filler;
  earlier_log += c;
  set_files({{"gone", "$APP", "e/missing", PLATFORM_ANY, nullptr}, {"b", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  earlier({"b", "c"}, earlier_log);
  show_page(INSTALL_PAGE_TARGET);
  rebuild(INSTALL_PAGE_PROGRESS);
  int frames = 0;
  for (; frames < 10 && !failure_box(); ++frames) frame();
  EXPECT_EQ(frames, 2);  // the step after the run's start, with the log unread
  EXPECT_EQ(log(), earlier_log);
  go_on();
  ASSERT_TRUE(run());
  EXPECT_EQ(log(), header() + b + c + failed("gone", "e/missing") + "Installation completed with 1 errors.\n");
}

// A line waits no longer than a frame interval, also while no line follows
// it: here the run waits under the quit box.
TEST_F(EarlierLogTest, ALineWaitsNoLongerThanAFrameIntervalWhileTheRunWaits) {
  set_files({{"a", "$APP", "e/a", PLATFORM_ANY, nullptr}, {"b", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  std::filesystem::remove_all(target);
  show_page(INSTALL_PAGE_PROGRESS);
  // A frozen clock: the lines wait.
  for (int i = 0; i < 10 && !zt::file_exists(target + "/b"); ++i) frame(0);
  ASSERT_EQ(log(), header());
  open_quit_box(0);
  frame(16);
  EXPECT_EQ(log(), header() + installed("a") + installed("b"));
}

// ---- a log that cannot be written --------------------------------------------------

// The log's writes: those numbered fail_from to fail_until fail with ENOSPC,
// each after half its bytes. At the first failure, what the run has in
// place then is noted (what_is_placed).
int write_calls = 0;
int fail_from = 0, fail_until = 0;
bool write_failing(int fd, const void* data, size_t size) {
  ++write_calls;
  if (write_calls < fail_from || write_calls > fail_until) return write_whole(fd, data, size);
  if (write_calls == fail_from && what_is_placed) placed_at_failure = what_is_placed();
  write_whole(fd, data, size / 2);
  errno = ENOSPC;
  return false;
}

// What a log that could not be written leaves unnamed, as the box and the
// debug stream say it, written out by hand.
TEST(InstallLogLoss, TheTextCountsWhatTheLostLinesNamed) {
  const struct {
    long files, shortcuts;
    const char* text;
  } rows[] = {
      {0, 0, "the log could not be written"},
      {1, 0, "the log could not be written: the 1 file installed since its last good write is named nowhere"},
      {0, 1, "the log could not be written: the 1 shortcut installed since its last good write is named nowhere"},
      {3, 0, "the log could not be written: the 3 files installed since its last good write are named nowhere"},
      {1, 1,
       "the log could not be written: the 1 file and 1 shortcut installed since its last good write are named "
       "nowhere"},
      {293, 2,
       "the log could not be written: the 293 files and 2 shortcuts installed since its last good write are named "
       "nowhere"},
  };
  for (const auto& r : rows) {
    INSTALL_LOG_LOSS loss;
    loss.error = ENOSPC;
    loss.files = r.files;
    loss.shortcuts = r.shortcuts;
    EXPECT_EQ(install_log_loss_text(loss), r.text);
  }
}

// A write of the log that fails keeps its lines, cut back to its last whole
// line, and they go at the next frame: a write that fails once leaves the
// log a good run writes, byte for byte, and no failure. One that fails again
// ends the run as a log taken away does: counted once, its box says why, and
// the log never says "without any errors"; a reinstallation's log that lacks
// the carried lines never takes the earlier log's name. Every write of a
// first installation and of a reinstallation is failed in turn: the first,
// the carried lines', later ones, the completion line's. Over an earlier log
// longer than a frame's share, the carried lines are written in the frame
// of the first file, a new one.
TEST_F(EarlierLogTest, AWriteOfTheLogThatFailsIsTriedAgainOrTheRunSaysSo) {
  const std::vector<std::string> names = four_files_and_two_sites();
  install_log_write = write_failing;
  const std::string done = "Installation completed without any errors.\n";
  const std::string sites = web_link_line("Site") + web_link_line("Site2");
  const std::string files = installed("a") + installed("b") + installed("c");
  const std::string short_log = old_header() + installed("kept") + files;
  std::string long_log = old_header() + installed("kept");
  while (long_log.size() < 3 * 1024 * 1024 / 2) long_log += std::string(999, 'x') + "\n";
  long_log += files;
  const std::string carried = header() + installed("kept") + files;
  const struct {
    const char* what;
    const std::string* earlier_log;  // null: none
    std::string carried;             // what the log holds before this run's own lines
    std::string good;
  } cases[] = {
      {"a first installation", nullptr, header(), header() + installed("n") + files + sites + done},
      {"a reinstallation", &short_log, carried, carried + installed("n") + sites + done},
      {"a reinstallation over a long log", &long_log, carried, carried + installed("n") + sites + done},
  };
  const std::string log_line =
      install_log_text((target + "/install_log.txt").c_str()) + ": " + std::strerror(ENOSPC) + "|";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto run_failing = [&](int from, int until) {
      if (c.earlier_log)
        earlier({"a", "b", "c", "kept"}, *c.earlier_log);
      else
        std::filesystem::remove_all(target);
      for (const char* title : {"Site", "Site2"}) std::remove((home + "/Desktop/" + title + ".desktop").c_str());
      placed_at_failure.clear();
      write_calls = 0;
      fail_from = from;
      fail_until = until;
      show_page(INSTALL_PAGE_TARGET);
      frame();
      show_page(INSTALL_PAGE_PROGRESS);
      // Boxes until the run has finished, one shown as it finishes too.
      return boxes_until_finished();
    };
    ASSERT_EQ(run_failing(0, 0), "");
    ASSERT_EQ(log(), c.good);
    const int writes = write_calls;
    ASSERT_GE(writes, c.earlier_log ? 3 : 2);
    for (int k = 1; k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes));
      EXPECT_EQ(run_failing(k, k), "");
      EXPECT_EQ(install_error_count, 0);
      EXPECT_EQ(log(), c.good);
      // Failing for good: from write k on, or at k and its one try again
      // (a log that failed twice in a row is not tried a third time).
      for (const int until : {INT_MAX, k + 1}) {
        SCOPED_TRACE("failing until " + std::to_string(until));
        const std::string boxes = run_failing(k, until);
        EXPECT_EQ(install_error_count, 1);
        const std::string left = log();
        // No file took its name, and no shortcut was made, after the write
        // that failed: what is unnamed is what its lines named, and the box
        // says how much.
        const std::set<std::string> placed = what_is_placed();
        EXPECT_EQ(placed, placed_at_failure);
        INSTALL_LOG_LOSS loss;
        for (const std::string& p : placed) {
          const bool file = p.size() == 1;
          const std::string line = file ? installed(p) : web_link_line(p.c_str());
          if (left.find(line) == std::string::npos) ++(file ? loss.files : loss.shortcuts);
        }
        EXPECT_EQ(boxes, log_line + install_log_loss_text(loss) + "|");
        if (!(c.earlier_log && left == *c.earlier_log)) {
          // Whole lines of the good log, the carried ones at least, and no
          // completion line.
          EXPECT_EQ(left, c.good.substr(0, left.size()));
          EXPECT_GE(left.size(), c.carried.size());
          EXPECT_LE(left.size(), c.good.size() - done.size());
          EXPECT_EQ(left.back(), '\n');
        }
      }
    }
  }
}

// A write of the log that fails in the middle of a frame's renames: no file
// takes its name after it until its lines are written (here never: every
// later write fails too). On a clock that stands still, the shortcut step's
// frame renames the whole batch but for the log's writes, which go at each
// 64 KiB of lines. What the run leaves unnamed is what the failed write's
// lines named, and its box counts them.
TEST_F(EarlierLogTest, NoFileTakesItsNameAfterAFailedWriteAmongTheRenames) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back(std::string(200, 'x') + std::to_string(i));
  std::vector<FILE_ROW> rows;
  for (const std::string& n : names) rows.push_back({n.c_str(), "$APP", "e/a", PLATFORM_ANY, nullptr});
  set_files(rows);
  // Files of an earlier installation without its log: each is replaced, and
  // waits in the batch until the shortcut step.
  std::filesystem::remove_all(target);
  std::filesystem::create_directories(target);
  for (const std::string& n : names) zt::write_text(target + "/" + n, "old");
  what_is_placed = [&] {
    std::set<std::string> placed;
    for (const std::string& n : names)
      if (zt::read_text(target + "/" + n) == "a") placed.insert(n);
    return placed;
  };
  install_log_write = write_failing;
  write_calls = 0;
  fail_from = fail_until = INT_MAX;
  show_page(INSTALL_PAGE_PROGRESS);
  for (int i = 0; i < 1000 && (install_step_limit == 0 || install_step_count < install_step_limit) && !failure_box();
       ++i)
    frame(0);
  ASSERT_EQ(install_step_count, install_step_limit);
  ASSERT_TRUE(what_is_placed().empty());
  fail_from = write_calls + 1;
  for (int i = 0; i < 10 && !failure_box(); ++i) frame(0);
  ASSERT_TRUE(failure_box());
  EXPECT_EQ(install_error_count, 1);
  const std::set<std::string> placed = what_is_placed();
  EXPECT_EQ(placed.size(), placed_at_failure.size());
  EXPECT_TRUE(placed == placed_at_failure);
  EXPECT_GT(placed.size(), 0u);
  EXPECT_LT(placed.size(), names.size());
  const std::string left = log();
  INSTALL_LOG_LOSS loss;
  for (const std::string& p : placed) loss.files += left.find(installed(p)) == std::string::npos;
  EXPECT_EQ(box_text(failure_box()), install_log_text((target + "/install_log.txt").c_str()) + ": " +
                                         std::strerror(ENOSPC) + "|" + install_log_loss_text(loss) + "|");
}

// ---- a log that fails for good, at every end ----------------------------------------

// The lines said on the "ZORV Platform" debug stream while `body` runs.
std::string said_while(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  body();
  return ::testing::internal::GetCapturedStdout();
}

// The completion line goes in the write that closes the log. On a clock that
// stands still from the shortcut step's write on, no frame's write comes
// before it: a closing write that fails once is tried again at once, and the
// log is whole; one that fails again is a failure of its own, shown in a box
// and said on the debug stream, and the log never says "without any errors".
TEST_F(EarlierLogTest, TheClosingWriteIsTriedOnceMore) {
  set_files({{"n", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
  install_log_write = write_failing;
  zt::GlobalsRestore kept{platform_debug_stream()->flags};
  platform_debug_stream()->flags = DEBUG_TO_CONSOLE;
  const std::string before = header() + installed("n") + web_link_line("Site");
  const std::string whole = before + "Installation completed without any errors.\n";
  const std::string log_line = install_log_text((target + "/install_log.txt").c_str()) + ": " + std::strerror(ENOSPC);
  const struct {
    int failures;  // of the closing write
    int writes;    // it makes
    std::string log, box, said;
  } cases[] = {
      {0, 1, whole, "", ""},
      {1, 2, whole, "", ""},
      {2, 2, before, log_line + "|the log could not be written|", log_line + "; the log could not be written\n"},
  };
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.failures) + " failures");
    std::filesystem::remove_all(target);
    std::remove((home + "/Desktop/Site.desktop").c_str());
    write_calls = 0;
    fail_from = fail_until = INT_MAX;
    go_back();
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 100 && (install_step_limit == 0 || install_step_count <= install_step_limit) && !failure_box();
         ++i)
      frame();
    ASSERT_EQ(install_step_count, install_step_limit + 1);
    // The shortcut's line was written at its step.
    ASSERT_EQ(log(), before);
    fail_from = write_calls + 1;
    fail_until = write_calls + c.failures;
    const std::string said = said_while([&] { frame(0); });
    EXPECT_EQ(install_step_count, install_step_limit + 2);
    EXPECT_EQ(write_calls, fail_from - 1 + c.writes);
    EXPECT_EQ(log(), c.log);
    EXPECT_EQ(box_text(failure_box()), c.box);
    EXPECT_EQ(install_error_count, c.failures > 1 ? 1 : 0);
    EXPECT_EQ(said, c.said);
  }
}

// A file of the run took its name and the write of its line failed while the
// log still waited for the earlier log's name: closing the log then (no frame
// follows) tries the lines once more and puts the log at its name, or says
// what is unnamed and leaves the earlier log as it was.
TEST_F(EarlierLogTest, ALogClosedWhileItWaitsForItsNameWithAFilesLineTakesIt) {
  install_log_write = write_failing;
  const std::string earlier_log = old_header() + installed("a");
  for (const int failures : {1, 2}) {
    SCOPED_TRACE(std::to_string(failures) + " failures");
    earlier({"a"}, earlier_log);
    ASSERT_NO_FATAL_FAILURE(create_log_over_earlier());
    write_calls = 0;
    fail_from = 1;
    fail_until = failures;
    append_install_file_line(target + "/n");
    EXPECT_TRUE(place_install_log());
    EXPECT_TRUE(install_log_failing());
    EXPECT_EQ(log(), earlier_log);
    const INSTALL_LOG_LOSS loss = close_install_log();
    EXPECT_EQ(write_calls, 2);
    EXPECT_EQ(loss.error, failures == 1 ? 0 : ENOSPC);
    EXPECT_EQ(loss.files, failures == 1 ? 0 : 1);
    EXPECT_EQ(log(), failures == 1 ? header() + installed("a") + installed("n") : earlier_log);
  }
}

// A log whose writes fail for good at any end of its run: the files in place
// whose lines it lost are counted, and the loss is shown once where a page is
// still up (over the run when it is cut off, on the target page when the run
// was gone back from, at once over a box the run waits for) and said in one
// line on the debug stream at every end, also when the program quits.
TEST_F(EarlierLogTest, ALogThatFailsForGoodIsSaidOnceAtEveryEnd) {
  store("e/missing-not", "x");
  const std::vector<std::string> names = {"f0", "f1", "f2"};
  set_files({{"f0", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"f1", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"f2", "$APP", "e/a", PLATFORM_ANY, nullptr},
             {"bad", "$APP", "e/missing", PLATFORM_ANY, nullptr}});
  install_log_write = write_failing;
  zt::GlobalsRestore kept{platform_debug_stream()->flags};
  platform_debug_stream()->flags = DEBUG_TO_CONSOLE;
  const std::string moved = target + ".moved";
  const std::string log_line = install_log_text((target + "/install_log.txt").c_str()) + ": " + std::strerror(ENOSPC);
  // What the run's files in place under `root` leave unnamed by its log.
  auto loss_there = [&](const std::string& root) {
    INSTALL_LOG_LOSS loss;
    const std::string text = zt::read_text(root + "/install_log.txt");
    for (const std::string& n : names)
      if (zt::read_text(root + "/" + n) == "a" && text.find(installed(n)) == std::string::npos) ++loss.files;
    return loss;
  };
  enum END { GONE_BACK, QUIT, CUT_OFF, BOX_UP };
  const char* const end_names[] = {"gone back", "quit", "cut off", "a box up"};
  show_page(INSTALL_PAGE_TARGET);
  for (const END end : {GONE_BACK, QUIT, CUT_OFF, BOX_UP}) {
    SCOPED_TRACE(end_names[end]);
    std::filesystem::remove_all(target);
    std::filesystem::remove_all(moved);
    write_calls = 0;
    fail_from = fail_until = INT_MAX;
    go_back();
    rebuild(INSTALL_PAGE_PROGRESS);
    // f0 and f1 in place and named; f2 placed on a clock that stands still,
    // its line waiting. Every later write fails.
    for (int i = 0; i < 100 && (install_step_limit == 0 || install_step_count < 3) && !failure_box(); ++i) frame();
    ASSERT_EQ(install_step_count, 3);
    frame(0);
    ASSERT_EQ(log(), header() + installed("f0") + installed("f1"));
    ASSERT_EQ(zt::read_text(target + "/f2"), "a");
    fail_from = write_calls + 1;
    fail_until = INT_MAX;
    std::string root = target, said, shown;
    std::string expected_box = log_line + "|" + install_log_loss_text(loss_there(target)) + "|";
    if (end == GONE_BACK) {
      said = said_while([&] {
        rebuild(INSTALL_PAGE_TARGET);
        frame();
      });
      shown = box_text(failure_box());
      // A box of its own, on the page the run was left for: it only closes.
      ASSERT_TRUE(failure_box());
      EXPECT_FALSE(failure_box()->second_button);
      go_on();
    } else if (end == QUIT) {
      said = said_while([&] { leave_install_run(); });
      shown = box_text(failure_box());
      expected_box = "";
    } else if (end == CUT_OFF) {
      std::filesystem::rename(target, moved);
      std::filesystem::create_directory(target);
      root = moved;
      said = said_while([&] { frame(); });
      shown = box_text(failure_box());
      expected_box = install_log_text(target.c_str()) + ": the target folder was removed|" + log_line + "|" +
                     install_log_loss_text(loss_there(moved)) + "|";
      go_on();
    } else {
      frame(0);  // the failure box of "bad", whose write fails too
      ASSERT_TRUE(failure_box());
      said = said_while([&] { frame(0); });
      shown = box_text(failure_box());
      // Gone back from over both boxes, once the new one has slid in.
      said += said_while([&] {
        for (int i = 0; i < 3; ++i) frame(1000);
        click_button(failure_box()->second_button);
      });
      EXPECT_EQ(installer_database.current_page, INSTALL_PAGE_TARGET);
    }
    EXPECT_EQ(shown, expected_box);
    EXPECT_EQ(loss_there(root).files, 1);
    // Once: no box follows (a program that quits has no frame left), and
    // one line was said.
    if (end != QUIT)
      for (int i = 0; i < 3; ++i) said += said_while([&] { frame(); });
    EXPECT_FALSE(failure_box()) << box_text(failure_box());
    EXPECT_EQ(said, log_line + "; " + install_log_loss_text(loss_there(root)) + "\n");
    if (end == QUIT || end == CUT_OFF) go_back();
  }
}

// ---- a log whose sync is refused, or whose failed write is not cut back ---------------

// The answers a system-call filter (or a file system) gives a sync it does
// not let through. Each is a refusal: the log is not known to be on the disk.
const int kSyncRefusals[] = {EPERM, ENOSYS, EACCES, EINVAL};

// fdatasync, the sync of a file that replaces one (the log), refused with
// sync_refusal; syncfs, a batch's sync, let through.
int sync_refusal = 0;
int file_sync_refused(int, bool file_system) {
  if (file_system) return 0;
  errno = sync_refusal;
  return -1;
}

// The fresh files of the safe write in a folder.
std::vector<std::string> fresh_files_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind(".zorv-", 0) == 0) found.push_back(e.path().filename());
  return found;
}

class LogFailureTest : public EarlierLogTest {
 protected:
  void SetUp() override {
    EarlierLogTest::SetUp();
    platform_debug_stream()->flags = DEBUG_TO_CONSOLE;
  }
  // A run begun anew, answered "go on" at each box until it has finished:
  // the boxes' texts, and what the debug stream said meanwhile.
  std::string run_through(std::string* said) {
    go_back();
    std::string boxes;
    *said = said_while([&] {
      rebuild(INSTALL_PAGE_PROGRESS);
      boxes = boxes_until_finished();
      // The fresh files the run let go are removed over the frames after it.
      for (int i = 0; i < 10 && fresh_removals_waiting() > 0; ++i) frame();
    });
    return boxes;
  }
  // The box and the debug line of a log that could not be written.
  std::string log_box(int error, const INSTALL_LOG_LOSS& loss) {
    return install_log_text((target + "/install_log.txt").c_str()) + ": " + std::strerror(error) + "|" +
           install_log_loss_text(loss) + "|";
  }
  std::string log_said(int error, const INSTALL_LOG_LOSS& loss) {
    return install_log_text((target + "/install_log.txt").c_str()) + ": " + std::strerror(error) + "; " +
           install_log_loss_text(loss) + "\n";
  }

 private:
  zt::GlobalsRestore kept{platform_debug_stream()->flags};
};

// A reinstallation whose log's sync is refused (a sandbox's filter answers
// fdatasync EPERM, ENOSYS or EACCES; a file system EINVAL) cannot put its log
// in the earlier log's place: the earlier log stays byte for byte, no fresh
// file is left beside it, and the run ends at its first file in place as a
// run whose log cannot be written: its box and one debug line give the
// error and count the run's files named nowhere (those the earlier log does
// not name, or all when it is of another form), one failure is counted and
// no shortcut is made. Over generated reinstallations: files new to the
// target, files the earlier log names, files it does not, in any order,
// under an earlier log of this form or of another.
TEST_F(LogFailureTest, ALogWhoseSyncIsRefusedLeavesTheEarlierLogAndSaysWhatIsNamedNowhere) {
  output_file_sync = file_sync_refused;
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
  const std::string site = home + "/Desktop/Site.desktop";
  show_page(INSTALL_PAGE_TARGET);
  enum KIND { NEW, NAMED, UNNAMED, KIND_COUNT };
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const int refusal = kSyncRefusals[seed % std::size(kSyncRefusals)];
    sync_refusal = refusal;
    const size_t count = 1 + random() % 5;
    std::vector<std::string> names, existing;
    std::vector<FILE_ROW> rows;
    std::string earlier_log = old_header() + installed("kept");
    for (size_t i = 0; i < count; ++i) names.push_back("f" + std::to_string(i));
    for (const std::string& n : names) {
      rows.push_back({n.c_str(), "$APP", "e/a", PLATFORM_ANY, nullptr});
      const KIND kind = static_cast<KIND>(random() % KIND_COUNT);
      if (kind != NEW) existing.push_back(n);
      if (kind == NAMED) earlier_log += installed(n);
    }
    existing.push_back("kept");
    // A log of another form gives no lines, and names nothing for the run.
    const bool foreign = random() % 4 == 0;
    if (foreign) earlier_log = "an earlier log of another form\n" + earlier_log;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::strerror(refusal) + ", earlier log:\n" + earlier_log);
    set_files(rows);
    earlier(existing, earlier_log);
    std::remove(site.c_str());
    std::string said;
    const std::string boxes = run_through(&said);
    // One file of the run took its name, and the log could not follow.
    INSTALL_LOG_LOSS loss;
    int placed = 0;
    for (const std::string& n : names) {
      if (zt::read_text(target + "/" + n) != "a") continue;
      ++placed;
      if (foreign || earlier_log.find(installed(n)) == std::string::npos) ++loss.files;
    }
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(boxes, log_box(refusal, loss));
    EXPECT_EQ(said, log_said(refusal, loss));
    EXPECT_EQ(install_error_count, 1);
    EXPECT_EQ(log(), earlier_log);
    EXPECT_EQ(fresh_files_in(target), std::vector<std::string>{});
    EXPECT_FALSE(zt::file_exists(site));
  }
}

// A run none of whose files takes its name puts its log in place at the
// shortcut step, before the shortcut is made; a log waiting for its name
// with a file's line whose write failed once takes it at the close. A sync
// refused there is said as at a file: the error, what is named nowhere, the
// earlier log as it was.
TEST_F(LogFailureTest, ALogWhoseSyncIsRefusedAtTheShortcutsOrAtTheCloseIsSaidToo) {
  output_file_sync = file_sync_refused;
  const std::string earlier_log = old_header() + installed("a");
  for (const int refusal : kSyncRefusals) {
    SCOPED_TRACE(std::strerror(refusal));
    sync_refusal = refusal;
    {
      SCOPED_TRACE("at the shortcut step");
      set_files({{"x", "$APP", "e/missing", PLATFORM_ANY, nullptr}});
      add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
      earlier({"a"}, earlier_log);
      std::remove((home + "/Desktop/Site.desktop").c_str());
      show_page(INSTALL_PAGE_TARGET);
      std::string said;
      const std::string boxes = run_through(&said);
      const std::string log_failure = log_box(refusal, INSTALL_LOG_LOSS());
      ASSERT_GE(boxes.size(), log_failure.size());
      EXPECT_EQ(boxes.substr(boxes.size() - log_failure.size()), log_failure);
      EXPECT_EQ(boxes.find(log_failure), boxes.size() - log_failure.size());
      // After the file's failure, said once.
      const std::string log_line = log_said(refusal, INSTALL_LOG_LOSS());
      ASSERT_GE(said.size(), log_line.size());
      EXPECT_EQ(said.find(log_line), said.size() - log_line.size());
      EXPECT_EQ(install_error_count, 2);
      EXPECT_EQ(log(), earlier_log);
      EXPECT_EQ(fresh_files_in(target), std::vector<std::string>{});
      EXPECT_FALSE(zt::file_exists(home + "/Desktop/Site.desktop"));
      std::free(item().shortcuts);
      item().shortcuts = nullptr;
      item().shortcut_count = 0;
    }
    {
      SCOPED_TRACE("at the close");
      install_log_write = write_failing;
      fail_from = fail_until = INT_MAX;
      earlier({"a"}, earlier_log);
      ASSERT_NO_FATAL_FAILURE(create_log_over_earlier());
      write_calls = 0;
      fail_from = fail_until = 1;
      append_install_file_line(target + "/n");
      EXPECT_TRUE(place_install_log());
      const INSTALL_LOG_LOSS loss = close_install_log();
      EXPECT_EQ(loss.error, refusal);
      EXPECT_EQ(loss.path, target + "/install_log.txt");
      EXPECT_EQ(loss.files, 1);
      EXPECT_EQ(loss.shortcuts, 0);
      EXPECT_EQ(log(), earlier_log);
      EXPECT_EQ(fresh_files_in(target), std::vector<std::string>{});
      install_log_write = write_whole;
    }
  }
}

// The log's lseek, or its ftruncate after a failed write, fails at call
// seek_fail (with seek_error) or at every call (truncate_error).
int seek_calls = 0, seek_fail = 0, seek_error = 0, truncate_error = 0;
off_t seek_failing(int fd, off_t offset, int whence) {
  if (++seek_calls != seek_fail) return lseek(fd, offset, whence);
  if (what_is_placed) placed_at_failure = what_is_placed();
  errno = seek_error;
  return -1;
}
int truncate_failing(int, off_t) {
  errno = truncate_error;
  return -1;
}
// The log's write number fail_from writes its first cut_at bytes and fails
// with write_error.
size_t cut_at = 0;
int write_error = 0;
bool write_cut(int fd, const void* data, size_t size) {
  if (++write_calls != fail_from) return write_whole(fd, data, size);
  if (what_is_placed) placed_at_failure = what_is_placed();
  write_whole(fd, data, std::min(cut_at, size));
  errno = write_error;
  return false;
}

// A log whose end cannot be found before a write (lseek fails), or whose
// failed write cannot be cut back (ftruncate fails, the write having left
// any part of its lines), cannot be written: no file takes its name, and no
// shortcut is made, after it; the files and shortcuts in place whose whole
// line is not in the log at its name are counted, every one and no other,
// and said with the error in the box and on the debug stream. At every write
// of a first installation and of a reinstallation, with errors and cuts
// generated from the seed.
TEST_F(LogFailureTest, ALogThatCannotFindItsEndOrCutAFailedWriteBackCountsWhatIsNamedNowhere) {
  const std::vector<std::string> names = four_files_and_two_sites();
  const std::string earlier_log = old_header() + installed("kept") + installed("a") + installed("b");
  const int errors[] = {EIO, EBADF, ENOSPC, EFBIG, EROFS};
  enum MODE { SEEK, TRUNCATE };
  install_log_seek = seek_failing;
  install_log_truncate = truncate_failing;
  install_log_write = write_cut;
  show_page(INSTALL_PAGE_TARGET);
  for (const bool reinstall : {false, true}) {
    auto prepare = [&] {
      if (reinstall)
        earlier({"a", "b", "c", "kept"}, earlier_log);
      else
        std::filesystem::remove_all(target);
      for (const char* title : {"Site", "Site2"}) std::remove((home + "/Desktop/" + title + ".desktop").c_str());
      placed_at_failure.clear();
      seek_calls = write_calls = 0;
    };
    prepare();
    seek_fail = fail_from = INT_MAX;
    std::string said;
    ASSERT_EQ(run_through(&said), "");
    const std::string good = log();
    const int writes = write_calls;
    ASSERT_EQ(seek_calls, writes);
    ASSERT_GE(writes, 3);
    for (const MODE mode : {SEEK, TRUNCATE}) {
      for (int k = 1; k <= writes; ++k) {
        const unsigned seed = (reinstall ? 1000u : 0u) + (mode == SEEK ? 100u : 200u) + static_cast<unsigned>(k);
        std::mt19937 random(seed);
        const int error = errors[random() % std::size(errors)];
        SCOPED_TRACE("seed " + std::to_string(seed) + (reinstall ? ", a reinstallation" : ", a first installation") +
                     (mode == SEEK ? ", lseek" : ", ftruncate") + " failing at write " + std::to_string(k) + " of " +
                     std::to_string(writes) + ", " + std::strerror(error));
        prepare();
        seek_fail = mode == SEEK ? k : INT_MAX;
        seek_error = error;
        fail_from = mode == TRUNCATE ? k : INT_MAX;
        write_error = error;
        truncate_error = EPERM;
        // Any part of the write: none of it, a line's end, into a line.
        cut_at = random() % 200;
        const std::string boxes = run_through(&said);
        EXPECT_EQ(install_error_count, 1);
        const std::set<std::string> placed = what_is_placed();
        EXPECT_EQ(placed, placed_at_failure);
        const std::string left = log();
        INSTALL_LOG_LOSS loss;
        for (const std::string& p : placed) {
          const bool file = p.size() == 1;
          if (left.find(file ? installed(p) : web_link_line(p.c_str())) == std::string::npos)
            ++(file ? loss.files : loss.shortcuts);
        }
        EXPECT_EQ(boxes, log_box(error, loss));
        EXPECT_EQ(said, log_said(error, loss));
        if (!(reinstall && left == earlier_log)) {
          EXPECT_EQ(left, good.substr(0, left.size()));
        }
        if (mode == SEEK) {
          EXPECT_EQ(left.back(), '\n');
        }
        EXPECT_EQ(fresh_files_in(target), std::vector<std::string>{});
      }
    }
  }
}

// ---- what the earlier log names ----------------------------------------------------

// openat2 as a kernel or a sandbox answers where the call cannot be used:
// every call refused with openat2_answer.
int openat2_answer = ENOSYS;
long refused_openat2(int, const char*, struct open_how*, size_t) {
  errno = openat2_answer;
  return -1;
}

// A path of the earlier log is judged as it reads back, name by name from
// the held target, following no link in any name: only a regular file
// counts, carried in the form this run writes. Over every kind of object at
// a path, with openat2 and with the walk that stands in wherever openat2
// cannot be used: a kernel without it (ENOSYS), a system-call filter older
// than it (EPERM), flags or a size the kernel does not know (EINVAL, E2BIG).
// A folder at a file's path of the run is named in its failure line only.
TEST_F(EarlierLogTest, OnlyARegularFileBelowTheTargetReachedThroughNoLinkIsCarried) {
  set_files({{"d", "$APP", "e/a", PLATFORM_ANY, nullptr}});
  const struct {
    const char* what;
    const char* make;    // run in the target
    const char* logged;  // the path after the target's, as the earlier log has it
    const char* carried;  // as the run writes it; null: not carried
  } kinds[] = {
      {"a regular file", "printf x > f", "f", "f"},
      {"a folder", "mkdir -p d", "d", nullptr},
      {"a regular file in a folder", "printf x > d/g", "d/g", "d/g"},
      {"a link to a file inside", "ln -s f l_in", "l_in", nullptr},
      {"a link to a file outside", "printf x > ../outside.txt && ln -s ../outside.txt l_out", "l_out", nullptr},
      {"a dangling link", "ln -s nowhere l_none", "l_none", nullptr},
      {"a FIFO", "mkfifo p", "p", nullptr},
      {"a link to a folder inside, in a middle name", "ln -s d l_d", "l_d/g", nullptr},
      {"a link to /etc in the target", "ln -s /etc l_etc", "l_etc/passwd", nullptr},
      {"a link to a folder outside", "ln -s .. l_up", "l_up/outside.txt", nullptr},
      {"nothing", "", "missing", nullptr},
      {"an escaped '..'", "", "\\x2E\\x2E/outside.txt", nullptr},
      {"escaped '..' twice", "", "\\x2E\\x2E/\\x2E\\x2E/outside.txt", nullptr},
      {"an escaped '..' in the middle", "", "d/\\x2E\\x2E/f", nullptr},
      {"an escaped '/'", "", "\\x2Fetc/passwd", nullptr},
      {"a name cut at an escaped NUL", "printf x > z", "z\\x00.txt", nullptr},
      {"an escaped letter", "printf x > h", "\\x68", "h"},
      {"a backslash as written", "printf x > 'b\\n'", "b\\x5Cn", "b\\x5Cn"},
      {"a line end in a folder's name", "mkdir -p 'n\nl' && printf x > 'n\nl/i'", "n\\nl/i", "n\\nl/i"},
      {"a backslash of an older log", "printf x > 'q\\z'", "q\\z", "q\\x5Cz"},
      {"a backslash and n of an older log", "", "b\\n", nullptr},
  };
  const auto real_openat2 = install_path_openat2;
  for (const int answer : {0, ENOSYS, EPERM, EINVAL, E2BIG}) {
    SCOPED_TRACE(answer ? std::string("the walk, openat2 answering ") + std::strerror(answer) : "openat2");
    openat2_answer = answer;
    install_path_openat2 = answer ? refused_openat2 : real_openat2;
    earlier({}, "");
    std::string earlier_log = old_header(), carried;
    for (const auto& k : kinds) {
      ASSERT_EQ(zt::sh(std::string("cd '") + target + "' && " + (k.make[0] ? k.make : "true")), 0) << k.what;
      earlier_log += installed(k.logged);
      if (k.carried) carried += installed(k.carried);
    }
    zt::write_text(target + "/install_log.txt", earlier_log);
    show_page(INSTALL_PAGE_TARGET);
    EXPECT_EQ(run_going_on(), 1);
    EXPECT_EQ(log(), header() + carried + failed("d", "e/a") + "Installation completed with 1 errors.\n");
  }
}

// openat2 that refuses the paths in openat2_refusals with their errno, and
// opens every other as the kernel does.
std::map<std::string, int> openat2_refusals;
long (*kernel_openat2)(int, const char*, struct open_how*, size_t) = nullptr;
long openat2_refusing(int folder_fd, const char* path, struct open_how* how, size_t size) {
  const auto it = openat2_refusals.find(path);
  if (it == openat2_refusals.end()) return kernel_openat2(folder_fd, path, how, size);
  errno = it->second;
  return -1;
}

// Where openat2 can be used, a path it refuses by its own rules (a name
// outside the folder, a link, nothing there, no right to look) stays
// refused: no walk judges it again.
TEST_F(EarlierLogTest, APathOpenat2RefusesStaysRefused) {
  set_files({});
  const int answers[] = {EXDEV, ELOOP, ENOENT, ENOTDIR, EACCES, EAGAIN, ENAMETOOLONG};
  std::vector<std::string> files = {"kept"};
  std::string earlier_log = old_header() + installed("kept");
  zt::GlobalsRestore kept{openat2_refusals, kernel_openat2};
  kernel_openat2 = install_path_openat2;
  for (const int answer : answers) {
    const std::string name = "refused_" + std::to_string(answer);
    files.push_back(name);
    earlier_log += installed(name);
    openat2_refusals[name] = answer;
  }
  install_path_openat2 = openat2_refusing;
  earlier(files, earlier_log);
  show_page(INSTALL_PAGE_TARGET);
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(log(), header() + installed("kept") + "Installation completed without any errors.\n");
}

// An earlier log's shortcut line is read back and carried in the form this
// run writes: a raw backslash of an older log is "\x5C", as in the run's own
// line for that shortcut, so each shortcut is named once.
TEST_F(EarlierLogTest, ACarriedShortcutLineIsWrittenInThePresentForm) {
  set_files({});
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Si\\te");
  add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Now\\n");
  const struct {
    const char* read;     // the title as the earlier log holds it
    const char* written;  // as the log carries it
  } lines[] = {
      {"Si\\te", "Si\\x5Cte"},         // an older log's backslash, of a shortcut this run makes
      {"Old\\z", "Old\\x5Cz"},         // an older log's backslash, of one it does not
      {"Now\\x5Cn", "Now\\x5Cn"},      // this form, of one this run makes
      {"Tab\\x09", "Tab\\x09"},        // an escaped control character
      {"Low\\x7f", "Low\\x5Cx7f"},     // no escape: lower-case digits
  };
  std::string earlier_log = old_header(), carried;
  for (const auto& l : lines) {
    earlier_log += web_link_line(l.read);
    carried += web_link_line(l.written);
  }
  earlier({}, earlier_log);
  show_page(INSTALL_PAGE_TARGET);
  EXPECT_EQ(run_going_on(), 0);
  EXPECT_EQ(log(), header() + carried + "Installation completed without any errors.\n");
}

// ---- the reading share on its clock -------------------------------------------------

// A clock that moves 1 ms at each reading.
INT_U32 ticking_now = 0;
INT_U32 ticking_clock() { return ticking_now++; }

// A share reads the earlier log for 4 ms: on a clock that moves 1 ms a
// reading, and one reading a read of 64 KiB, four reads a share; a log of
// 1 MiB takes four shares, and a fifth finds its end.
TEST_F(EarlierLogTest, AShareReadsTheEarlierLogForFourMilliseconds) {
  std::string text = old_header();
  const std::string filler = std::string(99, 'x') + "\n";
  while (text.size() + filler.size() <= 1024 * 1024) text += filler;
  text += std::string(1024 * 1024 - text.size() - 1, 'y') + "\n";
  ASSERT_EQ(text.size(), 1024u * 1024u);
  earlier({}, text);
  const int target_fd = open(target.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(target_fd, 0);
  std::string reason;
  ASSERT_TRUE(create_install_log(target_fd, target, target_fd, target, "T0", &reason)) << reason;
  close(target_fd);
  time_ms_source = ticking_clock;
  int shares = 1;
  while (!read_earlier_install_log_share() && shares < 100) ++shares;
  close_install_log();
  EXPECT_EQ(shares, 5);
}

// ---- the log against the disk at every moment ---------------------------------------

// An item of kFiles files "f<n>" in $APP/many and a desktop shortcut, over
// an earlier installation of each form: every file there but f<kNewFile>,
// and another item's two files in $APP/other. A long whole log is read over
// three frames, and its installation lacks f0 as well: the run's first file
// is a new name, copied while the log is read.
const int kFiles = 6;
const int kNewFile = 3;
const int kNamedInPart = 4;  // a partial log names f0 .. f3

enum FORM { NO_LOG, WHOLE, PARTIAL, PLANTED, ANOTHER_ITEMS, LONG, FORM_COUNT };
const char* const kFormNames[FORM_COUNT] = {"no earlier log", "whole", "partial", "planted by another user",
                                            "another item's", "long, read over frames"};
enum END { COMPLETED, GONE_BACK, QUIT, CUT_OFF };

// Called at each moment inside a frame at which the disk changes: a rename
// of a replaced file, a write of the log, a sync before a rename (the log's
// or a shortcut's), the close of a file written (a shortcut made).
std::function<void()> at_moment;
int rename_at_moment(int from_folder, const char* from, int to_folder, const char* to) {
  const int r = renameat(from_folder, from, to_folder, to);
  if (at_moment) at_moment();
  return r;
}
int rename_new_at_moment(int folder, const char* from, const char* to) {
  const int r = renameat2(folder, from, folder, to, RENAME_NOREPLACE);
  if (at_moment) at_moment();
  return r;
}
bool write_at_moment(int fd, const void* data, size_t size) {
  const bool written = write_whole(fd, data, size);
  if (at_moment) at_moment();
  return written;
}
int sync_at_moment(int, bool) {
  if (at_moment) at_moment();
  return 0;
}
int close_at_moment(int fd) {
  const int r = ::close(fd);
  if (at_moment) at_moment();
  return r;
}
// Every seam through which the run changes the disk calls at_moment.
void call_at_every_moment() {
  output_file_rename = rename_at_moment;
  output_file_rename_new = rename_new_at_moment;
  output_file_sync = sync_at_moment;
  install_log_write = write_at_moment;
  output_file_close = close_at_moment;
}

class LogMomentTest : public EarlierLogTest {
 protected:
  void SetUp() override {
    EarlierLogTest::SetUp();
    store("e/new", "new");
    std::vector<FILE_ROW> rows;
    for (int i = 0; i < kFiles; ++i) names.push_back("f" + std::to_string(i));
    for (const std::string& n : names) rows.push_back({n.c_str(), "$APP/many", "e/new", PLATFORM_ANY, nullptr});
    set_files(rows);
    add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
    for (const std::string& n : names) paths.push_back("many/" + n);
    paths.push_back("other/o0");
    paths.push_back("other/o1");
    call_at_every_moment();
  }
  void TearDown() override {
    at_moment = nullptr;
    EarlierLogTest::TearDown();
  }
  std::string shortcut() { return home + "/Desktop/Site.desktop"; }

  // The target and the desktop as the earlier installation left them.
  void prepare(FORM form) {
    std::vector<std::string> there;
    for (int i = 0; i < kFiles; ++i)
      if (i != kNewFile) there.push_back("many/f" + std::to_string(i));
    if (form == LONG) there.erase(there.begin());
    there.push_back("other/o0");
    there.push_back("other/o1");
    std::string whole = old_header();
    for (const std::string& p : paths) whole += installed(p);
    whole += web_link_line("Site") + "Installation completed without any errors.\n";
    std::string partial = old_header();
    for (int i = 0; i < kNamedInPart; ++i) partial += installed("many/f" + std::to_string(i));
    partial += "Installed \"" + target + "/many/f";  // cut off in its line
    const std::string others = old_header() + installed("other/o0") + installed("other/o1") +
                               "Installation completed without any errors.\n";
    // Lines it does not carry between what it carries, more than two
    // frames' shares.
    std::string long_log = old_header();
    for (size_t i = 0; i < there.size(); ++i) {
      long_log += installed(there[i]);
      if (i == there.size() / 2)
        for (int k = 0; k < 640; ++k) long_log += std::string(4000, 'x') + "\n";
    }
    long_log += web_link_line("Site") + "Installation completed without any errors.\n";
    earlier(there, form == WHOLE || form == PLANTED ? whole
                   : form == PARTIAL              ? partial
                   : form == LONG                 ? long_log
                                                  : others);
    const std::string at_name = target + "/install_log.txt";
    if (form == NO_LOG) std::remove(at_name.c_str());
    if (form == PLANTED) {
      ASSERT_EQ(chown(at_name.c_str(), 65534, 65534), 0);
    }
    std::remove(shortcut().c_str());
    if (form == WHOLE || form == LONG) zt::write_text(shortcut(), "old");
    // What the earlier log names that a run must keep naming.
    must_name.clear();
    if (form == WHOLE || form == LONG)
      for (const std::string& p : there) must_name[p] = true;
    if (form == PARTIAL)
      for (int i = 0; i < kNamedInPart; ++i) must_name["many/f" + std::to_string(i)] = i != kNewFile;
    if (form == ANOTHER_ITEMS) must_name["other/o0"] = must_name["other/o1"] = true;
    shortcut_named_before = form == WHOLE || form == LONG;
    shortcut_seen = false;
    placed_at.clear();
  }

  // The log at its name against the disk below `root` (the target, or where
  // it was moved): every file in place that the run placed (before this
  // frame, unless the run has ended) or that the earlier log named is named
  // once; nothing is named that is not there; the desktop shortcut there is
  // named. `ended`: no file is excused for the frame it took its name in.
  void check(const std::string& root, bool ended, const std::string& moment) {
    SCOPED_TRACE(moment);
    const INT_U32 now = wmt::clock_now();
    const std::string text = zt::read_text(root + "/install_log.txt");
    // A shortcut made by the run: every file is named before it is made,
    // and it is named from the next moment on.
    const bool made = zt::file_exists(shortcut()), made_now = made && zt::read_text(shortcut()) != "old";
    const bool shortcut_due = ended || (made_now && shortcut_seen);
    shortcut_seen = shortcut_seen || made_now;
    ended = ended || made_now;
    const bool ours = text.compare(0, header().size(), header()) == 0;
    if (!ours && std::filesystem::is_directory(root + "/many"))
      for (const auto& e : std::filesystem::directory_iterator(root + "/many"))
        copied_before_the_log |= e.path().filename().string().rfind(".zorv-", 0) == 0;
    std::map<std::string, int> named;
    int shortcut_lines = 0;
    const std::string start = "Installed \"" + target + "/";
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      if (line.compare(0, start.size(), start) == 0 && line.back() == '"')
        ++named[line.substr(start.size(), line.size() - start.size() - 1)];
      shortcut_lines += line == web_link_line("Site").substr(0, web_link_line("Site").size() - 1);
    }
    for (const std::string& p : paths) {
      const bool placed = zt::read_text(root + "/" + p) == "new" && (placed_before(p, now) || ended);
      const auto earlier = must_name.find(p);
      if (placed || (earlier != must_name.end() && earlier->second && zt::file_exists(root + "/" + p))) {
        EXPECT_TRUE(named.count(p)) << p << " is in place and not named\n" << text;
      }
    }
    if (!ours) return;
    for (const auto& [p, count] : named) {
      EXPECT_EQ(count, 1) << p << " named " << count << " times\n" << text;
      EXPECT_TRUE(zt::file_exists(root + "/" + p)) << p << " is named and not there\n" << text;
    }
    if (made && (shortcut_named_before || shortcut_due)) {
      EXPECT_EQ(shortcut_lines, 1) << text;
    }
    EXPECT_LE(shortcut_lines, 1) << text;
  }

  // The run placed the file before the frame of `now`: it is noted the
  // first time it is seen.
  bool placed_before(const std::string& what, INT_U32 now) {
    return !placed_at.emplace(what, now).second && placed_at[what] < now;
  }

  // A run over the earlier installation, watched at every moment until it
  // ends as `end` after `frames` frames (or at its own end); the frames it
  // took.
  int watched_run(FORM form, END end, int frames) {
    prepare(form);
    const std::string trace = std::string(kFormNames[form]) + ", frame ";
    int frame_number = 0;
    at_moment = [&] {
      ++inside_moments;
      check(target, false, trace + std::to_string(frame_number) + ", inside");
    };
    rebuild(INSTALL_PAGE_PROGRESS);
    for (; frame_number < frames && !(install_step_count > install_step_limit + 1); ++frame_number) {
      EXPECT_FALSE(failure_box()) << trace << frame_number << box_text(failure_box());
      frame();
      check(target, false, trace + std::to_string(frame_number) + ", after");
    }
    at_moment = nullptr;
    std::string root = target;
    const std::string moved = target + ".moved";
    std::filesystem::remove_all(moved);
    if (end == GONE_BACK) {
      go_back();
    } else if (end == QUIT) {
      leave_install_run();
      go_back();
    } else if (end == CUT_OFF) {
      std::filesystem::rename(target, moved);
      std::filesystem::create_directory(target);
      frame();
      root = moved;
      go_back();
    }
    remove_waiting_fresh_files();
    check(root, true, trace + std::to_string(frame_number) + ", the end");
    if (end == COMPLETED) go_back();
    if (end == CUT_OFF) {
      std::filesystem::remove_all(target);
      std::filesystem::rename(moved, target);
    }
    return frame_number;
  }

  std::vector<std::string> names, paths;
  std::map<std::string, bool> must_name;
  std::map<std::string, INT_U32> placed_at;
  bool shortcut_named_before = false;
  bool shortcut_seen = false;
  int inside_moments = 0;
  bool copied_before_the_log = false;  // a file copied while the earlier log was at its name
};

// Killed at any moment, the log names every file in place once, save those
// the run placed in the frame of the kill, and the shortcut on the desktop;
// completed, or gone back from, quit or cut off after any frame, it names
// every file in place once, and nothing that is not there.
TEST_F(LogMomentTest, TheLogNamesWhatIsInPlaceAtEveryMomentAndEveryEnd) {
  show_page(INSTALL_PAGE_TARGET);
  for (int f = 0; f < FORM_COUNT; ++f) {
    const FORM form = static_cast<FORM>(f);
    SCOPED_TRACE(kFormNames[form]);
    copied_before_the_log = false;
    const int frames = watched_run(form, COMPLETED, 1000);
    ASSERT_LT(frames, 1000);
    // The long log's run copies files before the log is read, and does not
    // wait for it.
    if (form == LONG) {
      EXPECT_TRUE(copied_before_the_log);
    }
    EXPECT_EQ(install_error_count, 0);
    EXPECT_EQ(zt::read_text(shortcut()).empty(), false);
    // After each frame one of the early ends, each end in turn, so that
    // every end meets every frame over the forms.
    const END ends[] = {GONE_BACK, QUIT, CUT_OFF};
    for (int k = 0; k < frames; ++k) watched_run(form, ends[(k + f) % 3], k);
  }
  // Moments inside frames were met, not only frame ends: a file's rename or
  // a write of its line at least, for each file of each run.
  EXPECT_GT(inside_moments, FORM_COUNT * kFiles * 3);
}

// ---- a write that fails for a frame ---------------------------------------------------

// Every write of the log fails (ENOSPC, after half its bytes) in the frame
// of its first write.
bool failing_frame_set = false;
INT_U32 failing_frame = 0;
bool write_failing_in_first_frame(int fd, const void* data, size_t size) {
  if (!failing_frame_set) {
    failing_frame_set = true;
    failing_frame = wmt::clock_now();
  }
  if (wmt::clock_now() != failing_frame) return write_whole(fd, data, size);
  write_whole(fd, data, size / 2);
  errno = ENOSPC;
  return false;
}

// Lines whose write failed go at the very next frame, on frames shorter than
// the log's write interval: a failed write is tried once a frame, and what
// waits for it waits that long only. The log waiting for its name with them
// takes it then; no file takes its name, and no shortcut is made, before
// the lines that wait are written. The run then ends as a run without a
// failure.
TEST_F(LogMomentTest, LinesWhoseWriteFailedGoAtTheNextFrame) {
  const std::string a = installed("a"), n = installed("n"), site = web_link_line("Site");
  std::string long_log = old_header() + installed("kept");
  while (long_log.size() < 3 * 1024 * 1024 / 2) long_log += std::string(999, 'x') + "\n";
  long_log += a;
  const std::string done = "Installation completed without any errors.\n";
  const struct {
    const char* what;
    bool earlier;  // over long_log, else none
    std::vector<FILE_ROW> files;
    bool shortcut;
    const char* waiting;  // a file not in place after the frame of the failure
    std::string after_next_frame, good;
  } cases[] = {
      {"a line of a first installation", false,
       {{"n", "$APP", "e/a", PLATFORM_ANY, nullptr},
        {"a", "$APP", "e/a", PLATFORM_ANY, nullptr},
        {"b", "$APP", "e/a", PLATFORM_ANY, nullptr}},
       false, "a", header() + n, header() + n + a + installed("b") + done},
      {"the carried lines", true,
       {{"n", "$APP", "e/a", PLATFORM_ANY, nullptr}, {"a", "$APP", "e/a", PLATFORM_ANY, nullptr}}, false, nullptr,
       header() + installed("kept") + a + n, header() + installed("kept") + a + n + done},
      {"a line before a shortcut", false, {{"n", "$APP", "e/a", PLATFORM_ANY, nullptr}}, true, nullptr,
       header() + n + site, header() + n + site + done},
  };
  at_moment = nullptr;
  install_log_write = write_failing_in_first_frame;
  show_page(INSTALL_PAGE_TARGET);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_files(c.files);
    std::free(item().shortcuts);
    item().shortcuts = nullptr;
    item().shortcut_count = 0;
    if (c.shortcut) add_shortcut(SHORTCUT_WEB_LINK, "https://example.org/", "Site");
    std::remove(shortcut().c_str());
    if (c.earlier)
      earlier({"a", "kept"}, long_log);
    else
      std::filesystem::remove_all(target);
    failing_frame_set = false;
    go_back();
    rebuild(INSTALL_PAGE_PROGRESS);
    for (int i = 0; i < 100 && !failing_frame_set && !failure_box(); ++i) frame(8);
    ASSERT_TRUE(failing_frame_set);
    EXPECT_FALSE(zt::file_exists(shortcut()));
    if (c.waiting) {
      EXPECT_FALSE(zt::file_exists(target + "/" + c.waiting));
    }
    frame(8);
    EXPECT_EQ(log(), c.after_next_frame);
    EXPECT_EQ(zt::file_exists(shortcut()), c.shortcut);
    EXPECT_TRUE(run()) << box_text(failure_box());
    EXPECT_EQ(install_error_count, 0);
    EXPECT_EQ(log(), c.good);
  }
}

// ---- generated names ----------------------------------------------------------------

// A path text of the log as this test reads it back: "\n" a line end,
// "\xHH" (upper-case digits) that byte, any other byte itself.
std::string read_back(const std::string& text) {
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\n") == 0) {
      out += '\n';
      ++i;
    } else if (text.compare(i, 2, "\\x") == 0 && i + 3 < text.size() && hex(text[i + 2]) >= 0 &&
               hex(text[i + 3]) >= 0) {
      out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

class GeneratedNamesTest : public EarlierLogTest {
 protected:
  void SetUp() override {
    EarlierLogTest::SetUp();
    store("e/new", "new");
    call_at_every_moment();
  }
  void TearDown() override {
    at_moment = nullptr;
    EarlierLogTest::TearDown();
  }

  // A byte of a file's name (no '/', no control byte) or of a folder's
  // (no '/', no NUL): from the whole range, or half the time one of the
  // bytes an escape is made of.
  char name_byte(std::mt19937& random, bool folder) {
    static const char kEscapeBytes[] = "\\nx5CA0\" \n";
    for (;;) {
      const unsigned b = random() % 2 ? static_cast<unsigned char>(kEscapeBytes[random() % (sizeof kEscapeBytes - 1)])
                                      : random() % 256;
      if (b == '/' || b == 0 || (!folder && (b < 0x20 || b == 0x7F))) continue;
      return static_cast<char>(b);
    }
  }
  std::string name(std::mt19937& random, bool folder, std::set<std::string>* taken) {
    for (;;) {
      std::string n;
      for (size_t length = 1 + random() % 10; n.size() < length;) n += name_byte(random, folder);
      if (n != "." && n != ".." && n.rfind(".zorv-", 0) != 0 && n != "install_log.txt" && taken->insert(n).second)
        return n;
    }
  }

  // The regular files below the target, but the log and fresh files.
  std::set<std::string> files_there() {
    std::set<std::string> there;
    if (!zt::file_exists(target)) return there;
    for (const auto& e : std::filesystem::recursive_directory_iterator(target)) {
      const std::string leaf = e.path().filename().native();
      if (!e.is_regular_file() || (leaf.rfind(".zorv-", 0) == 0 && leaf.size() > 5 &&
                                   leaf.compare(leaf.size() - 5, 5, ".part") == 0))
        continue;
      const std::string inside = e.path().native().substr(target.size() + 1);
      if (inside != "install_log.txt") there.insert(inside);
    }
    return there;
  }

  // The log at its name against the disk: each regular file there named
  // once as the log reads back (one that came in the frame of the moment
  // may wait for its line until the run has ended), and nothing named that
  // is not there.
  void check(const std::string& moment, bool ended) {
    const INT_U32 now = wmt::clock_now();
    const std::string text = zt::read_text(target + "/install_log.txt");
    std::map<std::string, int> named;
    const std::string start = "Installed \"";
    // The last line counts without its end.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      if (line.compare(0, start.size(), start) != 0 || line.back() != '"') continue;
      const std::string path = read_back(line.substr(start.size(), line.size() - start.size() - 1));
      if (path.compare(0, target.size() + 1, target + "/") == 0) ++named[path.substr(target.size() + 1)];
    }
    const std::set<std::string> there = files_there();
    for (const std::string& p : there) {
      const bool came_now = !ended && seen.emplace(p, now).first->second == now;
      if (came_now && named[p] == 0) continue;
      EXPECT_EQ(named[p], 1) << moment << ": " << ::testing::PrintToString(p) << " in place\n" << text;
    }
    for (const auto& [p, count] : named)
      EXPECT_TRUE(there.count(p)) << moment << ": " << ::testing::PrintToString(p) << " named, not there\n" << text;
  }

  // A run to its end, the log checked at every moment (see at_moment); the
  // target is copied to `killed` at moment `kill_at`, as a run killed then
  // leaves it.
  void watched_run(const std::string& what, int kill_at = -1, const std::string& killed = "") {
    int moment = 0;
    // What is there before the run has no frame of its own.
    seen.clear();
    for (const std::string& p : files_there()) seen[p] = wmt::clock_now() - 1;
    at_moment = [&] {
      check(what + ", moment " + std::to_string(moment), false);
      if (moment++ == kill_at) {
        ASSERT_EQ(zt::sh("cp -a '" + target + "' '" + killed + "'"), 0);
      }
    };
    go_back();
    rebuild(INSTALL_PAGE_PROGRESS);
    EXPECT_TRUE(run()) << what << ": " << box_text(failure_box());
    at_moment = nullptr;
    check(what + ", the end", true);
    if (kill_at >= moment) {
      ASSERT_EQ(zt::sh("cp -a '" + target + "' '" + killed + "'"), 0);
    }
  }

  std::map<std::string, INT_U32> seen;  // the clock at which each file was first there
};

// Every name reads back as it was written, whatever bytes it holds: a
// first installation, a reinstallation killed at a random moment, and a
// run of half the files over what it left (its log's last line without its
// end half the time) each name every file in place once, at every moment.
TEST_F(GeneratedNamesTest, EveryNameReadsBackAsWritten) {
  const char* runs = getenv("ZORV_LOG_NAMES_RUNS");
  const char* first = getenv("ZORV_LOG_NAMES_SEED");
  const unsigned count = runs ? static_cast<unsigned>(atoi(runs)) : 12;
  const unsigned base = first ? static_cast<unsigned>(atoi(first)) : 1;
  show_page(INSTALL_PAGE_TARGET);
  for (unsigned seed = base; seed < base + count && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ZORV_LOG_NAMES_SEED)");
    std::mt19937 random(seed);
    std::set<std::string> taken;
    const std::string folders[] = {"$APP", "$APP/" + name(random, true, &taken), "$APP/" + name(random, true, &taken)};
    std::vector<std::string> names, in;
    for (int i = 0; i < 8; ++i) {
      names.push_back(name(random, false, &taken));
      in.push_back(folders[random() % 3]);
    }
    auto item_of = [&](size_t files) {
      std::vector<FILE_ROW> rows;
      for (size_t i = 0; i < files; ++i) rows.push_back({names[i].c_str(), in[i].c_str(), "e/new", PLATFORM_ANY, nullptr});
      set_files(rows);
    };
    std::filesystem::remove_all(target);
    item_of(names.size());
    watched_run("a first installation");
    const std::string killed = home + "/killed";
    std::filesystem::remove_all(killed);
    watched_run("a reinstallation", static_cast<int>(random() % 40), killed);
    std::filesystem::remove_all(target);
    std::filesystem::rename(killed, target);
    std::string earlier_log = zt::read_text(target + "/install_log.txt");
    if (random() % 2 && !earlier_log.empty() && earlier_log.back() == '\n') {
      earlier_log.pop_back();
      zt::write_text(target + "/install_log.txt", earlier_log);
    }
    item_of(names.size() / 2);
    watched_run("half the files over the killed run");
  }
}

}  // namespace
