// The list box: its selection rules, reports in the pass after a change, the
// wheel while the pointer rests on it, cut labels, user values and resizing;
// the same for a box made by the grid's cell maker in a scrolled grid.
#include "grid_test_util.h"
#include "menu_test_env.h"

namespace {

using namespace mt;

// The three entries that plain and in_grid build their boxes from.
const char* kThree[] = {"Alpha", "Beta", "Gamma"};

// What on_chosen saw on one call: the box's selected index and that entry's user value.
struct REPORT {
  INT_S16 selected;
  INT_WORD value;
};

class ListBox : public MenuTest {
 protected:
  // self carries the fixture, passed to the box through word_from_pointer; every report, whatever
  // caused it, is expected to see was_left_down set to 1.
  static INT_S32 on_chosen(WM_LIST_BOX* box, INT_WORD self, INT_WORD) {
    word_to_pointer<ListBox>(self)->reports.push_back({box->selected, box->selected_value});
    EXPECT_EQ(box->was_left_down, 1);
    return 0;
  }
  // The default initial index of 5 is past the three entries; run_table expects the box to start
  // on entry 2.
  WM_LIST_BOX* plain(INT_S16 initial = 5) {
    return add(new WM_LIST_BOX(20, 20, 139, 39, 0, 3, kThree, initial, &even_style, &frame_style,
                               0, &even_style, &odd_style, nullptr, nullptr, on_chosen,
                               word_from_pointer(this), 0, &kInstant));
  }
  // A cell of a grid of 30 rows scrolled down by ten.
  WM_LIST_BOX* in_grid(INT_S16 initial = 5) {
    WM_STYLE_SET s = gt::flat_style();
    WM_GRID* g = add(gt::make_grid(10, 10, 129, 209, s, 20));
    for (INT_S16 r = 0; r < 30; ++r) g->add_script_cell(0, r, "row", &even_style);
    g->set_scroll(g->scroll_value() - 200);
    // The box goes into row 12, after the grid has been scrolled; two frames let the grid lay it
    // out before the tests read its position.
    WM_LIST_BOX* box = g->add_list_box_cell(0, 12, 0, 3, kThree, initial, &even_style, 0,
                                            &frame_style, 0, &even_style, on_chosen,
                                            word_from_pointer(this), 0, &odd_style);
    frames(2);
    return box;
  }
  // Clicks 5 pixels in from the box's left edge, halfway down.
  void click_box(WM_LIST_BOX* b) {
    click(static_cast<INT_S16>(b->x + 5), static_cast<INT_S16>(b->y + b->height / 2));
  }
  void rest_on(WM_LIST_BOX* b) {
    move_to(static_cast<INT_S16>(b->x + 5), static_cast<INT_S16>(b->y + b->height / 2));
    frames(2);
  }

