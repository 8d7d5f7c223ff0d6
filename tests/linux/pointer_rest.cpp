// The installer at rest under a private Xvfb: with the pointer on a button,
// as on the empty page, it rests, by its CPU time in nanoseconds and the
// wake-ups of its threads over several seconds. Widgets ask for their pointer
// shape every frame; only a shape that changes may keep a frame from resting.
// The figure itself, against its goal of 1 % of a core, is a benchmark's
// (bench/pointer_rest.cpp).
#include <algorithm>

#include "rest_share.h"

using namespace rest;

namespace {

// A resting program wakes a few times a second and draws nothing; one that
// spins, or draws every frame, takes a large share of a core even on a
// loaded machine, where it still gets its turn (a third of a core with four
// busy loops on two). The window is long enough that the wake-ups of a
// resting program, however slow each is on a loaded machine, stay far below
// the ceiling.
const int kWindowSeconds = 5;
const double kRestCeiling = 0.03;
// A program that wakes every frame and draws nothing stays under that share
// on a loaded machine (1-2.5 %); its wake-ups give it away. Wake-ups are the
// voluntary context switches of all its threads: 29-39 a second as built
// (idle wait 50 ms), 102-115 a second with the idle wait cut to 16 ms, with
// four busy loops on two cores or without.
const double kWakeUpCeiling = 65;

// Two windows one after the other, and the smaller figure of each kind: the
// burst of a button's hint, which opens a second or two after the pointer
// arrives, falls into the first alone, while a program that spins or draws
// every frame misses the ceilings in both.
TEST_F(PointerRest, APointerOnAnyButtonOrNoneLeavesTheProgramAtRest) {
  ASSERT_TRUE(install_grid);
  ASSERT_TRUE(dialog->next_button);
  ASSERT_TRUE(dialog->quit_button);
  for (const PLACE& p : places()) {
    SCOPED_TRACE(p.where);
    arrive_at(p.at.cx(), p.at.cy());
    const REST first = rest_for(kWindowSeconds), second = rest_for(kWindowSeconds);
    std::printf("at rest on %s: %.4f then %.4f of a core, %.1f then %.1f wake-ups a second\n", p.where,
                first.share, second.share, first.wake_ups, second.wake_ups);
    const double share = std::min(first.share, second.share);
    const double wakes = std::min(first.wake_ups, second.wake_ups);
    EXPECT_GE(share, 0) << "the program's CPU time could not be read";
    EXPECT_LE(share, kRestCeiling);
    EXPECT_GE(wakes, 0) << "the program's threads could not be read";
    EXPECT_LE(wakes, kWakeUpCeiling);
  }
  EXPECT_TRUE(program->running());
}

}  // namespace
