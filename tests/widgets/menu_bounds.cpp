// Menus kept inside the menu bounds: texts too wide for them drawn shortened
// with "...", a menu wider than the bounds narrowed to them with every
// entry's start in sight, its own texts back once they fit, a menu taller
// than the bounds scrolled inside them, and the file selector's location
// menu after entering a folder of a 200-letter name, its folders' names
// shortened as its label shortens them.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog_test_env.h"
#include "menu_test_env.h"
#include "shown_text_checks.h"
#include "wm_file_select.h"

namespace {

using namespace mt;

class MenuBounds : public MenuTest {
 protected:
  // The menu lies inside the bounds, and every item shows a text that its
  // row has room for, starting at or right of the menu's left edge.
  void expect_inside(WM_FLOATING_MENU* m, INT_S16 bx1, INT_S16 by1, INT_S16 bx2, INT_S16 by2) {
    EXPECT_GE(m->x, bx1);
    EXPECT_GE(m->y, by1);
    EXPECT_LE(m->x + m->width - 1, bx2);
    EXPECT_LE(m->y + m->height - 1, by2);
    redraw_all();
    for (INT_S16 i = m->first_visible; i <= m->last_visible; ++i) {
      WM_SCREEN_OBJECT* o = m->grid->get_cell(0, i);
      if (!o || !(o->kind & WM_KIND_BUTTON)) continue;
      SCOPED_TRACE(static_cast<WM_BUTTON*>(o)->text);
      EXPECT_GE(o->x, m->x);
      EXPECT_LE(o->x + o->width - 1, m->x + m->width - 1);
      EXPECT_LE(text_width(static_cast<WM_BUTTON*>(o)->shown_text().c_str()), o->width);
    }
  }
};

TEST_F(MenuBounds, AnEntryWiderThanTheBoundsIsShortenedAndTheMenuStaysInside) {
  set_bounds(-1, -1, -1, -1);  // the screen: 320 x 240
  const std::string long_name(200, 'n');
  WM_FLOATING_MENU* m = free_menu(250, 20);
  fill(m, {long_name, "Home", "Drives"});
  add(m);
  ASSERT_NO_FATAL_FAILURE(expect_inside(m, 0, 0, kScreenWidth - 1, kScreenHeight - 1));
  EXPECT_EQ(m->width, kScreenWidth);
  const std::string shown = m->item_at(0)->shown_text();
  EXPECT_EQ(m->item_at(0)->text, long_name);
  EXPECT_EQ(shown.substr(0, 5), "nnnnn");
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_LT(shown.size(), long_name.size());
  EXPECT_STREQ(m->item_at(1)->text, "Home");
  EXPECT_STREQ(m->item_at(2)->text, "Drives");
  expect_entries_intact(m);

  // Room again: the whole text comes back.
  set_bounds(0, 4000, -1, -1);
  m->layout();
  redraw_all();
  EXPECT_EQ(m->item_at(0)->shown_text(), long_name);
  EXPECT_GT(m->width, kScreenWidth);

  // Narrowed again, then given a text of its owner's: that text stays, and
  // is shortened in its turn only when it does not fit.
  set_bounds(-1, -1, -1, -1);
  m->layout();
  redraw_all();
  EXPECT_NE(m->item_at(0)->shown_text(), long_name);
  m->item_at(0)->set_text("Other", 0);
  m->layout();
  EXPECT_STREQ(m->item_at(0)->text, "Other");
  set_bounds(0, 4000, -1, -1);
  m->layout();
  EXPECT_STREQ(m->item_at(0)->text, "Other");
}

TEST_F(MenuBounds, ANarrowerBoundsTableKeepsEveryMenuInside) {
  struct CASE {
    INT_S16 bx1, bx2, x;
    bool room_for_last_folder;
  } cases[] = {{0, 319, 0, true},
               {0, 319, 300, true},
               {40, 199, 10, true},
               {40, 199, 190, true},
               {100, 139, 120, false}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.bx1) + ".." + std::to_string(c.bx2) + " at " +
                 std::to_string(c.x));
    set_bounds(c.bx1, c.bx2, 0, 239);
    WM_FLOATING_MENU* m = free_menu(c.x, 30);
    fill(m, {"/home/user/" + std::string(60, 'p') + "/last", std::string(80, 'w'), "Home"});
    add(m);
    ASSERT_NO_FATAL_FAILURE(expect_inside(m, c.bx1, 0, c.bx2, 239));
    EXPECT_EQ(m->width, c.bx2 - c.bx1 + 1);
    const std::string path = m->item_at(0)->shown_text();
    EXPECT_NE(path.find("..."), std::string::npos) << path;
    if (c.room_for_last_folder) {
      EXPECT_EQ(path.substr(0, 5), "/home") << path;
      EXPECT_EQ(path.substr(path.size() - 5), "/last") << path;
    }
    expect_entries_intact(m);
  }
}

