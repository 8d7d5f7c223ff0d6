// The installer under a private Xvfb: the pointer rests on a button until its
// hint is up on the screen, moves to the neighbouring button and taps it at
// once. Every tap acts, whether the press and release come back to back with
// the move through the server's test extension on the test's own connection
// or from `xdotool click`.
#include <dlfcn.h>

#include "wm_about.h"
#include "x_program.h"

using namespace xi;

namespace {

const int kRounds = 12;
// Limits only a hang reaches.
const int kWaitMs = 120000;

// The pointer onto (x, y) of the root window, then a press of the left
// button and its release, all sent at once through the server's test
// extension; once the server has answered, the program has the events.
bool xtest_move_and_tap(Display* d, int x, int y) {
  static void* lib = dlopen("libXtst.so.6", RTLD_NOW);
  using MOTION = int (*)(Display*, int, int, int, unsigned long);
  using BUTTON = int (*)(Display*, unsigned, Bool, unsigned long);
  static MOTION motion = lib ? reinterpret_cast<MOTION>(dlsym(lib, "XTestFakeMotionEvent")) : nullptr;
  static BUTTON button = lib ? reinterpret_cast<BUTTON>(dlsym(lib, "XTestFakeButtonEvent")) : nullptr;
  if (!motion || !button) return false;
  if (!motion(d, -1, x, y, CurrentTime) || !button(d, 1, True, CurrentTime) || !button(d, 1, False, CurrentTime))
    return false;
  XSync(d, False);
  return true;
}

class HintClick : public ProgramTest {
 protected:
  // Rests the pointer on the centre of `from` (the mirror's button) until
  // the window shows its hint label where the program puts it: bottom-left
  // corner at the pointer, kept inside the window. Only the label's pixels
  // outside the button are compared: the mirror does not show the button's
  // look under the pointer.
  void rest_until_hint(WM_BUTTON* from) {
    ASSERT_TRUE(from->hint);
    const Rect b = rect_of(from);
    WM_SCRIPT* h = from->hint;
    const int ww = installer_database.window_width, wh = installer_database.window_height;
    int hx = b.cx(), hy = b.cy() - h->height;
    if (hx + h->width >= ww) hx = ww - h->width;
    if (hy + h->height >= wh) hy = wh - h->height;
    if (hx < 0) hx = 0;
    if (hy < 0) hy = 0;
    const Rect label = {hx, hy, h->width, h->height};
    std::vector<uint32_t> without;
    for (int j = 0; j < label.h; ++j)
      for (int i = 0; i < label.w; ++i) without.push_back(mirror.pixel(label.x + i, label.y + j));
    from->add_popup(h, 0);
    h->show();
    h->set_position(static_cast<INT_S16>(hx), static_cast<INT_S16>(hy));
    redraw_mirror();
    struct Point {
      int i, j;
      uint32_t colour;
    };
    std::vector<Point> expected;
    int changed = 0;
    for (int j = 0; j < label.h; ++j)
      for (int i = 0; i < label.w; ++i) {
        const int x = label.x + i, y = label.y + j;
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) continue;
        expected.push_back({i, j, mirror.pixel(x, y)});
        if (expected.back().colour != without[j * label.w + i]) ++changed;
      }
    h->hide(0, 0);
    from->remove_popup(h, 0, 0);
    redraw_mirror();
    ASSERT_GT(changed, label.w) << "the label hardly shows outside its button";

    park_pointer(window);
    ASSERT_TRUE(zt::xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(b.cx()) + " " +
                            std::to_string(b.cy())));
    for (int waited = 0;; waited += 20) {
      const std::vector<uint32_t> got = probe->read_pixels(window, label.x, label.y, label.w, label.h);
      bool shown = got.size() == static_cast<size_t>(label.w * label.h);
      for (size_t k = 0; shown && k < expected.size(); ++k)
        shown = got[expected[k].j * label.w + expected[k].i] == expected[k].colour;
      if (shown) return;
      ASSERT_LT(waited, kWaitMs) << "waited for the hint of the button at " << b.x << "," << b.y;
      usleep(20000);
    }
  }

  // Moves onto `to` and taps it at once: through the test extension on even
  // rounds, with xdotool on odd ones.
  void move_and_tap(const Rect& to, int round) {
    if (round % 2 == 0) {
      int wx = 0, wy = 0, w = 0, h = 0;
      ASSERT_TRUE(probe->geometry(window, &wx, &wy, &w, &h));
      ASSERT_TRUE(xtest_move_and_tap(probe->display(), wx + to.cx(), wy + to.cy()));
    } else {
      ASSERT_TRUE(zt::xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(to.cx()) + " " +
                              std::to_string(to.cy()) + " click 1"));
    }
  }

  // Waits until the window shows what the mirror shows in `r`.
  void expect_shown(const Rect& r, const char* what) {
    ASSERT_TRUE(wait_for_match(*probe, window, mirror, r, kWaitMs)) << what << ": " << program->err();
  }

  // A held click on `at`, which turns to `page`. The page before was shown
  // whole already, so its buttons are enabled: a second click could only
  // turn one page too far.
  void back_to(const Rect& at, INT_S32 page) {
    dialog = mirror.show(page, language);
    ASSERT_TRUE(click(window, at.cx(), at.cy()));
    expect_shown(rect_of(dialog->caption), "the page clicked to");
  }
};

