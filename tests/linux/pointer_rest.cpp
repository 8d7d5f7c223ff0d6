// The installer at rest under a private Xvfb: with the pointer on a button,
// as on the empty page, it rests: a few percent of a core at most, by the
// scheduler's count in nanoseconds over several seconds. Widgets ask for
// their pointer shape every frame; only a shape that changes may keep a frame
// from resting.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../installer/x_program.h"

using namespace xi;

namespace {

// Nanoseconds of CPU time the process's threads have run, as the scheduler
// counts them (the first field of schedstat), summed over its threads; -1
// when it cannot be read.
long long cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  long long total = 0;
  bool any = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    long long ns = 0;
    if (in >> ns) {
      total += ns;
      any = true;
    }
  }
  closedir(dir);
  return any ? total : -1;
}

// A resting program wakes a few times a second and draws nothing; one that
// spins, or draws every frame, takes a large share of a core even on a
// loaded machine, where it still gets its turn (a third of a core with four
// busy loops on two). The window is long enough that the wake-ups of a
// resting program, however slow each is on a loaded machine, stay far
// below the ceiling.
const int kWindowSeconds = 5;
const double kRestCeiling = 0.03;

class PointerRest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    load_demo_package();
    if (HasFatalFailure()) return;
    start_on_demo(INSTALL_PAGE_LANGUAGE);
  }
  // The share of a core the program uses over the window with the pointer
  // resting at x, y, once whatever the arrival started has settled.
  double share_at_rest(int x, int y) {
    zt::xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                std::to_string(y));
    usleep(1000000);
    const auto start = std::chrono::steady_clock::now();
    const long long before = cpu_ns(program->pid());
    usleep(static_cast<useconds_t>(kWindowSeconds) * 1000000u);
    const long long after = cpu_ns(program->pid());
    const double wall_ns =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    EXPECT_GE(before, 0);
    const double share = static_cast<double>(after - before) / wall_ns;
    std::printf("CPU at rest: %.4f of a core over %.1f s\n", share, wall_ns / 1e9);
    return share;
  }
};

TEST_F(PointerRest, APointerOnAnyButtonOrNoneLeavesTheProgramAtRest) {
  ASSERT_TRUE(install_grid);
  ASSERT_TRUE(dialog->next_button);
  ASSERT_TRUE(dialog->quit_button);
  const struct {
    const char* where;
    Rect at;
  } places[] = {
      {"the page's background", {1, 1, 1, 1}},
      {"the English cell", rect_of(install_grid->get_cell(0, 0))},
      {"the Next button", rect_of(dialog->next_button)},
      {"the Quit button", rect_of(dialog->quit_button)},
  };
  for (const auto& p : places) {
    SCOPED_TRACE(p.where);
    EXPECT_LE(share_at_rest(p.at.cx(), p.at.cy()), kRestCeiling);
  }
  EXPECT_TRUE(program->running());
}

}  // namespace
