// The installer under a private Xvfb answers a tap as it answers a held
// click: a press and its release sent back to back right after the pointer
// came to rest on a button act, round after round, alternating with held
// clicks. On Next the page turns; on Install into a folder the user may not
// write, the failure box comes. How fast each answers is a benchmark's figure
// (bench/tap_answer.cpp), not a test's.
#include "tap_rounds.h"

using namespace taps;

namespace {

const int kRounds = 7;

TEST_F(TapAnswer, ATapOnNextRightAfterThePointerRestsTurnsThePageAsAHeldClickDoes) {
  ASSERT_FALSE(target_page_shown());
  TapsAndClicks rounds(probe->display(), window, next);
  ASSERT_TRUE(rounds.run(
      kRounds, [this] { return target_page_shown(); }, [this] { return back_to_items(); }));
  EXPECT_EQ(rounds.taps().size(), static_cast<size_t>(kRounds));
  EXPECT_EQ(rounds.held().size(), static_cast<size_t>(kRounds));
  EXPECT_TRUE(program->running());
}

TEST_F(TapAnswerBox, ATapOnInstallIntoAnUnwritableFolderShowsTheBoxAsAHeldClickDoes) {
  ASSERT_NO_FATAL_FAILURE(walk_to_unwritable_target());
  TapsAndClicks rounds(probe->display(), window, rect_of(dialog->next_button));
  ASSERT_TRUE(rounds.run(
      kRounds, [this] { return failure_box_shown(); }, [this] { return back_to_target(); }));
  EXPECT_EQ(rounds.taps().size(), static_cast<size_t>(kRounds));
  EXPECT_EQ(rounds.held().size(), static_cast<size_t>(kRounds));
  EXPECT_TRUE(program->running());
}

}  // namespace