TEST_F(HintClick, BackTappedRightAfterTheHintOfInstallTurnsThePageEveryTime) {
  ASSERT_NO_FATAL_FAILURE(load_demo_package());
  ASSERT_NO_FATAL_FAILURE(start_on_demo(INSTALL_PAGE_LANGUAGE));
  ASSERT_NO_FATAL_FAILURE(click_to_page(rect_of(install_grid->get_cell(0, 0)), INSTALL_PAGE_LICENCE, 0));
  ASSERT_NO_FATAL_FAILURE(click_to_page(rect_of(dialog->next_button), INSTALL_PAGE_ITEM));
  const Rect next_on_items = rect_of(dialog->next_button);
  ASSERT_NO_FATAL_FAILURE(click_to_page(next_on_items, INSTALL_PAGE_TARGET));
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    INSTALL_DIALOG* target = mirror.show(INSTALL_PAGE_TARGET, language);
    const Rect back = rect_of(target->back_button);
    ASSERT_NO_FATAL_FAILURE(rest_until_hint(target->next_button));
    if (round == 0) screenshot(window, "hint");
    ASSERT_NO_FATAL_FAILURE(move_and_tap(back, round));
    ASSERT_NO_FATAL_FAILURE(
        expect_shown(rect_of(mirror.show(INSTALL_PAGE_ITEM, language)->caption), "the page before, after the tap"));
    ASSERT_NO_FATAL_FAILURE(back_to(next_on_items, INSTALL_PAGE_TARGET));
  }
  EXPECT_TRUE(program->running());
}

TEST_F(HintClick, AboutTappedRightAfterTheHintOfFinishOpensTheBoxEveryTime) {
  ASSERT_NO_FATAL_FAILURE(load_demo_package());
  ASSERT_NO_FATAL_FAILURE(start_on_demo(INSTALL_PAGE_LANGUAGE));
  const INT_S32 after_language = installer_database.next_page();
  ASSERT_NO_FATAL_FAILURE(click_to_page(rect_of(install_grid->get_cell(0, 0)), after_language, 0));
  ASSERT_NO_FATAL_FAILURE(walk_to_finished_run(after_language));
  ASSERT_NO_FATAL_FAILURE(click_to_page(rect_of(dialog->next_button), INSTALL_PAGE_README));
  ASSERT_EQ(word_to_s32(dialog->quit_button->action_arg1), INSTALL_CMD_ABOUT);
  const Rect about = rect_of(dialog->quit_button);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(rest_until_hint(dialog->next_button));
    if (round == 0) screenshot(window, "hint");
    ASSERT_NO_FATAL_FAILURE(move_and_tap(about, round));
    // The mirror opens its box as the program does.
    send(dialog->quit_button);
    settle_mirror();
    auto* box = dynamic_cast<WM_ABOUT*>(find_popup(WM_KIND_ABOUT));
    ASSERT_TRUE(box);
    const Rect where = rect_of(box);
    ASSERT_NO_FATAL_FAILURE(expect_shown(where, "the about box"));
    if (round == 0) screenshot(window, "about");
    // Its button closes it.
    const Rect close_button = rect_of(box->close_button);
    ASSERT_TRUE(click(window, close_button.cx(), close_button.cy()));
    box->close(0);
    settle_mirror();
    ASSERT_NO_FATAL_FAILURE(expect_shown(where, "the page after the box closed"));
  }
  EXPECT_TRUE(program->running());
}

}  // namespace
