// The installer at rest under a private Xvfb: the share of a core it uses
// while the pointer rests at a place of its first page, by its CPU time in
// nanoseconds over a window of seconds. The test holds it under a ceiling a
// spinning program misses by far; the benchmark prints the figure.
#ifndef ZORV_REST_SHARE_H
#define ZORV_REST_SHARE_H

#include <time.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "../installer/x_program.h"

using namespace xi;

namespace rest {

// Nanoseconds of CPU time the process has used, all its threads (ended ones
// too) together; -1 when it cannot be read.
inline long long cpu_ns(pid_t pid) {
  clockid_t clock;
  timespec t;
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct PLACE {
  const char* where;
  Rect at;
};

class PointerRest : public ProgramTest {
 protected:
  void SetUp() override {
    set_up_on_the_language_page();
  }
  // The page's background and each of its buttons.
  std::vector<PLACE> places() {
    return {
        {"the page's background", {1, 1, 1, 1}},
        {"the English cell", rect_of(install_grid->get_cell(0, 0))},
        {"the Next button", rect_of(dialog->next_button)},
        {"the Quit button", rect_of(dialog->quit_button)},
    };
  }
  // The share of a core the program uses over `seconds` with the pointer
  // resting at x, y, once whatever the arrival started has settled; -1 when
  // its CPU time cannot be read.
  double share_at_rest(int x, int y, int seconds) {
    zt::xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                std::to_string(y));
    usleep(1000000);
    const auto start = std::chrono::steady_clock::now();
    const long long before = cpu_ns(program->pid());
    usleep(static_cast<useconds_t>(seconds) * 1000000u);
    const long long after = cpu_ns(program->pid());
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    if (before < 0 || after < 0) return -1;
    return static_cast<double>(after - before) / static_cast<double>(wall.count());
  }
};

}  // namespace rest

#endif
