// The installer at rest under a private Xvfb: the share of a core it uses
// while the pointer rests at a place of its first page, by its CPU time in
// nanoseconds over a window of seconds, and how often its threads wake in
// that window. The test holds both under ceilings that a spinning program,
// and one waking every frame, miss by far; the benchmark prints the share.
#ifndef ZORV_REST_SHARE_H
#define ZORV_REST_SHARE_H

#include <dirent.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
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

// The voluntary context switches of each thread of the process, by thread
// id: each is a wait the thread went into, and so a wake-up. Empty when they
// cannot be read.
inline std::map<long, long long> waits_by_thread(pid_t pid) {
  std::map<long, long long> waits;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return waits;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        waits[std::atol(e->d_name)] = std::atoll(line.c_str() + 24);
  }
  closedir(d);
  return waits;
}

// The wake-ups between two readings, of the threads alive at the second (a
// thread started in between counts all of its own).
inline long long wake_ups(const std::map<long, long long>& before,
                          const std::map<long, long long>& after) {
  long long n = 0;
  for (const auto& t : after) {
    const auto b = before.find(t.first);
    n += t.second - (b == before.end() ? 0 : b->second);
  }
  return n;
}

struct REST {
  double share;     // of a core; -1 when the CPU time cannot be read
  double wake_ups;  // a second; -1 when the threads cannot be read
};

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
  // The pointer moved to x, y, and a second for whatever the arrival started
  // to settle.
  void arrive_at(int x, int y) {
    zt::xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                std::to_string(y));
    usleep(1000000);
  }
  // The share of a core the program uses, and its wake-ups a second, over
  // the next `seconds`.
  REST rest_for(int seconds) {
    const auto start = std::chrono::steady_clock::now();
    const long long before = cpu_ns(program->pid());
    const auto waits_before = waits_by_thread(program->pid());
    usleep(static_cast<useconds_t>(seconds) * 1000000u);
    const long long after = cpu_ns(program->pid());
    const auto waits_after = waits_by_thread(program->pid());
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    const double wall_ns = static_cast<double>(wall.count());
    REST rest = {-1, -1};
    if (before >= 0 && after >= 0) rest.share = static_cast<double>(after - before) / wall_ns;
    if (!waits_before.empty() && !waits_after.empty())
      rest.wake_ups = static_cast<double>(wake_ups(waits_before, waits_after)) * 1e9 / wall_ns;
    return rest;
  }
  // The same with the pointer resting at x, y, once the arrival has settled.
  REST rest_at(int x, int y, int seconds) {
    arrive_at(x, y);
    return rest_for(seconds);
  }
  // The share of a core alone; -1 when the CPU time cannot be read.
  double share_at_rest(int x, int y, int seconds) { return rest_at(x, y, seconds).share; }
};

}  // namespace rest

#endif
