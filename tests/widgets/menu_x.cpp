// Menus under a real X server: widget_demo's "menus" scene, two ring-linked
// menu buttons (the second with a sub-menu) and a list box, driven as a
// person would (press, a pause of a few frames, release); colours read back.
// The "long_menu" scene: clicks on the scroll arrow of a menu taller than the
// window, and clicks begun there and let go on a row.
#include <cstdio>

#include "widget_demo_x.h"

using namespace wdx;

namespace {

const uint32_t kFileItems = 0x2060C0, kEditItems = 0x20A040, kListItems = 0xA03080,
               kBackground = 0x202020;

// Takes the next line that begins with the prefix; its text after the prefix.
bool next(Demo& demo, const std::string& prefix, std::string* rest = nullptr) {
  const std::string l = demo.line(prefix);
  if (l.empty()) return false;
  if (rest) *rest = l.substr(prefix.size());
  return true;
}

// The centre of a menu's row, from its "row" line.
bool row(Demo& demo, const std::string& menu, int index, int* x, int* y) {
  std::string rest;
  if (!next(demo, "row " + menu + " " + std::to_string(index) + " ", &rest)) return false;
  return std::sscanf(rest.c_str(), "%d %d", x, y) == 2;
}

class XMenus : public DemoTest {
 protected:
  // Opens the long_menu scene's menu, taller than the window: *top and
  // *middle get the centres of its rows 0 and 5, *arrow of its "v" row.
  void open_long_menu(std::vector<int>* top, std::vector<int>* middle, std::vector<int>* arrow) {
    ASSERT_NO_FATAL_FAILURE(start("long_menu"));
    Demo& demo = *demo_;
    std::vector<int> at;
    ASSERT_TRUE(demo.numbers("folders", &at)) << demo.text();
    ASSERT_EQ(at.size(), 2u);
    ASSERT_TRUE(click(id_, at[0], at[1]));
    ASSERT_TRUE(demo.numbers("shown")) << demo.text();
    ASSERT_TRUE(demo.numbers("row 0", top)) << demo.text();
    ASSERT_TRUE(demo.numbers("row 5", middle)) << demo.text();
    ASSERT_TRUE(demo.numbers("down", arrow)) << demo.text();
    ASSERT_EQ(top->size(), 2u);
    ASSERT_EQ(middle->size(), 2u);
    ASSERT_EQ(arrow->size(), 2u);
  }
};

}  // namespace

TEST_F(XMenus, RingSubMenuEscapeAndListBox) {
  ASSERT_NO_FATAL_FAILURE(start("menus"));
  Demo& demo = *demo_;
  // The right side of a row is face colour: the text is centred.
  auto face = [&](int cx, int cy, int menu_x, int menu_w) {
    (void)cx;
    return pixel(menu_x + menu_w - 5, cy);
  };

  // A click opens the first menu.
  ASSERT_TRUE(click(id_, 20, 20));
  std::string geometry;
  ASSERT_TRUE(next(demo, "shown file ", &geometry)) << demo.text();
  int fx, fy, fw, fh;
  ASSERT_EQ(std::sscanf(geometry.c_str(), "%d %d %d %d", &fx, &fy, &fw, &fh), 4);
  int rx, ry;
  ASSERT_TRUE(row(demo, "file", 1, &rx, &ry)) << demo.text();
  EXPECT_TRUE(eventually([&] { return face(rx, ry, fx, fw) == kFileItems; }))
      << std::hex << face(rx, ry, fx, fw);

  // Onto the second button, no click: the menus swap.
  ASSERT_TRUE(move(id_, 100, 20));
  ASSERT_TRUE(next(demo, "hidden file")) << demo.text();
  ASSERT_TRUE(next(demo, "shown edit ", &geometry)) << demo.text();
  int ex, ey, ew, eh;
  ASSERT_EQ(std::sscanf(geometry.c_str(), "%d %d %d %d", &ex, &ey, &ew, &eh), 4);
  int cx, cy, mx, my;
  ASSERT_TRUE(row(demo, "edit", 0, &cx, &cy)) << demo.text();
  ASSERT_TRUE(row(demo, "edit", 1, &mx, &my)) << demo.text();
  EXPECT_TRUE(eventually([&] { return face(cx, cy, ex, ew) == kEditItems; }))
      << std::hex << face(cx, cy, ex, ew);
  EXPECT_TRUE(eventually([&] { return pixel(fx + 3, ry) == kBackground; }))
      << std::hex << pixel(fx + 3, ry);

  // The sub-menu opens on entry; a click on its item prints the id and the
  // page shows again.
  ASSERT_TRUE(move(id_, mx, my));
  ASSERT_TRUE(next(demo, "shown more ")) << demo.text();
  int sx, sy;
  ASSERT_TRUE(row(demo, "more", 1, &sx, &sy)) << demo.text();
  ASSERT_TRUE(move(id_, mx + 10, my));  // along the item first, as a hand goes
  usleep(kHold);
  ASSERT_TRUE(click(id_, sx, sy));
  EXPECT_TRUE(next(demo, "item 22")) << demo.text();
  EXPECT_TRUE(next(demo, "hidden ")) << demo.text();
  EXPECT_TRUE(eventually([&] {
    return pixel(sx, sy) == kBackground && pixel(ex + 3, cy) == kBackground;
  })) << std::hex << pixel(sx, sy);
  EXPECT_EQ(demo.text().find("item 11"), std::string::npos);

  // Escape closes an open menu.
  ASSERT_TRUE(click(id_, 20, 20));
  ASSERT_TRUE(next(demo, "shown file ")) << demo.text();
  ASSERT_TRUE(key_let_go_once_held(demo, "Escape")) << demo.text();
  EXPECT_TRUE(next(demo, "hidden file")) << demo.text();
  EXPECT_TRUE(eventually([&] { return pixel(fx + 3, ry) == kBackground; }));

  // The list box: a chosen entry, then the wheel once the pointer rested.
  ASSERT_TRUE(click(id_, 250, 20));
  ASSERT_TRUE(next(demo, "shown list ", &geometry)) << demo.text();
  int lx, ly, lw, lh;
  ASSERT_EQ(std::sscanf(geometry.c_str(), "%d %d %d %d", &lx, &ly, &lw, &lh), 4);
  int tx, ty;
  ASSERT_TRUE(row(demo, "list", 2, &tx, &ty)) << demo.text();
  EXPECT_TRUE(eventually([&] { return face(tx, ty, lx, lw) == kListItems; }));
  ASSERT_TRUE(click(id_, tx, ty));
  EXPECT_TRUE(next(demo, "selection 2")) << demo.text();
  ASSERT_TRUE(rest_at(demo, id_, 250, 20)) << demo.text();
  ASSERT_TRUE(zt::xdotool("click 4"));
  EXPECT_TRUE(next(demo, "selection 1")) << demo.text();
  usleep(kHold);
  ASSERT_TRUE(zt::xdotool("click 5"));
  EXPECT_TRUE(next(demo, "selection 2")) << demo.text();
  usleep(kHold);
  ASSERT_TRUE(zt::xdotool("click 5"));
  EXPECT_TRUE(next(demo, "selection 3")) << demo.text();
}