TEST_F(MenuBounds, AMenuButtonAtTheRightEdgeOpensItsMenuInside) {
  set_bounds(-1, -1, -1, -1);
  WM_STYLE_SET bar = flat(kBarColour);
  WM_MENU* b = new WM_MENU(260, 200, 319, 219, "Look", MENU_BELOW, &bar, &frame_style,
                           &even_style, &odd_style, nullptr, nullptr, nullptr, &kInstant, nullptr);
  add(b);
  entries[b->menu].clear();
  fill(b->menu, {std::string(200, 'n'), "Home", "Drives"});
  click(265, 205);
  ASSERT_TRUE(b->open);
  ASSERT_TRUE(b->menu->visible);
  ASSERT_NO_FATAL_FAILURE(expect_inside(b->menu, 0, 0, kScreenWidth - 1, kScreenHeight - 1));
  EXPECT_EQ(b->direction, MENU_ABOVE);  // no room below
  EXPECT_EQ(b->menu->y + b->menu->height - 1, b->y - 2);
  // Each row is reached by the pointer inside the window and chooses its item.
  for (INT_S16 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) click(265, 205);
    ASSERT_TRUE(b->menu->visible);
    INT_S16 px = -1, py = -1;
    ASSERT_NO_FATAL_FAILURE(row_centre(b->menu, i, &px, &py));
    EXPECT_TRUE(px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight);
    click(px, py);
    ASSERT_EQ(choices.size(), static_cast<size_t>(i + 1));
    EXPECT_EQ(choices.back(), i);
    frames(20);
  }
}

TEST_F(MenuBounds, AMenuTallerThanTheBoundsScrollsInsideThem) {
  set_bounds(-1, -1, -1, -1);
  WM_FLOATING_MENU* m = free_menu(100, 100);
  fill(m, names(60));
  add(m);
  ASSERT_NO_FATAL_FAILURE(expect_inside(m, 0, 0, kScreenWidth - 1, kScreenHeight - 1));
  EXPECT_LT(m->last_visible, 59);
  ASSERT_NE(m->down_displaced, nullptr);
  // "v" all the way down: every entry comes into view, the menu stays inside.
  int presses = 0;
  while (m->down_displaced && presses < 100) {
    WM_FLOATING_MENU::on_scroll_button(m->down_button, word_from_pointer(m), 0);
    ++presses;
    ASSERT_NO_FATAL_FAILURE(expect_inside(m, 0, 0, kScreenWidth - 1, kScreenHeight - 1));
  }
  EXPECT_EQ(m->last_visible, 59);
  EXPECT_EQ(m->grid->get_cell(0, 59), m->item_at(59));
  expect_entries_intact(m);
}

// ---- the file selector's location menu --------------------------------------------------

INT_S32 no_answer(WM_SCREEN_OBJECT*, INT_WORD, INT_WORD) { return 0; }

class LocationMenu : public dgt::DialogTest {
 protected:
  void SetUp() override {
    std::fill(wm_menu_bounds, wm_menu_bounds + 4, static_cast<INT_S16>(-1));
    DialogTest::SetUp();
    wm_dialog_effects = dgt::kNoEffects;
    ASSERT_TRUE(home.set_if_directory(getenv("HOME")));
    long_name = std::string(200, 'L');
  }
  void TearDown() override {
    home.remove_folder(long_name.c_str(), 1);
    DialogTest::TearDown();
  }
  FOLDER home;
  std::string long_name;
};

