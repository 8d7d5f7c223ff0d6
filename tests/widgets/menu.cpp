// The menu button: placing and flipping, following the button, rings as a
// menu bar, sub-menu items opened by the pointer, the chain unwound by a
// choice, the shortcut key and the press-mode setting.
#include "menu_test_env.h"

namespace {

using namespace mt;

class Menu : public MenuTest {
 protected:
  // The base set-up runs first; bar_style is then filled before any test calls make(), which hands
  // its address to every button it builds.
  void SetUp() override {
    MenuTest::SetUp();
    bar_style = flat(kBarColour);
  }
  WM_MENU* make(INT_S16 x, INT_S16 y, const char* text, INT_U32 dir, int items,
                const char* prefix = "item") {
    // The corners are inclusive, so each button is 60 by 20: one made at (100, 100) covers x
    // 100..159 and y 100..119.
    WM_MENU* b = new WM_MENU(x, y, static_cast<INT_S16>(x + 59), static_cast<INT_S16>(y + 19),
                             text, dir, &bar_style, &frame_style, &even_style, &odd_style,
                             nullptr, nullptr, nullptr, &kInstant, nullptr);
    // The menu's record in entries is emptied before fill, so it starts from just the items named
    // here.
    entries[b->menu].clear();
    fill(b->menu, names(items, prefix));
    return b;
  }
  // Pressed and released over the button: the menu opens.
  void open_by_click(WM_MENU* b) {
    // Five pixels in from the top-left corner lies inside every 60 by 20 button that make()
    // builds.
    click(static_cast<INT_S16>(b->x + 5), static_cast<INT_S16>(b->y + 5));
  }
  WM_STYLE_SET bar_style;
};

TEST_F(Menu, FlipTable) {
  // Measured once: the menu's size does not depend on where it opens.
  WM_MENU* probe = make(100, 100, "M", MENU_BELOW, 3);
  // The size is measured with 3 items. w and h repeat the 60 by 20 size that make() gives each
  // button.
  const INT_S16 mw = probe->menu->width, mh = probe->menu->height, w = 60, h = 20;
  const INT_S16 gap = 1;  // the button style's spacings
  delete probe;
  // The last row and column of the bounds that placing is tested against.
  const INT_S16 by2 = 239, bx2 = 319;
  struct CASE {
    const char* name;
    INT_U32 dir;
    INT_S16 x, y;
    int items;
    INT_U32 want;
  } cases[] = {
      {"below fits", MENU_BELOW, 100, static_cast<INT_S16>(by2 - h - gap - mh), 3, MENU_BELOW},
      {"bottom edge on by2 flips up", MENU_BELOW, 100, static_cast<INT_S16>(by2 - h - gap - mh + 1),
       3, MENU_ABOVE},
      {"below, neither side fits", MENU_BELOW, 100, 100, 12, MENU_BELOW},
      {"above fits", MENU_ABOVE, 100, static_cast<INT_S16>(mh + gap), 3, MENU_ABOVE},
      {"above near the top flips down", MENU_ABOVE, 100, static_cast<INT_S16>(mh + gap - 1), 3,
       MENU_BELOW},
      {"above, neither side fits", MENU_ABOVE, 100, 100, 12, MENU_ABOVE},
      {"left fits", MENU_LEFT, static_cast<INT_S16>(mw + gap), 100, 3, MENU_LEFT},
      {"left near the edge flips right", MENU_LEFT, static_cast<INT_S16>(mw + gap - 1), 100, 3,
       MENU_RIGHT},
      {"right fits", MENU_RIGHT, static_cast<INT_S16>(bx2 - gap - w - mw), 100, 3, MENU_RIGHT},
      {"right near the edge flips left", MENU_RIGHT, static_cast<INT_S16>(bx2 - gap - w - mw + 1),
       100, 3, MENU_LEFT},
  };
  // Cases come in pairs. With 3 items and y = by2 - h - gap - mh, a menu below has its bottom row
  // at y + h + gap + mh - 1 = by2 - 1 and fits; one pixel lower, the bottom lands on by2 and the
  // menu flips up. Above with y = mh + gap, the top is at 0 and fits; at y - 1 it flips down. The
  // right side works like the bottom: a right edge of bx2 - 1 fits, and bx2 flips the menu left.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // Each button is made at (150, 100) and then moved, so the direction is chosen again by
    // set_position.
    WM_MENU* b = make(150, 100, "M", c.dir, c.items);
    b->set_position(c.x, c.y);
    EXPECT_EQ(b->direction, c.want);
    WM_FLOATING_MENU* m = b->menu;
    switch (c.want) {
      case MENU_BELOW:
        // Only a 3-item menu has height mh. A 12-item menu fits on neither side, so only the
        // bounds checks below apply to it.
        if (c.items == 3) {
          EXPECT_EQ(m->y, b->y + h + gap);
        }
        break;
      case MENU_ABOVE:
        if (c.items == 3) {
          EXPECT_EQ(m->y, b->y - mh - gap);
        }
        break;
      case MENU_LEFT: EXPECT_EQ(m->x, b->x - mw - gap); break;
      default: EXPECT_EQ(m->x, b->x + w + gap); break;
    }
    // Wherever it opens, it stays inside the bounds.
    EXPECT_GE(m->y, 0);
    // This holds even for 12 items, where the menu keeps the asked-for direction but must still
    // end at or above by2.
    EXPECT_LE(m->y + m->height - 1, by2);
    delete b;
  }
}

