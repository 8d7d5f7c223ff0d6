// Taps and held clicks on the installer's buttons under a private Xvfb, in
// alternating rounds: the tests check that every one is answered, the
// benchmark times them. A tap is a press and its release sent back to back
// right after the pointer came to rest on a button; a held click stays down
// 150 ms.
#ifndef ZORV_TAP_ROUNDS_H
#define ZORV_TAP_ROUNDS_H

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>

#include "../installer/x_install_env.h"

using namespace xe;

namespace taps {

using Clock = std::chrono::steady_clock;

// Presses (1) and releases (0) the left button through the server's test
// extension on the connection given: once the server has answered, it has
// sent the program the events.
bool left_button(Display* d, std::initializer_list<int> presses) {
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  using FAKE = int (*)(Display*, unsigned, Bool, unsigned long);
  static FAKE fake = lib ? reinterpret_cast<FAKE>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
  if (!fake) return false;
  for (int pressed : presses)
    if (!fake(d, 1, pressed ? True : False, CurrentTime)) return false;
  XSync(d, False);
  return true;
}

// Taps and held clicks on the button at `at` of `window`, in alternating
// rounds so that a change in the machine's load falls on both alike. Each is
// waited for until `answered()`, with a limit only a hang reaches, and timed
// from the sending of its release; `undo` brings back the state before it.
class TapsAndClicks {
 public:
  TapsAndClicks(Display* d, Window window, Rect at) : d_(d), window_(window), at_(at) {}

  // False (with the failure recorded) when one was never answered or could
  // not be undone.
  bool run(int rounds, const std::function<bool()>& answered, const std::function<bool()>& undo) {
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(round);
      for (int k = 0; k < 2; ++k) {
        const bool tapping = (k == 0) == (round % 2 == 0);
        const double ms = tapping ? tap(answered) : held_click(answered);
        if (ms < 0) {
          ADD_FAILURE() << (tapping ? "a tap" : "a held click") << " in round " << round << " was never answered";
          return false;
        }
        (tapping ? taps_ : held_).push_back(ms);
        // Undone, or the next click would press what came instead.
        if (!undo()) {
          ADD_FAILURE() << "round " << round << " could not be undone";
          return false;
        }
      }
    }
    return true;
  }
  // Milliseconds from each release to its answer, in the order sent.
  const std::vector<double>& taps() const { return taps_; }
  const std::vector<double>& held() const { return held_; }

 private:
  // Milliseconds from the release, sent by `release`, until `answered()`;
  // -1 when it never is.
  template <typename RELEASE>
  static double answer_ms(RELEASE release, const std::function<bool()>& answered) {
    // Timed from the sending: a clock read once the server has answered can
    // come after the program answered too, when the test is held up.
    const auto sent = Clock::now();
    if (!release()) return -1;
    if (!zt::wait_for("the answer to the click", answered, zt::kHangLimitMs, 1)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  }
  // The pointer comes onto the button and rests there `rest_us`.
  void onto_button(useconds_t rest_us) {
    park_pointer(window_);
    zt::xdotool("mousemove --window " + std::to_string(window_) + " " + std::to_string(at_.cx()) + " " +
                std::to_string(at_.cy()));
    usleep(rest_us);
  }
  // A click held 150 ms.
  double held_click(const std::function<bool()>& answered) {
    onto_button(100000);
    if (!left_button(d_, {1})) return -1;
    usleep(150000);
    return answer_ms([this] { return left_button(d_, {0}); }, answered);
  }
  // A tap 30 ms after the pointer came to rest: press and release back to
  // back.
  double tap(const std::function<bool()>& answered) {
    onto_button(30000);
    return answer_ms([this] { return left_button(d_, {1, 0}); }, answered);
  }

  Display* d_;
  Window window_;
  Rect at_;
  std::vector<double> held_, taps_;
};

class TapAnswer : public ProgramTest {
 protected:
  void SetUp() override {
    set_up_on_the_language_page();
    if (HasFatalFailure()) return;
    click_to_page(rect_of(install_grid->get_cell(0, 0)), INSTALL_PAGE_LICENCE, 0);
    if (HasFatalFailure()) return;
    click_to_page(rect_of(dialog->next_button), INSTALL_PAGE_ITEM);
    if (HasFatalFailure()) return;
    next = rect_of(dialog->next_button);
    // What the target page shows where its caption stands, and the way back.
    INSTALL_DIALOG* target = mirror.show(INSTALL_PAGE_TARGET, 0);
    ASSERT_TRUE(target);
    caption = rect_of(target->caption);
    back = rect_of(target->back_button);
    for (int j = 0; j < caption.h; ++j)
      for (int i = 0; i < caption.w; ++i) target_caption.push_back(mirror.pixel(caption.x + i, caption.y + j));
    expect_page(INSTALL_PAGE_ITEM);
  }

  // Back from the target page to the item page.
  bool back_to_items() {
    usleep(100000);
    click_to_page(back, INSTALL_PAGE_ITEM);
    return !HasFailure();
  }
  bool target_page_shown() {
    return probe->read_pixels(window, caption.x, caption.y, caption.w, caption.h) == target_caption;
  }

  Rect next, back, caption;
  std::vector<uint32_t> target_caption;
};

class TapAnswerBox : public InstallE2E {
 protected:
  // On the target page, with Install into a folder the user may not write.
  void walk_to_unwritable_target() {
    make_package();
    ASSERT_EQ(zt::sh("mkdir " + q(target) + " && chown " + kNobody + " " + q(target) + " && chmod 0555 " + q(target)),
              0);
    ASSERT_NO_FATAL_FAILURE(walk_to_target_page());
    ASSERT_FALSE(failure_box_shown());
  }
  // Go back in the box, to the target page.
  bool back_to_target() {
    usleep(300000);
    press_failure_box(failure_box_layout().go_back);
    expect_page(INSTALL_PAGE_TARGET);
    return !HasFailure();
  }
};

}  // namespace taps

#endif
