// Leaving a run with thousands of files waiting, on a real X server: the
// shutdown takes the window away before the first of the removals, and the
// program itself, quitting or going back with two thousand files copied over
// earlier ones on the disk, ends with no fresh file left and every earlier
// file whole. ZORV_REPORT_TIMES=1 prints how long each answer took.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

// The test framework before the X headers, whose macros (None) it would meet.
#include "x_install_env.h"

#include "app_installer.h"
#include "output_file.h"
#include "window.h"
#include "x11_platform.h"

using namespace xe;

namespace {

// ---- the shutdown's order, in this process -----------------------------------

struct REMOVAL_SEEN {
  int count = 0;
  int with_window = 0;            // removals while this process held a window
  bool first_after_window = false;  // the server had no window of ours at the first
};
REMOVAL_SEEN seen;
zt::XProbe* order_probe = nullptr;

int watched_unlink(int folder, const char* name, int flags) {
  // What this process asked of the server is done before the server is
  // asked, from another connection, which windows it has.
  if (seen.count++ == 0 && (!x11.display || XSync(x11.display, False)))
    seen.first_after_window =
        order_probe->find_windows("Leaving").empty() && order_probe->find_windows("Please Wait").empty();
  if (is_window_open(0)) ++seen.with_window;
  return unlinkat(folder, name, flags);
}

class ShutdownOrderTest : public zt::PrivateScreenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_screen());
    tolerate_x_errors();
    order_probe = probe.get();
  }
  void TearDown() override {
    order_probe = nullptr;
    PrivateScreenTest::TearDown();
  }
};

// Files of a batch let go of (as a run left by Quit lets go of its waiting
// files) are removed by the shutdown only once the window, and the "Please
// Wait" window it shows meanwhile, are gone from the server.
TEST_F(ShutdownOrderTest, TheWindowIsGoneBeforeTheFirstRemoval) {
  const int kFiles = 300;
  const std::string folder = zt::make_temp_dir("leaving");
  ASSERT_EQ(zt::sh("cd '" + folder + "' && for i in $(seq 1 " + std::to_string(kFiles) +
                   "); do printf old > f$i; done"),
            0);
  WINDOW_REQUEST request = {};
  request.title = "Leaving";
  request.width = 320;
  request.height = 240;
  request.min_width = request.max_width = request.min_height = request.max_height = 65535;
  ASSERT_TRUE(open_window(&request, 0));
  ASSERT_NE(wait_for_window(*probe, "Leaving"), 0u);

  const int folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder_fd, 0);
  {
    OUTPUT_BATCH batch;
    for (int i = 1; i <= kFiles; ++i) {
      OUTPUT_FILE out;
      ASSERT_TRUE(out.open_at(folder_fd, ("f" + std::to_string(i)).c_str()));
      ASSERT_TRUE(write_whole(out.descriptor(), "new", 3));
      ASSERT_TRUE(batch.add(&out));
    }
    batch.abandon();
  }
  close(folder_fd);
  ASSERT_EQ(fresh_removals_waiting(), static_cast<size_t>(kFiles));

  zt::SeamRestore<int (*)(int, const char*, int)> restore(output_file_unlink);
  output_file_unlink = watched_unlink;
  seen = REMOVAL_SEEN();
  installer_shut_down();
  EXPECT_EQ(seen.count, kFiles);
  EXPECT_TRUE(seen.first_after_window);
  EXPECT_EQ(seen.with_window, 0);
  std::string fresh;
  zt::sh("ls -A '" + folder + "' | grep '^.zorv-'", &fresh);
  EXPECT_EQ(fresh, "");
  std::string all;
  for (int i = 1; i <= kFiles; ++i) all += zt::read_text(folder + "/f" + std::to_string(i));
  EXPECT_EQ(all.size(), 3u * kFiles);
  EXPECT_EQ(all.find("new"), std::string::npos);
}

// ---- the program, on the disk ------------------------------------------------

using Clock = std::chrono::steady_clock;

bool report_times() {
  const char* v = getenv("ZORV_REPORT_TIMES");
  return v && *v && *v != '0';
}
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// installer_e2e as an ordinary user, its HOME (and so its target) in a
// folder on the disk, with the big demonstration item: two thousand small
// files in big/ that an earlier installation left there.
class LeavingE2E : public InstallE2E {
 protected:
  static constexpr int kBigFiles = 2000;
  static constexpr int kBigSize = 100;