  // wheel_reaches_box is false for a box inside a grid: there the wheel scrolls the grid, and
  // resizing is skipped because the grid sizes its cells.
  void run_table(WM_LIST_BOX* box, bool wheel_reaches_box = true) {
    frames(2);
    {
      SCOPED_TRACE("initial 5 of 3 selects entry 2, unreported");
      EXPECT_EQ(box->selected, 2);
      EXPECT_STREQ(box->text, "Gamma");
      EXPECT_TRUE(reports.empty());
    }
    {
      SCOPED_TRACE("set_selection (-1, 0) selects entry 0, reported in the next pass");
      // -1 cast to INT_U16 becomes 65535; the box selects entry 0, and the report only comes in
      // the pass that follows.
      box->set_selection(static_cast<INT_U16>(-1), 0);
      EXPECT_EQ(box->selected, 0);
      EXPECT_TRUE(reports.empty());
      frames(1);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].selected, 0);
      frames(3);
      EXPECT_EQ(reports.size(), 1u);
      // Choosing the entry that is already selected neither changes the box nor reports.
      box->set_selection(0, 0);  // already selected: nothing
      frames(2);
      EXPECT_EQ(reports.size(), 1u);
    }
    {
      SCOPED_TRACE("silent changes change the label only");
      // A second argument of 1 makes the change silent: the label changes, no report comes.
      box->set_selection(1, 1);
      frames(2);
      EXPECT_STREQ(box->text, "Beta");
      EXPECT_EQ(reports.size(), 1u);
    }
    {
      SCOPED_TRACE("picking an entry in the open list reports once, next frame");
      reports.clear();
      click_box(box);
      ASSERT_TRUE(box->menu->visible);
      INT_S16 px, py;
      row_centre(box->menu, 2, &px, &py);
      click(px, py);
      frames(3);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].selected, 2);
      EXPECT_EQ(reports[0].value, 0u);  // constructor entries have user value 0
      EXPECT_STREQ(box->text, "Gamma");
      EXPECT_FALSE(box->menu->visible);
    }
    if (wheel_reaches_box) {
      SCOPED_TRACE("the wheel: turns before resting are dropped, then one entry a notch");
      reports.clear();
      // The wheel is turned away from the box, then the pointer moves onto it and rests; those
      // notches must be dropped, leaving selected at 2 and mouse_state.wheel at 0.
      move_to(300, 230);
      frames(1);
      wheel(2);
      rest_on(box);
      EXPECT_EQ(box->selected, 2);
      EXPECT_EQ(mouse_state.wheel, 0);
      wheel(1);  // up: towards the first entry
      frames(2);
      EXPECT_EQ(box->selected, 1);
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].selected, 1);
      // Five notches up from entry 1 stop at entry 0, and minus nine stop at entry 2: one report
      // for each change of entry, three in all, not one per notch.
      wheel(5);
      frames(2);
      EXPECT_EQ(box->selected, 0);
      wheel(-9);
      frames(2);
      EXPECT_EQ(box->selected, 2);
      EXPECT_EQ(reports.size(), 3u);
    } else {
      SCOPED_TRACE("over a scrolled grid the wheel scrolls the grid");
      rest_on(box);
      // The grid made by in_grid is the root's first child.
      WM_GRID* g = static_cast<WM_GRID*>(root()->child_at(0));
      const INT_S32 before = g->scroll_value();
      wheel(1);
      frames(2);
      EXPECT_NE(g->scroll_value(), before);
      EXPECT_EQ(box->selected, 2);
    }
    {
      SCOPED_TRACE("user values and select_by_value");
      // A user value of 0 gives the entry its index, 3, as action_arg2; a value of 77 is kept as
      // given; a null text adds nothing and returns nullptr.
      WM_BUTTON* d = box->add_entry("Delta", 0, 0, 0);
      WM_BUTTON* e = box->add_entry("Epsilon", 77, 0, 1);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->action_arg2, 3u);  // its index
      EXPECT_EQ(e->action_arg2, 77u);
      EXPECT_EQ(box->add_entry(nullptr, 1, 0, 1), nullptr);
      box->select_by_value(77, 1);
      EXPECT_EQ(box->selected, 4);
      EXPECT_EQ(box->selected_value, 77u);
      // The value 0 is matched by constructor entry 0 first; a value no entry has leaves the
      // selection where it was.
      box->select_by_value(0, 1);
      EXPECT_EQ(box->selected, 0);  // the first constructor entry
      box->select_by_value(12345, 0);
      EXPECT_EQ(box->selected, 0);
    }
    {
      SCOPED_TRACE("a long label is cut without an ellipsis; the menu keeps it whole");
      const char* longest = "Entry too long to show";
      // The new entry is index 5, after three constructor entries, Delta and Epsilon; the label
      // must be a prefix of its text that fits between the box's gaps.
      box->add_entry(longest, 9, 0, 1);
      box->select_by_value(9, 1);
      const std::string shown = box->text;
      EXPECT_LT(shown.size(), strlen(longest));
      EXPECT_EQ(std::string(longest).compare(0, shown.size(), shown), 0);
      EXPECT_LE(text_width(shown.c_str()), box->width - box->left_gap - box->right_gap);
      EXPECT_STREQ(box->menu->item_at(5)->text, longest);
    }
    if (wheel_reaches_box) {  // a grid sizes its cells itself
      SCOPED_TRACE("resizing refreshes the label next frame, the menu at least as wide");
      // set_size only marks the box for a refresh; the label is rebuilt in the next frame, and the
      // wider box now shows the whole text.
      box->set_size(300, box->height, 0);
      EXPECT_EQ(box->refresh_needed, 1);
      frames(1);
      EXPECT_EQ(box->refresh_needed, 0);
      EXPECT_STREQ(box->text, "Entry too long to show");
      EXPECT_GE(box->menu->width, 300);
    }
  }
  // Appended to by on_chosen, in the order the calls came.
  std::vector<REPORT> reports;
};

TEST_F(ListBox, EdgeCaseTable) { run_table(plain()); }

TEST_F(ListBox, EdgeCaseTableInAScrolledGrid) {
  WM_LIST_BOX* box = in_grid();
  EXPECT_NE(box->kind & WM_KIND_LIST_BOX, 0u);
  WM_GRID* g = static_cast<WM_GRID*>(root()->child_at(0));
  INT_U16 r, c;
  ASSERT_TRUE(g->find_cell(box, &r, &c, 1));
  EXPECT_EQ(r, 12);
  EXPECT_EQ(box->menu->effects.flags, 96u);  // the list box's default effects
  run_table(box, false);
}

TEST_F(ListBox, AClickOnAnEntryChoosesItInEveryRow) {
  WM_LIST_BOX* box = plain(0);
  for (INT_S16 want : {2, 0, 1}) {
    SCOPED_TRACE(want);
    click_box(box);
    INT_S16 px, py;
    row_centre(box->menu, want, &px, &py);
    click(px, py);
    frames(8);
    EXPECT_EQ(box->selected, want);
    EXPECT_FALSE(box->menu->visible);
  }
}