TEST_F(LocationMenu, AFolderOfA200LetterNameListsHomeAndMyComputerInside) {
  FOLDER deep(home);
  ASSERT_TRUE(deep.enter(long_name.c_str(), 1));
  WM_FILE_SELECT* s = new WM_FILE_SELECT(0, 0, 1, no_answer, 0, nullptr, nullptr, nullptr);
  s->set_mode(FILE_SELECT_FOLDER, &deep, nullptr, nullptr);
  open(s);
  frames(3);
  WM_MENU* look = s->location_menu;
  ASSERT_NE(look, nullptr);
  redraw_all();
  click(static_cast<INT_S16>(look->x + 5), static_cast<INT_S16>(look->y + look->height / 2));
  frames(3);
  WM_FLOATING_MENU* m = look->menu;
  ASSERT_TRUE(look->open);
  ASSERT_TRUE(m->visible);
  ASSERT_EQ(m->item_count, 3);
  EXPECT_GE(m->x, 0);
  EXPECT_GE(m->y, 0);
  EXPECT_LE(m->x + m->width, kScreenWidth);
  EXPECT_LE(m->y + m->height, kScreenHeight);
  // Both ends of the folder's name, as its label shows them.
  const std::string first = m->item_at(0)->shown_text(), label = look->shown_text();
  EXPECT_EQ(m->item_at(0)->text, long_name);
  EXPECT_PRED2(shows_both_ends, first, long_name);
  EXPECT_NE(first, long_name);
  EXPECT_PRED2(shows_both_ends, label, long_name);
  EXPECT_NE(label, long_name);
  EXPECT_STREQ(m->item_at(1)->text, "Home");
  EXPECT_STREQ(m->item_at(2)->text, "My Computer");
  redraw_all();
  for (INT_S16 i = 0; i < 3; ++i) {
    WM_BUTTON* item = m->item_at(i);
    SCOPED_TRACE(item->text);
    EXPECT_GE(item->x, 0);
    EXPECT_LE(item->x + item->width, kScreenWidth);
    EXPECT_LE(item->y + item->height, kScreenHeight);
    EXPECT_LE(text_width(item->shown_text().c_str()), item->width);
  }
  // "Home" takes the selector up one level.
  INT_S16 hx = static_cast<INT_S16>(m->item_at(1)->x + 10),
          hy = static_cast<INT_S16>(m->item_at(1)->y + m->item_at(1)->height / 2);
  click(hx, hy);
  frames(3);
  EXPECT_STREQ(s->folder.path, home.path);
}

// Three levels of names that differ only at their end: each row of the menu
// shows its name's two ends, and the rows read apart.
TEST_F(LocationMenu, LevelsWhoseNamesDifferAtTheirEndReadApartInTheMenu) {
  const std::string common(197, 'P');
  FOLDER deep(home);
  std::vector<std::string> names;
  for (const char* end : {"_1", "_2", "_3"}) {
    names.push_back(common + end);
    ASSERT_TRUE(deep.enter(names.back().c_str(), 1));
  }
  long_name = names[0];  // the tear-down removes the tree
  WM_FILE_SELECT* s = new WM_FILE_SELECT(0, 0, 1, no_answer, 0, nullptr, nullptr, nullptr);
  s->set_mode(FILE_SELECT_FOLDER, &deep, nullptr, nullptr);
  open(s);
  frames(3);
  WM_MENU* look = s->location_menu;
  redraw_all();
  click(static_cast<INT_S16>(look->x + 5), static_cast<INT_S16>(look->y + look->height / 2));
  frames(3);
  WM_FLOATING_MENU* m = look->menu;
  ASSERT_TRUE(look->open);
  ASSERT_EQ(m->item_count, 5);  // the three levels, "Home" and "My Computer"
  redraw_all();
  std::vector<std::string> shown;
  for (INT_S16 i = 0; i < 3; ++i) {
    WM_BUTTON* item = m->item_at(i);
    const std::string& whole = names[static_cast<size_t>(2 - i)];
    SCOPED_TRACE(whole);
    EXPECT_EQ(item->text, whole);
    shown.push_back(item->shown_text());
    EXPECT_PRED2(shows_both_ends, shown.back(), whole);
    EXPECT_LE(text_width(shown.back().c_str()), item->text_room());
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_NE(shown[0], shown[2]);
}

}  // namespace
