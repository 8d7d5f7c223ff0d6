// An open menu bar chain painted in flat colours, read back at probe points:
// the two item colours alternating by parity, the separator line, the "v"
// row of a sub-menu cut by the menu bounds, and the menus' frames. Rows as
// short as the font allows still show every pixel of their texts.
#include <string>
#include <vector>

#include "menu_test_env.h"

namespace {

using namespace mt;

const COLOUR kLineColour = 0xFFE0E000u, kArrowColour = 0xFFC02020u;

class MenuPixels : public MenuTest {
 protected:
  // The lowest row of the object's rectangle holding a pixel other than
  // `face` (the drawn text), -1 for none.
  int lowest_ink(const WM_SCREEN_OBJECT* o, COLOUR face) {
    int lowest = -1;
    for (int y = o->y; y < o->y + o->height; ++y)
      for (int x = o->x; x < o->x + o->width; ++x)
        if (*screen->pixel_at(x, y) != face) lowest = y;
    return lowest;
  }
};

TEST_F(MenuPixels, AnOpenMenuBarChain) {
  wm_default_colour = kLineColour;  // the grids' and separators' colour
  wm_bevel_dark_colour = wm_bevel_light_colour = 0;
  pm().backgrounds[0].create(kScreenWidth, kScreenHeight);
  pm().backgrounds[0].clear(&kBackdrop, 1);
  set_bounds(-1, -1, 0, 150);
  WM_STYLE_SET bar = flat(kBarColour), arrows = flat(kArrowColour);
  WM_MENU* file = add(new WM_MENU(0, 0, 59, 19, "File", MENU_BELOW, &bar, &frame_style,
                                  &even_style, &odd_style, nullptr, &arrows, &arrows, &kInstant,
                                  nullptr));
  WM_MENU* edit = add(new WM_MENU(60, 0, 119, 19, "Edit", MENU_BELOW, &bar, &frame_style,
                                  &even_style, &odd_style, nullptr, &arrows, &arrows, &kInstant,
                                  nullptr));
  edit->link(file);
  fill(file->menu, {"New", "Open", "-", "Save"});
  WM_MENU* recent = file->menu->add_submenu("Recent", 0, 1, nullptr, nullptr);
  fill(recent->menu, names(12, "r"));
  click(5, 5);
  INT_S16 px, py;
  row_centre(file->menu, 4, &px, &py);
  move_to(px, py);
  frames(3);
  ASSERT_TRUE(recent->menu->visible);
  move_to(300, 230);  // away from every item: no hover look
  frames(1);
  redraw_all();
  // Written out by hand: the bar's menu at (0, 21), rows from y 23 (18 each,
  // the separator 3); its sub-menu pushed up inside the bounds to y 3, its
  // last visible row "v".
  struct PROBE_POINT {
    const char* what;
    int x, y;
    COLOUR want;
  } probes[] = {
      {"row 0, even item", 52, 37, kEvenColour},
      {"row 1, odd item", 52, 55, kOddColour},
      {"separator line", 30, 60, kLineColour},
      {"row 3, even item after the separator", 52, 73, kEvenColour},
      {"row 4, the sub-menu item, odd", 8, 95, kOddColour},
      {"frame, left side", 0, 60, 0xFFFFFF00u},
      {"frame, bottom edge", 30, 99, 0xFF9C9C00u},
      {"sub-menu row 0 continues the parity: odd", 100, 18, kOddColour},
      {"sub-menu row 1, even", 100, 37, kEvenColour},
      {"sub-menu grid gap", 60, 100, kLineColour},
      {"sub-menu \"v\" row", 70, 140, kArrowColour},
      {"sub-menu \"v\" row, right", 110, 145, kArrowColour},
      {"below the sub-menu", 70, 153, kBackdrop},
  };
  for (const PROBE_POINT& p : probes) {
    SCOPED_TRACE(p.what);
    ASSERT_NE(screen->pixel_at(p.x, p.y), nullptr);
    EXPECT_EQ(*screen->pixel_at(p.x, p.y), p.want)
        << std::hex << *screen->pixel_at(p.x, p.y) << " at " << std::dec << p.x << "," << p.y;
  }
  EXPECT_EQ(recent->menu->down_row, recent->menu->last_visible);
}

// Items as the menu button makes them without a style of its own: no
// border, gaps of 2, in rows of the font's height and one pixel. An
// underscore lies at the foot of the font's cell, below the room the gaps
// leave: it shows all the same, on either row colour, and "a_b" no longer
// looks like "a b".
TEST_F(MenuPixels, UnderscoresShowInShortRowsOfBothColours) {
  pm().backgrounds[0].create(kScreenWidth, kScreenHeight);
  pm().backgrounds[0].clear(&kBackdrop, 1);
  set_bounds(-1, -1, -1, -1);
  for (WM_STYLE_SET* s : {&even_style, &odd_style}) {
    s->ssf = ssf_left_justify_text;
    s->border_top_gap = s->border_bottom_gap = s->border_left_gap = s->border_right_gap = 2;
  }
  WM_FLOATING_MENU* m = free_menu(20, 20);
  fill(m, {"a_b", "a_b", "a b", "a b"});
  root()->add_popup(m, 0);
  frames(2);
  redraw_all();
  const COLOUR faces[] = {kEvenColour, kOddColour};
  for (int parity = 0; parity < 2; ++parity) {
    SCOPED_TRACE(parity ? "odd rows" : "even rows");
    const WM_SCREEN_OBJECT* underscored = m->grid->get_cell(0, static_cast<INT_S16>(parity));
    const WM_SCREEN_OBJECT* spaced = m->grid->get_cell(0, static_cast<INT_S16>(parity + 2));
    ASSERT_TRUE(underscored && spaced);
    ASSERT_LT(underscored->height, kFontSize + 4) << "the row leaves the gaps room for the font";
    const int low_underscore = lowest_ink(underscored, faces[parity]) - underscored->y;
    const int low_space = lowest_ink(spaced, faces[parity]) - spaced->y;
    ASSERT_GE(low_space, 0) << "no text drawn";
    EXPECT_GT(low_underscore, low_space) << "the underscore is cut off";
    EXPECT_LT(low_underscore, underscored->height);
  }
}

}  // namespace