// Bounds 140 high make the ten-entry menu scroll; after one step down they shrink to 115, and
// layout must keep every entry's text and keep the down row at the run's end.
TEST_F(ListBox, AClickOnTheNewLastRowAfterTheBoundsShrankChoosesThatEntry) {
  const char* many[] = {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"};
  set_bounds(-1, -1, 0, 140);
  WM_LIST_BOX* box = add(new WM_LIST_BOX(20, 20, 139, 39, 0, 10, many, 0, &even_style,
                                         &frame_style, 0, &even_style, &odd_style, nullptr,
                                         nullptr, on_chosen, word_from_pointer(this), 0,
                                         &kInstant));
  click_box(box);
  ASSERT_TRUE(box->menu->visible);
  WM_FLOATING_MENU* m = box->menu;
  ASSERT_NE(m->down_displaced, nullptr);
  // The scroll button's handler is called directly, with the menu passed as its word.
  WM_FLOATING_MENU::on_scroll_button(m->down_button, word_from_pointer(m), 0);
  set_bounds(-1, -1, 0, 115);  // one row less: the run ends a row earlier
  m->layout();
  ASSERT_NE(m->down_displaced, nullptr);
  EXPECT_EQ(m->down_row, m->last_visible);  // "v" moved with the run's end
  for (INT_S16 i = 0; i < 10; ++i) {
    ASSERT_NE(m->item_at(i), nullptr);
    EXPECT_STREQ(m->item_at(i)->text, many[i]);
  }
  // The entry just above the down row, the last one shown after the shrink.
  const INT_S16 last_entry = static_cast<INT_S16>(m->last_visible - 1);
  INT_S16 px, py;
  row_centre(m, last_entry, &px, &py);
  click(px, py);
  frames(3);
  EXPECT_EQ(box->selected, last_entry);
  EXPECT_STREQ(box->text, many[last_entry]);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].selected, last_entry);
}

// A menu shortens an entry too wide for its bounds in the middle; the box's
// label is still cut from the entry's whole text, from its end.
TEST_F(ListBox, TheLabelIsCutFromTheWholeTextOfAnEntryTheMenuShortened) {
  // 67 characters (1 + 30 + 1 + 30 + 5), too wide for the 290-pixel box and its menu.
  const std::string path = "/" + std::string(30, 'a') + "/" + std::string(30, 'b') + "/last";
  const char* texts[] = {path.c_str(), "Beta"};
  WM_LIST_BOX* box = add(new WM_LIST_BOX(10, 20, 299, 39, 0, 2, texts, 1, &even_style, &frame_style,
                                         0, &even_style, &odd_style, nullptr, nullptr, nullptr, 0, 0,
                                         &kInstant));
  frames(2);
  box->menu->layout();
  // A guard: if the menu showed the whole path, the rest of this test would prove nothing.
  ASSERT_NE(box->menu->item_at(0)->shown_text(), path) << "the menu did not shorten the entry";
  ASSERT_EQ(box->menu->item_at(0)->text, path);
  box->set_selection(0, 0);
  frames(2);
  const std::string label = box->text;
  EXPECT_FALSE(label.empty());
  EXPECT_EQ(path.compare(0, label.size(), label), 0) << label;
}

TEST_F(ListBox, ARefusedCellIsStillReturned) {
  WM_STYLE_SET s = gt::flat_style();
  WM_GRID* g = add(gt::make_grid(10, 10, 209, 209, s, 20));
  // With a row limit of 2, row 5 is refused: the box still comes back, but as no cell of the grid,
  // so the test deletes it itself.
  g->row_limit = 2;
  WM_LIST_BOX* box = g->add_list_box_cell(0, 5, 0, 3, kThree, 0, &even_style, 0, &frame_style, 0,
                                          &even_style, nullptr, 0, 0, &odd_style);
  ASSERT_NE(box, nullptr);
  INT_U16 r, c;
  EXPECT_FALSE(g->find_cell(box, &r, &c, 1));
  delete box;
}

TEST_F(ListBox, ColourFormAndEmptyBoxes) {
  const COLOUR back = 0xFF112233u, text = 0xFFEEEEEEu, hl = 0xFF445566u;
  // The colour form, with no entries: it starts with selected at -1, and set_selection and the
  // wheel both leave it there until an entry is added.
  WM_LIST_BOX* box = add(new WM_LIST_BOX(10, 10, 109, 29, 0, static_cast<INT_U16>(0), nullptr,
                                         static_cast<INT_U16>(0), &back, &text, &hl, 1, nullptr,
                                         0, 0, nullptr));
  EXPECT_EQ(box->button_flags, 129u);
  EXPECT_EQ(box->selected, -1);
  box->set_selection(3, 0);  // no entries: ignored
  EXPECT_EQ(box->selected, -1);
  rest_on(box);
  wheel(1);
  frames(2);
  EXPECT_EQ(box->selected, -1);
  box->add_entry("One", 0, 0, 0);
  box->set_selection(0, 1);
  EXPECT_STREQ(box->text, "One");
}

}  // namespace
