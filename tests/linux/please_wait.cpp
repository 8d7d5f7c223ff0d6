// The "Please Wait" window, the OpenGL presentation path and the fatal exit's
// teardown, on a private Xvfb.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app.h"
#include "clock.h"
#include "console.h"
#include "image.h"
#include "test_support.h"
#include "window.h"
#include "x_helpers.h"
#include "x11_platform.h"

namespace {

// GLX on: the OpenGL presentation path is tested here.
class ScreenTest : public zt::PrivateScreenTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(start_screen(1024, 768, 24, {"+extension", "GLX"}));
  }
};

COLOUR picture_pixel(int x, int y) {
  return 0xFF000000u | (static_cast<COLOUR>(x & 0xFF) << 16) | (static_cast<COLOUR>(y * 3 & 0xFF) << 8) |
         static_cast<COLOUR>((x + y) & 0xFF);
}

}  // namespace

TEST_F(ScreenTest, PleaseWaitIsAnUndecoratedCentredWindowOfThePicture) {
  probe->intern("_MOTIF_WM_HINTS");
  IMAGE picture(195, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 195; ++x) picture.pixels[y * picture.pitch + x] = picture_pixel(x, y);
  show_please_wait(&picture);
  std::vector<Window> found = probe->find_windows("Please Wait");
  ASSERT_EQ(found.size(), 1u);
  int x, y, w, h;
  ASSERT_TRUE(probe->geometry(found[0], &x, &y, &w, &h));
  EXPECT_EQ(w, 195);
  EXPECT_EQ(h, 80);
  EXPECT_EQ(x, (1024 - 195) / 2);
  EXPECT_EQ(y, (768 - 80) / 2);
  EXPECT_EQ(probe->property_longs(found[0], "_MOTIF_WM_HINTS"), (std::vector<long>{2, 0, 0, 0, 0}));
  std::vector<uint32_t> got = probe->read_pixels(found[0], 0, 0, 195, 80);
  ASSERT_EQ(got.size(), 195u * 80u);
  int wrong = 0;
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 195; ++i)
      if (got[j * 195 + i] != (picture_pixel(i, j) & 0xFFFFFF)) ++wrong;
  EXPECT_EQ(wrong, 0);
  // Closing it and opening the main window: a new, decorated window.
  close_window(0);
  EXPECT_TRUE(probe->find_windows("Please Wait").empty());
  show_please_wait(nullptr);  // nothing to show: nothing happens
  EXPECT_FALSE(is_window_open(0));
}

TEST_F(ScreenTest, OpenGlPresentationOrTheMismatchAnswer) {
  // In a child: Mesa's driver, loaded behind the context, keeps blocks of
  // its own until the process ends, which the leak checker would blame on us.
  zt::ChildResult child = zt::run_in_child([] {
    zt::XProbe look;
    WINDOW_REQUEST r = {"GL", 64, 32, 0, 65535, 65535, 65535, 65535, 0};
    if (!open_window(&r, 0)) return;
    printf("before %d\n", has_gl_context() ? 1 : 0);
    bool made = create_gl_context();
    printf("made %d mismatch %d\n", made ? 1 : 0, gl_context_mismatch);
    printf("again %d\n", create_gl_context() ? 1 : 0);  // once only, or 0 at once after a refusal
    IMAGE* s = get_screen_image(0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) s->pixels[y * s->pitch + x] = (y < 16 ? 0xFF00FF00u : 0xFF0000FFu);
    s->add_dirty_rect(0, 0, 63, 31);
    swap_screens(-1);
    XSync(x11.display, False);
    printf("top %06x bottom %06x\n", look.pixel(x11.window, 5, 5), look.pixel(x11.window, 5, 25));
    release_gl_context();
    printf("after %d\n", has_gl_context() ? 1 : 0);
    fflush(stdout);
  });
  EXPECT_EQ(child.status, 0) << child.err;
  RecordProperty("gl_path", child.out.find("made 1") != std::string::npos ? "context" : "mismatch");
  if (child.out.find("made 1") != std::string::npos) {
    EXPECT_EQ(child.out, "before 0\nmade 1 mismatch 0\nagain 1\ntop 00ff00 bottom 0000ff\nafter 0\n");
  } else {
    // Where Mesa's GLX cannot bind its visual to a window made on the default
    // visual, the server answers BadMatch, the handler records it and the
    // creation answers 0, as designed; presentation goes on through
    // XPutImage, top row first either way.
    EXPECT_EQ(child.out, "before 0\nOpenGL Context does not match!\nmade 0 mismatch 1\nagain 0\n"
                         "top 00ff00 bottom 0000ff\nafter 0\n");
  }
}

TEST_F(ScreenTest, FatalExitClosesTheWindowAndEndsWith255) {
  zt::ChildResult r = zt::run_in_child([] {
    WINDOW_REQUEST req = {"Doomed", 100, 80, 0, 65535, 65535, 65535, 65535, 0};
    open_window(&req, 0);
    fatal_exit("gone");
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "\nError, unable to continue...\n\ngone\n\n");
  EXPECT_TRUE(probe->find_windows("Doomed").empty());
  r = zt::run_in_child([] { fatal_exit(nullptr); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
}

namespace {
int passed_on = 0;
int record_error(Display*, XErrorEvent*) {
  ++passed_on;
  return 7;
}
}  // namespace

TEST_F(ScreenTest, GlMismatchIsKnownByTheServersOwnGlxCode) {
  WINDOW_REQUEST r = {"GLX", 64, 32, 0, 65535, 65535, 65535, 65535, 0};
  ASSERT_TRUE(open_window(&r, 0));
  int opcode = 0, event = 0, error = 0;
  ASSERT_TRUE(XQueryExtension(x11.display, "GLX", &opcode, &event, &error));
  EXPECT_EQ(x11.glx_opcode, opcode);
  restore_x_error_handler();
  XSetErrorHandler(record_error);
  install_x_error_handler();
  struct Case {
    int error_code, request_code, minor_code;
    bool mismatch;
  } cases[] = {
      {BadMatch, opcode == 143 ? 144 : 143, 5, false},  // the fixed number is another extension here
      {BadMatch, opcode, 4, false},
      {BadWindow, opcode, 5, false},
      {BadMatch, opcode, 5, true},
  };
  for (const Case& c : cases) {
    passed_on = 0;
    gl_context_mismatch = 0;
    XErrorEvent e = {};
    e.type = 0;
    e.display = x11.display;
    e.error_code = static_cast<unsigned char>(c.error_code);
    e.request_code = static_cast<unsigned char>(c.request_code);
    e.minor_code = static_cast<unsigned char>(c.minor_code);
    zt::ChildResult out = zt::run_in_child([&] {
      int result = handle_x_error(x11.display, &e);
      printf("result %d flag %d passed %d\n", result, gl_context_mismatch, passed_on);
    });
    if (c.mismatch) EXPECT_EQ(out.out, "OpenGL Context does not match!\nresult 0 flag 1 passed 0\n");
    else EXPECT_EQ(out.out, "result 7 flag 0 passed 1\n") << c.request_code;
  }
  restore_x_error_handler();
  gl_context_mismatch = 1;
  EXPECT_FALSE(create_gl_context());  // once refused, never tried again
  EXPECT_FALSE(has_gl_context());
  gl_context_mismatch = 0;
}
