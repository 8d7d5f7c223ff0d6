// The pace of an installation run, headless, as the platform's pumps meet
// it: every pump inside a step (the progress line's) goes through its seam
// here and notes the idle wait in force. A pump that meets the resting wait
// sleeps it on the test clock, as the real one does when nothing comes; a
// frame is kFrameMs on that clock. Frames go out whenever a step asks, so
// every progress line pumps.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "frame_pace_seams.h"
#include "install_dialog_env.h"

using namespace inst;

namespace {

const INT_U32 kFrameMs = 16;
const INT_U32 kWorkingWait = 0;
const INT_U32 kRestingWait = 50;

struct PUMPS {
  int total = 0;
  int resting = 0;  // pumps that met the resting wait
};
PUMPS& pumps() {
  static PUMPS p;
  return p;
}

void step_pump() {
  ++pumps().total;
  const INT_U32 wait = get_idle_wait();
  if (wait == kWorkingWait) return;
  ++pumps().resting;
  clock_now() += wait;
}

// One turn of the main loop as the run sees it: when it began on the test
// clock, the step count and the idle wait it left.
struct TURN {
  INT_U32 at;
  INT_S32 steps;
  INT_U32 wait;
};

class RunPaceTest : public InstallerTest {
 protected:
  void SetUp() override {
    reset_installer_state();
    InstallerTest::SetUp();
    progress_update_platform = step_pump;
    pumps() = PUMPS();
    make_database(1, 1);
    std::snprintf(installer_database.target_folder, FOLDER_PATH_SIZE, "$ROOT0/target");
    payload = zt::make_temp_dir("payload");
  }

  // The item's files, each from the entry of its name; an entry named
  // "missing" is not in the package.
  void set_files(const std::vector<std::string>& names) {
    INSTALL_ITEM& item = installer_database.items[0];
    std::free(item.files);
    item.files = static_cast<INSTALL_FILE*>(std::calloc(names.size(), sizeof(INSTALL_FILE)));
    item.file_count = static_cast<INT_S16>(names.size());
    FOLDER folder;
    folder.set(("$ROOT2" + payload).c_str());
    for (size_t i = 0; i < names.size(); ++i) {
      INSTALL_FILE& f = item.files[i];
      std::snprintf(f.name, DATABASE_TEXT_SIZE, "%s", names[i].c_str());
      std::snprintf(f.folder, DATABASE_TEXT_SIZE, "$APP");
      std::snprintf(f.package_entry, DATABASE_TEXT_SIZE, "e/%s", names[i].c_str());
      if (names[i] == "missing") continue;
      zt::write_text(payload + "/scratch", "body of " + names[i] + "\n");
      ASSERT_TRUE(installer_database.package->store_file(&folder, "scratch", f.package_entry));
    }
  }

  TURN turn() {
    clock_now() += kFrameMs;
    const INT_U32 at = clock_now();
    page_manager.update(0);
    return {at, install_step_count, get_idle_wait()};
  }

  // Turns until the run has finished, or a box waits.
  std::vector<TURN> turns_until_done_or_box(int limit = 100) {
    std::vector<TURN> out;
    for (int i = 0; i < limit; ++i) {
      if (install_step_limit > 0 && install_step_count > install_step_limit + 1) break;
      if (box()) break;
      out.push_back(turn());
    }
    return out;
  }

  WM_CONFIRM* box() {
    WM_SCREEN_OBJECT* top = find_popup(0);
    return top && (top->kind & WM_KIND_CONFIRM) ? dynamic_cast<WM_CONFIRM*>(top) : nullptr;
  }

  // The click on Install, from the target page at rest.
  void click_install() {
    show_page(INSTALL_PAGE_TARGET);
    for (int i = 0; i < 3; ++i) turn();
    ASSERT_EQ(get_idle_wait(), kRestingWait);
    ASSERT_TRUE(install_dialog && install_dialog->next_button);
    press_and_release(install_dialog->next_button);
    ASSERT_EQ(installer_database.current_page, INSTALL_PAGE_PROGRESS);
  }

  INT_U8 frames_go_out = 1;
  zt::FramesGoOutWhen going_out{&frames_go_out};
  std::string payload;
};

// From the click on Install, step 0 pumps with the run's wait, so the first
// file comes in the very next frame; every frame until the run's end leaves
// the working wait for the loop's own pump, and the end gives the rest back.
TEST_F(RunPaceTest, FromTheClickOnNoPumpRestsAndTheFirstFileFollowsStepZeroInTheNextFrame) {
  set_files({"a", "b", "c"});
  click_install();
  pumps() = PUMPS();
  const std::vector<TURN> turns = turns_until_done_or_box();
  ASSERT_FALSE(box());
  ASSERT_GT(install_step_count, install_step_limit + 1);
  EXPECT_EQ(pumps().resting, 0);
  EXPECT_GE(pumps().total, 5);  // step 0, three files, the completion

  ASSERT_GE(turns.size(), 3u);
  EXPECT_EQ(turns[0].steps, 1) << "step 0 comes in the first frame after the click";
  EXPECT_EQ(turns[1].steps, 2);
  EXPECT_EQ(turns[1].at - turns[0].at, kFrameMs);
  for (size_t i = 0; i + 1 < turns.size(); ++i) EXPECT_EQ(turns[i].wait, kWorkingWait) << "frame " << i;
  EXPECT_EQ(turns.back().wait, kRestingWait);
}

// A box rests the frames while it waits; once it is answered, the step that
// follows in the same frame pumps with the run's wait again.
TEST_F(RunPaceTest, TheStepAfterAnAnsweredBoxPumpsWithTheRunsWait) {
  set_files({"a", "missing", "b", "c"});
  click_install();
  turns_until_done_or_box();
  ASSERT_TRUE(box());
  EXPECT_EQ(get_idle_wait(), kRestingWait);
  pumps() = PUMPS();
  click_button(box()->first_button);
  const std::vector<TURN> turns = turns_until_done_or_box();
  ASSERT_FALSE(box());
  ASSERT_GT(install_step_count, install_step_limit + 1);
  EXPECT_GE(pumps().total, 3);  // two files, the completion
  EXPECT_EQ(pumps().resting, 0);
  EXPECT_EQ(get_idle_wait(), kRestingWait);
}

}  // namespace