TEST_F(Menu, TheOpenMenuFollowsTheButtonAndStaysAtLeastAsWide) {
  WM_MENU* b = add(make(20, 20, "File", MENU_BELOW, 3));
  open_by_click(b);
  ASSERT_TRUE(b->menu->visible);
  ASSERT_TRUE(b->open);
  b->set_position(50, 40);
  EXPECT_EQ(b->menu->x, 50);
  // The button's new top of 40, plus its height of 20, plus the gap of 1.
  EXPECT_EQ(b->menu->y, 40 + 20 + 1);
  // The menu stays open while the button is resized, and its width never falls below the button's.
  b->set_size(200, 20, 0);
  EXPECT_TRUE(b->menu->visible);
  EXPECT_GE(b->menu->width, 200);
  b->set_size(250, 20, 0);
  EXPECT_GE(b->menu->width, 250);
}

TEST_F(Menu, RingLinksTable) {
  WM_MENU* a = make(0, 0, "A", MENU_BELOW, 1);
  WM_MENU* b = make(60, 0, "B", MENU_BELOW, 1);
  WM_MENU* c = make(120, 0, "C", MENU_BELOW, 1);
  // Linking b to a lone a makes each one both the next and the previous of the other.
  b->link(a);  // a ring of two
  EXPECT_EQ(a->ring_next, b);
  EXPECT_EQ(a->ring_prev, b);
  EXPECT_EQ(b->ring_next, a);
  // link() puts the caller just before its argument, so c goes between b and a.
  c->link(a);  // just before a: a -> b -> c -> a
  EXPECT_EQ(b->ring_next, c);
  EXPECT_EQ(c->ring_next, a);
  EXPECT_EQ(a->ring_prev, c);
  EXPECT_EQ(c->ring_prev, b);
  // unlink() returns the member that came after the removed one and closes the ring around the
  // gap.
  EXPECT_EQ(b->unlink(), c);  // the longer ring stays circular
  EXPECT_EQ(a->ring_next, c);
  EXPECT_EQ(c->ring_next, a);
  EXPECT_EQ(a->ring_prev, c);
  EXPECT_EQ(c->ring_prev, a);
  EXPECT_EQ(b->ring_next, nullptr);
  // A member that is already out of any ring returns nullptr.
  EXPECT_EQ(b->unlink(), nullptr);
  // Leaving a ring of two strips both links from the one member left.
  EXPECT_EQ(a->unlink(), c);  // from a ring of two: the other has no links
  EXPECT_EQ(c->ring_next, nullptr);
  EXPECT_EQ(c->ring_prev, nullptr);
  // Deleting a member unlinks it.
  a->link(b);
  c->link(a);
  // The destructor takes b out of the ring a -> b -> c, leaving a -> c -> a.
  delete b;
  EXPECT_EQ(a->ring_next, c);
  EXPECT_EQ(c->ring_next, a);
  delete a;
  // With a deleted, c is left alone and has no links.
  EXPECT_EQ(c->ring_next, nullptr);
  delete c;
}