// A menu taller than the window ends in a "v" row. Resting on it scrolls; a
// click on it, after a short rest or a long one, held or a tap, scrolls or
// does nothing and never closes the menu: once the button is up again the
// arrow goes on scrolling while the pointer rests there.
TEST_F(XMenus, AClickOnTheScrollArrowNeverClosesTheMenu) {
  std::vector<int> top, middle, arrow;
  ASSERT_NO_FATAL_FAILURE(open_long_menu(&top, &middle, &arrow));
  Demo& demo = *demo_;

  struct ROUND {
    const char* name;
    useconds_t rest_us;  // on the arrow before the press, as a hand rests
    bool tap;            // press and release sent together
  } rounds[] = {{"a click after 30 ms", 30000, false},
                {"a click after 300 ms", 300000, false},
                {"a tap", 30000, true}};
  for (const ROUND& r : rounds) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(move(id_, arrow[0], arrow[1]));
    usleep(r.rest_us);
    if (r.tap) {
      ASSERT_TRUE(zt::xdotool("click 1"));
    } else {
      ASSERT_TRUE(zt::xdotool("mousedown 1"));
      usleep(kHold);
      ASSERT_TRUE(zt::xdotool("mouseup 1"));
    }
    ASSERT_TRUE(demo.numbers("press")) << demo.text();
    ASSERT_TRUE(demo.numbers("release")) << demo.text();
    // Scrolling on after the release: the menu is open and takes input.
    EXPECT_TRUE(demo.numbers("first")) << demo.text();
    EXPECT_EQ(demo.text().find("hidden"), std::string::npos) << demo.text();
    EXPECT_EQ(demo.text().find("item "), std::string::npos) << demo.text();
    ASSERT_TRUE(move(id_, 300, 200));  // off the menu: the scrolling stops
  }

  ASSERT_TRUE(key_let_go_once_held(demo, "Escape")) << demo.text();
  EXPECT_TRUE(demo.numbers("hidden")) << demo.text();
  EXPECT_EQ(demo.text().find("item "), std::string::npos) << demo.text();
}

// A press on "v" let go on a row runs no item, held or quickly let go; the
// menu stays open. A click on a row still runs its item and closes the menu.
TEST_F(XMenus, APressBegunOnTheScrollArrowRunsNoItemWhereItIsLetGo) {
  std::vector<int> top, middle, arrow;
  ASSERT_NO_FATAL_FAILURE(open_long_menu(&top, &middle, &arrow));
  Demo& demo = *demo_;

  struct ROUND {
    const char* name;
    std::vector<int> to;
    useconds_t held_us;  // on the row before the release
  } rounds[] = {{"to a row, held there", middle, kHold},
                {"to a row, let go at once", middle, 0},
                {"to the top row", top, kHold}};
  for (const ROUND& r : rounds) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(move(id_, arrow[0], arrow[1]));
    ASSERT_TRUE(zt::xdotool("mousedown 1"));
    ASSERT_TRUE(demo.numbers("press")) << demo.text();
    ASSERT_TRUE(move(id_, r.to[0], r.to[1]));
    usleep(r.held_us);
    ASSERT_TRUE(zt::xdotool("mouseup 1"));
    ASSERT_TRUE(demo.numbers("release")) << demo.text();
    usleep(kHold);
    EXPECT_EQ(demo.text().find("item "), std::string::npos) << demo.text();
    EXPECT_EQ(demo.text().find("hidden"), std::string::npos) << demo.text();
  }

  // The menu still takes a choice.
  ASSERT_TRUE(click(id_, middle[0], middle[1]));
  EXPECT_TRUE(demo.line("item ") != "") << demo.text();
  EXPECT_TRUE(demo.numbers("hidden")) << demo.text();
  // Answered after every release above: none of those ran an item or closed
  // the menu, however late it came.
  for (const char* once : {"\nitem ", "\nhidden"}) {
    const std::string& text = demo.text();
    EXPECT_EQ(text.find(once), text.rfind(once)) << once << "\n" << text;
  }
}
