// How fast the installer under a private Xvfb answers a tap against a held
// click: milliseconds from the sending of the release until the window shows
// the answer, in paired alternating rounds (tests/linux/tap_rounds.h), on
// Next (the page turns) and on Install into an unwritable folder (the
// failure box comes). The goal: a tap's median no more than 5 ms above a held
// click's. Printed as min / median / max with the load; never fails on a
// time. Not a test: it enters a sandbox of its own like the test programs.
// One figure a run, since the mirror of the pages lives in this process:
//   build/bench/bench_tap_answer --gtest_filter=TapAnswer.*      (Next)
//   build/bench/bench_tap_answer --gtest_filter=TapAnswerBox.*   (Install)
// ZORV_TAP_ROUNDS=n sets the number of paired rounds (21).
#include <cstdlib>

#include "../bench/paired.h"
#include "../tests/linux/tap_rounds.h"

using namespace taps;

namespace {

int rounds() {
  const char* n = std::getenv("ZORV_TAP_ROUNDS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 21;
}

void report(const char* what, const TapsAndClicks& r) {
  std::vector<double> ratio;
  for (size_t i = 0; i < r.taps().size() && i < r.held().size(); ++i) ratio.push_back(r.taps()[i] / r.held()[i]);
  const SPREAD taps = spread_of(r.taps()), held = spread_of(r.held());
  std::printf("%s, %zu paired rounds\n", what, ratio.size());
  print_load();
  print_spread("held click (ms)", r.held());
  print_spread("tap (ms)", r.taps());
  print_spread("tap / held click", ratio);
  std::printf("  median tap - median held click: %.1f ms (goal: at most 5)\n", taps.median - held.median);
}

TEST_F(TapAnswer, NextTurnsThePage) {
  TapsAndClicks r(probe->display(), window, next);
  r.run(rounds(), [this] { return target_page_shown(); }, [this] { return back_to_items(); });
  report("Next: the page turns", r);
}

TEST_F(TapAnswerBox, InstallShowsTheFailureBox) {
  ASSERT_NO_FATAL_FAILURE(walk_to_unwritable_target());
  TapsAndClicks r(probe->display(), window, rect_of(dialog->next_button));
  r.run(rounds(), [this] { return failure_box_shown(); }, [this] { return back_to_target(); });
  report("Install into an unwritable folder: the failure box comes", r);
}

}  // namespace