TEST_F(Menu, PointingAtAnotherRingMemberSwapsTheMenusAtOnce) {
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 3, "f"));
  WM_MENU* edit = add(make(60, 0, "Edit", MENU_BELOW, 3, "e"));
  WM_MENU* off = add(make(120, 0, "Off", MENU_BELOW, 3, "o"));
  edit->link(file);
  off->link(file);
  off->set_enabled(0);
  open_by_click(file);
  ASSERT_TRUE(file->menu->visible);
  // x 130 lies on off's button (120..179). A disabled member takes nothing over, so file's menu
  // stays.
  move_to(130, 5);  // the disabled member
  frames(3);
  EXPECT_TRUE(file->menu->visible);
  EXPECT_FALSE(off->menu->visible);
  // Only moving the pointer onto edit's button, with no press, hands over. The open state and the
  // pressed flag move to edit along with the menu.
  move_to(70, 5);  // no click
  frames(3);
  EXPECT_FALSE(file->menu->visible);
  EXPECT_TRUE(edit->menu->visible);
  EXPECT_TRUE(edit->open);
  EXPECT_EQ(edit->pressed, 1);
  EXPECT_EQ(file->pressed, 0);
  move_to(5, 5);
  frames(3);
  EXPECT_TRUE(file->menu->visible);
  EXPECT_FALSE(edit->menu->visible);
}

TEST_F(Menu, ASubMenuItemOpensOnEntryAndClosesWhenThePointerLeavesBoth) {
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 2, "f"));
  WM_MENU* recent = file->menu->add_submenu("Recent", 0, 1, nullptr, nullptr);
  ASSERT_NE(recent, nullptr);
  // add_submenu does not go through fill, so the sub-menu's button is added to file's record by
  // hand before expect_entries_intact runs.
  entries[file->menu].push_back(recent);
  fill(recent->menu, names(3, "r"));
  EXPECT_EQ(recent->parent, file);
  EXPECT_EQ(recent->press_mode, static_cast<INT_U32>(BUTTON_PRESS_ON_ENTRY));
  // The sub-menu item follows the two filled items as row 2. Row 0 is a plain item, so no sub-menu
  // is found there.
  EXPECT_EQ(file->menu->submenu_at(2), recent);
  EXPECT_EQ(file->menu->submenu_at(0), nullptr);
  EXPECT_NE(recent->button_flags & BUTTON_ARROW_RIGHT, 0u);
  expect_entries_intact(file->menu);
  open_by_click(file);
  frames(2);
  INT_S16 px, py;
  row_centre(file->menu, 2, &px, &py);
  move_to(px, py);
  frames(3);
  ASSERT_TRUE(recent->menu->visible);
  // The sub-menu opens to the right of its item, one gap_x past the item's right edge.
  EXPECT_EQ(recent->menu->x, recent->x + recent->width + recent->gap_x);
  // Onto the sub-menu: it stays.
  row_centre(recent->menu, 1, &px, &py);
  move_to(px, py);
  frames(3);
  EXPECT_TRUE(recent->menu->visible);
  // A point over the sub-menu counts as over file's menu tree, which is why the chain stays open.
  EXPECT_TRUE(file->menu->is_over_tree(px, py));
  // Back onto another item of the first menu: the sub-menu closes.
  row_centre(file->menu, 0, &px, &py);
  move_to(px, py);
  frames(10);  // the sub-menu's closing slide takes 100 ms
  EXPECT_FALSE(recent->menu->visible);
  EXPECT_TRUE(file->menu->visible);
}

TEST_F(Menu, ACommandInASubMenuCallsBackOnceAndUnwindsTheChain) {
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 2, "f"));
  WM_MENU* recent = file->menu->add_submenu("Recent", 1, 0, nullptr, nullptr);
  entries[recent->menu].clear();
  fill(recent->menu, names(3, "r"));
  open_by_click(file);
  frames(2);
  INT_S16 px, py;
  row_centre(file->menu, 3, &px, &py);  // after the separator
  move_to(px, py);
  frames(3);
  ASSERT_TRUE(recent->menu->visible);
  row_centre(recent->menu, 2, &px, &py);
  click(px, py);
  // The callback fires once, with the chosen row's index within the sub-menu.
  EXPECT_EQ(choices, std::vector<int>({2}));
  EXPECT_FALSE(recent->menu->visible);
  EXPECT_FALSE(file->menu->visible);
  // pressed is cleared at the moment of the choice; open only clears after the frames that follow.
  EXPECT_EQ(file->pressed, 0);
  frames(3);
  EXPECT_FALSE(file->open);
  EXPECT_EQ(count_visible_popups(), 0);
  // It opens again as before.
  open_by_click(file);
  EXPECT_TRUE(file->menu->visible);
  EXPECT_FALSE(recent->menu->visible);
}

