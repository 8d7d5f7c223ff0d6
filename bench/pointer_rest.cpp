// The installer's share of a core at rest under a private Xvfb, with the
// pointer on each place of its first page (tests/linux/rest_share.h), over
// rounds of a few seconds each: its CPU time over the wall time of the same
// window, printed as min / median / max with the load, against its goal of at
// most 1 % of a core. Never fails on a figure. Not a test: it enters a sandbox of its own like
// the test programs.
//   build/bench/bench_pointer_rest   (ZORV_REST_ROUNDS=n rounds, default 5; ZORV_REST_SECONDS=s, default 2)
#include <cstdlib>

#include "../bench/paired.h"
#include "../tests/linux/rest_share.h"

using namespace rest;

namespace {

int from_env(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

TEST_F(PointerRest, ShareOfACoreAtRest) {
  const int rounds = from_env("ZORV_REST_ROUNDS", 5), seconds = from_env("ZORV_REST_SECONDS", 2);
  print_load();
  std::printf("share of a core at rest, %d rounds of %d s (goal: at most 1 %%)\n", rounds, seconds);
  for (const PLACE& p : places()) {
    std::vector<double> shares;
    for (int r = 0; r < rounds; ++r) shares.push_back(share_at_rest(p.at.cx(), p.at.cy(), seconds));
    print_spread(p.where, shares, 100, "%");
  }
  print_load();
}

}  // namespace