  void SetUp() override {
    InstallE2E::SetUp();
    if (HasFatalFailure()) return;
    char pattern[] = "/var/tmp/zorv-leaving.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    disk_root = pattern;
    home = disk_root + "/home";
    target = home + "/zorv-demo";
    ASSERT_EQ(zt::sh("'" ZORV_BUILD_DIR "/make_demo_package' " + q(package_dir) + " --variant big --count " +
                     std::to_string(kBigFiles) + " --size " + std::to_string(kBigSize) +
                     " >/dev/null && chmod 0444 " + q(package_dir + "/installer.pkg")),
              0);
    // The mirror's page manager as the program starts it: no page yet, so
    // that the page request of this case's mirror is taken.
    page_manager.areas[0].manager.release_children(1, 0, 0);
    page_manager.areas[0].reset();
    ASSERT_TRUE(mirror.load(package_dir));
    ASSERT_EQ(zt::sh("chmod 0755 " + q(disk_root) + " && mkdir -p " + q(home + "/Desktop") + " " +
                     q(target + "/big") + " && cd " + q(target + "/big") + " && i=0 && while [ $i -lt " +
                     std::to_string(kBigFiles) + " ]; do printf old > $(printf file-%04d.bin $i); i=$((i+1)); " +
                     "done && chown -R " + kNobody + ":" + kNobody + " " + q(home)),
              0);
    // The first file is root's in a folder of root's that everyone may
    // write to but only owners may rename over: its copy is made, and its
    // rename fails once the batch is put in place, while the others wait.
    ASSERT_EQ(zt::sh("chown root:root " + q(target + "/big") + " " + q(target + "/big/" + big_name(0)) +
                     " && chmod 1777 " + q(target + "/big")),
              0);
  }
  void TearDown() override {
    InstallE2E::TearDown();
    if (!disk_root.empty()) zt::sh("rm -rf " + q(disk_root));
  }

  int fresh_count() {
    std::string out;
    zt::sh("find " + q(target) + " -name '.zorv-*' | wc -l", &out);
    return std::atoi(out.c_str());
  }
  static std::string big_name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%04d.bin", i);
    return name;
  }
  // Every big file holds the earlier bytes or the whole new file, and the
  // log has an "Installed" line for exactly the new ones.
  void expect_whole_and_logged() {
    const std::string log = zt::read_text(target + "/install_log.txt");
    int old_files = 0, new_files = 0;
    for (int i = 0; i < kBigFiles; ++i) {
      const std::string name = big_name(i);
      const std::string path = target + "/big/" + name;
      struct stat st;
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
      ASSERT_TRUE(S_ISREG(st.st_mode)) << path;
      const bool logged = log.find("Installed \"" + path + "\"\n") != std::string::npos;
      if (st.st_size == kBigSize) {
        ++new_files;
        EXPECT_TRUE(logged) << path;
      } else {
        ++old_files;
        EXPECT_EQ(zt::read_text(path), "old");
        EXPECT_FALSE(logged) << path;
      }
    }
    EXPECT_EQ(old_files + new_files, kBigFiles);
    if (report_times()) std::printf("big files: %d new, %d old\n", new_files, old_files);
  }
  // A click whose release is timed: the moment the program may answer.
  Clock::time_point timed_click(const Rect& r) {
    const std::string id = std::to_string(window);
    EXPECT_TRUE(zt::xdotool("mousemove --window " + id + " " + std::to_string(r.cx()) + " " +
                            std::to_string(r.cy())));
    usleep(100000);
    EXPECT_TRUE(zt::xdotool("mousedown 1"));
    usleep(150000);
    EXPECT_TRUE(zt::xdotool("mouseup 1"));
    return Clock::now();
  }
  // The run stopped at the failure box of the first big file's rename, the
  // other 1,999 waiting.
  void stop_at_the_failure_box() {
    ASSERT_NO_FATAL_FAILURE(walk_to_target_page());
    click_install();
    const bool shown = wait_for_failure_box();
    ASSERT_TRUE(shown) << program->err();
    const std::string log = zt::read_text(target + "/install_log.txt");
    ASSERT_NE(log.find("\"" + target + "/big/" + big_name(0) + "\" failed to unpack"), std::string::npos) << log;
    ASSERT_EQ(fresh_count(), kBigFiles - 1);
  }
  void print_load() {
    if (report_times()) std::printf("load: %s", zt::read_text("/proc/loadavg").c_str());
  }

  std::string disk_root;
};