TEST_F(Menu, EscapeInASubMenuClosesTheChainAbove) {
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 2, "f"));
  WM_MENU* recent = file->menu->add_submenu("Recent", 0, 0, nullptr, nullptr);
  fill(recent->menu, names(3, "r"));
  open_by_click(file);
  INT_S16 px, py;
  row_centre(file->menu, 2, &px, &py);
  move_to(px, py);
  frames(3);
  ASSERT_TRUE(recent->menu->visible);
  row_centre(recent->menu, 0, &px, &py);
  move_to(px, py);
  frames(2);
  // The pointer rests inside the sub-menu, yet Escape closes file's menu as well, and no choice is
  // made.
  press_key(kEscape);
  frames(12);  // the menus' closing slides
  EXPECT_FALSE(recent->menu->visible);
  EXPECT_FALSE(file->menu->visible);
  EXPECT_EQ(file->pressed, 0);
  EXPECT_TRUE(choices.empty());
  frames(2);
  EXPECT_EQ(count_visible_popups(), 0);
  EXPECT_FALSE(file->open);
}

TEST_F(Menu, TheShortcutKeyOpensAndClosesOnlyAfterItsRelease) {
  const INT_S32 kF10 = 76;
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 2));
  file->set_shortcut_key(kF10);
  // Setting the shortcut also makes the same key the menu's close key.
  EXPECT_EQ(file->menu->close_key, static_cast<INT_U32>(kF10));
  key_down(kF10);
  frames(3);
  EXPECT_TRUE(file->menu->visible);
  frames(3);  // still held: the menu stays
  EXPECT_TRUE(file->menu->visible);
  // Releasing the key that opened the menu leaves it open. Only a later press closes it, and only
  // after that press is released.
  key_up(kF10);
  frames(2);
  EXPECT_TRUE(file->menu->visible);
  key_down(kF10);
  frames(2);
  key_up(kF10);
  frames(3);
  EXPECT_FALSE(file->menu->visible);
  frames(2);
  EXPECT_FALSE(file->open);
}

TEST_F(Menu, AKeptMenuClosedByEscapeLeavesTheListAtItsButtonsNextPass) {
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 3));
  open_by_click(file);
  // Opening registers the menu as a popup, and Escape takes it off again along with the open and
  // pressed state.
  ASSERT_TRUE(is_popup(file->menu));
  press_key(kEscape);
  frames(2);
  EXPECT_FALSE(file->menu->visible);
  EXPECT_FALSE(is_popup(file->menu));
  EXPECT_FALSE(file->open);
  EXPECT_EQ(file->pressed, 0);
  open_by_click(file);  // and it opens again
  EXPECT_TRUE(file->menu->visible);
}

