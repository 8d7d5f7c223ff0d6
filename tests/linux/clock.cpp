// The millisecond clock, sleeping and the idle-wait setting (headless).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdint>

#include "clock.h"
#include "test_support.h"

// The spans asked of the C library's sleeps while `recording`, in
// nanoseconds: what a sleep asked for, whatever the machine made of it.
namespace {
bool recording = false;
int64_t asked_ns = 0;
int64_t ns_of(const timespec* t) { return static_cast<int64_t>(t->tv_sec) * 1000000000 + t->tv_nsec; }
template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int nanosleep(const timespec* want, timespec* left) {
  static auto real = next_definition<int (*)(const timespec*, timespec*)>("nanosleep");
  if (recording) asked_ns += ns_of(want);
  return real(want, left);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* want, timespec* left) {
  static auto real = next_definition<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  if (recording) asked_ns += (flags & TIMER_ABSTIME) ? -1 : ns_of(want);  // a deadline is no span
  return real(clock, flags, want, left);
}

TEST(Clock, TicksConvertThroughSixtyFourBits) {
  struct Case {
    uint64_t ticks, rate;
    uint32_t ms;
  } cases[] = {
      {0, 100, 0},
      {1, 100, 10},
      {123, 100, 1230},
      {1, 60, 16},                               // truncated, not rounded
      {59, 60, 983},
      {999, 1000, 999},
      // 49.7 days at 100 ticks a second is 2^32 ms: the value wraps to 0
      // instead of being undefined.
      {429496729ull * 1 + 0, 100, 4294967290u},
      {429496730ull, 100, 4},                     // 4294967300 ms wraps to 4
      {100ull * 86400 * 50, 100, 25032704u},      // 50 days of uptime
      {0xFFFFFFFFFFFFFFFFull, 100, static_cast<uint32_t>((0xFFFFFFFFFFFFFFFFull / 100) * 1000 + 150)},
      {5, 0, 0},                                  // no tick rate: no time
  };
  for (const Case& c : cases) EXPECT_EQ(ticks_to_ms(c.ticks, c.rate), c.ms) << c.ticks << " at " << c.rate;
}

TEST(Clock, DifferencesFollowTheWallClock) {
  // The wall-clock span brackets the two readings, so whatever the machine
  // does in between, it is at least their difference.
  auto t0 = std::chrono::steady_clock::now();
  uint32_t a = get_time_ms();
  sleep_ms(120);
  uint32_t b = get_time_ms();
  auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  uint32_t d = b - a;  // unsigned: right across a wrap too
  EXPECT_GE(real, 120);
  // Both readings are the monotonic clock cut to whole milliseconds: the
  // difference loses or gains less than one step.
  EXPECT_GE(d, 120u);
  EXPECT_LE(d, static_cast<uint32_t>(real) + 1);
}

TEST(Clock, SleepSecondsAndMillisecondsAboveOneSecond) {
  // The span is asked of the system once, not twice: counted in what the
  // sleeps ask for, which a loaded machine does not change.
  recording = true;
  asked_ns = 0;
  auto t0 = std::chrono::steady_clock::now();
  sleep_ms(1050);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, 1050);
  EXPECT_EQ(asked_ns, 1050000000);
  asked_ns = 0;
  t0 = std::chrono::steady_clock::now();
  sleep_seconds(1);
  ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  recording = false;
  EXPECT_GE(ms, 1000);
  EXPECT_EQ(asked_ns, 1000000000);
}

static uint32_t fixed_clock() { return 4242; }

TEST(Clock, SeamReplacesTheClock) {
  const zt::SeamRestore<INT_U32 (*)()> kept_clock(time_ms_source);
  time_ms_source = fixed_clock;
  EXPECT_EQ(get_time_ms(), 4242u);
  time_ms_source = nullptr;
  EXPECT_NE(get_time_ms(), 4242u);
}

TEST(Clock, IdleWaitDefaultsToFiftyAndIsSettable) {
  EXPECT_EQ(get_idle_wait(), 50u);
  set_idle_wait(0);
  EXPECT_EQ(get_idle_wait(), 0u);
  set_idle_wait(1500);
  EXPECT_EQ(get_idle_wait(), 1500u);
}

TEST(Clock, PumpWithoutWindowDeliversApplicationEventsOnly) {
  // No display: the frame returns at once, whatever the idle wait. The wait
  // is ten minutes, so that a frame that waited it cannot pass for one held
  // up by a loaded machine.
  set_idle_wait(600000);
  auto t0 = std::chrono::steady_clock::now();
  update_platform();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  set_idle_wait(50);
  EXPECT_LT(ms, 60000);
}