// Quit (a close request answered Yes) from the failure box with 1,999 files
// waiting: the window goes, the program ends, and no fresh file is left;
// each earlier file is whole and logged exactly when it is new.
TEST_F(LeavingE2E, QuitWithThousandsOfFilesWaitingEndsWithNoFreshFileAndEveryFileWhole) {
  ASSERT_NO_FATAL_FAILURE(stop_at_the_failure_box());
  // A close request, as the window's close button sends it, answered Yes.
  ASSERT_TRUE(send_close_request(*probe, window));
  mirror.show(INSTALL_PAGE_PROGRESS, 0);
  WM_CONFIRM* box = mirror.show_quit_box();
  ASSERT_TRUE(box);
  ASSERT_TRUE(wait_for_match(*probe, window, mirror, rect_of(box)));
  screenshot(window, "quit-box");
  const int waiting = fresh_count();
  const Rect yes = rect_of(box->first_button);
  mirror.close_quit_box();
  print_load();
  const Clock::time_point clicked = timed_click(yes);
  ASSERT_TRUE(zt::wait_for(
      "the window's end", [&] { return probe->find_windows(mirror.text(TEXT_APPLICATION_TITLE)).empty(); },
      zt::kHangLimitMs, 5));
  const double gone_ms = ms_since(clicked);
  ASSERT_EQ(program->wait_exit(), 0) << program->err();
  const double ended_ms = ms_since(clicked);
  if (report_times())
    std::printf("quit with %d fresh files: window gone %.0f ms, program ended %.0f ms after the release\n",
                waiting, gone_ms, ended_ms);
  EXPECT_EQ(fresh_count(), 0);
  expect_whole_and_logged();
}

// Going back from the failure box with 1,999 files waiting shows the target
// page, and the waiting files all go while the program goes on answering (a
// close request opens the quit box); every earlier file is whole and logged
// exactly when it is new.
TEST_F(LeavingE2E, GoingBackWithThousandsOfFilesWaitingShowsTheTargetPageAndRemovesThemAll) {
  ASSERT_NO_FATAL_FAILURE(stop_at_the_failure_box());
  const int waiting = fresh_count();
  INSTALL_DIALOG* target_page = mirror.show(INSTALL_PAGE_TARGET, 0);
  ASSERT_TRUE(target_page && target_page->caption);
  const Rect caption = rect_of(target_page->caption);
  print_load();
  const Clock::time_point clicked = timed_click(failure_box_layout().go_back);
  const auto end = clicked + std::chrono::milliseconds(zt::kHangLimitMs);
  while (differences(*probe, window, mirror, caption) != 0 && Clock::now() < end) usleep(5000);
  const double shown_ms = ms_since(clicked);
  EXPECT_TRUE(wait_for_match(*probe, window, mirror, caption)) << program->err();
  screenshot(window, "back-on-the-target-page");
  // The next request is answered while the files go: the quit box opens.
  const Clock::time_point asked = Clock::now();
  ASSERT_TRUE(send_close_request(*probe, window));
  WM_CONFIRM* box = mirror.show_quit_box();
  ASSERT_TRUE(box);
  const Rect box_rect = rect_of(box), yes = rect_of(box->first_button);
  const auto answer_end = asked + std::chrono::milliseconds(zt::kHangLimitMs);
  while (differences(*probe, window, mirror, box_rect) != 0 && Clock::now() < answer_end) usleep(5000);
  const double answered_ms = ms_since(asked);
  EXPECT_TRUE(wait_for_match(*probe, window, mirror, box_rect)) << program->err();
  mirror.close_quit_box();
  ASSERT_TRUE(zt::wait_for("the waiting files' removal", [&] { return fresh_count() == 0; }, zt::kHangLimitMs, 5));
  const double removed_ms = ms_since(clicked);
  if (report_times())
    std::printf("go back with %d fresh files: target page %.0f ms, last removal %.0f ms after the release; "
                "a close request then answered in %.0f ms\n",
                waiting, shown_ms, removed_ms, answered_ms);
  EXPECT_TRUE(program->running());
  expect_whole_and_logged();
  ASSERT_TRUE(click(window, yes.cx(), yes.cy()));
  EXPECT_EQ(program->wait_exit(), 0) << program->err();
  EXPECT_EQ(fresh_count(), 0);
}

}  // namespace