// However its last opening left the list scrolled, a menu opens at its top:
// the first entry in view, and chosen where the pointer finds it.
TEST_F(Menu, AMenuOpensAtItsTopWhereverItWasLeftScrolled) {
  enum WAY { kByEscape, kBySecondClick, kByChoice, kByRingHandOver };
  struct CASE {
    const char* name;
    WAY way;
  } cases[] = {{"closed by Escape", kByEscape},
               {"closed by a click on its button", kBySecondClick},
               {"closed by a choice", kByChoice},
               {"reopened by a ring hand-over", kByRingHandOver}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // A vertical bounds of 0..120 is too short for 30 items, so the menu scrolls.
    set_bounds(-1, -1, 0, 120);
    WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 30, "f"));
    WM_MENU* edit = add(make(60, 0, "Edit", MENU_BELOW, 30, "e"));
    edit->link(file);
    WM_FLOATING_MENU* m = file->menu;
    open_by_click(file);
    INT_S16 px, py;
    // down_row is the row of the "v" button. Resting on it for 40 frames scrolls the list past its
    // first three rows.
    row_centre(m, m->down_row, &px, &py);
    move_to(px, py);  // resting on "v" scrolls
    frames(40);
    ASSERT_GT(m->first_visible, 3);
    switch (c.way) {
      case kByEscape: press_key(kEscape); break;
      case kBySecondClick: open_by_click(file); break;
      case kByChoice:
        // The row after first_visible is chosen, so the choice is made from the scrolled list.
        row_centre(m, static_cast<INT_S16>(m->first_visible + 1), &px, &py);
        click(px, py);
        ASSERT_EQ(choices.size(), 1u);
        choices.clear();
        break;
      case kByRingHandOver:
        move_to(70, 5);
        frames(3);
        ASSERT_TRUE(edit->menu->visible);
        break;
    }
    frames(2);
    ASSERT_FALSE(m->visible);
    // The hand-over case reopens file by pointing at its button again, with no click.
    if (c.way == kByRingHandOver) {
      move_to(5, 5);
      frames(3);
    } else {
      open_by_click(file);
    }
    ASSERT_TRUE(m->visible);
    EXPECT_EQ(m->first_visible, 0);
    EXPECT_TRUE(m->grid->is_scrolled_to_top());
    EXPECT_EQ(m->up_displaced, nullptr);
    // The grid's first cell must be item 0 again and not a scroll button, so clicking row 0 below
    // picks choice 0.
    EXPECT_EQ(m->grid->get_cell(0, 0), m->item_at(0));
    EXPECT_TRUE(m->item_at(0)->visible);
    expect_entries_intact(m);
    row_centre(m, 0, &px, &py);
    click(px, py);
    EXPECT_EQ(choices, std::vector<int>({0}));
    choices.clear();
    // Each pass builds new File and Edit buttons at the same places, so release_children is called
    // on the root before the next case.
    root()->release_children(1, 0, 1);
    frames(1);
  }
}

TEST_F(Menu, ThePressModeSettingAndTheOpenCallback) {
  // Buttons take the press mode from this setting when they are made: 2 gives press-on-entry here,
  // and 1 gives the normal mode below.
  wm_menu_press_mode = 2;
  WM_MENU* hover = add(make(0, 0, "Hover", MENU_BELOW, 2));
  EXPECT_EQ(hover->press_mode, static_cast<INT_U32>(BUTTON_PRESS_ON_ENTRY));
  // The lambda captures nothing, so the count it adds to is static.
  static int opened = 0;
  hover->open_callback = [](WM_MENU*, INT_WORD a, INT_WORD) -> INT_U32 {
    opened += static_cast<int>(a);
    return 0;
  };
  // open_arg1 reaches the callback as its second argument, so a single opening brings the count to
  // 5.
  hover->open_arg1 = 5;
  move_to(10, 10);
  frames(3);
  EXPECT_TRUE(hover->menu->visible);
  EXPECT_EQ(opened, 5);
  // The hover menu closes once the pointer leaves both the button and the menu, with no click
  // needed.
  move_to(200, 200);
  frames(4);
  EXPECT_FALSE(hover->menu->visible);
  wm_menu_press_mode = 1;
  // This button is never added, so it is deleted directly.
  WM_MENU* normal = make(0, 100, "N", MENU_BELOW, 1);
  EXPECT_EQ(normal->press_mode, static_cast<INT_U32>(BUTTON_PRESS_NORMAL));
  delete normal;
}

TEST_F(Menu, HidingTheButtonHidesTheWholeTree) {
  WM_MENU* file = add(make(0, 0, "File", MENU_BELOW, 2, "f"));
  WM_MENU* recent = file->menu->add_submenu("Recent", 0, 0, nullptr, nullptr);
  fill(recent->menu, names(2, "r"));
  open_by_click(file);
  INT_S16 px, py;
  row_centre(file->menu, 2, &px, &py);
  move_to(px, py);
  frames(3);
  ASSERT_TRUE(recent->menu->visible);
  // Hiding the button also closes the sub-menu that is open under its menu.
  file->hide(0, 0);
  EXPECT_FALSE(file->menu->visible);
  EXPECT_FALSE(recent->menu->visible);
}

}  // namespace
